/*
 * Tests PathSuppressionList against a clock the fixture sets by hand, counted in seconds. An added
 * path is suppressed while any writer holds it, and for three more seconds after the last lift. A
 * path ending in a slash covers the folder and everything under it. An entry given seconds runs
 * out by itself. Adds and lifts from two threads must balance. DisableNotificationsForPath is
 * checked for how it answers a query and pairs writers.
 */
#include "platform/watch/ChangeSuppression.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

class Suppression : public ::testing::Test {
protected:
    // The fake clock; each test moves it forward by hand.
    int64_t m_now = 1000;
    // The list reads the time only through this lambda, so each step of m_now is exactly what it
    // sees.
    PathSuppressionList m_list{[this] { return m_now; }};
};

} // namespace

TEST_F(Suppression, AWriterSuppressesUntilThreeSecondsAfterItsLift)
{
    const QString file = QStringLiteral("/music/a.mp3");
    EXPECT_FALSE(m_list.isSuppressed(file));
    m_list.add(file);
    m_now += 500; // a long save stays suppressed
    EXPECT_TRUE(m_list.isSuppressed(file));
    m_list.lift(file);
    EXPECT_TRUE(m_list.isSuppressed(file));
    // Lifted at 1500: still suppressed at 1503, and free at 1504.
    m_now += 3;
    EXPECT_TRUE(m_list.isSuppressed(file)) << "the last second of the linger still counts";
    m_now += 1;
    EXPECT_FALSE(m_list.isSuppressed(file));
}

TEST_F(Suppression, ATrailingSlashCoversTheFolderAndEverythingInside)
{
    m_list.add(QStringLiteral("/music/album/"));
    m_list.add(QStringLiteral("/music/single"));
    // The entries are "/music/album/" and "/music/single". Only the one with a trailing slash
    // reaches inside, and neither matches a longer name that merely begins the same.
    struct Case {
        const char *path;
        bool suppressed;
    } const cases[] = {
        {"/music/album", true},
        {"/music/album/", true},
        {"/music/album/a.mp3", true},
        {"/music/album/cd1/b.flac", true},
        {"/music/albums/a.mp3", false},
        {"/music/single", true},
        {"/music/single/inside.mp3", false},
        {"/music/singles", false},
        {"/music", false},
    };
    for (const Case &c : cases)
        EXPECT_EQ(m_list.isSuppressed(QString::fromUtf8(c.path)), c.suppressed) << c.path;
}

TEST_F(Suppression, OverlappingWritersOfOnePathEachKeepTheirSuppression)
{
    const QString file = QStringLiteral("/music/a.mp3");
    m_list.add(file);
    m_list.add(file);
    m_list.lift(file);
    // Two adds need two lifts; ten seconds after the first lift the path is still held by the
    // second.
    m_now += 10;
    EXPECT_TRUE(m_list.isSuppressed(file)) << "the second writer is still at work";
    m_list.lift(file);
    // The linger counts from the last lift.
    m_now += 4;
    EXPECT_FALSE(m_list.isSuppressed(file));
}

TEST_F(Suppression, AWriterBackWithinTheLingerTimeIsCountedAgain)
{
    const QString file = QStringLiteral("/music/a.mp3");
    m_list.add(file);
    m_list.lift(file);
    // Added again at 1002, inside the linger of the first lift, it is held again. Its final lift
    // at 1102 lingers through 1105 and ends at 1106.
    m_now += 2;
    m_list.add(file);
    m_now += 100;
    EXPECT_TRUE(m_list.isSuppressed(file));
    m_list.lift(file);
    m_list.lift(file); // one lift too many changes nothing
    m_now += 3;
    EXPECT_TRUE(m_list.isSuppressed(file));
    m_now += 1;
    EXPECT_FALSE(m_list.isSuppressed(file));
}

TEST_F(Suppression, AnEntryWithSecondsExpiresByItself)
{
    const QString file = QStringLiteral("/music/a.mp3");
    // Added at 1000 with 5 seconds: suppressed through 1005, gone at 1006, and no lift is needed.
    m_list.add(file, 5);
    m_now += 5;
    EXPECT_TRUE(m_list.isSuppressed(file));
    m_now += 1;
    EXPECT_FALSE(m_list.isSuppressed(file));
    m_list.lift(file); // nothing to lift
    EXPECT_FALSE(m_list.isSuppressed(file));
}

TEST_F(Suppression, LiftingAnotherPathEndsNothing)
{
    m_list.add(QStringLiteral("/music/album/"));
    // Without the trailing slash this names a different entry, so the folder's suppression stays
    // in place even a minute later.
    m_list.lift(QStringLiteral("/music/album"));
    m_now += 60;
    EXPECT_TRUE(m_list.isSuppressed(QStringLiteral("/music/album/a.mp3")));
}

TEST(SuppressionCall, QueryAnswersAsAskedAndWritersPairUp)
{
    const QString file = QStringLiteral("/tmp/plintor-suppression-call/a.mp3");
    // With the third argument true the call only asks, and answers whether the path's suppression
    // matches the second argument: not suppressed, so true is false and false is true. After a
    // writer is added with the third argument false, the answers turn around.
    EXPECT_FALSE(DisableNotificationsForPath(file, true, true, 0));
    EXPECT_TRUE(DisableNotificationsForPath(file, false, true, 0)) << "not suppressed, asked with false";
    EXPECT_TRUE(DisableNotificationsForPath(file, true, false, 0));
    EXPECT_TRUE(DisableNotificationsForPath(file, true, true, 0));
    EXPECT_FALSE(DisableNotificationsForPath(file, false, true, 0));
    EXPECT_FALSE(DisableNotificationsForPath(file, false, false, 0));
}

TEST(SuppressionThreads, WritersOnTwoThreadsLeaveEveryPathLifted)
{
    int64_t now = 1000;
    // The test's own list and clock, shared by both threads.
    PathSuppressionList list([&now] { return now; });
    const auto writer = [&list](const QString &prefix) {
        for (int i = 0; i < 2000; ++i) {
            const QString path = prefix + QString::number(i % 50);
            list.add(path);
            list.isSuppressed(path);
            list.lift(path);
        }
    };
    std::thread one(writer, QStringLiteral("/a/"));
    std::thread two(writer, QStringLiteral("/a/"));
    one.join();
    two.join();
    // Every add was lifted, so each path is only lingering; the clock never moved, so the linger
    // has not ended.
    EXPECT_TRUE(list.isSuppressed(QStringLiteral("/a/7")));
    now += 4; // the clock is read only under the list's lock
    EXPECT_FALSE(list.isSuppressed(QStringLiteral("/a/7")));
}
