#include "ShellEventQueue.h"

#include <QElapsedTimer>

#include <algorithm>

namespace {

// How long one turn of the event loop applies events before it lets others run; short: a gap
// the window shows may hold two pieces of work.
constexpr qint64 kSliceMs = 8;

} // namespace

ShellEventQueue::ShellEventQueue(Handler handler, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
{
    m_timer.setSingleShot(true);
    setDelay(kDelayMs);
    connect(&m_timer, &QTimer::timeout, this, &ShellEventQueue::process);
}

void ShellEventQueue::add(const ShellEvent &event)
{
    if (m_events.empty() || !(m_events.back() == event))
        m_events.push_back(event);
    m_timer.start();
}

void ShellEventQueue::pushFront(const ShellEvent &event)
{
    m_events.push_front(event);
    m_yield = true;
}

std::vector<ShellEvent> ShellEventQueue::upcoming(size_t count) const
{
    const size_t n = std::min(count, m_events.size());
    return std::vector<ShellEvent>(m_events.begin(), m_events.begin() + std::ptrdiff_t(n));
}

void ShellEventQueue::release()
{
    if (!m_held)
        return;
    m_held = false;
    QTimer::singleShot(0, this, &ShellEventQueue::process);
}

void ShellEventQueue::process()
{
    m_timer.stop();
    // A handler may ask a question that runs the event loop; the events then wait for this run.
    // Held events wait for the release.
    if (m_processing || m_held)
        return;
    m_processing = true;
    m_yield = false;
    // A long burst is applied in slices, so that the window keeps answering in between.
    QElapsedTimer slice;
    slice.start();
    while (!m_events.empty() && !m_held) {
        if (slice.elapsed() >= kSliceMs || m_yield) {
            QTimer::singleShot(0, this, &ShellEventQueue::process);
            break;
        }
        const ShellEvent event = std::move(m_events.front());
        m_events.pop_front();
        m_handler(event);
    }
    m_yield = false;
    if (m_afterRun)
        m_afterRun();
    m_processing = false;
}
