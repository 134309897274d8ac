/*
 * Tests the lyrics finder against a local HTTP server. Queries are cleaned before they are sent,
 * and repeating a query steps through the songs. Songs without lyrics are skipped, and only the
 * script's overload answer starts a timed pause. A downloaded script replaces the built-in one
 * only when its version is higher and it parses, and nothing is asked while services are marked
 * down or unset. LyricsFixture points the service setting at the server, resets the script
 * settings and gives the finder a fake clock and a report hook; each test builds its own fixture,
 * whose destructor puts the settings back.
 */
#include "web/LyricsFinder.h"

#include "platform/browser/PageEngine.h"

#include "HttpTestServer.h"
#include "WebTestSupport.h"
#include "fields/TextUtils.h"
#include "media/WebLookups.h"
#include "settings/VarMap.h"
#include "web/WebText.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <thread>

using namespace WebFinder;

namespace {

// The built-in lyrics script pointed at LRCLIB's search on the test server, and the
// synchronisation's copy unset.
struct LyricsFixture {
    // Fields are built in declaration order, so the server exists before the constructor body
    // reads its URL.
    QuickMachines quick;
    HttpTestServer server;
    Settings::Setting<QString> service{70011, QString()};
    Settings::Setting<int32_t> version{70002, 89};
    Settings::Setting<QString> stored{70003, QString()};
    // The finder reads time from this clock, so tests cross the overload pause by advancing m_now
    // instead of sleeping.
    FakeClock clock;
    QList<int> reports;
    // Declared last, so the clock and reports it captures are already built when it is
    // constructed.
    CLyricsFinder finder{CLyricsFinder::Hooks{&clock, [this](int id) { reports.append(id); }}};

    // Service at the server root, version 89 and no stored text select the built-in script.
    LyricsFixture()
    {
        *service = server.url(QString());
        *version = 89;
        *stored = QString();
    }
    ~LyricsFixture()
    {
        *service = QString();
        *version = 89;
        *stored = QString();
    }
    // LRCLIB's answer: one song per text, in order.
    void answer(const QStringList &lyrics)
    {
        // Each text becomes one non-instrumental song, kept in order, because the finder steps
        // through songs in answer order.
        QJsonArray songs;
        for (const QString &text : lyrics)
            songs.append(QJsonObject{{"trackName", "Song"}, {"instrumental", false}, {"plainLyrics", text}});
        server.setRoute("/api/search", textRoute(QJsonDocument(songs).toJson(), "application/json"));
    }
    // Parses what follows the first '?' of the last logged request; with no '?' indexOf gives -1
    // and mid(0) parses the whole target, and with no request at all the query is empty.
    QUrlQuery lastQuery() const
    {
        const QList<LoggedRequest> requests = server.requests();
        if (requests.isEmpty())
            return {};
        const QByteArray target = requests.last().target;
        return QUrlQuery(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
    }
    // Fully decoded, so percent escapes compare as plain text.
    QString sentQuery() const { return lastQuery().queryItemValue(QStringLiteral("q"), QUrl::FullyDecoded); }
};

} // namespace

TEST(LyricsFinder, SendsCleanedQueriesAndRepeatsOfferTheNextSong)
{
    LyricsFixture f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    // The first song has leading spaces, the entities &#233; and &AMP;, an ellipsis and a trailing
    // newline; the result decodes both entities, the upper-case one too, trims the spaces and
    // keeps the ellipsis.
    f.answer({QStringLiteral("  Caf&#233; &AMP; more\u2026\n"), QStringLiteral("second"),
              QStringLiteral("third")});
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 1),
              QString::fromUtf8("Caf\u00e9 & more\u2026"));
    // The bracketed parts are dropped but the spaces before them stay: "Song Title " + " " leaves
    // two trailing spaces.
    EXPECT_EQ(f.sentQuery(), QStringLiteral("Song Title  "));
    EXPECT_EQ(f.server.requests().last().path, QByteArray("/api/search"));
    // The same query again offers the next song, round to the first; fresh 0 the first.
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 1), QStringLiteral("second"));
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 1), QStringLiteral("third"));
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 1).left(4),
              QStringLiteral("Caf\u00e9"));
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("Song Title (Live) [Remix]"), 0).left(4),
              QStringLiteral("Caf\u00e9"));
    // "/", "-" and "." each become a space: "AC/DC" gives "AC DC", " - " gives three spaces and
    // "T.N.T." gives "T N T ".
    f.finder.FindLyrics(QStringLiteral("AC/DC - T.N.T."), 1);
    EXPECT_EQ(f.sentQuery(), QStringLiteral("AC DC   T N T "));
    EXPECT_TRUE(f.reports.isEmpty());
}

TEST(LyricsFinder, SongsWithoutLyricsAreSkippedAndOtherAnswersFindNothing)
{
    struct Case {
        const char *name;
        QByteArray body;
        int status;
        const char *lyrics;
    };
    // The first case shows that an instrumental song with null lyrics and one with blank lyrics
    // are passed over for the first with words; the rest must give an empty string.
    const Case cases[] = {
        {"instrumental and empty ones skipped",
         R"([{"instrumental":true,"plainLyrics":null},{"plainLyrics":"  "},{"plainLyrics":"words"}])", 200,
         "words"},
        {"no song", "[]", 200, ""},
        {"not a list", R"({"message":"nope"})", 200, ""},
        {"not JSON", "<html>busy</html>", 200, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LyricsFixture f;
        TestRoute route = textRoute(c.body, "application/json");
        route.status = c.status;
        f.server.setRoute("/api/search", route);
        EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a b"), 1), QString::fromUtf8(c.lyrics));
        // None of these answers counts as an overload, so no report and no pause.
        EXPECT_TRUE(f.reports.isEmpty());
        EXPECT_FALSE(f.finder.isBackingOff());
    }
}

TEST(LyricsFinder, PausesAfterAnOverloadOnly)
{
    struct Case {
        const char *name;
        bool storedScript; // the synchronisation's script, which answers -2 for "overloaded"
        int status;
        bool overload;
    };
    const Case cases[] = {
        {"overloaded", true, 200, true},
        // The service did not answer: nothing it said asks for a pause.
        {"503 from LRCLIB", false, 503, false},
        {"429 from LRCLIB", false, 429, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LyricsFixture f;
        // The overload case's route is the stored script's download; the others answer at the
        // search path directly.
        const QByteArray path = c.storedScript ? "/stored" : "/api/search";
        if (c.storedScript) {
            *f.version = 90;
            *f.stored = Misc::ScrambleHexText(
                "function answer(c, t) { document.body._returnCode = c; document.body._returnText = t; }\n"
                "function Lookup(q, n) { var t = Plintor.download('" +
                    f.server.url(QStringLiteral("/stored")).toUtf8() +
                    "'); if (t == 'overloaded') answer(-2, ''); else answer(2, t); }\n",
                kLyricsKey);
        }
        // The stored script gets a 200 "overloaded" and itself answers -2; the other cases get a
        // real 503 or 429.
        TestRoute busy = textRoute(c.storedScript ? "overloaded" : "slow down", "text/plain");
        busy.status = c.status;
        f.server.setRoute(path, busy);
        bool unreachable = false;
        // unreachable is set for the HTTP errors and stays false for the overload.
        EXPECT_TRUE(f.finder.FindLyrics(QStringLiteral("a b"), 1, &unreachable).isEmpty());
        EXPECT_EQ(unreachable, !c.overload);
        EXPECT_EQ(f.reports, c.overload ? QList<int>{CLyricsFinder::kOverloadMessage} : QList<int>{});
        EXPECT_EQ(f.finder.isBackingOff(), c.overload);
        // One millisecond short of the pause: the overload case must still be paused, leaving one
        // hit against two.
        f.clock.m_now += CLyricsFinder::kOverloadPauseMs - 1;
        EXPECT_TRUE(f.finder.FindLyrics(QStringLiteral("a b"), 1).isEmpty());
        // During the pause no script call; otherwise each lookup asks.
        EXPECT_EQ(f.server.hits(path), c.overload ? 1 : 2);
        EXPECT_EQ(f.reports.size(), c.overload ? 1 : 0);
        // Elapsed now equals kOverloadPauseMs exactly, and the pause is over at that point.
        f.clock.m_now += 1;
        if (c.storedScript)
            f.server.setRoute(path, textRoute("words", "text/plain"));
        else
            f.answer({QStringLiteral("words")});
        // A found song clears the unreachable flag and the backoff, and adds exactly one hit.
        EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a b"), 1, &unreachable), QStringLiteral("words"));
        EXPECT_FALSE(unreachable);
        EXPECT_FALSE(f.finder.isBackingOff());
        EXPECT_EQ(f.server.hits(path), c.overload ? 2 : 3);
    }
}

TEST(LyricsFinder, AsksNothingWhileWebServicesAreDown)
{
    LyricsFixture f;
    f.answer({QStringLiteral("words")});
    // A global flag; it is cleared before any check, so it cannot leak into other tests.
    g_bWebServicesDown = true;
    EXPECT_TRUE(f.finder.FindLyrics(QStringLiteral("a"), 1).isEmpty());
    g_bWebServicesDown = false;
    EXPECT_EQ(f.server.hits("/api/search"), 0);
    // The empty result while down was not kept: the same finder now asks and finds the words.
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a"), 1), QStringLiteral("words"));
}

TEST(LyricsFinder, WithoutAServiceFindsNothingAndAsksNoOne)
{
    // An empty service address means no request at all, not a request to an empty host.
    LyricsFixture f;
    *f.service = QString();
    EXPECT_TRUE(f.finder.FindLyrics(QStringLiteral("a"), 1).isEmpty());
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
    // Must load, or the version 90 case would test an empty script.
    const QByteArray stored = fixtureScript(QStringLiteral("lyrics-stored.js"));
    ASSERT_FALSE(stored.isEmpty());
    // Version 89 keeps the built-in script even with a sound stored one; 90 uses it, and a stored
    // script that does not parse falls back to the built-in one.
    const Case cases[] = {
        {"version 89", 89, stored, false},
        {"version 90", 90, stored, true},
        {"version 90 with a syntax error", 90, fixtureScript(QStringLiteral("syntax-error.js")), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        LyricsFixture f;
        f.answer({QStringLiteral("built-in lyrics")});
        *f.version = c.version;
        *f.stored = Misc::ScrambleHexText(c.script, kLyricsKey);
        EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("x"), 1),
                  c.expectStored ? QStringLiteral("stored lyrics for x") : QStringLiteral("built-in lyrics"));
    }
}

TEST(LyricsFinder, ReleasingAThreadMachineLoadsTheScriptAgain)
{
    LyricsFixture f;
    f.answer({QStringLiteral("words")});
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a"), 1), QStringLiteral("words"));
    // The next lookup must set the script up again and still find the lyrics.
    f.finder.ReleaseThreadMachine();
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a"), 1), QStringLiteral("words"));
}

TEST(LyricsFinder, EachThreadAsksWithAMachineOfItsOwn)
{
    LyricsFixture f;
    f.answer({QStringLiteral("one"), QStringLiteral("two")});
    QString answers[2];
    {
        // Both threads ask the same query at once on one finder.
        std::thread a([&] { answers[0] = f.finder.FindLyrics(QStringLiteral("same"), 1); });
        std::thread b([&] { answers[1] = f.finder.FindLyrics(QStringLiteral("same"), 1); });
        a.join();
        b.join();
    }
    // Each thread sent its own request.
    EXPECT_EQ(f.server.hits("/api/search"), 2);
    // The repeat count is shared: one of the two asked for the second song.
    QStringList got{answers[0], answers[1]};
    // Sorting makes the check independent of which thread asked first.
    got.sort();
    EXPECT_EQ(got, (QStringList{"one", "two"}));
}

// An engine that did not start (the program installed without it) leaves lyrics to the next
// lookup, which starts one again and finds them.
TEST(LyricsFinder, ALookupWhoseEngineDidNotStartIsTriedAgainAtTheNext)
{
    LyricsFixture f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    f.answer({QStringLiteral("words")});
    const QString engine = PageEngine::program();
    // A program path that cannot start, so the engine fails for this lookup.
    PageEngine::setProgram(QStringLiteral("/nonexistent/plintor-page-engine"));
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a b"), 1), QString());
    // Put back so the same finder's next lookup, and later tests, get a working engine.
    PageEngine::setProgram(engine);
    EXPECT_EQ(f.finder.FindLyrics(QStringLiteral("a b"), 1), QStringLiteral("words"));
}
