#pragma once

#include <mutex>

namespace platform {

// The one process-wide recursive lock. It guards every reference-count change of the shared
// pointers and the destruction that follows a last release; a destructor that runs under it may
// release further pointers (the lock is recursive). It is created on first use, which happens
// before any worker starts, and is never destroyed, so exit-time code can still take it.
std::recursive_mutex &processLock();

} // namespace platform

// Holds a recursive mutex for the length of a block; the lazily created mutexes of the program
// follow one pattern: a function-local static mutex held through this lock.
class CMutexLock {
public:
    explicit CMutexLock(std::recursive_mutex &mutex) : m_lock(mutex) {}
    CMutexLock(const CMutexLock &) = delete;
    CMutexLock &operator=(const CMutexLock &) = delete;

private:
    std::lock_guard<std::recursive_mutex> m_lock;
};
