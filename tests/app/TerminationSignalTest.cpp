#include "app/TerminationSignal.h"

#include <QTest>

#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <mutex>
#include <thread>

// The first SIGTERM asks the program to close; a second one insists, and its callback must run
// while the UI thread serves no events (it may be waiting for the workers).
TEST(TerminationSignal, TheFirstAsksToCloseAndASecondInsistsWithoutTheUiThread)
{
    const std::thread::id uiThread = std::this_thread::get_id();
    std::mutex mutex;
    std::condition_variable called;
    bool insistCalled = false;
    bool insistOffUiThread = false;
    int requests = 0;
    int insists = 0;
    {
        TerminationSignal termination([&] {
            std::lock_guard lock(mutex);
            insistCalled = true;
            insistOffUiThread = std::this_thread::get_id() != uiThread;
            called.notify_all();
        });
        struct sigaction installed {};
        ASSERT_EQ(::sigaction(SIGTERM, nullptr, &installed), 0);
        ASSERT_NE(installed.sa_handler, SIG_DFL); // else the signals below would end the test
        QObject onUiThread; // the receivers, as the program's are
        QObject::connect(&termination, &TerminationSignal::requested, &onUiThread, [&] { ++requests; });
        QObject::connect(&termination, &TerminationSignal::insisted, &onUiThread, [&] { ++insists; });

        ASSERT_EQ(::raise(SIGTERM), 0);
        EXPECT_EQ(requests, 0); // delivered by the event loop, not by the signal's own thread
        ASSERT_TRUE(QTest::qWaitFor([&] { return requests == 1; }, 5000));
        EXPECT_EQ(insists, 0);
        {
            std::lock_guard lock(mutex);
            EXPECT_FALSE(insistCalled);
        }

        ASSERT_EQ(::raise(SIGTERM), 0);
        {
            std::unique_lock lock(mutex);
            ASSERT_TRUE(called.wait_for(lock, std::chrono::seconds(5), [&] { return insistCalled; }));
            EXPECT_TRUE(insistOffUiThread);
        }
        EXPECT_EQ(insists, 0); // the UI thread's part waits for its event loop
        ASSERT_TRUE(QTest::qWaitFor([&] { return insists == 1; }, 5000));
        EXPECT_EQ(requests, 1);
    }
    struct sigaction current {};
    ASSERT_EQ(::sigaction(SIGTERM, nullptr, &current), 0);
    EXPECT_EQ(current.sa_handler, SIG_DFL); // the default handling is back
}
