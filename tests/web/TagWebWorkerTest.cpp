#include "web/TagWebWorker.h"
#include "platform/threads/LeftAlone.h"

#include "HttpTestServer.h"
#include "WebTestSupport.h"

#include <QCoreApplication>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace TagFromWeb;

TEST(TagWebWorker, JobsRunOnItsThreadWhileTheCallerStillHandlesEvents)
{
    TagWebWorker worker;
    std::atomic<bool> timerFired{false};
    std::thread::id jobThread;
    bool sawTimer = false;
    // The job waits for a timer of the calling thread: it can only fire when the wait handles
    // events. A bounded wait keeps a broken wait from hanging the suite.
    QTimer::singleShot(0, [&timerFired] { timerFired = true; });
    EXPECT_TRUE(worker.run([&](TagWebSession &) {
        jobThread = std::this_thread::get_id();
        const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (!timerFired && std::chrono::steady_clock::now() < until)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        sawTimer = timerFired;
        return true;
    }));
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_TRUE(sawTimer);

    // The next job finds what the last one left in the session, on the same thread.
    std::thread::id again;
    ASSERT_TRUE(worker.run([&](TagWebSession &session) {
        session.m_record.m_album = QStringLiteral("Kept");
        again = std::this_thread::get_id();
        return true;
    }));
    EXPECT_EQ(again, jobThread);
    EXPECT_EQ(worker.session().m_record.m_album, QStringLiteral("Kept"));
}

TEST(TagWebWorker, ALookupMakesItsDatabaseOnTheWorker)
{
    QuickMachines quick;
    HttpTestServer server;
    TempDir dir;
    dir.write(QStringLiteral("three-dbs.js"),
              fixtureScript(QStringLiteral("three-dbs.js"), server.url(QString())));
    TagWebDbSourceList list;
    list.RegisterScriptDbs(TagWebDbSource::ScriptFile, dir.path(QStringLiteral("three-dbs.js")));
    server.setRoute("/Three", textRoute("artist: ABBA\nalbum: Gold\n", "text/plain"));
    {
        TagWebWorker worker(&list);
        worker.session().m_record.m_artistQuery = QStringLiteral("ABBA");
        QString error;
        const std::optional<bool> found =
            worker.run([&error](TagWebSession &session) { return session.DoLookup(2, &error); });
        ASSERT_TRUE(found.has_value());
        EXPECT_TRUE(*found) << error.toStdString();
        EXPECT_EQ(worker.session().m_record.m_album, QStringLiteral("Gold"));
        EXPECT_EQ(server.hits("/Three"), 1);
    } // the worker ends with its database; nothing is left running
    EXPECT_EQ(server.hits("/Three"), 1);
}

// The program quits while a job runs: the wait ends at once, and the job goes on alone with what
// it owns; the worker takes no more jobs and goes without waiting for it.
TEST(TagWebWorker, AQuitEndsTheWaitAndLeavesTheJobToEndAlone)
{
    const int before = platform::leftAloneRunning();
    auto release = std::make_shared<std::atomic<bool>>(false);
    {
        TagWebWorker worker;
        QTimer::singleShot(20, [] { QCoreApplication::exit(0); });
        const std::optional<QString> late = worker.run([release](TagWebSession &session) {
            while (!*release)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            session.m_record.m_album = QStringLiteral("Late");
            return QStringLiteral("late");
        });
        EXPECT_FALSE(late.has_value());
        EXPECT_TRUE(worker.lost());
        EXPECT_FALSE(worker.run([](TagWebSession &) { return true; }).has_value());
    }
    EXPECT_EQ(platform::leftAloneRunning(), before + 1) << "the worker's thread was waited for";
    *release = true;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (platform::leftAloneRunning() > before && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    EXPECT_EQ(platform::leftAloneRunning(), before) << "the job did not end";
    // The quit is over for the tests after this one: their waits run again.
    QTimer::singleShot(0, [] { QCoreApplication::exit(0); });
    QCoreApplication::exec();
}
