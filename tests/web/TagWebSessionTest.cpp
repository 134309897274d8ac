/*
 * Runs TagWebSession against a local HTTP server and a script that registers three databases. It
 * checks which database OpenSearch ends on, which paths it requests and the error text it builds.
 * It also checks what DoLookup says when the page engine is missing or cannot run. Each case
 * builds a fresh OpeningFixture, so hit counts and the database list start from zero.
 */
#include "web/TagWebSession.h"

#include "HttpTestServer.h"
#include "WebTestSupport.h"
#include "media/StringTable.h"
#include "platform/browser/PageEngine.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace TagFromWeb;

namespace {

// Members are constructed in declaration order, so the server already has its URL when the
// constructor writes it into the script and registers the script's databases. answer routes
// "/<db>" to a plain-text body; paths without a route get a 404.
struct OpeningFixture {
    QuickMachines quick;
    HttpTestServer server;
    TempDir dir;
    TagWebDbSourceList list;

    OpeningFixture()
    {
        dir.write(QStringLiteral("three-dbs.js"),
                  fixtureScript(QStringLiteral("three-dbs.js"), server.url(QString())));
        list.RegisterScriptDbs(TagWebDbSource::ScriptFile, dir.path(QStringLiteral("three-dbs.js")));
    }
    void answer(const QByteArray &db, const QByteArray &text)
    {
        server.setRoute("/" + db, textRoute(text, "text/plain"));
    }
};

// An album of "Gold" in the session's record is how these tests tell that a lookup found this
// record.
const QByteArray kRecord = "artist: ABBA\nalbum: Gold\ntracks: {\n1: {\ntitle: One\n}\n}\n";

} // namespace

TEST(TagWebSession, OpeningSearch)
{
    struct Case {
        const char *name;
        const char *preferred;
        bool fallback;
        QList<QPair<QByteArray, QByteArray>> answers; // unanswered databases get a 404
        int index;
        bool found;
        QList<QPair<QByteArray, int>> hits;
    };
    // The databases sit at index One 0, Skipped 1, Three 2. With fallback, a failing One moves on
    // to Three and never asks Skipped; without it the session stays on One and reports the
    // failure.
    const Case cases[] = {
        {"the preferred database",
         "Three",
         true,
         {{"Three", kRecord}},
         2,
         true,
         {{"/Three", 1}, {"/One", 0}}},
        {"a missing name means the first",
         "Gone",
         true,
         {{"One", kRecord}},
         0,
         true,
         {{"/One", 1}, {"/Three", 0}}},
        {"fallback skips #SkipAS",
         "One",
         true,
         {{"One", "notfound"}, {"Three", kRecord}},
         2,
         true,
         {{"/One", 1}, {"/Skipped", 0}, {"/Three", 1}}},
        {"without fallback only the preferred",
         "One",
         false,
         {{"One", "notfound"}, {"Three", kRecord}},
         0,
         false,
         {{"/One", 1}, {"/Three", 0}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        OpeningFixture f;
        ASSERT_TRUE(f.server.startError().isEmpty());
        for (const auto &[db, text] : c.answers)
            f.answer(db, text);
        TagWebSession session(&f.list);
        session.m_record.m_artistQuery = QStringLiteral("ABBA");
        // The third argument is error text from elsewhere; the next test shows it appended under
        // "Other Errors".
        const QString error = session.OpenSearch(QString::fromLatin1(c.preferred), c.fallback, QString());
        EXPECT_EQ(session.databaseIndex(), c.index);
        EXPECT_EQ(session.m_record.m_album == u"Gold", c.found);
        EXPECT_EQ(error.isEmpty(), c.found) << error.toStdString();
        for (const auto &[path, count] : c.hits)
            EXPECT_EQ(f.server.hits(path), count) << path.toStdString();
    }
}

// Three answers "notfound" and One has no route, so every database fails. The error opens with a
// string-table message and the preferred database's details and ends with the errors passed in.
// The session goes back to index 2.
TEST(TagWebSession, AllFailingGivesThePreferredMessageAndTheOtherErrors)
{
    OpeningFixture f;
    f.answer("Three", "notfound");
    TagWebSession session(&f.list);
    session.m_record.m_albumQuery = QStringLiteral("Gold");
    const QString error = session.OpenSearch(QStringLiteral("Three"), true, QStringLiteral("broken.js: -5"));
    EXPECT_TRUE(error.startsWith(Strings::text(141) + QStringLiteral("\n\nDetails: -101 not found")))
        << error.toStdString();
    EXPECT_TRUE(error.endsWith(QStringLiteral("\n\nOther Errors\nbroken.js: -5"))) << error.toStdString();
    EXPECT_EQ(session.databaseIndex(), 2) << "back to the preferred one";
    EXPECT_TRUE(session.m_record.m_tracks.isEmpty());
    EXPECT_EQ(f.server.hits("/One"), 1);

    // A database that cannot be reached.
    QString one;
    // Looking up One again fails on its 404, and the session still moves to index 0.
    EXPECT_FALSE(session.DoLookup(0, &one));
    EXPECT_TRUE(one.startsWith(Strings::text(140))) << one.toStdString();
    EXPECT_EQ(session.databaseIndex(), 0);
}

// With neither an artist nor an album query, OpenSearch returns a prompt and sends no request to
// the server.
TEST(TagWebSession, BothQueriesEmptyAsksNoOne)
{
    OpeningFixture f;
    f.answer("One", kRecord);
    TagWebSession session(&f.list);
    const QString error = session.OpenSearch(QStringLiteral("One"), true, QString());
    EXPECT_EQ(error, QStringLiteral("Please enter the name of the record and search again."));
    EXPECT_EQ(f.server.hits("/One"), 0);
    EXPECT_EQ(Strings::text(kMsgNoFiles), QStringLiteral("No opened files"));
}

// The program installed without its page engine, or with one that cannot run: the lookup's box
// says so in its headline, with the reason, and a lookup made once the engine is there again
// finds its record (the database tries to start an engine at each lookup).
TEST(TagWebSession, WithoutItsEngineALookupSaysWhyAndTheNextLookupTriesAgain)
{
    OpeningFixture f;
    f.answer("One", kRecord);
    // The current engine path is saved so it can be restored once the failing cases have set their
    // own programs.
    const QString engine = PageEngine::program();
    TagWebSession session(&f.list);
    session.m_record.m_albumQuery = QStringLiteral("Gold");
    const QString missing = f.dir.path(QStringLiteral("gone/plintor-page-engine"));
    const QString notAProgram = f.dir.write(QStringLiteral("plintor-page-engine"), "not a program\n");
    const struct {
        const char *name;
        QString program;
        QString said;
    } cases[] = {
        {"missing", missing,
         QStringLiteral("Lookups cannot run: the page engine %1 is missing.").arg(missing)},
        {"cannot be run", notAProgram,
         QStringLiteral(
             "Lookups cannot run: the page engine %1 cannot be run: it is not an executable program.")
             .arg(notAProgram)},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        PageEngine::setProgram(c.program);
        QString error;
        EXPECT_FALSE(session.DoLookup(0, &error));
        EXPECT_EQ(error.toStdString(), c.said.toStdString());
    }
    // With the engine restored the lookup succeeds, and /One counts a single hit, so neither
    // failing lookup reached the server.
    PageEngine::setProgram(engine);
    QString error;
    EXPECT_TRUE(session.DoLookup(0, &error)) << error.toStdString();
    EXPECT_EQ(session.m_record.m_album, QStringLiteral("Gold"));
    EXPECT_EQ(f.server.hits("/One"), 1);
}
