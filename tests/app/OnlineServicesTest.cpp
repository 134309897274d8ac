// The update check, the online synchronisation, Get CD Info and the About box, offscreen.
#include "app/AboutDialog.h"
#include "app/CdInfoLookup.h"
#include "app/MakerSite.h"
#include "app/OnlineProtocol.h"
#include "app/OnlineSync.h"
#include "app/UpdateCheck.h"
#include "fields/TextUtils.h"
#include "settings/VarMap.h"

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
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_open = true;
        m_cv.notify_all();
    }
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

struct StatusLog {
    CdInfoLookup::Status shown{57345, false};
    QStringList events; // "status 137 sticky", "error 138", ...
    Qt::HANDLE uiThread = QThread::currentThreadId();
    bool offThread = false;

    CdInfoLookup::Hooks hooks()
    {
        return {[this](unsigned id, bool sticky) {
                    offThread |= QThread::currentThreadId() != uiThread;
                    shown = {id, sticky};
                    events << QStringLiteral("status %1%2").arg(id).arg(sticky ? " sticky" : "");
                },
                [this] { return shown; },
                [this](unsigned id) {
                    offThread |= QThread::currentThreadId() != uiThread;
                    events << QStringLiteral("error %1").arg(id);
                }};
    }
};

TEST(CdInfoLookup, LookupsRunOneAfterAnotherWithTheirStatuses)
{
    StatusLog log;
    Latch first;
    Latch second;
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
    QTest::qWait(100);
    {
        std::lock_guard lock(m);
        EXPECT_EQ(started, QStringList{QStringLiteral("/media/cd0")}) << "the second waits for the first";
    }
    first.open();
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 4, 5000);
    second.open();
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 6, 5000);
    EXPECT_EQ(log.events, (QStringList{"status 137 sticky", "status 0 sticky", "status 139", "status 137 sticky",
                                       "status 0 sticky", "error 138"}));
    EXPECT_EQ(log.shown.id, 0u) << "a failed lookup leaves the message pane empty";
    EXPECT_FALSE(log.offThread);
    std::lock_guard lock(m);
    EXPECT_EQ(started.size(), 2);
}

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
    QTRY_COMPARE_WITH_TIMEOUT(log.events.size(), 1, 5000);
    log.shown = {145, true}; // someone else's sticky text
    latch.open();
    QTest::qWait(200);
    EXPECT_EQ(log.events, QStringList{"status 137 sticky"});
    EXPECT_EQ(log.shown.id, 145u);
}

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
    QWidget frame;
    CAbout about(&frame, true);
    EXPECT_EQ(about.windowTitle(), QStringLiteral("Plintor"));
    EXPECT_EQ(about.closeButton()->text(), QStringLiteral("Close"));
    const QString text = about.page()->toPlainText();
    EXPECT_TRUE(text.contains(QStringLiteral("Plintor 2.3.001"))) << text.toStdString();
    for (const char *library : {"Qt", "TagLib", "LAME", "FFmpeg", "GStreamer", "libcurl", "zlib", "TinyXML", "libcdio",
                                "libdiscid", "Duktape", "gumbo"})
        EXPECT_TRUE(text.contains(QLatin1String(library))) << library;
    EXPECT_FALSE(text.contains(QLatin1String("ID3lib")));
    about.show();
    QTimer::singleShot(0, about.closeButton(), &QPushButton::click);
    EXPECT_EQ(about.exec(), 1);
    EXPECT_EQ(CAbout(nullptr, false).closeButton()->text(), QStringLiteral("OK"));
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
