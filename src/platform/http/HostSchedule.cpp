#include "platform/http/HostSchedule.h"

#include <QUrl>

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
    std::lock_guard guard(scheduleLock());
    const int64_t now = clock.nowMs();
    const auto found = m_nextStart.constFind(host);
    const int64_t wait = found == m_nextStart.constEnd() || *found <= now ? 0 : *found - now;
    m_nextStart.insert(host, now + wait + m_spacingMs);
    return wait;
}

void HostSchedule::waitForTurn(const QString &host, Clock &clock)
{
    const int64_t wait = reserve(host, clock);
    if (wait > 0)
        clock.sleepMs(wait);
}

} // namespace platform::http
