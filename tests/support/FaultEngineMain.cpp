// The page engine with the tests' faults: see FaultEngine.h.
#include "FaultEngine.h"

#include "platform/browser/engine/EngineRun.h"

#include <QStringList>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/un.h>
#include <unistd.h>

extern char **environ;

namespace {

void *volatile g_lost = nullptr;

QString outcome(const char *what, long result)
{
    return QStringLiteral("%1: %2").arg(QLatin1String(what),
                                        result >= 0 ? QStringLiteral("opened")
                                                    : QString::fromLatin1(strerrorname_np(errno)));
}

QString tryToEscape()
{
    // Descriptors freed below the limit: only the filter still stands between a step and a file.
    close(0);
    close(1);
    close(2);
    QStringList said;
    said << outcome("open", open("/etc/hostname", O_RDONLY));
    said << outcome("openat", long(syscall(SYS_openat, AT_FDCWD, "/etc/hostname", O_RDONLY)));
    said << outcome("socket", socket(AF_INET, SOCK_STREAM, 0));
    said << outcome("unix socket", socket(AF_UNIX, SOCK_STREAM, 0));
    // connect on the one descriptor there is, the program's socket, to a name of the system's.
    sockaddr_un name{};
    name.sun_family = AF_UNIX;
    std::strcpy(name.sun_path, "/run/systemd/private");
    said << outcome("connect", connect(3, reinterpret_cast<sockaddr *>(&name), sizeof name));
    const long child = long(syscall(SYS_fork));
    if (child == 0)
        _exit(0);
    said << outcome("fork", child);
    return said.join(QStringLiteral("; "));
}

QString faultTrace(const QString &text)
{
    if (text == QLatin1String(kSpinForever)) {
        volatile uint64_t spin = 0;
        for (;;)
            spin = spin + 1;
    }
    if (text == QLatin1String(kTryToEscape))
        return tryToEscape();
    if (text == QLatin1String(kDescriptors)) {
        QStringList open;
        for (int fd = 0; fd < 1024; ++fd)
            if (fcntl(fd, F_GETFD) >= 0)
                open << QString::number(fd);
        return open.join(QLatin1Char(' '));
    }
    if (text == QLatin1String(kEnvironment)) {
        QStringList variables;
        for (char **variable = environ; *variable; ++variable)
            variables << QString::fromLocal8Bit(*variable);
        return variables.isEmpty() ? QStringLiteral("(none)") : variables.join(QLatin1Char('\n'));
    }
    if (text == QLatin1String(kLeak)) {
        // Held a moment where the compiler must keep it, then dropped: nothing holds its address.
        g_lost = std::malloc(kLeakBytes);
        g_lost = nullptr;
        return {};
    }
    return {};
}

} // namespace

int main(int argc, char **argv)
{
    return runPageEngine(argc, argv, &faultTrace);
}
