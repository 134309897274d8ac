#pragma once

#include <functional>
#include <string>

#include <poll.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

// What a piece of work did in a child process: a hang or a crash there fails a test instead of
// holding or ending the whole suite.
struct ChildOutcome {
    bool finished = false; // ended by itself within the limit
    bool exitedNormally = false;
    int status = 0;        // exit code, or the signal that ended it
    std::string output;    // what the work returned
};

// Runs `work` in a forked child and waits at most `limitMs` for it; a child still running then
// is killed. The work's text (keep it small) comes back in `output`. A `memoryLimit` (bytes of
// address space) makes a runaway allocation fail in the child instead of swamping the machine;
// sanitizer builds, which reserve vast address ranges, go without it.
inline ChildOutcome runInChild(int limitMs, const std::function<std::string()> &work, size_t memoryLimit = 0)
{
    ChildOutcome outcome;
    int pipeFds[2];
    if (pipe(pipeFds) != 0)
        return outcome;
    const pid_t pid = fork();
    if (pid == 0) {
        close(pipeFds[0]);
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLINTOR_CHILD_SANITIZED
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(PLINTOR_CHILD_SANITIZED)
        if (memoryLimit != 0) {
            const rlimit limit{memoryLimit, memoryLimit};
            setrlimit(RLIMIT_AS, &limit);
        }
#else
        (void)memoryLimit;
#endif
        const std::string text = work();
        size_t done = 0;
        while (done < text.size()) {
            const ssize_t n = write(pipeFds[1], text.data() + done, text.size() - done);
            if (n <= 0)
                break;
            done += size_t(n);
        }
        _exit(0);
    }
    close(pipeFds[1]);
    if (pid < 0) {
        close(pipeFds[0]);
        return outcome;
    }
    const int pidFd = int(syscall(SYS_pidfd_open, pid, 0));
    pollfd waitFor{pidFd, POLLIN, 0};
    outcome.finished = pidFd >= 0 && poll(&waitFor, 1, limitMs) == 1;
    if (!outcome.finished)
        kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (pidFd >= 0)
        close(pidFd);
    outcome.exitedNormally = WIFEXITED(status);
    outcome.status = WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status);
    char buffer[4096];
    ssize_t n;
    while ((n = read(pipeFds[0], buffer, sizeof buffer)) > 0)
        outcome.output.append(buffer, size_t(n));
    close(pipeFds[0]);
    return outcome;
}
