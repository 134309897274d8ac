#include "platform/browser/engine/EngineSandbox.h"

#include <cerrno>
#include <cstring>

#include <seccomp.h>
#include <unistd.h>

// An allow-list, as renderers of web browsers are confined: what is not named fails with EPERM,
// so a system call a library makes in some corner (there are none we know of) gives an error its
// caller handles, never an engine killed in the middle of a lookup.
//
// What the engine does after it is confined, and the calls it takes:
// - its socket to the program: read, write and send (sendto, with MSG_NOSIGNAL), poll for the
//   bounded waits, fcntl to read a descriptor's flags, close;
// - memory for Duktape's heap, gumbo's tree and Qt's containers: brk, mmap, munmap, mremap,
//   mprotect (the allocator splits and trims its arenas), madvise (it gives pages back);
// - the clock the deadlines and the parse budget read: clock_gettime (the thread's processor
//   time is a real call), gettimeofday, time, clock_getres;
// - its watch on the program (a thread that sleeps and asks for its parent): clock_nanosleep,
//   nanosleep, getppid, and futex, which every lock and thread join of the C++ library uses;
// - ending: exit, exit_group; abort's raise: rt_sigprocmask, getpid, gettid, tgkill to itself;
//   rt_sigreturn, restart_syscall and sched_yield, which the C library may use on its own;
// - getrandom, which Qt's hash tables take their seed from on first use.
// No open, openat, socket, connect, bind, clone, fork, execve, ptrace, kill of another process or
// file system call is allowed.
bool confineEngine(QString *whyNot)
{
    scmp_filter_ctx filter = seccomp_init(SCMP_ACT_ERRNO(EPERM));
    if (!filter) {
        *whyNot = QStringLiteral("the system-call filter cannot be made");
        return false;
    }
    const int allowed[] = {
        SCMP_SYS(read),
        SCMP_SYS(write),
        SCMP_SYS(readv),
        SCMP_SYS(writev),
        SCMP_SYS(sendto),
        SCMP_SYS(recvfrom),
        SCMP_SYS(poll),
        SCMP_SYS(ppoll),
        SCMP_SYS(fcntl),
        SCMP_SYS(close),
        SCMP_SYS(brk),
        SCMP_SYS(mmap),
        SCMP_SYS(munmap),
        SCMP_SYS(mremap),
        SCMP_SYS(mprotect),
        SCMP_SYS(madvise),
        SCMP_SYS(clock_gettime),
        SCMP_SYS(gettimeofday),
        SCMP_SYS(time),
        SCMP_SYS(clock_getres),
        SCMP_SYS(clock_nanosleep),
        SCMP_SYS(nanosleep),
        SCMP_SYS(getppid),
        SCMP_SYS(futex),
        SCMP_SYS(exit),
        SCMP_SYS(exit_group),
        SCMP_SYS(rt_sigprocmask),
        SCMP_SYS(getpid),
        SCMP_SYS(gettid),
        SCMP_SYS(rt_sigreturn),
        SCMP_SYS(restart_syscall),
        SCMP_SYS(sched_yield),
        SCMP_SYS(getrandom),
    };
    int rc = 0;
    for (const int call : allowed) {
        rc = seccomp_rule_add(filter, SCMP_ACT_ALLOW, call, 0);
        if (rc != 0)
            break;
    }
    // A signal to its own threads only (abort's).
    if (rc == 0)
        rc = seccomp_rule_add(filter, SCMP_ACT_ALLOW, SCMP_SYS(tgkill), 1,
                              SCMP_A0(SCMP_CMP_EQ, scmp_datum_t(getpid())));
    // The filter is for this process and what it might start; no_new_privs, which an unprivileged
    // process needs to set one, is libseccomp's default.
    if (rc == 0)
        rc = seccomp_load(filter);
    seccomp_release(filter);
    if (rc != 0) {
        *whyNot = QStringLiteral("the system-call filter was refused: %1")
                      .arg(QString::fromLocal8Bit(strerror(-rc)));
        return false;
    }
    return true;
}
