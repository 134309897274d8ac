#include "web/TagWebDb.h"

#include "ChildRun.h"
#include "HostileLookups.h"
#include "HttpTestServer.h"
#include "ScriptMachineHand.h"
#include "ToolSlowdown.h"
#include "WebTestSupport.h"
#include "fields/TextUtils.h"
#include "platform/browser/PageEngine.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"
#include "web/TagWebSession.h"
#include "web/WebText.h"

#include <QUrlQuery>

#include <chrono>
#include <thread>

#include <gtest/gtest.h>

using namespace TagFromWeb;

namespace {

QStringList names(const QList<TagWebDbSource> &sources)
{
    QStringList out;
    for (const TagWebDbSource &s : sources)
        out << s.m_name + (s.m_skipAutoSearch ? QStringLiteral("#skip") : QString()) + QLatin1Char('@') +
                   QFileInfo(s.m_path).fileName();
    return out;
}

QString recordText(const QString &album, int total = 0)
{
    QString text = QStringLiteral("artist: ABBA\nalbum: %1\ntracks: {\n1: {\ntitle: One\n}\n}\n").arg(album);
    if (total)
        text += QStringLiteral("totalrecords: %1\n").arg(total);
    return text;
}

struct LookupFixture {
    QuickMachines quick;
    HttpTestServer server;
    TempDir dir;
    TagWebDbSourceList list;

    LookupFixture()
    {
        dir.write(QStringLiteral("DBs/lookup.js"),
                  fixtureScript(QStringLiteral("lookup.js"), server.url(QString())));
        list.ScanScriptFolder(dir.path(QStringLiteral("DBs")));
    }
    TagWebDbPtr db(int index = 1) { return CreateTagWebDB(index, list); }
};

} // namespace

TEST(TagWebDbSources, ScansTheFolderInNameOrder)
{
    QuickMachines quick;
    TempDir dir;
    const QByteArray two = fixtureScript(QStringLiteral("two-dbs.js"));
    ASSERT_FALSE(two.isEmpty());
    dir.write(QStringLiteral("DBs/b.js"), two);
    dir.write(QStringLiteral("DBs/a.js"), two);
    dir.write(QStringLiteral("DBs/c-empty.js"), QByteArray());
    dir.write(QStringLiteral("DBs/notes.txt"), two);
    TagWebDbSourceList list;
    EXPECT_TRUE(list.ScanScriptFolder(dir.path(QStringLiteral("DBs"))));
    EXPECT_EQ(names(list.sources()),
              (QStringList{"MusicBrainz@", "A@a.js", "B#skip@a.js", "A@b.js", "B#skip@b.js"}));
    EXPECT_EQ(list.sources()[1].m_kind, int(TagWebDbSource::ScriptFile));
    EXPECT_EQ(list.sources()[0].m_kind, int(TagWebDbSource::BuiltIn));
    EXPECT_TRUE(list.errors().isEmpty());
    // Filled once: a script added later is seen at the next start.
    dir.write(QStringLiteral("DBs/0.js"), two);
    list.ScanScriptFolder(dir.path(QStringLiteral("DBs")));
    EXPECT_EQ(list.sources().size(), 5);
}

// The program's own script is ours: the scan lists its databases without starting an engine for
// it (the dialog's first search then waits for one engine, its lookup's). A copy the
// synchronisation brought is a script like any other and runs in an engine.
TEST(TagWebDbSources, TheProgramsOwnScriptIsListedWithoutAnEngineAndASyncedCopyRunsInOne)
{
    QuickMachines quick;
    TempDir dir;
    Settings::Setting<int32_t> version(70004, 8);
    Settings::Setting<QString> stored(70005, QString());
    const QString engine = PageEngine::program();
    const QString synced = QStringLiteral("function GetDBs() { PlintorAnswer(2, 'Synced'); }");
    const struct {
        const char *name;
        bool withEngine;
        bool withSyncedCopy;
        QStringList listed;
    } cases[] = {
        {"own script, engine there", true, false, {"MusicBrainz@"}},
        {"own script, no engine", false, false, {"MusicBrainz@"}},
        {"synced copy, engine there", true, true, {"Synced@"}},
        {"synced copy, no engine", false, true, {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageEngine::setProgram(c.withEngine ? engine : dir.path(QStringLiteral("gone/plintor-page-engine")));
        *version = c.withSyncedCopy ? 9 : 8;
        *stored = c.withSyncedCopy ? Misc::ScrambleHexText(synced.toUtf8(), kScriptsKey) : QString();
        TagWebDbSourceList list;
        list.ScanScriptFolder(dir.path(QStringLiteral("DBs")));
        EXPECT_EQ(names(list.sources()), c.listed);
    }
    PageEngine::setProgram(engine);
    *version = 8;
    *stored = QString();
}

// What the scan lists for the program's own script without running it is what its GetDBs answers.
TEST(TagWebDbSources, TheProgramsOwnScriptAnnouncesTheDatabasesListedForIt)
{
    QuickMachines quick;
    CJavascriptMachine machine;
    ASSERT_TRUE(machine.LoadScript(BuiltInScripts::prologue() +
                                   BuiltInScripts::lookupScript(QStringLiteral("http://127.0.0.1:9/ws/2"))))
        << machine.lastError().toStdString();
    QString answer;
    EXPECT_EQ(machine.Eval(QStringLiteral("GetDBs();"), &answer), 2) << machine.lastError().toStdString();
    EXPECT_EQ(answer.split(u'\n', Qt::SkipEmptyParts), BuiltInScripts::lookupDatabases());
}

TEST(TagWebDbSources, NotesScriptsThatFail)
{
    QuickMachines quick;
    TempDir dir;
    const QString fails =
        dir.write(QStringLiteral("DBs/fails.js"), fixtureScript(QStringLiteral("getdbs-fails.js")));
    const QString broken =
        dir.write(QStringLiteral("DBs/syntax.js"), fixtureScript(QStringLiteral("syntax-error.js")));
    TagWebDbSourceList list;
    EXPECT_FALSE(list.ScanScriptFolder(dir.path(QStringLiteral("DBs"))));
    EXPECT_EQ(names(list.sources()), QStringList{"MusicBrainz@"});
    const QString errors = list.errors();
    EXPECT_TRUE(errors.startsWith(fails + QStringLiteral("\n\t-5 cannot list\n\n"))) << errors.toStdString();
    EXPECT_TRUE(errors.contains(broken + QStringLiteral("\n\t-30 Script Error: "))) << errors.toStdString();
    EXPECT_TRUE(errors.endsWith(QStringLiteral("\n\n")));
}

TEST(TagWebDbSources, HostileScriptsInTheFolderAreNotedAndTheScanStaysUp)
{
    QuickMachines quick;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/grab", "<body>secret</body>");
    TempDir dir;
    const QByteArray good = fixtureScript(QStringLiteral("two-dbs.js"));
    const QByteArray grab = "Plintor.download('" + server.url(QStringLiteral("/grab")).toUtf8() + "');";
    const QString loop = dir.write(QStringLiteral("DBs/fin-loop.js"),
                                   good + "\nvar o = {}; window.held = o; Duktape.fin(o, function () { for (;;) {} });\n");
    const QString fetch = dir.write(QStringLiteral("DBs/fin-fetch.js"),
                                    good + "\nvar o = {}; window.held = o; Duktape.fin(o, function () { " + grab + " });\n");
    // Over the 4 MiB a script file may hold.
    const QString huge = dir.write(QStringLiteral("DBs/huge.js"),
                                   good + "\n/*" + QByteArray(4 * 1024 * 1024, 'x') + "*/\n");
    dir.write(QStringLiteral("DBs/good.js"), good);
    const ChildOutcome outcome =
        runChildTest(20000, "TagWebDbSources.DISABLED_ScanChild", {dir.path(QStringLiteral("DBs"))});
    ASSERT_TRUE(outcome.finished);
    ASSERT_TRUE(outcome.exitedNormally) << "signal " << outcome.status;
    const QString said = QString::fromStdString(outcome.output);
    // The built-in database, then the good script's two, and nothing of the others.
    EXPECT_TRUE(said.section(u'|', 0, 0).endsWith(QStringLiteral("@,A@good.js,B#skip@good.js"))) << qPrintable(said);
    EXPECT_EQ(said.section(u'|', 0, 0).count(u','), 2) << qPrintable(said);
    EXPECT_TRUE(said.contains(loop + QStringLiteral("\n\t-30 Script Error: "))) << qPrintable(said);
    EXPECT_TRUE(said.contains(fetch + QStringLiteral("\n\t-30 Script Error: "))) << qPrintable(said);
    EXPECT_TRUE(said.contains(huge + QStringLiteral("\n\tthe script is larger than 4 MiB"))) << qPrintable(said);
    EXPECT_EQ(server.hits("/grab"), 0);
}

// The scan of HostileScriptsInTheFolderAreNotedAndTheScanStaysUp, in a child: the folder.
TEST(TagWebDbSources, DISABLED_ScanChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 1)
        GTEST_SKIP() << "run by HostileScriptsInTheFolderAreNotedAndTheScanStaysUp";
    QuickMachines quick;
    TagWebDbSourceList list;
    list.ScanScriptFolder(arguments[0]);
    answerParent((names(list.sources()).join(u',') + u'|' + list.errors()).toStdString());
}

// The Options page reads the list on a worker and stops it when it closes: the script running then
// ends at once, and the list is left empty, to be read whole at its next use.
TEST(TagWebDbSources, AStoppedScanEndsTheRunningScriptAndLeavesTheListToScanAgain)
{
    QuickMachines quick;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/entered", "<body>in</body>");
    TempDir dir;
    dir.write(QStringLiteral("DBs/a.js"), fixtureScript(QStringLiteral("two-dbs.js")));
    // The script says when it runs, and asks for /after three seconds later unless it was ended.
    const QByteArray entered = server.url(QStringLiteral("/entered")).toUtf8();
    const QByteArray after = server.url(QStringLiteral("/after")).toUtf8();
    dir.write(QStringLiteral("DBs/b-never-answers.js"),
              "function GetDBs() { Plintor.download('" + entered +
                  "'); var end = Date.now() + 3000; while (Date.now() < end) {}"
                  " Plintor.download('" +
                  after + "'); for (;;) {} }\n");
    server.setPage("/after", "<body>after</body>");
    // A script's time-out of 15 s: only the stop can end the script before it asks for /after.
    TagFromWeb::g_machineSetup.store(
        [](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) {
            quickMachine(limits, http);
            limits.scriptTimeoutMs = 15000;
        });
    TagWebDbSourceList list;
    bool scanned = true;
    std::jthread scan([&](const std::stop_token &stop) {
        scanned = list.ScanScriptFolder(dir.path(QStringLiteral("DBs")), stop);
    });
    while (server.hits("/entered") == 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    scan.request_stop();
    scan.join();
    EXPECT_FALSE(scanned);
    EXPECT_EQ(server.hits("/after"), 0);
    EXPECT_TRUE(list.sources().isEmpty());
    EXPECT_TRUE(list.errors().isEmpty()) << qPrintable(list.errors());

    // Read again, with a time-out that ends the script that never answers and that the others'
    // calls fit in on a loaded machine.
    TagFromWeb::g_machineSetup.store(
        [](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) {
            quickMachine(limits, http);
            limits.scriptTimeoutMs = 2000 * kToolSlowdown;
        });
    EXPECT_FALSE(list.ScanScriptFolder(dir.path(QStringLiteral("DBs"))));
    EXPECT_EQ(names(list.sources()), (QStringList{"MusicBrainz@", "A@a.js", "B#skip@a.js"}));
    EXPECT_TRUE(
        list.errors().contains(QStringLiteral("b-never-answers.js\n\t-30 Script Error: \"timed out\"")))
        << qPrintable(list.errors());
}

// Scripts that never answer hold neither the others nor the list: four that spin for good as the
// scan asks for their databases, beside a good one, and the scan lists the good one's within one
// script's bound (its time plus the two seconds an engine may take to be ended), and a second
// for a loaded machine to wake the scan.
TEST(TagWebDbSources, FourScriptsThatSpinLeaveTheGoodOneListedWithinOneScriptsTime)
{
    constexpr int kTimeoutMs = 2000;
    constexpr int kMarginMs = 2000;
    QuickMachines quick;
    TagFromWeb::g_machineSetup.store(
        [](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) {
            quickMachine(limits, http);
            limits.scriptTimeoutMs = kTimeoutMs * kToolSlowdown;
        });
    TempDir dir;
    for (const char *name : {"a-spin.js", "b-spin.js", "d-spin.js", "e-spin.js"})
        dir.write(QStringLiteral("DBs/") + QLatin1String(name),
                  "function GetDBs() { var s = '0'.repeat(16 << 20), x; for (;;) x = +s; }\n");
    dir.write(QStringLiteral("DBs/c-good.js"), fixtureScript(QStringLiteral("two-dbs.js")));
    TagWebDbSourceList list;
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(list.ScanScriptFolder(dir.path(QStringLiteral("DBs"))));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    EXPECT_LE(took.count(), kTimeoutMs * kToolSlowdown + kMarginMs + 1000);
    EXPECT_EQ(names(list.sources()), (QStringList{"MusicBrainz@", "A@c-good.js", "B#skip@c-good.js"}));
    EXPECT_EQ(list.errors().count(QStringLiteral("-spin.js\n\t-30 Script Error: \"timed out\"")), 4)
        << qPrintable(list.errors());
}

// With the service's address emptied in Options the lookup says that no service is set, not that
// the artist's name may be misspelt.
TEST(TagWebDb, BuiltInDatabaseWithoutAServiceSaysSoAndAsksNoOne)
{
    QuickMachines quick;
    TempDir dir;
    TagWebDbSourceList list;
    list.ScanScriptFolder(dir.path(QStringLiteral("none")));
    TagWebDbPtr db = CreateTagWebDB(0, list);
    ASSERT_TRUE(db);
    TagWebRecord record;
    record.m_artistQuery = QStringLiteral("ABBA");
    EXPECT_EQ(db->Lookup(record), kMsgNoService);
    EXPECT_EQ(record.m_total, 0);
    record.m_discId = QStringLiteral("abc");
    EXPECT_EQ(db->Lookup(record), kMsgNoService);
    EXPECT_FALSE(CreateTagWebDB(1, list));
    EXPECT_FALSE(CreateTagWebDB(-1, list));
}

TEST(TagWebDb, LooksUpPagesAndAnswersCachedPagesWithoutARequest)
{
    LookupFixture f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    f.server.setRoute("/record/0", textRoute(recordText(QStringLiteral("Gold")).toUtf8(), "text/plain"));
    f.server.setRoute("/record/1", textRoute(recordText(QStringLiteral("More Gold")).toUtf8(), "text/plain"));
    f.server.setRoute("/record/2", textRoute("notfound", "text/plain"));
    TagWebDbPtr db = f.db();
    ASSERT_TRUE(db);
    EXPECT_EQ(db->GetSourceIndex(), 1);
    TagWebRecord record;
    record.m_artistQuery = QStringLiteral("abba");
    record.m_albumQuery = QStringLiteral("gold");
    EXPECT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(record.m_album, QStringLiteral("Gold"));
    ASSERT_EQ(record.m_tracks.size(), 1);
    EXPECT_EQ(record.m_tracks[0]->value(1), QStringLiteral("01"));
    record.m_page = 1;
    EXPECT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(record.m_album, QStringLiteral("More Gold"));
    // Paging back is answered from the cache.
    record.m_page = 0;
    EXPECT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(record.m_album, QStringLiteral("Gold"));
    EXPECT_EQ(f.server.hits("/record/0"), 1);
    // Past the last record: the last one again, and now the count is known.
    record.m_page = 2;
    EXPECT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(record.m_page, 1);
    EXPECT_EQ(record.m_total, 2);
    EXPECT_EQ(record.m_album, QStringLiteral("More Gold"));
    // The script got the database's name, the queries and the agent it asked for.
    const QList<LoggedRequest> requests = f.server.requests();
    ASSERT_FALSE(requests.isEmpty());
    const QUrlQuery query(
        QString::fromUtf8(requests.first().target.mid(requests.first().target.indexOf('?') + 1)));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("db"), QUrl::FullyDecoded), QStringLiteral("Test DB"));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("artist"), QUrl::FullyDecoded), QStringLiteral("abba"));
    EXPECT_EQ(requests.first().header("User-Agent"), QByteArray("Fixture Agent/1.0"));
    // A new query empties the cache.
    record.m_albumQuery = QStringLiteral("other");
    record.m_page = 0;
    EXPECT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(f.server.hits("/record/0"), 2);
}

TEST(TagWebDb, PageOnePastTheOnlyRecordShowsItAgain)
{
    LookupFixture f;
    f.server.setRoute("/record/0", textRoute(recordText(QStringLiteral("Gold")).toUtf8(), "text/plain"));
    f.server.setRoute("/record/1", textRoute("notfound", "text/plain"));
    TagWebDbPtr db = f.db();
    TagWebRecord record;
    record.m_artistQuery = QStringLiteral("abba");
    ASSERT_EQ(db->Lookup(record), 1);
    record.m_page = 1;
    EXPECT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(record.m_page, 0);
    EXPECT_EQ(record.m_total, 1);
}

TEST(TagWebDb, NameWithQuotesReachesTheScriptUnchanged)
{
    LookupFixture f;
    f.server.setRoute("/record/0", textRoute(recordText(QStringLiteral("Gold")).toUtf8(), "text/plain"));
    ASSERT_EQ(f.list.sources().value(2).m_name, QStringLiteral("Quote's \"DB\""));
    TagWebDbPtr db = f.db(2);
    TagWebRecord record;
    record.m_artistQuery = QStringLiteral("abba");
    EXPECT_EQ(db->Lookup(record), 1);
    ASSERT_EQ(f.server.requests().size(), 1);
    const QByteArray target = f.server.requests().first().target;
    const QUrlQuery query(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
    EXPECT_EQ(query.queryItemValue(QStringLiteral("db"), QUrl::FullyDecoded),
              QStringLiteral("Quote's \"DB\""));
}

TEST(TagWebDb, FailuresBecomeMessages)
{
    struct Case {
        const char *name;
        const char *artist;
        int expected;
        const char *details; // start of the script's error text
    };
    const Case cases[] = {
        {"not found", "none", kMsgNotFound, "-101 nothing"},
        {"site down", "down", kMsgConnectFailed, "-102 site down"},
        {"navigation fails", "navigate", kMsgConnectFailed, nullptr},
        {"server unreachable", "unknown page", kMsgConnectFailed, "-102 no answer"},
        {"script throws", "throw", kMsgSearchError, "-30 Script Error: \""},
    };
    LookupFixture f;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TagWebDbPtr db = f.db();
        TagWebRecord record;
        record.m_artistQuery = QString::fromUtf8(c.artist);
        EXPECT_EQ(db->Lookup(record), c.expected);
        EXPECT_EQ(record.m_total, 0);
        if (c.details) {
            EXPECT_TRUE(db->m_details.startsWith(QString::fromUtf8(c.details)))
                << db->m_details.toStdString();
        }
    }
}

// A lookup is one wait for the user: the database's set-up, its GetAgent and the lookup itself
// share one time-out, not one each.
TEST(TagWebDb, ALookupWhoseCallsAllRunToTheirTimeEndsWithinOneTimeOut)
{
    constexpr int kTimeoutMs = 3000;
    // How long past its time the lookup may take: the engine's start and end, slower under the
    // sanitizers.
    constexpr int kMarginMs = 2000 * kToolSlowdown;
    QuickMachines quick;
    TempDir dir;
    dir.write(QStringLiteral("DBs/slow.js"),
              "function GetDBs() { PlintorAnswer(2, 'Slow'); }\n"
              "function GetAgent(n) { for (;;) {} }\n"
              "function Lookup(db, artist, album, page) { for (;;) {} }\n"
              "function LookupDiscId(id, freedb, toc) { for (;;) {} }\n");
    TagWebDbSourceList list;
    // The scan has the quick machines' time (more under the sanitizers); the lookups the short one.
    list.ScanScriptFolder(dir.path(QStringLiteral("DBs")));
    ASSERT_EQ(list.sources().value(1).m_name, QStringLiteral("Slow"));
    TagFromWeb::g_machineSetup.store([](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) {
        quickMachine(limits, http);
        limits.scriptTimeoutMs = kTimeoutMs;
    });
    const struct {
        const char *name;
        bool disc;
    } cases[] = {{"by artist and album", false}, {"by disc id", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const auto start = std::chrono::steady_clock::now();
        TagWebDbPtr db = CreateTagWebDB(1, list);
        ASSERT_TRUE(db);
        TagWebRecord record;
        record.m_artistQuery = QStringLiteral("abba");
        if (c.disc)
            record.m_discId = QStringLiteral("XzPS7vW.HPHsYemQh0HBUGr8vuU-");
        EXPECT_EQ(db->Lookup(record), kMsgSearchError);
        const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        EXPECT_LE(took.count(), kTimeoutMs + kMarginMs);
        EXPECT_TRUE(db->m_details.contains(QStringLiteral("timed out"))) << qPrintable(db->m_details);
    }
}

TEST(TagWebDb, DiscLookupAsksByDiscIdEveryTime)
{
    LookupFixture f;
    f.server.setRoute("/disc", textRoute(recordText(QStringLiteral("From Disc")).toUtf8(), "text/plain"));
    TagWebDbPtr db = f.db();
    TagWebRecord record;
    record.m_discId = QStringLiteral("XzPS7vW.HPHsYemQh0HBUGr8vuU-");
    record.m_freedbId = QStringLiteral("b00f120d");
    EXPECT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(record.m_album, QStringLiteral("From Disc"));
    EXPECT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(f.server.hits("/disc"), 2);
    const QByteArray target = f.server.requests().first().target;
    EXPECT_TRUE(target.contains("freedb=b00f120d")) << target.toStdString();
}

TEST(TagWebDb, BuiltInScriptChoice)
{
    Settings::Setting<int32_t> version(70004, 8);
    Settings::Setting<QString> text(70005, QString());
    struct Case {
        const char *name;
        int version;
        QString stored;
        bool expectStored;
    };
    const QString script = QStringLiteral("function GetDBs() {}");
    const Case cases[] = {
        {"old version", 8, Misc::ScrambleHexText(script.toUtf8(), kScriptsKey), false},
        {"newer version", 9, Misc::ScrambleHexText(script.toUtf8(), kScriptsKey), true},
        {"newer but does not unscramble", 9, QStringLiteral("0G"), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        *version = c.version;
        *text = c.stored;
        EXPECT_EQ(GetBuiltInScript() == script, c.expectStored);
        EXPECT_FALSE(GetBuiltInScript().isEmpty());
    }
    *version = 8;
    *text = QString();
}

TEST(JavascriptMachineAgents, SetAgentsTakesDefaultAndPatterns)
{
    CJavascriptMachine machine;
    const auto agentFor = [&](const QString &url) { return ScriptMachineHand::agentForUrl(machine, url); };
    const QString elsewhere = QStringLiteral("http://x.org/"); // matches none of the patterns
    EXPECT_TRUE(agentFor(elsewhere).isNull()) << "the default agent";
    machine.SetAgents(QStringLiteral("Agent: with colon"));
    EXPECT_EQ(agentFor(elsewhere), QStringLiteral("Agent: with colon"));
    EXPECT_EQ(agentFor(QStringLiteral("http://example.com/x")), QStringLiteral("Agent: with colon"))
        << "one line is no pattern";
    machine.SetAgents(QStringLiteral("example.com:A/1\nDefault/2\nexample.com:B/3\nother.org:C\n"));
    EXPECT_EQ(agentFor(elsewhere), QStringLiteral("Default/2"));
    EXPECT_EQ(agentFor(QStringLiteral("http://example.com/x")), QStringLiteral("B/3"));
    EXPECT_EQ(agentFor(QStringLiteral("http://other.org/")), QStringLiteral("C"));
    machine.SetAgents(QStringLiteral("a:b\n\n"));
    EXPECT_EQ(agentFor(elsewhere), QString());
}

// A database whose lookup keeps its engine in steps the countdown charges as one unit (a 16 MB
// string turned into a number, over and over) times out at its bound every time, however often the
// user asks, and leaves nothing behind that holds the next lookup: another database then answers
// at once.
TEST(TagWebDb, TenLookupsOfADatabaseWhoseEngineSpinsEachTimeOutAndTheNextDatabaseWorksAtOnce)
{
    const ChildOutcome outcome =
        runChildTest(90000 * kToolSlowdown, "TagWebDb.DISABLED_TenLookupsChild", {QStringLiteral("run")});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.output, "timed out at the bound x10;found at once");
}

// The lookups of TenLookupsOfADatabaseWhoseEngineSpinsEachTimeOutAndTheNextDatabaseWorksAtOnce, in a
// child.
TEST(TagWebDb, DISABLED_TenLookupsChild)
{
    if (childArguments().isEmpty())
        GTEST_SKIP()
            << "run by TenLookupsOfADatabaseWhoseEngineSpinsEachTimeOutAndTheNextDatabaseWorksAtOnce";
    constexpr int kTimeoutMs = 1000;
    // How long past its time the lookup may take: the engine's start and end, slower under the
    // sanitizers.
    constexpr int kMarginMs = 2000 * kToolSlowdown;
    QuickMachines quick;
    HttpTestServer server;
    server.setRoute("/record/0", textRoute(recordText(QStringLiteral("Gold")).toUtf8(), "text/plain"));
    TempDir dir;
    dir.write(QStringLiteral("DBs/lookup.js"),
              fixtureScript(QStringLiteral("lookup.js"), server.url(QString())));
    dir.write(
        QStringLiteral("DBs/spin.js"),
        "function GetDBs() { PlintorAnswer(2, 'Spin'); }\n"
        "function GetAgent(n) { PlintorAnswer(10, ''); }\n"
        "function Lookup(db, artist, album, page) { var s = '0'.repeat(16 << 20), x; for (;;) x = +s; }\n");
    TagWebDbSourceList list;
    // The scan has the quick machines' time (more under the sanitizers); the lookups the short one.
    list.ScanScriptFolder(dir.path(QStringLiteral("DBs")));
    TagFromWeb::g_machineSetup.store(
        [](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) {
            quickMachine(limits, http);
            limits.scriptTimeoutMs = kTimeoutMs;
        });
    int spin = -1;
    int good = -1;
    const QList<TagWebDbSource> sources = list.sources();
    for (int i = 0; i < sources.size(); ++i) {
        if (sources[i].m_name == u"Spin")
            spin = i;
        else if (sources[i].m_name == u"Test DB")
            good = i;
    }
    if (spin < 0 || good < 0)
        answerParent("not listed: " + names(sources).join(u',').toStdString());
    TagWebSession session(&list);
    session.m_record.m_artistQuery = QStringLiteral("abba");
    std::string said;
    int timedOut = 0;
    for (int i = 0; i < 10; ++i) {
        const auto start = std::chrono::steady_clock::now();
        QString error;
        const bool found = session.DoLookup(spin, &error);
        const auto took =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
        if (!found && error.contains(QStringLiteral("Script Error: \"timed out\"")) &&
            took.count() <= kTimeoutMs + kMarginMs)
            ++timedOut;
        else
            said += "lookup " + std::to_string(i + 1) + " took " + std::to_string(took.count()) +
                    " ms: " + error.toStdString() + ";";
    }
    said += "timed out at the bound x" + std::to_string(timedOut) + ";";
    // The working database has the quick machines' time (more under the sanitizers), not the
    // short one the spinning lookups were cut at.
    TagFromWeb::g_machineSetup.store(
        [](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) { quickMachine(limits, http); });
    const auto start = std::chrono::steady_clock::now();
    QString error;
    const bool found = session.DoLookup(good, &error);
    const bool atOnce =
        std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000 * kToolSlowdown);
    said += found ? (atOnce ? "found at once" : "found late") : "not found: " + error.toStdString();
    answerParent(said);
}

namespace {

// Processor time this process (not its engines) has used.
std::chrono::milliseconds processCpu()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::milliseconds(int64_t(used.tv_sec) * 1000 + used.tv_nsec / 1000000);
}

// The time-out of a hostile lookup: its engine builds tens of megabytes before it hands them over,
// work of the test's own making that the instrumented engine of a sanitizer build does many times
// slower (85 s under ThreadSanitizer at a load of 50 on eight cores). The lookup ends as soon as
// the program refuses what it was handed, so a plain build never waits for it.
constexpr int kHostileTimeoutMs = 60000;

} // namespace

// What a script hands the program (an address it asks for, a record it answers) is bounded before
// the program takes it apart: a lookup that hands over tens of megabytes answers within its bound,
// with a message that says why, and costs the program itself (its engine aside) well under a
// second of processor time.
TEST(TagWebDb, WhatAScriptHandsBackIsBoundedBeforeTheProgramReadsIt)
{
    for (const HostileLookup &c : kHostileLookups) {
        SCOPED_TRACE(c.name);
        const ChildOutcome outcome = runChildTest((kHostileTimeoutMs + 30000) * kToolSlowdown,
                                                  "TagWebDb.DISABLED_BoundedChild", {QString::fromLatin1(c.lookup)});
        ASSERT_TRUE(outcome.finished);
        const QString answered = QString::fromStdString(outcome.output);
        // What the child judged, then what it measured.
        const QString said = answered.section(QStringLiteral("\n["), 0, 0);
        RecordProperty(c.name, answered.section(QStringLiteral("\n["), 1).chopped(1).toStdString());
        EXPECT_TRUE(said.startsWith(QStringLiteral("within the bound;cheap;"))) << qPrintable(answered.left(2000));
        if (*c.said)
            EXPECT_TRUE(said.contains(QLatin1String(c.said))) << qPrintable(said.left(2000));
        else
            EXPECT_TRUE(said.endsWith(QStringLiteral("found"))) << qPrintable(said.left(2000));
    }
}

// One lookup of WhatAScriptHandsBackIsBoundedBeforeTheProgramReadsIt, in a child: the body of
// Lookup.
TEST(TagWebDb, DISABLED_BoundedChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 1)
        GTEST_SKIP() << "run by WhatAScriptHandsBackIsBoundedBeforeTheProgramReadsIt";
    constexpr int kTimeoutMs = kHostileTimeoutMs;
    // How long past its time the lookup may take: the engine's start and end, slower under the
    // sanitizers.
    constexpr int kMarginMs = 2000 * kToolSlowdown;
    QuickMachines quick;
    TagFromWeb::g_machineSetup.store(
        [](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) {
            quickMachine(limits, http);
            limits.scriptTimeoutMs = kTimeoutMs * kToolSlowdown;
        });
    TempDir dir;
    dir.write(QStringLiteral("DBs/big.js"), "function GetDBs() { PlintorAnswer(2, 'Big'); }\n"
                                            "function Lookup(db, artist, album, page) { " +
                                                arguments[0].toUtf8() + " }\n");
    TagWebDbSourceList list;
    list.ScanScriptFolder(dir.path(QStringLiteral("DBs")));
    TagWebSession session(&list);
    session.m_record.m_artistQuery = QStringLiteral("abba");
    QString error;
    const auto cpuBefore = processCpu();
    const auto start = std::chrono::steady_clock::now();
    const bool found = session.DoLookup(1, &error);
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);
    const auto cpu = processCpu() - cpuBefore;
    std::string said = took.count() <= kTimeoutMs * kToolSlowdown + kMarginMs
                           ? "within the bound;"
                           : "took " + std::to_string(took.count()) + " ms;";
    said += cpu < std::chrono::milliseconds(1000 * kToolSlowdown) ? "cheap;"
                                                                  : "cost " + std::to_string(cpu.count()) + " ms;";
    said += found ? "found" : "not found: " + error.toStdString();
    answerParent(said + "\n[took " + std::to_string(took.count()) + " ms, cost " + std::to_string(cpu.count()) +
                 " ms]");
}
