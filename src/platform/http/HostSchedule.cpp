#include "platform/http/HostSchedule.h"

#include "platform/http/CurlLibrary.h"

#include <QStringList>
#include <QUrl>

#include <algorithm>
#include <chrono>
#include <mutex>
#include <thread>

namespace platform::http {
namespace {

class SteadyClock final : public Clock {
public:
    int64_t nowMs() override
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }
    void sleepMs(int64_t ms) override { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }
};

// The steady clock's count cuts the time down to whole milliseconds, so a moment it reads as
// `n` may be up to 1 ms later: a gap measured from it is one more to be never short.
int64_t cutSlack(Clock &clock, int64_t spacingMs)
{
    return spacingMs > 0 && &clock == &steadyClock() ? 1 : 0;
}

std::mutex &scheduleLock()
{
    static std::mutex lock;
    return lock;
}

// Next starts and sends of every schedule that runs on the real clock, so machines on several
// threads together keep to a service's one-request-a-second rule as well as each of them does.
QHash<QString, int64_t> &processNextStart()
{
    static QHash<QString, int64_t> next;
    return next;
}

QHash<QString, int64_t> &processNextSend()
{
    static QHash<QString, int64_t> next;
    return next;
}

} // namespace

Clock &steadyClock()
{
    static SteadyClock clock;
    return clock;
}

QString hostOfUrl(const QString &url)
{
    QUrl parsed(url, QUrl::StrictMode);
    if (parsed.isValid() && parsed.scheme().isEmpty())
        parsed = QUrl(QStringLiteral("http://") + url, QUrl::StrictMode);
    if (!parsed.isValid())
        return {};
    const QString host = parsed.host();
    return host.size() > 256 ? QString() : host;
}

namespace {

// Takes the slot of every key (a host, and an address) in `own` (and, on the real clock, in the
// process's table): the wait until all are free, after which the next one of each is `gapMs` later.
int64_t takeSlot(QHash<QString, int64_t> &own, QHash<QString, int64_t> *process, const QStringList &keys,
                 int64_t now, int64_t gapMs)
{
    const auto waitIn = [now](const QHash<QString, int64_t> &next, const QString &key) -> int64_t {
        const auto found = next.constFind(key);
        return found == next.constEnd() || *found <= now ? 0 : *found - now;
    };
    int64_t wait = 0;
    for (const QString &key : keys) {
        wait = std::max(wait, waitIn(own, key));
        if (process)
            wait = std::max(wait, waitIn(*process, key));
    }
    for (const QString &key : keys) {
        own.insert(key, now + wait + gapMs);
        if (process) {
            int64_t &next = (*process)[key];
            next = std::max(next, now + wait + gapMs);
        }
    }
    return wait;
}

QStringList keysOf(const QString &host, const QString &address)
{
    if (address.isEmpty() || address == host)
        return {host};
    return {host, address};
}

} // namespace

int64_t HostSchedule::reserve(const QString &host, Clock &clock)
{
    // The first request's libcurl is loaded before its slot is taken: loading after it would
    // send that request late and the next one closer behind it than the spacing.
    (void)curl::lib();
    std::lock_guard guard(scheduleLock());
    const bool shared = &clock == &steadyClock();
    return takeSlot(m_nextStart, shared ? &processNextStart() : nullptr, {host}, clock.nowMs(),
                    m_spacingMs + cutSlack(clock, m_spacingMs));
}

void HostSchedule::waitToSend(const QString &host, Clock &clock, const QString &address)
{
    int64_t wait = 0;
    {
        std::lock_guard guard(scheduleLock());
        const bool shared = &clock == &steadyClock();
        wait = takeSlot(m_nextSend, shared ? &processNextSend() : nullptr, keysOf(host, address),
                        clock.nowMs(), m_spacingMs + cutSlack(clock, m_spacingMs));
    }
    if (wait > 0)
        clock.sleepMs(wait);
}

void HostSchedule::answerBegan(const QString &host, Clock &clock, const QString &address)
{
    std::lock_guard guard(scheduleLock());
    const int64_t next = clock.nowMs() + m_spacingMs + cutSlack(clock, m_spacingMs);
    for (const QString &key : keysOf(host, address)) {
        int64_t &own = m_nextSend[key];
        own = std::max(own, next);
        if (&clock == &steadyClock()) {
            int64_t &process = processNextSend()[key];
            process = std::max(process, next);
        }
    }
}

} // namespace platform::http
