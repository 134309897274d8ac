/*
 * Tests ChangeWatcher, which reports changes in watched folders as changed(event, path1, path2)
 * signals and says when the kernel's queue overflowed. It also tests MountWatcher's reading of a
 * mount table. The Watching fixture records every signal in m_seen and counts overflows. SetUp
 * skips the test where inotify is missing, and watches a fresh temporary folder. Signals arrive
 * only while the event loop turns, so each test writes or moves files and then calls waitFor
 * before comparing the whole list of reports.
 */
#include "platform/watch/ChangeWatcher.h"
#include "Inotify.h"
#include "TempDir.h"
#include "platform/watch/MountWatcher.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

// One reported change; the defaulted == lets a whole vector of reports be compared at once.
struct Seen {
    uint32_t event;
    QString path1;
    QString path2;
    bool operator==(const Seen &) const = default;
};

// gtest prints a Seen with this in a failed comparison, the event in hex.
void PrintTo(const Seen &seen, std::ostream *out)
{
    *out << std::hex << seen.event << " " << seen.path1.toStdString() << " " << seen.path2.toStdString();
}

class Watching : public ::testing::Test {
protected:
    // Connected before SetUp starts the first watch, so no report can come before it is recorded.
    Watching()
    {
        QObject::connect(&m_watcher, &ChangeWatcher::changed,
                         [this](uint32_t event, const QString &a, const QString &b) {
                             m_seen.push_back({event, a, b});
                         });
        QObject::connect(&m_watcher, &ChangeWatcher::overflowed, [this] { ++m_overflows; });
    }
    void SetUp() override
    {
        // A skip in SetUp also skips the test's body.
        if (!inotifyAvailable())
            GTEST_SKIP() << "inotify is not available here";
        ASSERT_TRUE(m_watcher.watchFolder(m_dir.path()));
    }
    // Lets the watcher read what the kernel queued until `count` changes came (or a second passed).
    void waitFor(size_t count)
    {
        QDeadlineTimer deadline(1000);
        // If fewer than count reports come, this waits out the whole second. A test that expects
        // one report but asks for two uses this to catch a stray extra.
        while (m_seen.size() < count && !deadline.hasExpired())
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        // One last pass picks up anything already queued past count, so an extra report shows up
        // in the comparison.
        QCoreApplication::processEvents();
    }
    QString path(const char *name) const { return m_dir.path(QString::fromUtf8(name)); }

    TempDir m_dir;
    ChangeWatcher m_watcher;
    std::vector<Seen> m_seen;
    int m_overflows = 0;
};

} // namespace

TEST_F(Watching, EachKindOfChangeComesAsItsEvent)
{
    m_dir.write(QStringLiteral("a.mp3"), "x");
    // A new file is reported twice: its creation and its finished write.
    waitFor(2);
    ASSERT_TRUE(QFile::rename(path("a.mp3"), path("b.mp3")));
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("sub")));
    ASSERT_TRUE(QFile::rename(path("sub"), path("sub2")));
    ASSERT_TRUE(QDir(path("sub2")).removeRecursively());
    ASSERT_TRUE(QFile::remove(path("b.mp3")));
    // Seven reports: the two of the write, one rename with both names, and one each for the folder
    // made, the folder renamed, the folder removed and the file deleted.
    waitFor(7);
    const std::vector<Seen> expected{
        {ChangeCreate, path("a.mp3"), {}},
        {ChangeUpdateItem, path("a.mp3"), {}},
        {ChangeRenameItem, path("a.mp3"), path("b.mp3")},
        {ChangeMakeFolder, path("sub"), {}},
        {ChangeRenameFolder, path("sub"), path("sub2")},
        {ChangeRemoveFolder, path("sub2"), {}},
        {ChangeDelete, path("b.mp3"), {}},
    };
    EXPECT_EQ(m_seen, expected);
}

TEST_F(Watching, MovesAcrossTheWatchedBoundaryAreDeletesAndCreates)
{
    TempDir outside;
    const QString away = outside.write(QStringLiteral("in.mp3"), "x");
    m_dir.write(QStringLiteral("out.mp3"), "x");
    waitFor(2);
    // Drops the reports of the two writes, so that only the moves are compared.
    m_seen.clear();
    // std::rename makes each move a single rename. The watcher sees only the side within its
    // folder, so it reports the outgoing move as a delete and the incoming one as a creation.
    ASSERT_EQ(std::rename(QFile::encodeName(path("out.mp3")).constData(),
                          QFile::encodeName(outside.path(QStringLiteral("out.mp3"))).constData()),
              0);
    ASSERT_EQ(std::rename(QFile::encodeName(away).constData(), QFile::encodeName(path("in.mp3")).constData()),
              0);
    waitFor(2);
    const std::vector<Seen> expected{{ChangeDelete, path("out.mp3"), {}}, {ChangeCreate, path("in.mp3"), {}}};
    EXPECT_EQ(m_seen, expected);
}

TEST_F(Watching, AWatchedFolderMovedWithinAWatchedParentKeepsReportingUnderItsNewName)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("album")));
    // The album is watched on its own, and m_dir, its parent, was watched in SetUp.
    ASSERT_TRUE(m_watcher.watchFolder(path("album")));
    waitFor(1);
    ASSERT_TRUE(QFile::rename(path("album"), path("renamed")));
    waitFor(2);
    m_seen.clear();
    m_dir.write(QStringLiteral("renamed/t.mp3"), "x");
    waitFor(2);
    ASSERT_FALSE(m_seen.empty());
    // Only the first report is checked: after the rename, a file made in the folder carries the
    // folder's new name.
    EXPECT_EQ(m_seen.front(), (Seen{ChangeCreate, path("renamed/t.mp3"), {}}));
    // The old name is free again: a new folder of that name gets a watch of its own.
    m_seen.clear();
    ASSERT_TRUE(QDir(m_dir.path()).mkdir(QStringLiteral("album")));
    ASSERT_TRUE(m_watcher.watchFolder(path("album")));
    waitFor(1);
    ASSERT_EQ(m_seen, (std::vector<Seen>{{ChangeMakeFolder, path("album"), {}}}));
    m_seen.clear();
    m_dir.write(QStringLiteral("album/n.mp3"), "x");
    waitFor(2);
    const std::vector<Seen> expected{{ChangeCreate, path("album/n.mp3"), {}},
                                     {ChangeUpdateItem, path("album/n.mp3"), {}}};
    EXPECT_EQ(m_seen, expected);
}

TEST_F(Watching, SetFoldersWatchesExactlyThoseAndUnwatchedFoldersAreQuiet)
{
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("one")));
    ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("two")));
    // Replaces all watches with these two, so m_dir, watched in SetUp, no longer reports and
    // top.mp3 makes nothing.
    m_watcher.setFolders({path("one"), path("two")});
    m_seen.clear();
    m_dir.write(QStringLiteral("top.mp3"), "x");
    m_dir.write(QStringLiteral("one/o.mp3"), "x");
    m_dir.write(QStringLiteral("two/t.mp3"), "x");
    waitFor(4);
    // Each file made is a creation and a finished write; nothing of the folder left out.
    const std::vector<Seen> expected{{ChangeCreate, path("one/o.mp3"), {}},
                                     {ChangeUpdateItem, path("one/o.mp3"), {}},
                                     {ChangeCreate, path("two/t.mp3"), {}},
                                     {ChangeUpdateItem, path("two/t.mp3"), {}}};
    EXPECT_EQ(m_seen, expected);
    // A folder that does not exist cannot be watched.
    EXPECT_FALSE(m_watcher.watchFolder(path("missing")));
}

TEST_F(Watching, AWatchedFolderMovedIsRenamedWithinItsParentOrGoneElsewhere)
{
    // As `mv` moves a listed folder: its parent is watched only when it is listed too.
    struct Case {
        const char *name;
        bool parentWatched;
        bool withinParent;
    } const cases[] = {
        {"renamed, parent not watched", false, true},
        {"renamed, parent watched", true, true},
        {"moved away, parent not watched", false, false},
        {"moved away, parent watched", true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir parent;
        TempDir outside;
        const QString album = parent.path(QStringLiteral("album"));
        const QString moved =
            c.withinParent ? parent.path(QStringLiteral("renamed")) : outside.path(QStringLiteral("album"));
        ASSERT_TRUE(QDir().mkpath(album));
        ASSERT_TRUE(m_watcher.watchFolder(album));
        if (c.parentWatched) {
            ASSERT_TRUE(m_watcher.watchFolder(parent.path()));
        }
        m_seen.clear();
        ASSERT_EQ(std::rename(QFile::encodeName(album).constData(), QFile::encodeName(moved).constData()), 0);
        waitFor(2); // a second report would be one too many
        const std::vector<Seen> expected{c.withinParent ? Seen{ChangeRenameFolder, album, moved}
                                                        : Seen{ChangeRemoveFolder, album, {}}};
        EXPECT_EQ(m_seen, expected);
        // Followed under its new name; gone, it tells nothing of its new place.
        m_seen.clear();
        QFile made(moved + QStringLiteral("/t.mp3"));
        ASSERT_TRUE(made.open(QIODevice::WriteOnly));
        made.close();
        // When the folder was moved away nothing is expected, so this waits the full second for
        // any report.
        waitFor(c.withinParent ? 2 : 1);
        const std::vector<Seen> later =
            c.withinParent ? std::vector<Seen>{{ChangeCreate, moved + QStringLiteral("/t.mp3"), {}},
                                               {ChangeUpdateItem, moved + QStringLiteral("/t.mp3"), {}}}
                           : std::vector<Seen>{};
        EXPECT_EQ(m_seen, later);
        // Back to m_dir alone, so that this case's watches end before the next case's folders are
        // made.
        m_watcher.setFolders({m_dir.path()});
    }
}

TEST_F(Watching, AFolderMadeAgainWhereAWatchedOneWasIsWatchedWhenAskedForAgain)
{
    TempDir parent;
    const QString album = parent.path(QStringLiteral("album"));
    ASSERT_TRUE(QDir().mkpath(album));
    ASSERT_TRUE(m_watcher.watchFolder(album));
    m_seen.clear();
    // Removed and made again before the watcher reads the removal.
    ASSERT_TRUE(QDir(album).removeRecursively());
    ASSERT_TRUE(QDir().mkpath(album));
    // Asked for before the removal of the first was read: the end of the first folder's watch,
    // read afterwards, must not take the new folder's with it.
    ASSERT_TRUE(m_watcher.watchFolder(album));
    waitFor(1);
    // Only one removal is reported, for the first folder.
    EXPECT_EQ(m_seen, (std::vector<Seen>{{ChangeRemoveFolder, album, {}}}));
    m_seen.clear();
    const QString file = parent.write(QStringLiteral("album/n.mp3"), "x");
    waitFor(2);
    EXPECT_EQ(m_seen, (std::vector<Seen>{{ChangeCreate, file, {}}, {ChangeUpdateItem, file, {}}}));
    m_seen.clear();
    // Removing the new folder reports its file and then itself, which shows its watch was live.
    ASSERT_TRUE(QDir(album).removeRecursively());
    waitFor(2);
    EXPECT_EQ(m_seen, (std::vector<Seen>{{ChangeDelete, file, {}}, {ChangeRemoveFolder, album, {}}}));
}

TEST(MountTable, MountPointsWithTheirEscapesUndone)
{
    // Mount table lines in /proc/self/mountinfo form: the fifth field is the mount point, where
    // \040 stands for a space and \134 for a backslash. A line with too few fields gives nothing.
    const QByteArray table = "22 1 8:1 / / rw,relatime shared:1 - ext4 /dev/sda1 rw\n"
                             "40 22 8:17 / /media/me/My\\040Music rw - vfat /dev/sdb1 rw\n"
                             "41 22 0:5 / /mnt/back\\134slash rw - tmpfs none rw\n"
                             "broken line\n";
    EXPECT_EQ(MountWatcher::parseMountPoints(table),
              (QSet<QString>{"/", "/media/me/My Music", "/mnt/back\\slash"}));
}

TEST(MountTable, TheRunningSystemHasARoot)
{
    MountWatcher watcher;
    QFile table(QStringLiteral("/proc/self/mountinfo"));
    // The test runs only where the live table can be read.
    if (!table.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "no mount table here";
    EXPECT_TRUE(MountWatcher::parseMountPoints(table.readAll()).contains(QStringLiteral("/")));
}

TEST_F(Watching, ABusyOwnerLosesNoEventsToTheKernelsQueueLimit)
{
    QFile limitFile(QStringLiteral("/proc/sys/fs/inotify/max_queued_events"));
    if (!limitFile.open(QIODevice::ReadOnly))
        GTEST_SKIP() << "the kernel's queue limit is not readable here";
    const int limit = limitFile.readAll().trimmed().toInt();
    // Skipped when the limit is unreadable as a positive number, or too large to fill quickly.
    if (limit <= 0 || limit > 40000)
        GTEST_SKIP() << "the kernel's queue holds too many events to fill quickly: " << limit;
    // Each new file is a creation and a finished write: more events than the kernel holds, made
    // while this thread (the owner's) does not turn the event loop.
    const int files = limit / 2 + 500;
    // For a limit of 16384 this makes 8692 files, that is 17384 events, over the kernel's limit.
    // No event loop turns while they are made.
    for (int i = 0; i < files; ++i) {
        QFile file(m_dir.path(QStringLiteral("f%1").arg(i)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    }
    QDeadlineTimer deadline(10000);
    // Waits up to ten seconds for every report; no overflow may be signalled.
    while (m_seen.size() < size_t(2 * files) && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    EXPECT_EQ(m_overflows, 0);
    EXPECT_EQ(m_seen.size(), size_t(2 * files));
    // The last report is the finished write of the last file, so the order of reports is kept to
    // the end.
    EXPECT_EQ(m_seen.back(), (Seen{ChangeUpdateItem, m_dir.path(QStringLiteral("f%1").arg(files - 1)), {}}));
}
