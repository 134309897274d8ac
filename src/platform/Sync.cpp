/*
 * Supplies the process-wide recursive lock and an Event built on a mutex, a condition variable and
 * a signalled flag. Set raises the flag, and a successful wait in Auto mode lowers it again.
 */
#include "Sync.h"

#include <chrono>

namespace platform {

std::recursive_mutex &processLock()
{
    // Deliberately leaked: static destruction order must never take it away from exit code.
    static std::recursive_mutex *lock = new std::recursive_mutex;
    return *lock;
}

Event::Event(Reset reset, bool signalled) : m_signalled(signalled), m_reset(reset) {}

void Event::set()
{
    {
        std::lock_guard lock(m_mutex);
        m_signalled = true;
    }
    // Notifying after the lock is released lets a woken waiter take the mutex at once. In Auto
    // mode the first waiter clears the flag, so waking more would only send them back to waiting.
    if (m_reset == Reset::Auto)
        m_cond.notify_one();
    else
        m_cond.notify_all();
}

void Event::reset()
{
    std::lock_guard lock(m_mutex);
    m_signalled = false;
}

void Event::wait()
{
    std::unique_lock lock(m_mutex);
    m_cond.wait(lock, [this] { return m_signalled; });
    if (m_reset == Reset::Auto)
        m_signalled = false;
}

bool Event::waitFor(int milliseconds)
{
    std::unique_lock lock(m_mutex);
    // The predicate form returns false only when the flag is still down at the deadline, so a set
    // that lands just then still counts.
    if (!m_cond.wait_for(lock, std::chrono::milliseconds(milliseconds), [this] { return m_signalled; }))
        return false;
    if (m_reset == Reset::Auto)
        m_signalled = false;
    return true;
}

} // namespace platform
