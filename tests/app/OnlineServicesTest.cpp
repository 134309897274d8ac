// The update check, the online synchronisation, Get CD Info and the About box, offscreen.
#include "app/AboutDialog.h"
#include "app/CdInfoLookup.h"
#include "app/MakerSite.h"
#include "app/OnlineProtocol.h"
#include "app/OnlineSync.h"
#include "app/UpdateCheck.h"
#include "fields/TextUtils.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include "HttpTestServer.h"
#include "TempDir.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTextBrowser>
#include <QTimer>

#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

namespace {

// --- Get CD Info

// A lookup that waits for the test's word before it answers.
class Latch {
public:
    // Sets the flag under the mutex before notifying, so a waiter that tests the predicate just
    // after the notify still sees it set. The flag is never reset, so once opened every current
    // and later wait() returns at once.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
    // Blocks the calling thread, here the lookup's worker, until open() has run. The predicate
    // form covers spurious wake-ups and an open() that happened before the wait began.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return m_open; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_open = false;
};

// Records every status and error call of a lookup as text, in arrival order. It also keeps the
// status last shown, so the lookup can read it back through the second hook.
struct StatusLog {
    // Starts as a non-sticky status whose id is none of those the tests expect, so a read-back can
    // tell it apart from the lookup's own.
    CdInfoLookup::Status shown{57345, false};
    QStringList events; // "status 137 sticky", "error 138", ...
    // Captured on the thread that builds the log, which is the test's main thread; every hook
    // compares against it.
    Qt::HANDLE uiThread = QThread::currentThreadId();
    // Turns true if any status or error hook runs on another thread. The tests expect it to stay
    // false.
    bool offThread = false;

    // Returns the three hooks in the order the Hooks aggregate takes them: show a status, read the
    // shown status, report an error. Each lambda captures this, so the log must outlive the lookup
    // that holds them.
    CdInfoLookup::Hooks hooks()
    {
        return {[this](unsigned id, bool sticky) {
                    // The |= keeps one off-thread call on record even when later calls come from
                    // the right thread.
                    offThread |= QThread::currentThreadId() != uiThread;
                    shown = {id, sticky};
                    // Appends " sticky" only when the flag is set, giving strings such as "status
                    // 137 sticky" and "status 0" to compare with.
                    events << QStringLiteral("status %1%2").arg(id).arg(sticky ? " sticky" : "");
                },
                [this] { return shown; },
                [this](unsigned id) {
                    offThread |= QThread::currentThreadId() != uiThread;
                    events << QStringLiteral("error %1").arg(id);
                }};
    }
};

// Two requests are made back to back. The second drive's work must not start while the first is
// blocked on its latch, so lookups are queued, not run in parallel.
TEST(CdInfoLookup, LookupsRunOneAfterAnotherWithTheirStatuses)
{
    StatusLog log;
    Latch first;
    Latch second;
    // Guards started, which the worker thread writes while the test reads it.
    std::mutex m;
    QStringList started;
    CdInfoLookup lookup(
        [&](const QString &drive) {
            {
                std::lock_guard lock(m);
                started << drive;
            }
            (drive == QLatin1String("/media/cd0") ? first : second).wait();
            return drive == QLatin1String("/media/cd0") ? CdInfoLookup::kDownloaded : CdInfoLookup::kFailed;
        },
        log.hooks());
    lookup.request(QStringLiteral("/media/cd0"));
    lookup.request(QStringLiteral("/media/cd1"));
    // Gives a second lookup time to start if nothing held it back; after this only the first drive
    // may be listed.
    QTest::qWait(100);
    {
        std::lock_guard lock(m);
        EXPECT_EQ(started, QStringList{QStringLiteral("/media/cd0")}) << "the second waits for the first";
    }
    first.open();
    // Four events follow the first lookup's end: its sticky 137, then 0, then 139, then the second
    // lookup's sticky 137 as it starts.
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 4, 5000);
    second.open();
    // The failed lookup adds only two events: it clears the status to 0 and then reports error 138
    // instead of showing a status.
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 6, 5000);
    EXPECT_EQ(log.events, (QStringList{"status 137 sticky", "status 0", "status 139", "status 137 sticky",
                                       "status 0", "error 138"}));
    EXPECT_EQ(log.shown.id, 0u) << "a failed lookup leaves the message pane empty";
    EXPECT_FALSE(log.offThread);
    std::lock_guard lock(m);
    EXPECT_EQ(started.size(), 2);
}

// The lookup shows its sticky status, then another sticky status replaces it before the lookup
// ends. The test expects no further status call at all, so the other text, id 145, is still shown
// afterwards.
TEST(CdInfoLookup, AnotherStickyTextShownMeanwhileStays)
{
    StatusLog log;
    Latch latch;
    CdInfoLookup lookup(
        [&](const QString &) {
            latch.wait();
            return CdInfoLookup::kDownloaded;
        },
        log.hooks());
    lookup.request(QStringLiteral("/media/cd0"));
    // Waits until the lookup has shown its sticky status, so the replacement below comes after it.
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 1, 5000);
    log.shown = {145, true}; // someone else's sticky text
    latch.open();
    // There is nothing to poll for, since nothing should happen; a fixed wait gives the lookup
    // time to finish and make any call it would.
    QTest::qWait(200);
    EXPECT_EQ(log.events, QStringList{"status 137 sticky"});
    EXPECT_EQ(log.shown.id, 145u);
}

// The first row whose flag is set and whose path is not empty is chosen. Rows with the flag clear
// are skipped even when they have a path, and when no row matches the result is false.
TEST(CdInfoLookup, DriveChoice)
{
    using Row = CdInfoLookup::Row;
    EXPECT_FALSE(CdInfoLookup::pickDrive({}));
    EXPECT_FALSE(CdInfoLookup::pickDrive({Row{false, "/music"}, Row{true, ""}}));
    EXPECT_EQ(CdInfoLookup::pickDrive({Row{false, "/music"}, Row{true, ""}, Row{true, "/media/cd1"},
                                       Row{true, "/media/cd2"}}),
              QStringLiteral("/media/cd1"));
}

// --- About

TEST(AboutBox, ShowsTheVersionAndOurLibraries)
{
    // Controls are found by the object name "c" followed by their numeric id.
    const QString closeName = QStringLiteral("c%1").arg(CAbout::kCloseButton);
    QWidget frame;
    // The second argument decides the close button's text: Close when true, OK when false, as the
    // end of the test checks.
    CAbout about(&frame, true);
    auto *close = about.findChild<QPushButton *>(closeName);
    auto *page = about.findChild<QTextBrowser *>();
    ASSERT_NE(close, nullptr);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Plintor"));
    EXPECT_EQ(close->text(), QStringLiteral("Close"));
    const QString text = page->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Plintor 2.3.001"))) << text.toStdString();
    for (const char *library : {"Qt", "TagLib", "LAME", "FFmpeg", "GStreamer", "libcurl", "zlib", "libcdio",
                                "libdiscid", "Duktape", "gumbo"})
        EXPECT_TRUE(text.contains(QLatin1String(library))) << library;
    EXPECT_FALSE(text.contains(QLatin1String("ID3lib")));
    about.show();
    // The click is queued with a zero-time timer so it runs inside exec()'s event loop. exec()
    // then returns 1 once the button closes the dialog.
    QTimer::singleShot(0, close, &QPushButton::click);
    EXPECT_EQ(about.exec(), 1);
    CAbout elsewhere(nullptr, false);
    ASSERT_NE(elsewhere.findChild<QPushButton *>(closeName), nullptr);
    EXPECT_EQ(elsewhere.findChild<QPushButton *>(closeName)->text(), QStringLiteral("OK"));
}

// --- the maker's address

TEST(MakerSite, OnlyHttpsOrThisMachine)
{
    const std::pair<const char *, const char *> cases[] = {
        {"", ""},
        {"https://plintor.example/app", "https://plintor.example/app/"},
        {"https://plintor.example/", "https://plintor.example/"},
        {"http://plintor.example/", ""},
        {"http://127.0.0.1:8080/", "http://127.0.0.1:8080/"},
        {"http://localhost:99/x/", "http://localhost:99/x/"},
        {"ftp://plintor.example/", ""},
        {"file:///etc/", ""},
        {"javascript:alert(1)", ""},
        {"https://user:pw@plintor.example/", ""},
        {"https://plintor.example/?q=1", ""},
    };
    for (const auto &[in, out] : cases)
        EXPECT_EQ(MakerSite::validBaseUrl(QString::fromUtf8(in)), QString::fromUtf8(out)) << in;
}

} // namespace

// --- the update check and the synchronisation against a server on this machine

namespace {

// Builds a canned reply for the test server; the content type defaults to plain text.
TestRoute answer(int status, const QByteArray &body, const QByteArray &type = "text/plain")
{
    TestRoute route;
    route.status = status;
    route.body = body;
    route.contentType = type;
    return route;
}

// Stands in for the update check's message boxes. Each call is recorded with its icon, title and
// text, and is answered with answer, which is Yes unless a test changes it.
struct PromptLog {
    struct Box {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };
    QList<Box> boxes;
    QMessageBox::StandardButton answer = QMessageBox::Yes;

    // The returned lambda captures this, so the log must outlive the check that holds it. The
    // offered buttons are ignored.
    UpdateCheck::Prompt prompt()
    {
        return [this](QMessageBox::Icon icon, const QString &title, const QString &text,
                      QMessageBox::StandardButtons) {
            boxes.append({icon, title, text});
            return answer;
        };
    }
};

// Runs one update check to its end against a given base address and fetcher, collecting the
// prompts shown and the addresses opened.
struct UpdateRun {
    PromptLog prompts;
    QStringList opened;

    void check(const QString &base, MakerSite::Fetch fetch)
    {
        // The last hook stands in for opening a page in the browser; it records the address and
        // reports success.
        UpdateCheck check([base] { return base; }, std::move(fetch), prompts.prompt(),
                          [this](const QString &url) {
                              opened << url;
                              return true;
                          });
        QSignalSpy done(&check, &UpdateCheck::finished);
        check.CheckForUpdates();
        // The check may finish inside CheckForUpdates itself, and then the spy already holds the
        // signal and waiting would time out. Otherwise it waits up to 10 s.
        ASSERT_TRUE(done.count() == 1 || done.wait(10000));
    }
};

TEST(UpdateCheck, AnswersOfTheServer)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    // The test server's address goes through the same check the program uses; a local http address
    // passes it.
    const QString base = MakerSite::validBaseUrl(server.url(QStringLiteral("/plintor/")));

    // The latest version.
    server.setRoute("/plintor/checkupdate?23001", answer(200, "#return:10#name:ignored", "text/plain"));
    UpdateRun latest;
    latest.check(base, MakerSite::webFetch());
    ASSERT_EQ(latest.prompts.boxes.size(), 1);
    EXPECT_EQ(latest.prompts.boxes[0].title, QStringLiteral("No Updates Available"));
    EXPECT_TRUE(latest.opened.isEmpty());
    // The route is registered with its query, while hits is given the bare path; exactly one
    // request must have reached it.
    EXPECT_EQ(server.hits("/plintor/checkupdate"), 1);

    // A new version: Yes tells the user to close first, then opens the site.
    server.setRoute("/plintor/checkupdate?23001",
                    answer(200, "#return:1#name:Plintor 2.4#description:<b>Faster</b>", "text/plain"));
    UpdateRun newer;
    newer.check(base, MakerSite::webFetch());
    // Two prompts: the offer, answered Yes, then one asking to close the program. The address
    // opened is the base address itself.
    ASSERT_EQ(newer.prompts.boxes.size(), 2);
    EXPECT_EQ(newer.prompts.boxes[0].title, QStringLiteral("A new version is available"));
    EXPECT_EQ(newer.prompts.boxes[0].text,
              QStringLiteral("Plintor 2.4 in now available.\t\t\t\n\n<b>Faster</b>\n\nWould you like to download it?"));
    EXPECT_EQ(newer.prompts.boxes[1].title, QStringLiteral("Close Plintor"));
    EXPECT_EQ(newer.opened, QStringList{base});

    // No leaves the site closed.
    UpdateRun declined;
    // No to the offer ends the check after that one prompt.
    declined.prompts.answer = QMessageBox::No;
    declined.check(base, MakerSite::webFetch());
    EXPECT_EQ(declined.prompts.boxes.size(), 1);
    EXPECT_TRUE(declined.opened.isEmpty());

    // A failing server, and an empty answer, are a failed connection.
    for (const TestRoute &route : {answer(500, "oops"), answer(200, "")}) {
        // Each route is tried in turn; a 500 status and an empty 200 body both end in one critical
        // Error box.
        server.setRoute("/plintor/checkupdate?23001", route);
        UpdateRun failed;
        failed.check(base, MakerSite::webFetch());
        ASSERT_EQ(failed.prompts.boxes.size(), 1);
        EXPECT_EQ(failed.prompts.boxes[0].title, QStringLiteral("Error"));
        EXPECT_EQ(failed.prompts.boxes[0].icon, QMessageBox::Critical);
    }
}

// The server never answers, so leaving the scope destroys the check while its request is still
// pending.
TEST(UpdateCheck, ClosingDuringAStalledCheckDoesNotWaitForTheServer)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    TestRoute stall;
    stall.stall = true;
    server.setRoute("/p/checkupdate?23001", stall);
    PromptLog prompts;
    QElapsedTimer timer;
    {
        UpdateCheck check(
            [base = MakerSite::validBaseUrl(server.url(QStringLiteral("/p/")))] { return base; },
            MakerSite::webFetch(), prompts.prompt(), [](const QString &) { return true; });
        check.CheckForUpdates();
        // Waits until the request has reached the server, so the destruction below happens
        // mid-request rather than before the fetch starts.
        QTRY_COMPARE_WITH_TIMEOUT(server.hits("/p/checkupdate"), 1, 5000);
        // Times only the destruction at the end of the scope.
        timer.start();
    } // the program closes: the request is abandoned, nothing is shown
    EXPECT_LT(timer.elapsed(), 10000) << "the fetch's own time-out is 20 s";
    // Delivers any events queued by the abandoned request, so a late prompt or cursor change would
    // show in the checks below.
    QCoreApplication::processEvents();
    EXPECT_TRUE(prompts.boxes.isEmpty());
    EXPECT_EQ(QGuiApplication::overrideCursor(), nullptr);
}

// With an empty base address the only prompt is the no-server text, and the server receives no
// request.
TEST(UpdateCheck, WithoutAServerNothingIsAsked)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    UpdateRun run;
    run.check(QString(), MakerSite::webFetch());
    ASSERT_EQ(run.prompts.boxes.size(), 1);
    EXPECT_EQ(run.prompts.boxes[0].text, UpdateCheck::noServerText());
    EXPECT_TRUE(server.requests().isEmpty());
}

// Each test gets its own local server, a temporary settings file and a fresh settings tree. SetUp
// stores old definition versions and an old script text that the payloads and results are compared
// against.
class OnlineSyncTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.startError().isEmpty()) << m_server.startError().toStdString();
        m_base = MakerSite::validBaseUrl(m_server.url(QStringLiteral("/site/")));
        m_settingsFile = m_dir.path(QStringLiteral("Settings.dat"));
        // The versions 89 and 8 stored here are the ones the request reports; the expected payload
        // carries them as lyr=89 and dbs=8.
        setInt(70002, 89);
        setInt(70004, 8);
        setText(70005, QStringLiteral("old script"));
    }

    // Answers the next synchronisation with `text`, scrambled with the request's key.
    void answerWith(const QString &text)
    {
        // The reply is scrambled with kKey, the same key the requestKey hook hands the sync, so
        // the sync can read it. The leading and trailing whitespace must be tolerated.
        m_server.setRoute("/site/onlinesync",
                          answer(200, Misc::ScrambleHexText(text.toUtf8(), kKey).toLatin1() + "\r\n", "text/plain"));
    }

    // The payloads the server received, unscrambled.
    QList<QByteArray> payloads() const
    {
        // Every logged request must target the sync path with the fixed version query. The text
        // after &s= is unscrambled with the fixed payload masks, not with the request key.
        QList<QByteArray> out;
        for (const LoggedRequest &request : m_server.requests()) {
            const QByteArray target = request.target;
            QByteArray payload;
            EXPECT_TRUE(target.startsWith("/site/onlinesync?v=23001&s=")) << target.constData();
            EXPECT_TRUE(Misc::UnscrambleHexText(QString::fromLatin1(target.mid(target.indexOf("&s=") + 3)), payload,
                                                OnlineProtocol::kPayloadMasks));
            out << payload;
        }
        return out;
    }

    // Runs one synchronisation with a fixed clock and key, saving settings to the test's file. It
    // returns finished's first argument, which the tests below expect to be true only in the run
    // that marks the services down.
    bool runSync(uint64_t now = 1'800'000'000)
    {
        OnlineSync::Hooks hooks;
        hooks.fetch = MakerSite::webFetch();
        // Each balloon is logged as key:text so a test can check both at once.
        hooks.balloon = [this](const QString &text, int key) { m_balloons << QStringLiteral("%1:%2").arg(key).arg(text); };
        hooks.saveSettings = [this] { return Settings::SaveFile(*m_root, m_settingsFile); };
        hooks.now = [now] { return now; };
        hooks.requestKey = [] { return kKey; };
        OnlineSync sync(
            m_root, [this] { return m_base; }, hooks);
        QSignalSpy done(&sync, &OnlineSync::finished);
        sync.start();
        // Waits up to 10 s for finished; if the signal never comes the result is false.
        EXPECT_TRUE(done.wait(10000));
        return !done.isEmpty() && done.first().first().toBool();
    }

    // Writes through a Setting bound to the live tree, so the sync sees the value; the file is
    // untouched until the sync saves it.
    void setInt(unsigned id, int value)
    {
        Settings::Setting<int32_t> s{id};
        s.Bind(m_root);
        *s = value;
    }
    void setText(unsigned id, const QString &value)
    {
        Settings::Setting<QString> s{id};
        s.Bind(m_root);
        *s = value;
    }
    // Loads a fresh tree from the file rather than reading m_root, so a value counts only if the
    // sync actually saved it.
    template <class T> T stored(unsigned id)
    {
        // Read back from the settings file the synchronisation wrote.
        Settings::RootPtr loaded(new Settings::CVarMap);
        EXPECT_TRUE(Settings::LoadFile(*loaded, m_settingsFile));
        Settings::Setting<T> s{id};
        s.Bind(loaded);
        return *s;
    }

    // The key bytes read little-endian give 0x44332211, which is 1144201745, the k= value in the
    // expected payload.
    static constexpr OnlineProtocol::RequestKey kKey = {0x11, 0x22, 0x33, 0x44};
    TempDir m_dir;
    HttpTestServer m_server;
    QString m_base;
    QString m_settingsFile;
    QStringList m_balloons;
    Settings::RootPtr m_root{new Settings::CVarMap};
};

TEST_F(OnlineSyncTest, NewDefinitionsAreStoredAndTheFileWritten)
{
    answerWith(QStringLiteral("<newversion>Plintor 2.4 is here</newversion>"
                              "<lyricsfilters><ver>90</ver><filterscode>lyrics()</filterscode></lyricsfilters>"
                              "<dbscripts><ver>9</ver><script>lookup()</script></dbscripts>"));
    // A successful run returns false, because there is no warning to give.
    EXPECT_FALSE(runSync());
    // Exactly one request is made, carrying the version, the key and the two stored definition
    // versions, each followed by #$#.
    EXPECT_EQ(payloads(), QList<QByteArray>{"v=23001#$#k=1144201745#$#lyr=89#$#dbs=8#$#"});
    EXPECT_EQ(stored<int32_t>(70002), 90);
    EXPECT_EQ(stored<QString>(70003), QStringLiteral("lyrics()"));
    EXPECT_EQ(stored<int32_t>(70004), 9);
    EXPECT_EQ(stored<QString>(70005), QStringLiteral("lookup()"));
    EXPECT_EQ(stored<uint64_t>(70001), 1'800'000'000u);
    EXPECT_EQ(stored<int32_t>(70006), 0);
    // The new-version text is shown once, as a balloon.
    EXPECT_EQ(m_balloons, QStringList{QStringLiteral("205:Plintor 2.4 is here")});
}

TEST_F(OnlineSyncTest, FailuresAreCountedAndOversizeScriptsRefused)
{
    // A 500 status counts one failure. Its time becomes the first-failure time, and no download
    // time is stored.
    m_server.setRoute("/site/onlinesync", answer(500, "down"));
    EXPECT_FALSE(runSync(1'800'000'000));
    EXPECT_EQ(stored<int32_t>(70006), 1);
    EXPECT_EQ(stored<uint64_t>(70007), 1'800'000'000u);
    EXPECT_EQ(stored<uint64_t>(70001), 0u);

    // A reply that does not unscramble: the download counts, and so does the failure.
    m_server.setRoute("/site/onlinesync", answer(200, "<html>not ours</html>", "text/html"));
    // The body arrived, so the download time moves to 100 s later, yet the failure count still
    // grows to 2.
    EXPECT_FALSE(runSync(1'800'000'100));
    EXPECT_EQ(stored<int32_t>(70006), 2);
    EXPECT_EQ(stored<uint64_t>(70001), 1'800'000'100u);

    // Four more, the last more than a day after the first: the services are marked down.
    for (int i = 0; i < 3; ++i)
        EXPECT_FALSE(runSync(1'800'000'200));
    // The sixth failure comes one second more than a day after the first failure at 1'800'000'000.
    // It returns true and sets the process-wide down flag.
    EXPECT_TRUE(runSync(1'800'000'000 + 86'401));
    EXPECT_TRUE(g_bWebServicesDown.load());
    ASSERT_FALSE(m_balloons.isEmpty());
    EXPECT_TRUE(m_balloons.last().startsWith(QStringLiteral("204:There seems to be a problem")));
    // Resets the process-wide flag so later tests start with the services up.
    g_bWebServicesDown = false;

    // An oversize script is refused; the old one stays, and success clears the failures.
    answerWith(QStringLiteral("<dbscripts><ver>10</ver><script>%1</script></dbscripts>")
                   .arg(QString(OnlineProtocol::kMaxDefinitionBytes + 1, QLatin1Char('x'))));
    // The reply decodes, so the run counts as a success: the failures reset to 0 while the script
    // text and its version keep their old values.
    EXPECT_FALSE(runSync());
    EXPECT_EQ(stored<QString>(70005), QStringLiteral("old script"));
    EXPECT_EQ(stored<int32_t>(70004), 8);
    EXPECT_EQ(stored<int32_t>(70006), 0);
}

// With an empty base address, start() does not emit finished within 300 ms, saves nothing and
// sends nothing.
TEST_F(OnlineSyncTest, WithoutASiteNothingRuns)
{
    OnlineSync::Hooks hooks;
    hooks.fetch = MakerSite::webFetch();
    bool saved = false;
    // Assigns and returns true, so any save attempt is recorded.
    hooks.saveSettings = [&saved] { return saved = true; };
    OnlineSync sync(
        m_root, [] { return QString(); }, hooks);
    QSignalSpy done(&sync, &OnlineSync::finished);
    sync.start();
    EXPECT_FALSE(done.wait(300));
    EXPECT_FALSE(saved);
    EXPECT_TRUE(m_server.requests().isEmpty());
}

} // namespace
