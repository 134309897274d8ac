/*
 * Starts the processes behind a RealDisplay and runs helper programs with DISPLAY set to it. Xvfb
 * starts first, and the display number it writes on the pipe given by -displayfd becomes the name.
 * openbox then starts on that display; the code polls xprop until openbox names its check window,
 * openbox exits, or kStartMs passes. A failure at either step leaves m_name empty and sets
 * m_error. The destructor stops openbox, then Xvfb.
 */
#include "RealDisplay.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QProcessEnvironment>
#include <QThread>

#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// Time allowed for Xvfb to report its number, for openbox to appear, and for each program run()
// waits on.
constexpr int kStartMs = 15000;

// Forks and execs `command`, with DISPLAY set to `display` or left out when that is empty; returns
// the child's pid, or -1 when fork fails.
pid_t spawn(const QByteArray &display, const QList<QByteArray> &command, int keepFd, bool quiet = false)
{
    std::vector<char *> argv;
    for (const QByteArray &word : command)
        argv.push_back(const_cast<char *>(word.constData()));
    argv.push_back(nullptr);
    // The child's environment is made before the fork: the child of a threaded process may
    // only exec.
    QList<QByteArray> variables;
    // Drops any inherited DISPLAY entry so that the child sees at most the one appended below.
    for (char **variable = environ; *variable; ++variable)
        if (!QByteArray(*variable).startsWith("DISPLAY="))
            variables.append(QByteArray(*variable));
    if (!display.isEmpty())
        variables.append("DISPLAY=" + display);
    std::vector<char *> envp;
    for (const QByteArray &variable : variables)
        envp.push_back(const_cast<char *>(variable.constData()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        if (quiet) {
            const int null = open("/dev/null", O_WRONLY);
            dup2(null, 1);
            dup2(null, 2);
        }
        // Descriptors 3 to 1023 other than keepFd are closed, so the child keeps none of the
        // test's pipes or sockets; for Xvfb, keepFd is the pipe's write end.
        for (int fd = 3; fd < 1024; ++fd)
            if (fd != keepFd)
                close(fd);
        execvpe(argv[0], argv.data(), envp.data());
        // Reached only when exec failed; 127 is the shell's code for a command that cannot be run.
        _exit(127);
    }
    return pid;
}

// Ends and reaps the child, then sets pid to 0 so that a second call does nothing.
void stop(pid_t &pid)
{
    if (pid <= 0)
        return;
    kill(pid, SIGTERM);
    kill(pid, SIGCONT); // a paused one ends at once
    QDeadlineTimer deadline(3000);
    int status = 0;
    // Polls every 5 ms for up to 3 s, then sends SIGKILL and waits until the child is reaped.
    while (waitpid(pid, &status, WNOHANG) == 0) {
        if (deadline.hasExpired()) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        QThread::msleep(5);
    }
    pid = 0;
}

} // namespace

RealDisplay::RealDisplay()
{
    // openbox is tried only on a running server; its failure clears the name, so name() reports
    // the whole display as unusable.
    if (startServer() && !startWindowManager())
        m_name.clear();
}

RealDisplay::~RealDisplay()
{
    stop(m_manager);
    stop(m_server);
}

bool RealDisplay::startServer()
{
    int fds[2];
    if (pipe(fds) != 0) {
        m_error = QStringLiteral("no pipe for Xvfb");
        return false;
    }
    m_server = spawn({},
                     {"Xvfb", "-displayfd", QByteArray::number(fds[1]), "-screen", "0", "1280x1024x24",
                      "-nolisten", "tcp", "-noreset"},
                     fds[1]);
    // Closing the parent's write end makes read() see end of file if Xvfb exits without writing.
    close(fds[1]);
    QByteArray number;
    QDeadlineTimer deadline(kStartMs);
    // Xvfb ends the number with a newline, so bytes are read one at a time until it arrives; for
    // example, "99\n" becomes the name ":99".
    while (!number.endsWith('\n') && !deadline.hasExpired()) {
        pollfd wait{fds[0], POLLIN, 0};
        // A time-out or poll error stops the wait and counts as a failed start.
        if (poll(&wait, 1, int(deadline.remainingTime())) <= 0)
            break;
        char c;
        if (read(fds[0], &c, 1) != 1)
            break;
        number.append(c);
    }
    close(fds[0]);
    if (!number.endsWith('\n')) {
        m_error = QStringLiteral("Xvfb did not start (is the xvfb package installed?)");
        stop(m_server);
        return false;
    }
    m_name = QLatin1Char(':') + QString::fromLatin1(number.trimmed());
    return true;
}

bool RealDisplay::startWindowManager()
{
    // Quiet: it warns of the desktop menus a bare system lacks.
    m_manager = spawn(m_name.toLatin1(), {"openbox", "--sm-disable"}, -1, true);
    // The manager is ready once it names its check window on the root window.
    QDeadlineTimer deadline(kStartMs);
    while (!deadline.hasExpired()) {
        bool ok = false;
        const QString out = run(QStringLiteral("xprop"),
                                {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")}, &ok);
        if (ok && out.contains(QLatin1String("window id")))
            return true;
        int status = 0;
        // Once openbox has exited, waiting longer cannot succeed; setting the reaped pid to 0
        // makes stop() and pauseWindowManager() skip it.
        if (waitpid(m_manager, &status, WNOHANG) == m_manager) {
            m_manager = 0;
            break;
        }
        QThread::msleep(10);
    }
    m_error = QStringLiteral("openbox did not start (are the openbox and x11-utils packages installed?)");
    return false;
}

QString RealDisplay::run(const QString &program, const QStringList &arguments, bool *ok) const
{
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    process.setProcessEnvironment(environment);
    process.start(program, arguments);
    // ok requires finishing within kStartMs with a normal exit and code 0; the output is returned
    // either way.
    const bool done = process.waitForFinished(kStartMs) && process.exitStatus() == QProcess::NormalExit &&
                      process.exitCode() == 0;
    if (ok)
        *ok = done;
    return QString::fromLocal8Bit(process.readAllStandardOutput());
}

bool RealDisplay::xdo(const QStringList &arguments) const
{
    // A long text typed key by key on a loaded machine takes xdotool far longer than a tool's
    // start: it is given a minute.
    QProcess process;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("DISPLAY"), m_name);
    process.setProcessEnvironment(environment);
    process.start(QStringLiteral("xdotool"), arguments);
    return process.waitForFinished(60000) && process.exitStatus() == QProcess::NormalExit &&
           process.exitCode() == 0;
}

bool RealDisplay::pauseWindowManager(bool paused) const
{
    // False when no manager is running or the signal could not be sent.
    return m_manager > 0 && kill(m_manager, paused ? SIGSTOP : SIGCONT) == 0;
}
