#pragma once

#include <cstddef>
#include <sys/types.h>

// The one gate every change a save makes to the disk passes through: writes, cuts, flushes,
// copies, names and the new file's owner, mode, attributes and times. Each call does the whole
// job or returns the errno value of what stopped it (0 when done); a write the system takes only
// in part goes on until it is whole or refused, so a short write never passes as done. Going
// through one gate lets a test make any single step of a save fail. Thread-safe; no state but
// the calling thread's test plan.
namespace DiskWrites {

// All `size` bytes at `offset`.
[[nodiscard]] int write(int fd, const void *data, size_t size, off_t offset);
[[nodiscard]] int truncate(int fd, off_t length);
[[nodiscard]] int syncAll(int fd);  // fsync: data and metadata
[[nodiscard]] int syncData(int fd); // fdatasync
// Copies `size` bytes between two files (copy_file_range, so that file systems that share
// blocks copy nothing; plain reads and writes where the kernel cannot).
[[nodiscard]] int copy(int from, off_t fromOffset, int to, off_t toOffset, off_t size);
// Gives the unnamed file `fd` (O_TMPFILE) the name `to`; never replaces.
[[nodiscard]] int link(int fd, const char *to);
// Renames `from` to `to`, replacing what `to` names.
[[nodiscard]] int renameOver(const char *from, const char *to);
[[nodiscard]] int changeOwner(int fd, uid_t owner, gid_t group);
[[nodiscard]] int changeMode(int fd, mode_t mode);
[[nodiscard]] int setAttribute(int fd, const char *name, const void *value, size_t size);
// Access time as given, modification time now.
[[nodiscard]] int setTimes(int fd, const struct timespec &accessed);

// Test seam: on the calling thread, the `n`-th gated call from now (counting from 1) fails
// with `error`; a failing write or copy first does half of its bytes, as a disk that fills
// up midway would. 0 turns the plan off. The count goes on either way.
void failCallForTests(int n, int error);
// Gated calls made on the calling thread since the last failCallForTests.
int callsForTests();
// Test seam: the process kills itself (SIGKILL) just before its `n`-th gated call from now on
// any thread, as a crash at that point of a save would. 0 turns it off.
void killAtCallForTests(int n);

} // namespace DiskWrites
