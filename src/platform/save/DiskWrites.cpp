#include "DiskWrites.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

namespace DiskWrites {

thread_local FaultPlan t_faultPlan;
std::atomic<int> g_killCountdown{0};
std::atomic<bool> g_noFallocate{false};

namespace {

// Counts the call; the errno value planned for it, else 0.
int planned()
{
    if (g_killCountdown.load(std::memory_order_relaxed) > 0 && g_killCountdown.fetch_sub(1) == 1)
        ::kill(::getpid(), SIGKILL);
    ++t_faultPlan.calls;
    if (t_faultPlan.run && t_faultPlan.calls == t_faultPlan.runAt)
        t_faultPlan.run();
    return t_faultPlan.failAt > 0 && t_faultPlan.calls == t_faultPlan.failAt ? t_faultPlan.error : 0;
}

int result(int rc)
{
    return rc == 0 ? 0 : errno;
}

int writeAll(int fd, const char *data, size_t size, off_t offset)
{
    while (size > 0) {
        const ssize_t done = ::pwrite(fd, data, size, offset);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0)
            return errno;
        if (done == 0)
            return EIO; // a regular file that takes nothing and says nothing
        data += done;
        offset += done;
        size -= size_t(done);
    }
    return 0;
}

// Reads and writes in steps, for kernels or file systems without copy_file_range.
int copyByHand(int from, off_t fromOffset, int to, off_t toOffset, off_t size)
{
    std::vector<char> buffer(size_t(std::min<off_t>(size, 1 << 20)));
    while (size > 0) {
        const ssize_t got =
            ::pread(from, buffer.data(), size_t(std::min<off_t>(size, off_t(buffer.size()))), fromOffset);
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return errno;
        if (got == 0)
            return EIO; // the source is shorter than it was a moment ago
        if (const int error = writeAll(to, buffer.data(), size_t(got), toOffset))
            return error;
        fromOffset += got;
        toOffset += got;
        size -= got;
    }
    return 0;
}

int copyRange(int from, off_t fromOffset, int to, off_t toOffset, off_t size)
{
    while (size > 0) {
        loff_t in = fromOffset;
        loff_t out = toOffset;
        const ssize_t done = ::copy_file_range(from, &in, to, &out, size_t(size), 0);
        if (done < 0 && errno == EINTR)
            continue;
        if (done < 0 && (errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP))
            return copyByHand(from, fromOffset, to, toOffset, size);
        if (done < 0)
            return errno;
        if (done == 0)
            return EIO;
        fromOffset += done;
        toOffset += done;
        size -= done;
    }
    return 0;
}

// Makes `size` bytes at `offset` of `fd` read as zeros: a hole where the file system makes one,
// zeros written where it does not. Nothing to do past the file's end.
// The part of the range within the file: its size, 0 past the end, or -1 with errno set.
off_t sizeWithinFile(int fd, off_t offset, off_t size)
{
    struct stat st {};
    if (::fstat(fd, &st) != 0)
        return -1;
    return std::max<off_t>(0, std::min<off_t>(size, st.st_size - offset));
}

// Whether the system makes zeros for us by fallocate here (FAT and exFAT do not).
bool fallocates(int fd, int mode, off_t offset, off_t size)
{
    if (g_noFallocate.load(std::memory_order_relaxed)) {
        errno = EOPNOTSUPP;
        return false;
    }
    return ::fallocate(fd, mode, offset, size) == 0;
}

// Zeros written a megabyte at a time, each write ending at a page of the file: a kill between two
// of them (the kernel also stops a write only between pages) leaves every page zeros or as it was,
// which a save's journal can tell apart and finish. `gated`: each write after the first is a step
// of the disk gate of its own, as it is a step of a save that a kill can fall between.
int zeroByWriting(int fd, off_t offset, off_t size, bool gated)
{
    constexpr off_t kPage = 4096;
    const std::vector<char> zeros(size_t(std::min<off_t>(size + kPage, 1 << 20)), 0);
    for (off_t at = offset, end = offset + size; at < end;) {
        if (gated && at > offset) {
            if (const int error = planned())
                return error;
        }
        const off_t to = std::min(end, std::max(at + 1, (at + off_t(zeros.size())) / kPage * kPage));
        if (const int error = writeAll(fd, zeros.data(), size_t(to - at), at))
            return error;
        at = to;
    }
    return 0;
}

int clearRange(int fd, off_t offset, off_t size, bool gated = false)
{
    size = sizeWithinFile(fd, offset, size);
    if (size < 0)
        return errno;
    if (size == 0)
        return 0;
    if (fallocates(fd, FALLOC_FL_PUNCH_HOLE | FALLOC_FL_KEEP_SIZE, offset, size))
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS)
        return errno;
    return zeroByWriting(fd, offset, size, gated);
}

// Copies the data of the range and leaves its holes holes: a partial download or a disk image
// set aside at its whole length stays as small on the disk as it was.
int copyAll(int from, off_t fromOffset, int to, off_t toOffset, off_t size)
{
    const off_t end = fromOffset + size;
    for (off_t pos = fromOffset; pos < end;) {
        off_t data = ::lseek(from, pos, SEEK_DATA);
        if (data < 0 && errno == ENXIO) {
            data = end; // a hole to the end of the file
        } else if (data < 0) {
            return copyRange(from, pos, to, toOffset + (pos - fromOffset), end - pos); // no holes known
        }
        data = std::min(data, end);
        if (data > pos) {
            if (const int error = clearRange(to, toOffset + (pos - fromOffset), data - pos))
                return error;
        }
        if (data >= end)
            break;
        off_t hole = ::lseek(from, data, SEEK_HOLE);
        hole = hole < 0 ? end : std::min(hole, end);
        if (const int error = copyRange(from, data, to, toOffset + (data - fromOffset), hole - data))
            return error;
        pos = hole;
    }
    // A range that ends in a hole still ends where the copy does.
    struct stat st {};
    if (::fstat(to, &st) != 0)
        return errno;
    if (st.st_size < toOffset + size) {
        while (::ftruncate(to, toOffset + size) != 0) {
            if (errno != EINTR)
                return errno;
        }
    }
    return 0;
}

} // namespace

int write(int fd, const void *data, size_t size, off_t offset)
{
    const char *bytes = static_cast<const char *>(data);
    if (const int error = planned()) {
        if (writeAll(fd, bytes, size / 2, offset) != 0)
            return EIO;
        return error;
    }
    return writeAll(fd, bytes, size, offset);
}

int zero(int fd, off_t offset, off_t size)
{
    if (const int error = planned()) {
        // As a disk filling up, it stops at the end of a page.
        const off_t half = std::max<off_t>(0, (offset + size / 2) / 4096 * 4096 - offset);
        if (clearRange(fd, offset, half) != 0)
            return EIO;
        return error;
    }
    size = sizeWithinFile(fd, offset, size);
    if (size < 0)
        return errno;
    if (size == 0)
        return 0;
    if (fallocates(fd, FALLOC_FL_ZERO_RANGE | FALLOC_FL_KEEP_SIZE, offset, size))
        return 0;
    if (errno != EOPNOTSUPP && errno != ENOSYS && errno != EINVAL)
        return errno;
    return clearRange(fd, offset, size, true);
}

int truncate(int fd, off_t length)
{
    if (const int error = planned())
        return error;
    while (::ftruncate(fd, length) != 0) {
        if (errno != EINTR)
            return errno;
    }
    return 0;
}

int syncAll(int fd)
{
    if (const int error = planned())
        return error;
    return result(::fsync(fd));
}

int syncData(int fd)
{
    if (const int error = planned())
        return error;
    return result(::fdatasync(fd));
}

int copy(int from, off_t fromOffset, int to, off_t toOffset, off_t size)
{
    if (const int error = planned()) {
        if (copyAll(from, fromOffset, to, toOffset, size / 2) != 0)
            return EIO;
        return error;
    }
    return copyAll(from, fromOffset, to, toOffset, size);
}

int link(int fd, const char *to)
{
    if (const int error = planned())
        return error;
    // The /proc form needs no privilege; AT_EMPTY_PATH serves where /proc is not mounted.
    char procPath[64];
    std::snprintf(procPath, sizeof procPath, "/proc/self/fd/%d", fd);
    if (::linkat(AT_FDCWD, procPath, AT_FDCWD, to, AT_SYMLINK_FOLLOW) == 0)
        return 0;
    const int error = errno;
    if (error != EEXIST && ::linkat(fd, "", AT_FDCWD, to, AT_EMPTY_PATH) == 0)
        return 0;
    return error;
}

int renameOver(const char *from, const char *to)
{
    if (const int error = planned())
        return error;
    return result(::rename(from, to));
}

int removeName(const char *path)
{
    if (const int error = planned())
        return error;
    return result(::unlink(path));
}

int changeOwner(int fd, uid_t owner, gid_t group)
{
    if (const int error = planned())
        return error;
    return result(::fchown(fd, owner, group));
}

int changeMode(int fd, mode_t mode)
{
    if (const int error = planned())
        return error;
    return result(::fchmod(fd, mode));
}

int setAttribute(int fd, const char *name, const void *value, size_t size)
{
    if (const int error = planned())
        return error;
    return result(::fsetxattr(fd, name, value, size, 0));
}

int removeAttribute(int fd, const char *name)
{
    if (const int error = planned())
        return error;
    const int error = result(::fremovexattr(fd, name));
    // None there, or a file system that keeps none: nothing to remove.
    return error == ENODATA || error == ENOTSUP ? 0 : error;
}

int setTimes(int fd, const struct timespec &accessed)
{
    if (const int error = planned())
        return error;
    const struct timespec times[2] = {accessed, {0, UTIME_NOW}};
    return result(::futimens(fd, times));
}

int restoreModified(int fd, const struct timespec &modified)
{
    if (const int error = planned())
        return error;
    const struct timespec times[2] = {{0, UTIME_OMIT}, modified};
    return result(::futimens(fd, times));
}

} // namespace DiskWrites
