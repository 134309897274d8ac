// The window never waits for a lookup: the real program with a lookup script whose server (a
// local one) takes the request and never answers, ended or closed while Tag From Web waits for
// it, the Options dialog cancelled while a script that names its databases is held in one long
// step of the engine, and scripts that hand the program tens of megabytes.
#include "HostileLookups.h"
#include "HttpTestServer.h"
#include "TagFromWebRun.h"

#include <QElapsedTimer>

#include <algorithm>

#include <unistd.h>

namespace {

// Far less than a stalled download takes to give up (a script's own time-out, 30 s), and ample
// for a close on a loaded machine.
constexpr int kEndMs = 15000;

// From now on `server` takes each request for the record and never answers it.
void stalledServer(HttpTestServer &server)
{
    TestRoute silent;
    silent.stall = true;
    server.setRoute("/record", silent);
}

class LookupWaits : public TagFromWebRun {
protected:
    // Two listed files and one lookup script, its database preferred and searched as the dialog
    // opens; its record comes from `server`'s /record. `getDbs` is the body of its GetDBs (by
    // default it names the database).
    void prepare(HttpTestServer &server, const QByteArray &getDbs = {})
    {
        ASSERT_TRUE(writeLookupScript(m_folders.settingsFolder(), QStringLiteral("Slow Records"),
                                      server.url(QStringLiteral("/record")), getDbs));
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 2));
    }

    // Opens Tag From Web on the two files while `server` takes the search's request and never
    // answers it.
    void startStalledOpeningSearch(HttpTestServer &server)
    {
        ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
        stalledServer(server);
        ASSERT_NO_FATAL_FAILURE(prepare(server));
        ASSERT_NO_FATAL_FAILURE(openTagFromWeb());
        ASSERT_TRUE(waitUntil([&] { return server.hits("/record") >= 1; })) << "the search did not start";
    }

    // The program ends soon, by itself, with 0.
    void expectTheEnd()
    {
        QElapsedTimer took;
        took.start();
        ASSERT_TRUE(m_program.waitForFinished(kEndMs)) << "the program still runs";
        EXPECT_EQ(m_program.exitStatus(), QProcess::NormalExit) << "the program crashed";
        EXPECT_EQ(m_program.exitCode(), 0);
        RecordProperty("endedAfterMs", int(took.elapsed()));
    }

    QJsonObject widget(const QString &name) { return ask(QStringLiteral("widget ") + name); }

    void clickWidget(const QString &name) { clickAt(widget(name).value(QStringLiteral("rect")).toObject()); }
    // A click in the middle of a rectangle the probe gave.
    void clickAt(const QJsonObject &rect)
    {
        apartFromLastClick();
        ASSERT_TRUE(
            xdo(at(QPoint(
                    rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
                    rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2)) +
                QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    }

    // Options › Tag From Web opened by mouse and keys, its preferred-database list opened (which
    // runs the script's GetDBs, asking `server`'s /naming), then Options cancelled by Escape.
    void cancelOptionsWhileTheScriptNamesItsDatabases(HttpTestServer &server);

    void endDuringALookupThatNeverYields(bool byClose)
    {
        HttpTestServer server;
        ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
        TestRoute spin;
        spin.contentType = "text/plain";
        spin.body = "spin";
        server.setRoute("/record", spin);
        ASSERT_NO_FATAL_FAILURE(prepare(server));
        ASSERT_NO_FATAL_FAILURE(openTagFromWeb());
        ASSERT_TRUE(waitUntil([&] { return server.hits("/record") >= 1; })) << "the search did not start";
        QTest::qWait(500); // the script is in its loop
        if (byClose)
            ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+F4")}));
        else
            m_program.terminate();
        ASSERT_NO_FATAL_FAILURE(expectTheEnd());
    }

    bool windowShown(const QString &title)
    {
        for (const QJsonValue window :
             ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString() == title)
                return true;
        return false;
    }
};

// A logout's SIGTERM while the opening search waits for the server: the program ends with 0 at
// once, although the search's job goes on.
TEST_F(LookupWaits, ATerminationDuringTheOpeningSearchEndsTheProgramAtOnce)
{
    HttpTestServer server;
    ASSERT_NO_FATAL_FAILURE(startStalledOpeningSearch(server));
    m_program.terminate();
    ASSERT_NO_FATAL_FAILURE(expectTheEnd());
}

// The same with the dialog open, during the search of its next record (its ">" button).
TEST_F(LookupWaits, ATerminationDuringASearchOfTheOpenDialogEndsTheProgramAtOnce)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
    TestRoute record;
    record.contentType = "text/plain";
    record.body = "artist: Artist\nalbum: Harbour\ntotalrecords: 2\ntracks: {\n1: {\ntitle: Song 01\n}\n}\n";
    server.setRoute("/record", record);
    ASSERT_NO_FATAL_FAILURE(prepare(server));
    ASSERT_NO_FATAL_FAILURE(openTagFromWeb());
    ASSERT_TRUE(waitUntil([&] {
        return widget(QStringLiteral("c1004")).value(QStringLiteral("text")).toString() ==
               QLatin1String("Artist");
    })) << "the dialog did not show the record"; // with the next one to ask for
    stalledServer(server);
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("c1063")));
    ASSERT_TRUE(waitUntil([&] { return server.hits("/record") >= 2; })) << "the search did not start";
    m_program.terminate();
    ASSERT_NO_FATAL_FAILURE(expectTheEnd());
}

// Alt+F4 on the main window while the opening search waits: the window closes, and the program
// ends, without waiting for the server.
TEST_F(LookupWaits, ClosingTheWindowDuringTheOpeningSearchEndsTheProgram)
{
    HttpTestServer server;
    ASSERT_NO_FATAL_FAILURE(startStalledOpeningSearch(server));
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+F4")}));
    ASSERT_NO_FATAL_FAILURE(expectTheEnd());
}

// Options › Tag From Web, the preferred-database list opened: each script is run to name its
// databases. This one's GetDBs asks the server once, then spends long in one step of the engine
// (listing the keys of an object filled in reverse order) where no stop request reaches it.
// Cancelling Options closes it at once; the program answers and ends as ever.
TEST_F(LookupWaits, CancellingOptionsWhileAScriptNamesItsDatabasesAnswersAtOnce)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
    server.setRoute("/naming", TestRoute{});
    ASSERT_NO_FATAL_FAILURE(prepare(server, "var o = {}; for (var i = 200000; i > 0; --i) o[i] = i;"
                                            " Plintor.download('" +
                                                server.url(QStringLiteral("/naming")).toUtf8() +
                                                "'); var keys = Object.keys(o);"
                                                " PlintorAnswer(2, 'Slow Records ' + keys.length);"));
    ASSERT_NO_FATAL_FAILURE(cancelOptionsWhileTheScriptNamesItsDatabases(server));
}

// The same with a GetDBs that never yields: it spins for good once it has asked the server.
TEST_F(LookupWaits, CancellingOptionsWhileAScriptSpinsForGoodAnswersAtOnce)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
    server.setRoute("/naming", TestRoute{});
    ASSERT_NO_FATAL_FAILURE(prepare(server, "Plintor.download('" + server.url(QStringLiteral("/naming")).toUtf8() +
                                                "'); for (;;) {}"));
    ASSERT_NO_FATAL_FAILURE(cancelOptionsWhileTheScriptNamesItsDatabases(server));
}

// A lookup whose script never yields (its record keeps it spinning), ended by a logout's SIGTERM
// or by Alt+F4 on the main window: the program ends all the same, without waiting for the script.
TEST_F(LookupWaits, ATerminationDuringALookupThatNeverYieldsEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(endDuringALookupThatNeverYields(false));
}

TEST_F(LookupWaits, ClosingTheWindowDuringALookupThatNeverYieldsEndsTheProgram)
{
    ASSERT_NO_FATAL_FAILURE(endDuringALookupThatNeverYields(true));
}

// Four lookup scripts that spin for good as the program reads their databases, beside the
// preferred one: Tag From Web opens on the preferred database's record within one script's time
// (30 s) and the two seconds an engine may take to be ended, not after each of the four in turn.
TEST_F(LookupWaits, FourScriptsThatSpinLeaveThePreferredDatabaseToAnswerWithinOneScriptsTime)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << qPrintable(server.startError());
    TestRoute record;
    record.contentType = "text/plain";
    record.body = "artist: Artist\nalbum: Harbour\ntracks: {\n1: {\ntitle: Song 01\n}\n}\n";
    server.setRoute("/record", record);
    ASSERT_NO_FATAL_FAILURE(prepare(server));
    // Before the preferred script in name order: each is read first.
    for (const char *name : {"a-spin.js", "b-spin.js", "c-spin.js", "d-spin.js"}) {
        QFile spin(m_folders.settingsFolder() + QStringLiteral("DBs/") + QLatin1String(name));
        ASSERT_TRUE(spin.open(QIODevice::WriteOnly));
        spin.write("function GetDBs() { for (;;) {} }\n");
    }
    QElapsedTimer took;
    took.start();
    ASSERT_NO_FATAL_FAILURE(openTagFromWeb());
    const bool shown = waitUntil(
        [&] {
            return widget(QStringLiteral("c1004")).value(QStringLiteral("text")).toString() == QLatin1String("Artist");
        },
        90000);
    RecordProperty("shownAfterMs", int(took.elapsed()));
    ASSERT_TRUE(shown) << "the dialog did not show the record";
    // The bound, and the few seconds the start and the window take on a loaded machine (more in a
    // sanitizer's build).
    EXPECT_LE(took.elapsed(), 30000 + (2000 + 5000) * kToolSlowdown);
    m_program.terminate();
    ASSERT_NO_FATAL_FAILURE(expectTheEnd());
}

// Processor time the program itself has used (its engines, other processes, aside).
qint64 processCpuMs(qint64 pid)
{
    QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
    if (!stat.open(QIODevice::ReadOnly))
        return -1;
    // utime and stime are the 12th and 13th fields after the name's closing parenthesis.
    const QByteArray line = stat.readAll();
    const QList<QByteArray> fields = line.mid(line.lastIndexOf(')') + 2).split(' ');
    if (fields.size() < 13)
        return -1;
    return (fields[11].toLongLong() + fields[12].toLongLong()) * 1000 / sysconf(_SC_CLK_TCK);
}

// Each database of kHostileLookups preferred and searched as Tag From Web opens: its script hands
// the program an address or a record of tens of megabytes. The lookup answers, with a box that
// says why or with the dialog on the record, within the script's time-out (30 s) and the two
// seconds an engine may take to be ended; all that while the pointer moves over the list's rows
// and the window answers, its thread never held by a tenth of a second of its own work. (The
// round trips of the questions are recorded: on a machine busy with other work they are late now
// and then by what the machine makes every process wait, which the window cannot help.)
TEST_F(LookupWaits, EachHostileDatabaseAnswersWithinItsBoundWhileTheWindowAnswers)
{
    // The bound, and the few seconds the scan, the start of the engines and the window take on a
    // loaded machine; past this a lookup is no longer waited for.
    constexpr int kBoundMs = 30000 + 2000 + 5000;
    constexpr int kGiveUpMs = 90000;
    ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 2));
    for (const HostileLookup &c : kHostileLookups) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(writeLookupScript(m_folders.settingsFolder(), QStringLiteral("Hostile"), QString(), {},
                                      QByteArray(c.lookup)));
        ASSERT_NO_FATAL_FAILURE(openTagFromWeb());
        QElapsedTimer took;
        took.start();
        const qint64 cpuBefore = processCpuMs(m_program.processId());
        forgetAnswerTimes();
        ask(QStringLiteral("held")); // from now on
        double busiestCpuMs = 0;
        double longestMs = 0;
        bool answered = false;
        QString windows;
        for (int round = 0; !answered && took.elapsed() < kGiveUpMs; ++round) {
            const QJsonObject held = timedAsk(QStringLiteral("held"));
            busiestCpuMs = std::max(busiestCpuMs, held.value(QStringLiteral("busiestCpuMs")).toDouble());
            longestMs = std::max(longestMs, held.value(QStringLiteral("longestMs")).toDouble());
            const QJsonObject cell = timedAsk(QStringLiteral("cell %1 1").arg(round % 2));
            xdo(at(QPoint(cell.value(QStringLiteral("x")).toInt() + cell.value(QStringLiteral("w")).toInt() / 2,
                          cell.value(QStringLiteral("y")).toInt() + cell.value(QStringLiteral("h")).toInt() / 2)));
            timedAsk(QStringLiteral("list"));
            timedAsk(QStringLiteral("status"));
            const QJsonObject shown = timedAsk(QStringLiteral("windows"));
            windows = QJsonDocument(shown).toJson(QJsonDocument::Compact);
            if (*c.said) {
                for (const QJsonValue window : shown.value(QStringLiteral("windows")).toArray())
                    answered = answered ||
                               window.toObject().value(QStringLiteral("text")).toString().contains(QLatin1String(c.said));
            } else {
                answered = timedAsk(QStringLiteral("widget c1004")).value(QStringLiteral("text")).toString() ==
                           QLatin1String("A");
            }
        }
        const qint64 answeredAfter = took.elapsed();
        const QJsonObject held = ask(QStringLiteral("held")); // the showing of the answer
        busiestCpuMs = std::max(busiestCpuMs, held.value(QStringLiteral("busiestCpuMs")).toDouble());
        longestMs = std::max(longestMs, held.value(QStringLiteral("longestMs")).toDouble());
        const qint64 cpu = processCpuMs(m_program.processId()) - cpuBefore;
        const QString seen = QStringLiteral("answered after %1 ms; the window's thread held at most %2 ms, "
                                            "with %3 ms of its own work at most; the program's processor time "
                                            "%4 ms (with the questions' answers); %5")
                                 .arg(answeredAfter)
                                 .arg(longestMs, 0, 'f', 0)
                                 .arg(busiestCpuMs, 0, 'f', 0)
                                 .arg(cpu)
                                 .arg(describeSlowest());
        RecordProperty(c.name, seen.toStdString());
        EXPECT_TRUE(answered) << "no answer after " << answeredAfter << " ms; the windows: " << qPrintable(windows.left(2000));
        EXPECT_LE(answeredAfter, kBoundMs) << qPrintable(seen);
        EXPECT_LT(busiestCpuMs, double(kWindowAwayMs)) << qPrintable(seen);
        m_program.kill();
        m_program.waitForFinished(kEndMs);
    }
}

void LookupWaits::cancelOptionsWhileTheScriptNamesItsDatabases(HttpTestServer &server)
{
    ASSERT_NO_FATAL_FAILURE(start());
    // Tools › Options..., by mouse.
    const QJsonObject tools =
        ask(QStringLiteral("menubar")).value(QStringLiteral("menus")).toObject().value(QStringLiteral("Tools")).toObject();
    ASSERT_FALSE(tools.isEmpty()) << "no Tools menu";
    ASSERT_NO_FATAL_FAILURE(clickAt(tools));
    QJsonObject item;
    QStringList texts;
    ASSERT_TRUE(waitUntil([&] {
        texts.clear();
        for (const QJsonValue entry : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray()) {
            texts << entry.toObject().value(QStringLiteral("text")).toString();
            if (texts.last().startsWith(QLatin1String("Options...")))
                item = entry.toObject();
        }
        return !item.isEmpty();
    })) << "no Options item among " << qPrintable(texts.join(QLatin1Char('|')));
    ASSERT_NO_FATAL_FAILURE(clickAt(item.value(QStringLiteral("rect")).toObject()));
    ASSERT_TRUE(waitUntil([&] { return windowShown(QStringLiteral("Options")); }))
        << "Options did not open: "
        << QJsonDocument(ask(QStringLiteral("windows"))).toJson(QJsonDocument::Compact).constData();
    ASSERT_TRUE(
        waitUntil([&] { return widget(QStringLiteral("c1008")).value(QStringLiteral("visible")).toBool(); }));
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("c1008")));
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString() ==
               QLatin1String("c1008");
    })) << "the page list did not take the focus";
    key(QStringLiteral("Home"));
    key(QStringLiteral("Down"), 2);
    ASSERT_TRUE(waitUntil([&] {
        return widget(QStringLiteral("c1261")).value(QStringLiteral("visible")).toBool();
    })) << "the Tag From Web page did not show";
    ASSERT_NO_FATAL_FAILURE(clickWidget(QStringLiteral("c1261")));
    ASSERT_TRUE(waitUntil([&] { return server.hits("/naming") >= 1; })) << "the script was not run";

    // Escape closes the list (which may open only now, on a loaded machine), then cancels
    // Options. A window that waits for the script answers no more: the probe then says so.
    bool closed = false;
    for (int press = 0; press < 4 && !closed; ++press) {
        key(QStringLiteral("Escape"));
        closed = waitUntil([&] { return !windowShown(QStringLiteral("Options")); }, kEndMs / 4);
    }
    EXPECT_TRUE(closed) << "Options is still open";
    m_program.terminate();
    ASSERT_NO_FATAL_FAILURE(expectTheEnd());
}

} // namespace
