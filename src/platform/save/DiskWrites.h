#pragma once

#include "platform/FaultPlans.h"

#include <atomic>
#include <cstddef>
#include <functional>
#include <sys/types.h>

// The one gate every change a save makes to the disk passes through: writes, cuts, flushes,
// copies, names and the new file's owner, mode, attributes and times. Each call does the whole
// job or returns the errno value of what stopped it (0 when done); a write the system takes only
// in part goes on until it is whole or refused, so a short write never passes as done. Going
// through one gate lets a test make any single step of a save fail. Thread-safe; no state but
// its fault plans (platform/FaultPlans.h).
namespace DiskWrites {

// All `size` bytes at `offset`.
[[nodiscard]] int write(int fd, const void *data, size_t size, off_t offset);
[[nodiscard]] int truncate(int fd, off_t length);
[[nodiscard]] int syncAll(int fd);  // fsync: data and metadata
[[nodiscard]] int syncData(int fd); // fdatasync
// Copies `size` bytes between two files (copy_file_range, so that file systems that share
// blocks copy nothing; plain reads and writes where the kernel cannot).
[[nodiscard]] int copy(int from, off_t fromOffset, int to, off_t toOffset, off_t size);
// Makes `size` bytes at `offset` read as zeros (up to the file's end), keeping their blocks where
// the file system can, so that what is written there later needs no new room.
[[nodiscard]] int zero(int fd, off_t offset, off_t size);
// Gives the unnamed file `fd` (O_TMPFILE) the name `to`; never replaces.
[[nodiscard]] int link(int fd, const char *to);
// Renames `from` to `to`, replacing what `to` names.
[[nodiscard]] int renameOver(const char *from, const char *to);
// Removes the name `path` (a file's, never a folder's).
[[nodiscard]] int removeName(const char *path);
[[nodiscard]] int changeOwner(int fd, uid_t owner, gid_t group);
[[nodiscard]] int changeMode(int fd, mode_t mode);
[[nodiscard]] int setAttribute(int fd, const char *name, const void *value, size_t size);
// Removes the attribute; 0 also when the file had none of that name.
[[nodiscard]] int removeAttribute(int fd, const char *name);
// Access time as given, modification time now.
[[nodiscard]] int setTimes(int fd, const struct timespec &accessed);
// Modification time as given (the file's own, put back with its old bytes), access time as it is.
[[nodiscard]] int restoreModified(int fd, const struct timespec &modified);

} // namespace DiskWrites
