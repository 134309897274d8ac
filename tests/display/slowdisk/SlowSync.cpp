// A slow disk for the display tests, preloaded into the real program (LD_PRELOAD): a flush
// (fsync, fdatasync) of a file whose path holds PLINTOR_SLOW_SYNC_MARK takes
// PLINTOR_SLOW_SYNC_MS longer, as a save into a file of gigabytes does. Each such flush first
// appends a line to PLINTOR_SLOW_SYNC_FLAG, so that the test knows when a save is held there.
// Also a slow start of another program: the exec of a program whose file name is
// PLINTOR_SLOW_EXEC_NAME takes PLINTOR_SLOW_EXEC_MS longer, as a fork and exec do on a loaded
// machine (the starting side waits until the exec is done).
#include <dlfcn.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void sleepFor(long ms)
{
    timespec left{ms / 1000, (ms % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0) {
    }
}

void holdIfMarked(int fd)
{
    const char *mark = std::getenv("PLINTOR_SLOW_SYNC_MARK");
    const char *ms = std::getenv("PLINTOR_SLOW_SYNC_MS");
    if (!mark || !*mark || !ms)
        return;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = 0;
    if (!std::strstr(path, mark))
        return;
    if (const char *flag = std::getenv("PLINTOR_SLOW_SYNC_FLAG")) {
        const int out = ::open(flag, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
        if (out >= 0) {
            const size_t length = std::strlen(path);
            path[length] = '\n';
            [[maybe_unused]] const ssize_t written = ::write(out, path, length + 1);
            ::close(out);
        }
    }
    sleepFor(std::atol(ms));
}

void holdIfSlowProgram(const char *path)
{
    const char *name = std::getenv("PLINTOR_SLOW_EXEC_NAME");
    const char *ms = std::getenv("PLINTOR_SLOW_EXEC_MS");
    if (!name || !*name || !ms || !path)
        return;
    const char *slash = std::strrchr(path, '/');
    if (std::strcmp(slash ? slash + 1 : path, name) == 0)
        sleepFor(std::atol(ms));
}

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

} // namespace

extern "C" int fsync(int fd)
{
    holdIfMarked(fd);
    static auto next = real<int (*)(int)>("fsync");
    return next(fd);
}

extern "C" int fdatasync(int fd)
{
    holdIfMarked(fd);
    static auto next = real<int (*)(int)>("fdatasync");
    return next(fd);
}

extern "C" int execve(const char *path, char *const argv[], char *const envp[])
{
    holdIfSlowProgram(path);
    static auto next = real<int (*)(const char *, char *const[], char *const[])>("execve");
    return next(path, argv, envp);
}

extern "C" int execv(const char *path, char *const argv[])
{
    holdIfSlowProgram(path);
    static auto next = real<int (*)(const char *, char *const[])>("execv");
    return next(path, argv);
}
