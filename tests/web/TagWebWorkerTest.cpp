#include "web/TagWebWorker.h"

#include "HttpTestServer.h"
#include "WebTestSupport.h"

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
    }));
    EXPECT_NE(jobThread, std::this_thread::get_id());
    EXPECT_TRUE(sawTimer);

    // The next job finds what the last one left in the session, on the same thread.
    std::thread::id again;
    worker.run([&](TagWebSession &session) {
        session.m_record.m_album = QStringLiteral("Kept");
        again = std::this_thread::get_id();
    });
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
        bool found = false;
        QString error;
        worker.run([&](TagWebSession &session) { found = session.DoLookup(2, &error); });
        EXPECT_TRUE(found) << error.toStdString();
        EXPECT_EQ(worker.session().m_record.m_album, QStringLiteral("Gold"));
        EXPECT_EQ(server.hits("/Three"), 1);
    } // the worker ends with its database; nothing is left running
    EXPECT_EQ(server.hits("/Three"), 1);
}
