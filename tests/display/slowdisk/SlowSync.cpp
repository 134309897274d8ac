// A slow disk for the display tests, preloaded into the real program (LD_PRELOAD): a flush
// (fsync, fdatasync) of a file whose path holds PLINTOR_SLOW_SYNC_MARK takes
// PLINTOR_SLOW_SYNC_MS longer, as a save into a file of gigabytes does. Each such flush first
// appends a line to PLINTOR_SLOW_SYNC_FLAG, so that the test knows when a save is held there.
// While the file PLINTOR_SLOW_STAT_WHEN exists, a look at a marked path's state (stat, lstat,
// statx, access and their kin) takes PLINTOR_SLOW_STAT_MS longer too, as on a disk that has to spin up
// or a network share that answers slowly, and is noted in the same file ("stat <path>").
// While the file PLINTOR_SLOW_OPEN_WHEN exists, every open of a file under the mark takes
// PLINTOR_SLOW_OPEN_MS longer, as reads from a disk that has to spin up (noted as "open <path>").
// Also a slow start of another program: the exec of a program whose file name is
// PLINTOR_SLOW_EXEC_NAME takes PLINTOR_SLOW_EXEC_MS longer, as a fork and exec do on a loaded
// machine (the starting side waits until the exec is done).
// And a slow load of a library: the dlopen of a library whose name is PLINTOR_SLOW_LOAD_NAME takes
// PLINTOR_SLOW_LOAD_MS longer, as reading it from a slow disk does; "load <name>" is noted in
// PLINTOR_SLOW_SYNC_FLAG as it begins, "loaded <name>" once the library is loaded.
#include <dlfcn.h>
#include <cstdarg>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace {

void note(const char *prefix, const char *path)
{
    const char *flag = std::getenv("PLINTOR_SLOW_SYNC_FLAG");
    if (!flag)
        return;
    const int out = ::open(flag, O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
    if (out < 0)
        return;
    char line[4200];
    const int length = std::snprintf(line, sizeof line, "%s%s\n", prefix, path);
    if (length > 0) {
        [[maybe_unused]] const ssize_t written = ::write(out, line, std::min(size_t(length), sizeof line - 1));
    }
    ::close(out);
}

void sleepMs(const char *ms)
{
    const long wait = std::atol(ms);
    timespec left{wait / 1000, (wait % 1000) * 1000000};
    while (::nanosleep(&left, &left) != 0) {
    }
}

bool marked(const char *path)
{
    const char *mark = std::getenv("PLINTOR_SLOW_SYNC_MARK");
    return path && mark && *mark && std::strstr(path, mark);
}

void holdIfMarked(int fd)
{
    const char *ms = std::getenv("PLINTOR_SLOW_SYNC_MS");
    if (!ms)
        return;
    char link[64];
    char path[4096];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = ::readlink(link, path, sizeof path - 1);
    if (n <= 0)
        return;
    path[n] = 0;
    if (!marked(path))
        return;
    note("", path);
    sleepMs(ms);
}

void holdIfSlowProgram(const char *path)
{
    const char *name = std::getenv("PLINTOR_SLOW_EXEC_NAME");
    const char *ms = std::getenv("PLINTOR_SLOW_EXEC_MS");
    if (!name || !*name || !ms || !path)
        return;
    const char *slash = std::strrchr(path, '/');
    if (std::strcmp(slash ? slash + 1 : path, name) == 0)
        sleepMs(ms);
}

template <typename F> F real(const char *name)
{
    return reinterpret_cast<F>(::dlsym(RTLD_NEXT, name));
}

int realAccess(const char *path, int mode)
{
    static auto next = real<int (*)(const char *, int)>("access");
    return next(path, mode);
}

// A look at a path's state, held while the test has switched slow looks on.
void holdLookIfMarked(const char *path)
{
    const char *when = std::getenv("PLINTOR_SLOW_STAT_WHEN");
    const char *ms = std::getenv("PLINTOR_SLOW_STAT_MS");
    if (!when || !ms || !marked(path) || realAccess(when, F_OK) != 0)
        return;
    note("stat ", path);
    sleepMs(ms);
}

void holdOpenIfMarked(const char *path)
{
    const char *when = std::getenv("PLINTOR_SLOW_OPEN_WHEN");
    const char *ms = std::getenv("PLINTOR_SLOW_OPEN_MS");
    if (!when || !ms || !marked(path) || realAccess(when, F_OK) != 0)
        return;
    note("open ", path);
    sleepMs(ms);
}

mode_t modeOf(int flags, va_list arguments)
{
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? mode_t(va_arg(arguments, int)) : 0;
}

} // namespace

extern "C" int open(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    holdOpenIfMarked(path);
    static auto next = real<int (*)(const char *, int, ...)>("open");
    return next(path, flags, mode);
}

extern "C" int open64(const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    holdOpenIfMarked(path);
    static auto next = real<int (*)(const char *, int, ...)>("open64");
    return next(path, flags, mode);
}

extern "C" int openat(int folder, const char *path, int flags, ...)
{
    va_list arguments;
    va_start(arguments, flags);
    const mode_t mode = modeOf(flags, arguments);
    va_end(arguments);
    holdOpenIfMarked(path);
    static auto next = real<int (*)(int, const char *, int, ...)>("openat");
    return next(folder, path, flags, mode);
}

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

// Qt asks whether a file exists with access().
extern "C" int access(const char *path, int mode)
{
    holdLookIfMarked(path);
    return realAccess(path, mode);
}

extern "C" int faccessat(int folder, const char *path, int mode, int flags)
{
    holdLookIfMarked(path);
    static auto next = real<int (*)(int, const char *, int, int)>("faccessat");
    return next(folder, path, mode, flags);
}

extern "C" int stat(const char *path, struct stat *buffer)
{
    holdLookIfMarked(path);
    static auto next = real<int (*)(const char *, struct stat *)>("stat");
    return next(path, buffer);
}

extern "C" int lstat(const char *path, struct stat *buffer)
{
    holdLookIfMarked(path);
    static auto next = real<int (*)(const char *, struct stat *)>("lstat");
    return next(path, buffer);
}

extern "C" int fstatat(int folder, const char *path, struct stat *buffer, int flags)
{
    holdLookIfMarked(path);
    static auto next = real<int (*)(int, const char *, struct stat *, int)>("fstatat");
    return next(folder, path, buffer, flags);
}

extern "C" int stat64(const char *path, struct stat64 *buffer)
{
    holdLookIfMarked(path);
    static auto next = real<int (*)(const char *, struct stat64 *)>("stat64");
    return next(path, buffer);
}

extern "C" int lstat64(const char *path, struct stat64 *buffer)
{
    holdLookIfMarked(path);
    static auto next = real<int (*)(const char *, struct stat64 *)>("lstat64");
    return next(path, buffer);
}

extern "C" int fstatat64(int folder, const char *path, struct stat64 *buffer, int flags)
{
    holdLookIfMarked(path);
    static auto next = real<int (*)(int, const char *, struct stat64 *, int)>("fstatat64");
    return next(folder, path, buffer, flags);
}

extern "C" int statx(int folder, const char *path, int flags, unsigned mask, struct statx *buffer)
{
    holdLookIfMarked(path);
    static auto next = real<int (*)(int, const char *, int, unsigned, struct statx *)>("statx");
    return next(folder, path, flags, mask, buffer);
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

extern "C" void *dlopen(const char *file, int mode)
{
    static auto next = real<void *(*)(const char *, int)>("dlopen");
    const char *name = std::getenv("PLINTOR_SLOW_LOAD_NAME");
    const char *ms = std::getenv("PLINTOR_SLOW_LOAD_MS");
    if (!file || !name || !*name || !ms || std::strcmp(file, name) != 0)
        return next(file, mode);
    note("load ", file);
    sleepMs(ms);
    void *loaded = next(file, mode);
    note(loaded ? "loaded " : "not loaded ", file);
    return loaded;
}
