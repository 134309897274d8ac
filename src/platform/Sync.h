#pragma once

#include <condition_variable>
#include <mutex>

namespace platform {

// The one process-wide recursive lock. It guards every reference-count change of the shared
// pointers and the destruction that follows a last release; a destructor that runs under it may
// release further pointers (the lock is recursive). It is created on first use, which happens
// before any worker starts, and is never destroyed, so exit-time code can still take it.
std::recursive_mutex &processLock();

// Event with the two reset modes the workers use to wake each other. Waiting never polls.
class Event {
public:
    enum class Reset { Auto, Manual };
    explicit Event(Reset reset = Reset::Auto, bool signalled = false);

    void set();
    void reset();
    void wait();
    // Returns false when the time ran out before the event was set.
    [[nodiscard]] bool waitFor(int milliseconds);

private:
    std::mutex m_mutex;
    std::condition_variable m_cond;
    bool m_signalled;
    const Reset m_reset;
};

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
