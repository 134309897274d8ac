#include "platform/http/HostSchedule.h"

#include <gtest/gtest.h>

using namespace platform::http;

namespace {

// Time stands still until someone sleeps; every sleep is recorded.
class FakeClock final : public Clock {
public:
    int64_t nowMs() override { return m_now; }
    void sleepMs(int64_t ms) override
    {
        m_sleeps.push_back(ms);
        m_now += ms;
    }
    void advance(int64_t ms) { m_now += ms; }
    int64_t m_now = 50000;
    std::vector<int64_t> m_sleeps;
};

} // namespace

TEST(HostSchedule, SpacesOneHostAndLeavesOthersAlone)
{
    FakeClock clock;
    HostSchedule schedule;
    const int64_t t = clock.nowMs();
    std::vector<int64_t> starts;
    for (int i = 0; i < 3; ++i) {
        clock.sleepMs(schedule.reserve(QStringLiteral("a.example"), clock));
        starts.push_back(clock.nowMs());
        clock.advance(20); // the download itself
    }
    EXPECT_EQ(starts, (std::vector<int64_t>{t, t + 1000, t + 2000}));
    EXPECT_EQ(schedule.reserve(QStringLiteral("b.example"), clock), 0);
    clock.advance(5000); // a slot long past costs nothing
    EXPECT_EQ(schedule.reserve(QStringLiteral("a.example"), clock), 0);

    HostSchedule other; // another machine keeps its own schedule
    EXPECT_EQ(other.reserve(QStringLiteral("a.example"), clock), 0);
}

// A service counts a request when it arrives: after its connection's set-up and its trip. A slow
// set-up or trip of one request must not bring the next one closer behind it at the service.
TEST(HostSchedule, EachRequestGoesOutASecondAfterThePreviousAnswerBegan)
{
    FakeClock clock;
    HostSchedule schedule;
    const QString host = QStringLiteral("a.example");
    const struct {
        int64_t setUp; // name look-up, connection, TLS
        int64_t trip;  // from going out to the answer's first bytes
    } requests[] = {{300, 80}, {10, 400}, {10, 20}, {250, 30}, {5, 5}};
    std::vector<int64_t> sent, answered;
    for (const auto &request : requests) {
        clock.sleepMs(schedule.reserve(host, clock));
        clock.advance(request.setUp);
        schedule.waitToSend(host, clock);
        sent.push_back(clock.nowMs());
        clock.advance(request.trip);
        schedule.answerBegan(host, clock);
        answered.push_back(clock.nowMs());
        clock.advance(20); // the rest of the answer
    }
    for (size_t i = 1; i < sent.size(); ++i)
        EXPECT_EQ(sent[i] - answered[i - 1], 1000) << "requests " << i - 1 << " and " << i;
    // Other hosts are not held back, and without a spacing nothing is.
    const int64_t before = clock.nowMs();
    schedule.waitToSend(QStringLiteral("b.example"), clock);
    HostSchedule unspaced(0);
    for (int i = 0; i < 2; ++i) {
        unspaced.waitToSend(host, clock);
        unspaced.answerBegan(host, clock);
    }
    EXPECT_EQ(clock.nowMs(), before);
}

TEST(HostSchedule, MachinesOnTheRealClockTogetherKeepTheSpacing)
{
    // Picture lookups run one machine per queue worker; together they must not ask a service
    // more often than one machine may.
    const QString host = QStringLiteral("together.example");
    HostSchedule first, second, unrelated;
    EXPECT_EQ(first.reserve(host, steadyClock()), 0);
    const int64_t wait = second.reserve(host, steadyClock());
    EXPECT_GT(wait, 900);
    EXPECT_LE(wait, 1001); // the spacing, and 1 ms for the clock's count of whole milliseconds
    EXPECT_EQ(unrelated.reserve(QStringLiteral("elsewhere.example"), steadyClock()), 0);
}

TEST(HostSchedule, NamesTheHostOfAnAddress)
{
    const struct {
        const char *url;
        const char *host;
    } cases[] = {
        {"http://Example.org:8080/a?b", "example.org"},
        {"https://example.org/", "example.org"},
        {"example.org/path", "example.org"},
        {"http://[::1]:80/", "::1"},
        {"http://exa mple.org/", ""},
        {"", ""},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url);
        EXPECT_EQ(hostOfUrl(QString::fromLatin1(c.url)), QString::fromLatin1(c.host));
    }
    EXPECT_EQ(hostOfUrl(QStringLiteral("http://%1.org/").arg(QString(260, u'a'))), QString());
}
