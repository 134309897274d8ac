#pragma once

// A child process for the start benches: started with posix_spawn, its standard error read line
// by line, timed from the spawn.
#include <algorithm>
#include <cstdio>
#include <csignal>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

extern char **environ;

inline double now()
{
    timespec ts{};
    ::clock_gettime(CLOCK_MONOTONIC, &ts);
    return double(ts.tv_sec) + ts.tv_nsec / 1e9;
}

// The bench's own environment with the program pointed at `home`, offscreen, tracing its start.
inline std::vector<std::string> environmentWith(const std::string &home)
{
    std::vector<std::string> env;
    const auto replaced = [](const std::string &entry) {
        for (const char *name : {"QT_QPA_PLATFORM=", "PLINTOR_HOME=", "PLINTOR_TRACE="})
            if (entry.rfind(name, 0) == 0)
                return true;
        return false;
    };
    for (char **e = environ; *e; ++e)
        if (!replaced(*e))
            env.emplace_back(*e);
    env.push_back("QT_QPA_PLATFORM=offscreen");
    env.push_back("PLINTOR_HOME=" + home);
    env.push_back("PLINTOR_TRACE=1");
    return env;
}

// One child process whose standard error is read line by line.
class Child {
public:
    Child(const std::vector<std::string> &arguments, const std::vector<std::string> &environment)
    {
        int fds[2];
        if (::pipe2(fds, O_CLOEXEC) != 0)
            return;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        std::vector<char *> argv;
        for (const std::string &a : arguments)
            argv.push_back(const_cast<char *>(a.c_str()));
        argv.push_back(nullptr);
        std::vector<char *> envp;
        for (const std::string &e : environment)
            envp.push_back(const_cast<char *>(e.c_str()));
        envp.push_back(nullptr);
        started = now();
        if (::posix_spawn(&m_pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0)
            m_pid = -1;
        posix_spawn_file_actions_destroy(&actions);
        ::close(fds[1]);
        m_fd = fds[0];
    }
    ~Child()
    {
        if (m_pid > 0) {
            ::kill(m_pid, SIGKILL);
            finish();
        }
        if (m_fd >= 0)
            ::close(m_fd);
    }

    bool running() const { return m_pid > 0; }
    pid_t pid() const { return m_pid; }

    // Waits for a line starting with `prefix`; the time it came, or a negative one after the
    // time-out or the end of the output.
    double waitForLine(const std::string &prefix, double timeoutSeconds)
    {
        const double until = now() + timeoutSeconds;
        for (;;) {
            size_t end;
            while ((end = m_buffer.find('\n')) != std::string::npos) {
                const std::string line = m_buffer.substr(0, end);
                m_buffer.erase(0, end + 1);
                if (line.rfind(prefix, 0) == 0)
                    return now();
            }
            if (!readSome(until))
                return -1;
        }
    }

    void terminate() { ::kill(m_pid, SIGTERM); }

    // Reads the output to its end and reaps the process; the time it ended (or -1).
    double finish()
    {
        while (readSome(now() + 120))
            ;
        int status = 0;
        rusage usage{};
        if (::wait4(m_pid, &status, 0, &usage) != m_pid)
            return -1;
        m_pid = -1;
        cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                     (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
        exitedCleanly = WIFEXITED(status) && WEXITSTATUS(status) == 0;
        return now();
    }

    double started = 0;
    double cpuSeconds = 0;
    bool exitedCleanly = false;

private:
    bool readSome(double until)
    {
        const double left = until - now();
        if (left <= 0)
            return false;
        pollfd p{m_fd, POLLIN, 0};
        if (::poll(&p, 1, int(left * 1000) + 1) <= 0)
            return false;
        char chunk[4096];
        const ssize_t n = ::read(m_fd, chunk, sizeof chunk);
        if (n <= 0)
            return false;
        m_buffer.append(chunk, size_t(n));
        return true;
    }

    pid_t m_pid = -1;
    int m_fd = -1;
    std::string m_buffer;
};


// The resident memory of a running process in MB (VmRSS), or -1.
inline double residentMb(pid_t pid)
{
    const std::string path = "/proc/" + std::to_string(pid) + "/status";
    FILE *status = ::fopen(path.c_str(), "r");
    if (!status)
        return -1;
    char line[256];
    double kb = -1;
    while (::fgets(line, sizeof line, status))
        if (std::sscanf(line, "VmRSS: %lf kB", &kb) == 1)
            break;
    ::fclose(status);
    return kb < 0 ? -1 : kb / 1024;
}

inline double median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values.empty() ? -1 : values[values.size() / 2];
}
