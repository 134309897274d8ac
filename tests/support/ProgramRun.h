#pragma once
// Other programs run from the tests: outside readers that judge what the program wrote, scripts
// that make fixtures, the real program, and a test program's own child runs that a test kills.
//
// Not QProcess: Qt 6.4 starts a child with clone(CLONE_VM | CLONE_VFORK) and runs its own child
// code in the parent's memory. ThreadSanitizer cannot follow that: afterwards it ignores the main
// thread's locks, reports correct hand-offs as races, and ends the test at the next thread it
// starts ("starting new threads after multi-threaded fork is not supported"). A plain fork that
// does nothing but set the child up and exec leaves the parent's state alone.
#include <QByteArray>
#include <QElapsedTimer>
#include <QFile>
#include <QString>
#include <QStringList>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

struct ProgramOptions {
    // Set in the child's environment on top of this process's own.
    std::vector<std::pair<QString, QString>> environment;
    QString workingFolder; // empty: this process's own
    QByteArray input;      // the child's standard input, closed after it; empty: /dev/null
    enum class Output {
        Separate,  // standard output and error kept apart
        Merged,    // both kept, in the order written, as standard output
        Forwarded, // both go to this process's own, where the test's log shows them
    } output = Output::Separate;
    int limitMs = 60000; // runProgram kills a child still running then
    // Run in the child between fork and exec (a resource limit, say): async-signal-safe calls only.
    std::function<void()> inChild;
};

struct ProgramResult {
    bool started = false;
    bool ended = false;
    bool timedOut = false; // killed by runProgram at the time limit
    bool crashed = false;  // ended by a signal (not the limit's kill)
    int signal = 0;        // the signal that ended it
    int exitCode = -1;     // when it ended by itself
    QByteArray out;
    QByteArray err;
    QString whyNotStarted;
    bool exitedNormally() const { return ended && !crashed && !timedOut; }
    bool succeeded() const { return exitedNormally() && exitCode == 0; }
};

// A child program started and watched: its output is read while the test waits on it, so a
// chatty child never blocks on a full pipe. The destructor kills and reaps one still running.
class ChildProgram {
public:
    ChildProgram() = default;
    ChildProgram(const ChildProgram &) = delete;
    ChildProgram &operator=(const ChildProgram &) = delete;
    ~ChildProgram() { kill(); }

    // Starts `program` (found on the PATH when it has no slash); false, with the reason in
    // result().whyNotStarted, when it could not be run. A child that ended before is forgotten.
    bool start(const QString &program, const QStringList &arguments, const ProgramOptions &options = {})
    {
        kill();
        m_result = ProgramResult();
        std::vector<QByteArray> words{QFile::encodeName(program)};
        for (const QString &argument : arguments)
            words.push_back(argument.toLocal8Bit());
        std::vector<char *> argv;
        for (QByteArray &word : words)
            argv.push_back(word.data());
        argv.push_back(nullptr);
        std::map<QByteArray, QByteArray> variables;
        for (char **entry = environ; *entry; ++entry) {
            const QByteArray text(*entry);
            variables[text.left(text.indexOf('='))] = text;
        }
        for (const auto &[name, value] : options.environment)
            variables[name.toLocal8Bit()] = name.toLocal8Bit() + '=' + value.toLocal8Bit();
        std::vector<char *> envp;
        for (auto &[name, text] : variables)
            envp.push_back(text.data());
        envp.push_back(nullptr);
        const QByteArray folder = QFile::encodeName(options.workingFolder);

        int in[2] = {-1, -1}, out[2] = {-1, -1}, err[2] = {-1, -1}, failed[2] = {-1, -1};
        const bool capture = options.output != ProgramOptions::Output::Forwarded;
        const bool separate = options.output == ProgramOptions::Output::Separate;
        bool made = ::pipe2(failed, O_CLOEXEC) == 0;
        if (options.input.isEmpty())
            made = made && (in[0] = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;
        else
            made = made && ::pipe2(in, O_CLOEXEC) == 0;
        made =
            made && (!capture || ::pipe2(out, O_CLOEXEC) == 0) && (!separate || ::pipe2(err, O_CLOEXEC) == 0);
        // With this process's own standard descriptors closed, a pipe could take one of their
        // numbers, and the child's dup2 onto them would clobber it; none stays below 3.
        for (int *fd : {&in[0], &in[1], &out[0], &out[1], &err[0], &err[1], &failed[0], &failed[1]}) {
            if (*fd >= 0 && *fd < 3) {
                const int high = ::fcntl(*fd, F_DUPFD_CLOEXEC, 3);
                ::close(*fd);
                *fd = high;
                made = made && high >= 0;
            }
        }
        const pid_t pid = made ? ::fork() : -1;
        if (pid == 0) {
            // The child: set up, then exec at once.
            bool ready = ::dup2(in[0], 0) == 0;
            if (capture)
                ready = ready && ::dup2(out[1], 1) == 1 && ::dup2(separate ? err[1] : out[1], 2) == 2;
            if (ready && !folder.isEmpty())
                ready = ::chdir(folder.constData()) == 0;
            if (ready) {
                if (options.inChild)
                    options.inChild();
                ::execvpe(argv[0], argv.data(), envp.data());
            }
            const int why = errno;
            (void)!::write(failed[1], &why, sizeof why);
            ::_exit(127);
        }
        const int why = errno;
        for (int fd : {in[0], out[1], err[1], failed[1]}) {
            if (fd >= 0)
                ::close(fd);
        }
        m_in = in[1];
        m_out = out[0];
        m_err = err[0];
        if (pid < 0) {
            closePipes();
            if (failed[0] >= 0)
                ::close(failed[0]);
            m_result.whyNotStarted = QString::fromLocal8Bit(std::strerror(why));
            return false;
        }
        int childWhy = 0;
        ssize_t n;
        while ((n = ::read(failed[0], &childWhy, sizeof childWhy)) < 0 && errno == EINTR) {
        }
        ::close(failed[0]);
        m_pid = pid;
        m_input = options.input;
        m_written = 0;
        for (int fd : {m_in, m_out, m_err}) {
            if (fd >= 0)
                ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
        }
        m_pidFd = int(::syscall(SYS_pidfd_open, pid, 0));
        if (n > 0) {
            waitForEnd(10000);
            m_result.whyNotStarted = QStringLiteral("cannot run %1: %2")
                                         .arg(program, QString::fromLocal8Bit(std::strerror(childWhy)));
            return false;
        }
        m_result.started = true;
        return true;
    }

    pid_t pid() const { return m_pid; }

    // Whether it still runs; reads what it has written meanwhile.
    bool running()
    {
        pump(0);
        return m_pid > 0;
    }

    // Waits at most `ms` for its end, reading its output; whether it has ended. Never kills.
    bool waitForEnd(int ms)
    {
        QElapsedTimer clock;
        clock.start();
        while (m_pid > 0 && clock.elapsed() < ms)
            pump(int(std::max<qint64>(ms - clock.elapsed(), 1)));
        return m_pid <= 0;
    }

    // Waits at most `ms` until `ready()` holds, reading the child's output meanwhile and asking
    // again at least every `everyMs` (it may look at files). Stops early when the child ends.
    bool waitFor(const std::function<bool()> &ready, int ms, int everyMs = 20)
    {
        QElapsedTimer clock;
        clock.start();
        while (!ready()) {
            if (m_pid <= 0 || clock.elapsed() >= ms)
                return ready();
            pump(int(std::clamp<qint64>(ms - clock.elapsed(), 1, everyMs)));
        }
        return true;
    }

    // Sends a signal to a running child (SIGTERM to ask it to close, say).
    void signal(int number)
    {
        if (m_pid > 0)
            ::kill(m_pid, number);
    }

    // Kills a running child and waits for its end.
    void kill()
    {
        if (m_pid <= 0)
            return;
        ::kill(m_pid, SIGKILL);
        while (m_pid > 0)
            pump(1000);
    }

    // What it wrote so far; how it ended, once it has.
    const ProgramResult &result() const { return m_result; }
    ProgramResult &result() { return m_result; }

private:
    // One round: waits at most `ms` for output, room for input or the child's end.
    void pump(int ms)
    {
        pollfd fds[4];
        nfds_t count = 0;
        for (int fd : {m_out, m_err}) {
            if (fd >= 0)
                fds[count++] = {fd, POLLIN, 0};
        }
        if (m_in >= 0)
            fds[count++] = {m_in, POLLOUT, 0};
        if (m_pidFd >= 0)
            fds[count++] = {m_pidFd, POLLIN, 0};
        // Without a pidfd (an old kernel) the end is looked for at least every 20 ms.
        const int wait = m_pidFd >= 0 ? ms : std::min(ms, 20);
        if (::poll(fds, count, wait) < 0 && errno != EINTR)
            return;
        readFrom(m_out, m_result.out);
        readFrom(m_err, m_result.err);
        writeInput();
        int status = 0;
        const pid_t ended = m_pid > 0 ? ::waitpid(m_pid, &status, WNOHANG) : 0;
        if (ended < 0 && errno == ECHILD) { // reaped elsewhere: how it ended is unknown
            closePipes();
            m_pid = -1;
            m_result.ended = true;
        } else if (ended == m_pid) {
            // All it wrote is in the pipes now; what a grandchild holding them may write later
            // is not waited for.
            readFrom(m_out, m_result.out);
            readFrom(m_err, m_result.err);
            closePipes();
            m_pid = -1;
            m_result.ended = true;
            if (WIFEXITED(status)) {
                m_result.exitCode = WEXITSTATUS(status);
            } else if (WIFSIGNALED(status)) {
                m_result.crashed = true;
                m_result.signal = WTERMSIG(status);
            }
        }
    }

    static void readFrom(int &fd, QByteArray &into)
    {
        char buffer[65536];
        while (fd >= 0) {
            const ssize_t n = ::read(fd, buffer, sizeof buffer);
            if (n > 0) {
                into.append(buffer, n);
            } else if (n == 0 || (errno != EINTR && errno != EAGAIN)) {
                ::close(fd);
                fd = -1;
            } else if (errno == EAGAIN) {
                return;
            }
        }
    }

    // Writes what the pipe takes; a child that closed its input ends the writing. SIGPIPE is
    // held back meanwhile, so that a child which stops reading does not end the test.
    void writeInput()
    {
        if (m_in < 0)
            return;
        sigset_t pipeSignal, old;
        sigemptyset(&pipeSignal);
        sigaddset(&pipeSignal, SIGPIPE);
        pthread_sigmask(SIG_BLOCK, &pipeSignal, &old);
        bool done = false;
        while (m_written < m_input.size()) {
            const ssize_t n =
                ::write(m_in, m_input.constData() + m_written, size_t(m_input.size() - m_written));
            if (n > 0) {
                m_written += n;
            } else if (errno != EINTR) {
                done = errno != EAGAIN;
                break;
            }
        }
        if (done || m_written == m_input.size()) {
            ::close(m_in);
            m_in = -1;
        }
        const timespec now{0, 0};
        while (sigtimedwait(&pipeSignal, nullptr, &now) == SIGPIPE) {
        }
        pthread_sigmask(SIG_SETMASK, &old, nullptr);
    }

    void closePipes()
    {
        for (int *fd : {&m_in, &m_out, &m_err, &m_pidFd}) {
            if (*fd >= 0)
                ::close(*fd);
            *fd = -1;
        }
    }

    pid_t m_pid = -1;
    int m_in = -1;
    int m_out = -1;
    int m_err = -1;
    int m_pidFd = -1;
    QByteArray m_input;
    qsizetype m_written = 0;
    ProgramResult m_result;
};

// Runs a program to its end, or kills it at the options' time limit, and hands back how it
// ended and what it wrote.
inline ProgramResult runProgram(const QString &program, const QStringList &arguments,
                                const ProgramOptions &options = {})
{
    ChildProgram child;
    if (child.start(program, arguments, options) && !child.waitForEnd(options.limitMs)) {
        child.kill();
        child.result().timedOut = true;
        child.result().crashed = false;
        child.result().signal = 0;
    }
    return child.result();
}
