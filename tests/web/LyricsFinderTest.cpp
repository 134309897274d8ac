#include "web/LyricsFinder.h"

#include "HttpTestServer.h"
#include "WebTestSupport.h"
#include "fields/TextUtils.h"
#include "media/WebLookups.h"
#include "settings/VarMap.h"
#include "web/WebText.h"

#include <QUrlQuery>

#include <gtest/gtest.h>

#include <thread>

using namespace WebFinder;

namespace {

// The built-in lyrics script pointed at the test server, and the synchronisation's copy unset.
struct LyricsFixture {
    QuickMachines quick;
    HttpTestServer server;
    Settings::Setting<QString> service{70011, QString()};
    Settings::Setting<int32_t> version{70002, 89};
    Settings::Setting<QString> stored{70003, QString()};
    FakeClock clock;
    QList<int> reports;
    CLyricsFinder finder{CLyricsFinder::Hooks{&clock, [this](int id) { reports.append(id); }}};

    LyricsFixture()
    {
        *service = server.url(QStringLiteral("/lyrics"));
        *version = 89;
        *stored = QString();
    }
    ~LyricsFixture()
    {
        *service = QString();
        *version = 89;
        *stored = QString();
    }
    QUrlQuery lastQuery() const
    {
        const QList<LoggedRequest> requests = server.requests();
        if (requests.isEmpty())
            return {};
        const QByteArray target = requests.last().target;
        return QUrlQuery(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
    }
    QString sentQuery() const { return lastQuery().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded); }
    QString sentCount() const { return lastQuery().queryItemValue(QStringLiteral("n")); }
};

} // namespace

TEST(LyricsFinder, SendsCleanedQueriesWithRepeatCounts)
{
    LyricsFixture f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    f.server.setRoute("/lyrics", textRoute("  Caf&#233; &AMP; more…\n", "text/plain; charset=utf-8"));
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 1),
              QString::fromUtf8("Café & more…"));
    EXPECT_EQ(f.sentQuery(), QStringLiteral("Song Title  "));
    EXPECT_EQ(f.sentCount(), QStringLiteral("1"));
    f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 1);
    f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 1);
    EXPECT_EQ(f.sentCount(), QStringLiteral("3"));
    f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 0);
    EXPECT_EQ(f.sentCount(), QStringLiteral("0"));
    f.finder.FindLyrics(QStringLiteral("AC/DC - T.N.T."), 1);
    EXPECT_EQ(f.sentQuery(), QStringLiteral("AC DC   T N T "));
    EXPECT_EQ(f.sentCount(), QStringLiteral("1"));
    EXPECT_TRUE(f.reports.isEmpty());
}

TEST(LyricsFinder, PausesAfterAnOverloadAnswer)
{
    LyricsFixture f;
    f.server.setRoute("/lyrics", textRoute("overloaded", "text/plain"));
    EXPECT_TRUE(f.finder.FindLyrics(QStringLiteral("a b"), 1).isEmpty());
    EXPECT_EQ(f.reports, QList<int>{CLyricsFinder::kOverloadMessage});
    EXPECT_TRUE(f.finder.isBackingOff());
    f.clock.m_now += CLyricsFinder::kOverloadPauseMs - 1;
    EXPECT_TRUE(f.finder.FindLyrics(QStringLiteral("a b"), 1).isEmpty());
    EXPECT_EQ(f.server.hits("/lyrics"), 1); // no script call during the pause
    EXPECT_EQ(f.reports.size(), 1);
    f.clock.m_now += 1;
    f.server.setRoute("/lyrics", textRoute("words", "text/plain"));
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a b"), 1), QStringLiteral("words"));
    EXPECT_FALSE(f.finder.isBackingOff());
    EXPECT_EQ(f.server.hits("/lyrics"), 2);
}

TEST(LyricsFinder, AsksNothingWhileWebServicesAreDown)
{
    LyricsFixture f;
    f.server.setRoute("/lyrics", textRoute("words", "text/plain"));
    g_bWebServicesDown = true;
    EXPECT_TRUE(f.finder.FindLyrics(QStringLiteral("a"), 1).isEmpty());
    g_bWebServicesDown = false;
    EXPECT_EQ(f.server.hits("/lyrics"), 0);
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a"), 1), QStringLiteral("words"));
}

TEST(LyricsFinder, WithoutAServiceFindsNothingAndAsksNoOne)
{
    LyricsFixture f;
    *f.service = QString();
    EXPECT_TRUE(f.finder.FindLyrics(QStringLiteral("a"), 1).isEmpty());
    EXPECT_TRUE(f.finder.isReady());
    EXPECT_TRUE(f.server.requests().isEmpty());
}

TEST(LyricsFinder, ChoosesTheDownloadedScriptOnlyWhenNewerAndSound)
{
    struct Case {
        const char *name;
        int version;
        QByteArray script;
        bool expectStored;
    };
    const QByteArray stored = fixtureScript(QStringLiteral("lyrics-stored.js"));
    ASSERT_FALSE(stored.isEmpty());
    const Case cases[] = {
        {"version 89", 89, stored, false},
        {"version 90", 90, stored, true},
        {"version 90 with a syntax error", 90, fixtureScript(QStringLiteral("syntax-error.js")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LyricsFixture f;
        f.server.setRoute("/lyrics", textRoute("built-in lyrics", "text/plain"));
        *f.version = c.version;
        *f.stored = Misc::ScrambleHexText(c.script, kLyricsKey);
        EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("x"), 1),
                  c.expectStored ? QStringLiteral("stored lyrics for x") : QStringLiteral("built-in lyrics"));
    }
}

TEST(LyricsFinder, ReleasingAThreadMachineLoadsTheScriptAgain)
{
    LyricsFixture f;
    f.server.setRoute("/lyrics", textRoute("words", "text/plain"));
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a"), 1), QStringLiteral("words"));
    f.finder.ReleaseThreadMachine();
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a"), 1), QStringLiteral("words"));
}

TEST(LyricsFinder, EachThreadAsksWithAMachineOfItsOwn)
{
    LyricsFixture f;
    f.server.setRoute("/lyrics", textRoute("words", "text/plain"));
    QString answers[2];
    {
        std::thread a([&] { answers[0] = f.finder.FindLyrics(QStringLiteral("same"), 1); });
        std::thread b([&] { answers[1] = f.finder.FindLyrics(QStringLiteral("same"), 1); });
        a.join();
        b.join();
    }
    EXPECT_EQ(answers[0], QStringLiteral("words"));
    EXPECT_EQ(answers[1], QStringLiteral("words"));
    // The repeat count is shared: one of the two asked for the second candidate.
    QStringList counts;
    for (const LoggedRequest &request : f.server.requests())
        counts << QUrlQuery(QString::fromUtf8(request.target.mid(request.target.indexOf('?') + 1)))
                      .queryItemValue(QStringLiteral("n"));
    counts.sort();
    EXPECT_EQ(counts, (QStringList{"1", "2"}));
}
