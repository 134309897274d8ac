#include "platform/http/HostSchedule.h"

#include "platform/http/CurlLibrary.h"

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

std::mutex &scheduleLock()
{
    static std::mutex lock;
    return lock;
}

// Next starts of every schedule that runs on the real clock, so machines on several threads
// together keep to a service's one-request-a-second rule as well as each of them does.
QHash<QString, int64_t> &processNextStart()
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

int64_t HostSchedule::reserve(const QString &host, Clock &clock)
{
    // The first request's libcurl is loaded before its slot is taken: loading after it would
    // send that request late and the next one closer behind it than the spacing.
    (void)curl::lib();
    std::lock_guard guard(scheduleLock());
    const int64_t now = clock.nowMs();
    const auto waitIn = [&](const QHash<QString, int64_t> &next) -> int64_t {
        const auto found = next.constFind(host);
        return found == next.constEnd() || *found <= now ? 0 : *found - now;
    };
    const bool shared = &clock == &steadyClock();
    int64_t wait = waitIn(m_nextStart);
    if (shared)
        wait = std::max(wait, waitIn(processNextStart()));
    m_nextStart.insert(host, now + wait + m_spacingMs);
    if (shared) {
        int64_t &next = processNextStart()[host];
        next = std::max(next, now + wait + m_spacingMs);
    }
    return wait;
}

void HostSchedule::waitForTurn(const QString &host, Clock &clock)
{
    const int64_t wait = reserve(host, clock);
    if (wait > 0)
        clock.sleepMs(wait);
}

} // namespace platform::http
