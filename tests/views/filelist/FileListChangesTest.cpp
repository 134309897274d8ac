#include "../ViewsTestSupport.h"
#include "Inotify.h"

#include "fields/Fields.h"
#include "media/MediaFileMap.h"
#include "media/OperationServices.h"
#include "platform/watch/ChangeSuppression.h"
#include "platform/watch/ChangeWatcher.h"
#include "platform/watch/MountWatcher.h"
#include "views/filelist/FileListChanges.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ShellEventQueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QTest>
#include <QThread>

#include <cstdio>

namespace {

// Runs the event loop for a while: the watcher reads the kernel's events and the queue applies
// them once they pause.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

bool renameOnDisk(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

// One opened folder of three files, followed on disk; changes are applied 100 ms after they
// pause, so that the tests need not wait the full second.
class FollowedFolder : public FileListTest {
protected:
    FollowedFolder()
    {
        for (const char *name : {"a", "b", "c"})
            m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("%1.mp3").arg(QLatin1String(name)));
        EXPECT_TRUE(list().OpenFolder(m_dir.path(), false));
        queue().setDelay(100);
        settle(50);
    }
    void SetUp() override
    {
        if (!inotifyAvailable())
            GTEST_SKIP() << "inotify is not available here";
        ASSERT_NO_FATAL_FAILURE(applied()); // the opened folder is followed
    }
    FileListChanges &changes() { return list().changes(); }
    // The watcher and the queue of the list's changes, as their owner holds them.
    ChangeWatcher &watcher()
    {
        auto *found = changes().findChild<ChangeWatcher *>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    ShellEventQueue &queue()
    {
        auto *found = changes().findChild<ShellEventQueue *>();
        EXPECT_NE(found, nullptr);
        return *found;
    }
    CMediaFile *file(const char *name) { return list().GetItemFile(rowOfName(QString::fromUtf8(name))); }
    QString path(const char *name) const { return m_dir.path(QString::fromUtf8(name)); }
    // Stops following the folders on disk: the list learns of changes only by reading again.
    void stopFollowing()
    {
        watcher().setFolders({});
        m_followed = false;
    }
    // Waits until the watcher reports a file made now in `folder`: it follows that folder.
    void reported(const QString &folder)
    {
        const QString mark = QDir(folder).filePath(QStringLiteral("mark-%1.txt").arg(++m_marks));
        bool seen = false;
        const QMetaObject::Connection connection =
            QObject::connect(&watcher(), &ChangeWatcher::changed,
                             [&](uint32_t, const QString &p, const QString &) { seen = seen || p == mark; });
        QFile file(mark);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly) && file.write("not audio") == 9);
        file.close();
        const bool reported = QTest::qWaitFor([&] { return seen; }, 10000);
        QObject::disconnect(connection);
        ASSERT_TRUE(reported) << "the watcher did not report " << qPrintable(mark);
    }
    // Waits until the changes so far are applied: the kernel reports a file made now after
    // them, and once the watcher has passed that on the queue only has to run dry. (Without a
    // watch there is nothing to wait for but the queue.)
    void applied()
    {
        if (m_followed) {
            ASSERT_NO_FATAL_FAILURE(reported(m_dir.path()));
        }
        // An event stays queued until it is applied.
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().size() == 0; }, 10000));
    }
    int m_marks = 0;
    bool m_followed = true;
};

} // namespace

TEST_F(FollowedFolder, AFileRenamedOutsideKeepsItsRowAndItsEdits)
{
    CMediaFile *b = file("b.mp3");
    ASSERT_NE(b, nullptr);
    ASSERT_TRUE(b->EditField(FieldTitle, QStringLiteral("edited")));
    ASSERT_TRUE(b->HasFlag(CMediaFile::FlagModified));
    ASSERT_TRUE(renameOnDisk(path("b.mp3"), path("renamed.mp3")));
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_EQ(listedNames(), QStringList({"a.mp3", "renamed.mp3", "c.mp3"}));
    EXPECT_EQ(list().GetItemFile(1), b);
    EXPECT_EQ(b->GetFilePath(), path("renamed.mp3"));
    EXPECT_EQ(b->GetField(FieldTitle), QStringLiteral("edited"));
    EXPECT_TRUE(b->HasFlag(CMediaFile::FlagModified));
    EXPECT_EQ(CMediaFileMap::instance().Find(path("renamed.mp3")), b);
    // The name on disk is the file's own now: nothing left to rename, no earlier name to go back to.
    EXPECT_EQ(b->GetField(FieldFileName), QStringLiteral("renamed"));
    QString earlier;
    EXPECT_FALSE(b->GetOriginalValue(FieldFileName, earlier)) << qPrintable(earlier);
}

TEST_F(FollowedFolder, ADeletedFileLeavesTheListUnlessPinnedOrModified)
{
    file("a.mp3")->SetFlags(CMediaFile::FlagPinned);
    ASSERT_TRUE(file("b.mp3")->EditField(FieldTitle, QStringLiteral("edited")));
    for (const char *name : {"a.mp3", "b.mp3", "c.mp3"})
        ASSERT_TRUE(QFile::remove(path(name)));
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_EQ(listedNames(), QStringList({"a.mp3", "b.mp3"}));
    CMediaFile *b = file("b.mp3");
    ASSERT_NE(b, nullptr);
    EXPECT_TRUE(b->HasFlag(CMediaFile::FlagNotFound)) << "marked missing";
    EXPECT_EQ(b->GetField(FieldTitle), QStringLiteral("edited"));
    EXPECT_EQ(CMediaFileMap::instance().Find(path("c.mp3")), nullptr) << "the deleted file is forgotten";
    file("a.mp3")->ClearFlags(CMediaFile::FlagPinned);
}

TEST_F(FollowedFolder, AFileCreatedInTheOnlyOpenedFolderIsAppended)
{
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("0-new.mp3"));
    m_dir.write(QStringLiteral("notes.txt"), "not audio");
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_EQ(listedNames(), QStringList({"a.mp3", "b.mp3", "c.mp3", "0-new.mp3"}));
}

TEST_F(FollowedFolder, WithTwoFoldersOpenACreatedFileIsAppendedToo)
{
    // As a library opened with its sub-folders has many folders open.
    TempDir other;
    other.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("o.mp3"));
    ASSERT_TRUE(list().OpenFolder(other.path(), false));
    settle(50);
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("new.mp3"));
    other.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("o2.mp3"));
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_GE(rowOfName(QStringLiteral("new.mp3")), 0);
    EXPECT_GE(rowOfName(QStringLiteral("o2.mp3")), 0);
    // A folder read again does not list it twice.
    EXPECT_TRUE(changes().ResyncFolder(m_dir.path(), true));
    EXPECT_EQ(listedNames().count(QStringLiteral("new.mp3")), 1);
    CMediaFileMap::instance().forEach([&](CMediaFile *f) {
        if (f->GetFilePath().startsWith(other.path()))
            CMediaFileMap::instance().RemoveFile(f);
    });
}

TEST_F(FollowedFolder, BurstsEndInTheDisksState)
{
    // create, delete, create: the file is there in the end.
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("x.mp3"));
    ASSERT_TRUE(QFile::remove(path("x.mp3")));
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("x.mp3"));
    // A to B, back to A, and to B again: one row, named B.
    ASSERT_TRUE(renameOnDisk(path("a.mp3"), path("B.mp3")));
    ASSERT_TRUE(renameOnDisk(path("B.mp3"), path("a.mp3")));
    ASSERT_TRUE(renameOnDisk(path("a.mp3"), path("B.mp3")));
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_EQ(listedNames(), QStringList({"B.mp3", "b.mp3", "c.mp3", "x.mp3"}));
    ASSERT_NE(file("B.mp3"), nullptr);
    EXPECT_EQ(file("B.mp3")->GetFilePath(), path("B.mp3"));
}

TEST_F(FollowedFolder, OurOwnSaveCausesNoReload)
{
    queue().setDelay(ShellEventQueue::kDelayMs);
    int seen = 0;
    QObject::connect(&watcher(), &ChangeWatcher::changed, [&](uint32_t, const QString &p, const QString &) {
        if (p.startsWith(m_dir.path()))
            ++seen;
    });
    // Only the folder's own notifications reach the queue now: mounts elsewhere on the machine,
    // as other programs' tests make, would queue theirs.
    auto *mounts = changes().findChild<MountWatcher *>();
    ASSERT_NE(mounts, nullptr);
    QObject::disconnect(mounts, nullptr, &changes(), nullptr);
    queue().process();
    CMediaFile *b = file("b.mp3");
    ASSERT_TRUE(b->EditField(FieldTitle, QStringLiteral("saved")));
    ASSERT_TRUE(b->SaveChanges(true));
    // The notifications of the save come now and up to three seconds later: none is queued (a
    // queued one would wait a second there before it is applied).
    QDeadlineTimer deadline(3000);
    while (!deadline.hasExpired()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        ASSERT_EQ(queue().size(), 0) << "a notification of our own save was queued";
    }
    EXPECT_GT(seen, 0) << "the save was seen by the watcher";
    EXPECT_EQ(file("b.mp3"), b);
    EXPECT_EQ(b->GetField(FieldTitle), QStringLiteral("saved"));
}

TEST_F(FollowedFolder, AChangeOfAListedFileReadsItAgain)
{
    CMediaFile *c = file("c.mp3");
    const QString before = c->GetField(FieldTitle);
    settle(1100); // the write below must be later than the listing, by the second
    QFile::remove(path("c.mp3"));
    m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("c.mp3"));
    ASSERT_NO_FATAL_FAILURE(applied());
    settle(300);
    EXPECT_EQ(file("c.mp3"), c);
    EXPECT_NE(c->GetField(FieldTitle), before);
    EXPECT_FALSE(c->GetField(FieldTitle).isEmpty());
}

TEST_F(FollowedFolder, AFolderThatCannotBeReadRemovesNothing)
{
    stopFollowing(); // the list learns of the deletion only by reading again
    ASSERT_TRUE(QFile::remove(path("c.mp3")));
    // The folder cannot be read while it is away: that proves nothing about its files.
    const QString away = m_dir.path() + QStringLiteral(".away");
    ASSERT_TRUE(renameOnDisk(m_dir.path(), away));
    const bool readAway = changes().ResyncFolder(m_dir.path(), false);
    ASSERT_TRUE(renameOnDisk(away, m_dir.path()));
    EXPECT_FALSE(readAway);
    EXPECT_EQ(listedNames(), QStringList({"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_TRUE(changes().ResyncFolder(m_dir.path(), false));
    EXPECT_EQ(listedNames(), QStringList({"a.mp3", "b.mp3"}));
}

TEST_F(FollowedFolder, AFolderRenamedOutsideTakesItsFilesAndItsOpenedEntry)
{
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("sub/s.mp3"));
    ASSERT_TRUE(list().OpenFolder(path("sub"), false));
    settle(50);
    ASSERT_NO_FATAL_FAILURE(reported(path("sub")));
    CMediaFile *s = file("s.mp3");
    ASSERT_NE(s, nullptr);
    ASSERT_TRUE(renameOnDisk(path("sub"), path("moved")));
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_EQ(s->GetFilePath(), path("moved/s.mp3"));
    EXPECT_TRUE(list().IsFolderOpened(path("moved")));
    EXPECT_FALSE(list().IsFolderOpened(path("sub")));
    // and removed outside: its files go
    ASSERT_TRUE(QDir(path("moved")).removeRecursively());
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_EQ(rowOfName(QStringLiteral("s.mp3")), -1);
    EXPECT_FALSE(list().IsFolderOpened(path("moved")));
}

// The opened folder renamed or moved by a shell where nothing else is followed: only its own
// watch sees it go.
TEST_F(FollowedFolder, TheOpenedFolderRenamedOnItsOwnKeepsItsFilesUnderItsNewName)
{
    CMediaFile *a = file("a.mp3");
    ASSERT_NE(a, nullptr);
    ASSERT_TRUE(a->EditField(FieldTitle, QStringLiteral("edited")));
    // Registered but not listed (as a file the player holds): it follows too.
    CMediaFile *unlisted = CMediaFileMap::instance().GetOrCreate(
        m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("sub/u.mp3")));
    const QString renamed = m_dir.path() + QStringLiteral(" renamed");
    ASSERT_TRUE(renameOnDisk(m_dir.path(), renamed));
    const auto giveBack = qScopeGuard([&] { renameOnDisk(renamed, m_dir.path()); });
    EXPECT_TRUE(QTest::qWaitFor([&] { return list().IsFolderOpened(renamed); }, 10000));
    EXPECT_FALSE(list().IsFolderOpened(m_dir.path()));
    EXPECT_EQ(listedNames(), QStringList({"a.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(a->GetFilePath().toStdString(), (renamed + QStringLiteral("/a.mp3")).toStdString());
    EXPECT_EQ(a->GetField(FieldTitle), QStringLiteral("edited"));
    EXPECT_EQ(CMediaFileMap::instance().Find(renamed + QStringLiteral("/a.mp3")), a);
    EXPECT_EQ(unlisted->GetFilePath().toStdString(), (renamed + QStringLiteral("/sub/u.mp3")).toStdString());
    // Followed under its new name.
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tone.mp3")), renamed + QStringLiteral("/d.mp3")));
    EXPECT_TRUE(QTest::qWaitFor([&] { return rowOfName(QStringLiteral("d.mp3")) >= 0; }, 10000));
    ASSERT_NE(file("d.mp3"), nullptr);
    EXPECT_EQ(file("d.mp3")->GetFilePath().toStdString(), (renamed + QStringLiteral("/d.mp3")).toStdString());
    CMediaFileMap::instance().RemoveFile(unlisted);
}

TEST_F(FollowedFolder, TheOpenedFolderMovedAwayOnItsOwnTakesItsRowsAlong)
{
    TempDir elsewhere;
    ASSERT_TRUE(renameOnDisk(m_dir.path(), elsewhere.path(QStringLiteral("moved"))));
    EXPECT_TRUE(QTest::qWaitFor([&] { return list().fileModel().rowCount() == 0; }, 10000))
        << qPrintable(listedNames().join(QLatin1Char('|')));
    EXPECT_FALSE(list().IsFolderOpened(m_dir.path()));
    EXPECT_EQ(CMediaFileMap::instance().Find(path("a.mp3")), nullptr);
}

TEST_F(FollowedFolder, AnOpenedFolderRemovedAndMadeAgainIsFollowedAsBefore)
{
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(QDir(m_dir.path()).removeRecursively());
        ASSERT_TRUE(QDir().mkpath(m_dir.path()));
        m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("new.mp3"));
        // The folder there once the removal is applied is read: listed once.
        ASSERT_TRUE(QTest::qWaitFor([&] { return listedNames() == QStringList({"new.mp3"}); }, 10000))
            << qPrintable(listedNames().join(QLatin1Char('|')));
        ASSERT_TRUE(QTest::qWaitFor([&] { return queue().size() == 0; }, 10000));
        // and followed from then on
        m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("later.mp3"));
        ASSERT_NO_FATAL_FAILURE(applied());
        EXPECT_EQ(listedNames(), QStringList({"new.mp3", "later.mp3"}));
        ASSERT_TRUE(QFile::remove(path("new.mp3")));
        ASSERT_NO_FATAL_FAILURE(applied());
        EXPECT_EQ(listedNames(), QStringList({"later.mp3"}));
    }
    ASSERT_TRUE(QDir(m_dir.path()).removeRecursively());
    EXPECT_TRUE(QTest::qWaitFor([&] { return !list().IsFolderOpened(m_dir.path()); }, 10000));
    EXPECT_EQ(listedNames(), QStringList());
}

TEST(ResyncPlanning, MatchesByPathAndTrustsOnlyACompleteListing)
{
    CMediaFile *a = reinterpret_cast<CMediaFile *>(0x10);
    CMediaFile *noExtension = reinterpret_cast<CMediaFile *>(0x20);
    CMediaFile *gone = reinterpret_cast<CMediaFile *>(0x30);
    const std::vector<ResyncPlan::Listed> listed{
        {"/m/a.mp3", a}, {"/m/readme", noExtension}, {"/m/gone.mp3", gone}};
    const std::vector<ResyncPlan::Entry> entries{
        {"/m/a.mp3", 500, 500}, {"/m/readme", 10, 10}, {"/m/old.mp3", 10, 10}, {"/m/fresh.mp3", 10, 901}};
    struct Case {
        bool complete, addNew;
        std::vector<CMediaFile *> vanished;
        QStringList added;
    } const cases[] = {
        {true, true, {gone}, {"/m/fresh.mp3"}},
        {true, false, {gone}, {}},
        {false, true, {}, {"/m/fresh.mp3"}},
    };
    for (const Case &c : cases) {
        const ResyncPlan plan = ResyncPlan::make(listed, entries, c.complete, c.addNew, 900);
        ASSERT_EQ(plan.still.size(), 2u);
        EXPECT_EQ(plan.still[0], std::make_pair(a, int64_t(500)));
        EXPECT_EQ(plan.still[1].first, noExtension);
        EXPECT_EQ(plan.vanished, c.vanished);
        EXPECT_EQ(plan.added, c.added);
    }
}

TEST(ShellEvents, OnlyAdjacentDuplicatesAreDroppedAndOrderIsKept)
{
    std::vector<ShellEvent> handled;
    ShellEventQueue queue([&](const ShellEvent &e) { handled.push_back(e); });
    const ShellEvent create{ChangeCreate, "/m/x.mp3", {}};
    const ShellEvent remove{ChangeDelete, "/m/x.mp3", {}};
    const ShellEvent ab{ChangeRenameItem, "/m/a", "/m/b"};
    const ShellEvent ba{ChangeRenameItem, "/m/b", "/m/a"};
    for (const ShellEvent &e : {create, create, remove, create, ab, ba, ab, ab})
        queue.add(e);
    queue.process();
    EXPECT_EQ(handled, (std::vector<ShellEvent>{create, remove, create, ab, ba, ab}));
}

TEST(ShellEvents, EachNewEventRestartsTheWait)
{
    constexpr int kDelayMs = 150;
    int handled = 0;
    ShellEventQueue queue([&](const ShellEvent &) { ++handled; });
    queue.setDelay(kDelayMs);
    // Each event comes before the wait since the one before it is over, the whole burst takes
    // longer than one wait. The event loop runs only after the last, so however slow the machine
    // no wait can end inside the burst; a wait that began at the first event is over by then.
    QElapsedTimer burst;
    burst.start();
    for (int i = 0; i < 4; ++i) {
        if (i > 0)
            QThread::msleep(kDelayMs / 2);
        queue.add({ChangeUpdateItem, QString::number(i), {}});
    }
    QElapsedTimer sinceLast;
    sinceLast.start();
    ASSERT_GT(burst.elapsed(), kDelayMs);
    EXPECT_EQ(handled, 0);
    EXPECT_EQ(queue.size(), 4) << "the burst is still going on";
    ASSERT_TRUE(QTest::qWaitFor([&] { return handled > 0; }, 5000));
    // A timer may end a little early (by 5% at most).
    EXPECT_GE(sinceLast.elapsed(), kDelayMs - kDelayMs / 10) << "the wait began again at the last event";
    EXPECT_EQ(handled, 4);
    EXPECT_EQ(queue.size(), 0);
}

TEST_F(FollowedFolder, AnUnmountedVolumeTakesItsFilesButNotTheirUnsavedChanges)
{
    ASSERT_TRUE(file("a.mp3")->EditField(FieldTitle, QStringLiteral("edited")));
    QSignalSpy removed(&changes(), &FileListChanges::folderRemoved);
    // The mount point is still a folder after the unmount.
    changes().HandleShellEvent({ChangeDriveRemoved, m_dir.path(), {}});
    EXPECT_EQ(listedNames(), QStringList({"a.mp3"}));
    EXPECT_TRUE(file("a.mp3")->HasFlag(CMediaFile::FlagNotFound));
    EXPECT_EQ(removed.count(), 1);
    EXPECT_FALSE(list().IsFolderOpened(m_dir.path()));
}

TEST_F(FollowedFolder, LostNotificationsReadEveryOpenedFolderAgainOnce)
{
    TempDir other;
    other.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("o.mp3"));
    ASSERT_TRUE(list().OpenFolder(other.path(), false));
    settle(50);
    stopFollowing(); // as if the kernel had dropped every notification
    queue().process(); // what came before is applied first
    ASSERT_TRUE(renameOnDisk(path("a.mp3"), path("renamed.mp3")));
    ASSERT_TRUE(QFile::remove(path("c.mp3")));
    other.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("o2.mp3"));
    emit watcher().overflowed();
    emit watcher().overflowed();
    EXPECT_EQ(queue().size(), 1) << "one reading of every folder, however many losses";
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_EQ(listedNames(), QStringList({"b.mp3", "o.mp3", "renamed.mp3", "o2.mp3"}));
    CMediaFileMap::instance().forEach([&](CMediaFile *f) {
        if (f->GetFilePath().startsWith(other.path()))
            CMediaFileMap::instance().RemoveFile(f);
    });
}

// Our own move renames the file on disk first and the object just after; a folder read in
// between must neither drop the object nor list its new name as a second file.
TEST_F(FollowedFolder, ReadingAFolderAgainDuringOurOwnMoveLeavesTheMovingFileAlone)
{
    stopFollowing();
    CMediaFile *a = file("a.mp3");
    ASSERT_NE(a, nullptr);
    {
        OperationServices::SuppressChanges quiet({path("a.mp3"), path("a r.mp3")});
        ASSERT_TRUE(renameOnDisk(path("a.mp3"), path("a r.mp3")));
        EXPECT_TRUE(changes().ResyncFolder(m_dir.path(), true));
        EXPECT_EQ(list().fileModel().rowOf(a), 0) << "the moving file stays listed";
        EXPECT_EQ(CMediaFileMap::instance().Find(path("a.mp3")), a);
        EXPECT_EQ(CMediaFileMap::instance().Find(path("a r.mp3")), nullptr) << "no second object";
    }
    a->Rename(path("a r.mp3"));
    EXPECT_TRUE(changes().ResyncFolder(m_dir.path(), true));
    EXPECT_EQ(listedNames(), QStringList({"a r.mp3", "b.mp3", "c.mp3"}));
    EXPECT_EQ(file("a r.mp3"), a);
}

TEST_F(FollowedFolder, DeletionsOfABurstLeaveTogetherAndAFileMadeAgainStays)
{
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("d.mp3"));
    ASSERT_NO_FATAL_FAILURE(applied());
    ASSERT_EQ(listedNames(), QStringList({"a.mp3", "b.mp3", "c.mp3", "d.mp3"}));
    QSignalSpy removals(&list().fileModel(), &QAbstractItemModel::rowsRemoved);
    ASSERT_TRUE(QFile::remove(path("a.mp3")));
    ASSERT_TRUE(QFile::remove(path("b.mp3")));
    ASSERT_TRUE(QFile::remove(path("c.mp3")));
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("b.mp3"));
    ASSERT_NO_FATAL_FAILURE(applied());
    EXPECT_EQ(listedNames(), QStringList({"b.mp3", "d.mp3"}));
    EXPECT_FALSE(file("b.mp3")->HasFlag(CMediaFile::FlagNotFound));
    EXPECT_LE(removals.count(), 2) << "rows of one burst leave in few removals, not one each";
}

// Our own rename's notifications are taken for ours for a few seconds after it: a file removed
// by another program within them still leaves the list once they are over, or, with unsaved
// edits, stays marked as not found.
TEST_F(FollowedFolder, AFileRemovedJustAfterOurOwnRenameIsFollowedAllTheSame)
{
    FakeEditor editor; // told of the selected renamed file that leaves: its rename cannot be undone
    for (const bool edited : {false, true}) {
        SCOPED_TRACE(edited ? "with unsaved edits" : "saved");
        const char *name = edited ? "b.mp3" : "a.mp3";
        const QString renamed = path(edited ? "b renamed.mp3" : "a renamed.mp3");
        CMediaFile *moved = file(name);
        ASSERT_NE(moved, nullptr);
        if (edited) {
            ASSERT_TRUE(moved->EditField(FieldTitle, QStringLiteral("edited")));
        }
        editor.addToSelection(moved);
        ASSERT_TRUE(moved->MoveOrCopy(renamed, true));
        ASSERT_EQ(moved->GetFilePath(), renamed);
        ASSERT_TRUE(DisableNotificationsForPath(renamed, true, true, 0))
            << "the rename's own notifications are no longer held back: the case is not made";
        ASSERT_TRUE(QFile::remove(renamed));
        EXPECT_TRUE(QTest::qWaitFor(
            [&] {
                return edited ? moved->HasFlag(CMediaFile::FlagNotFound)
                              : !listedNames().contains(QFileInfo(renamed).fileName());
            },
            15000))
            << "the list still shows " << qPrintable(listedNames().join(QLatin1Char('|')));
    }
    EXPECT_EQ(listedNames(), QStringList({"b renamed.mp3", "c.mp3"}));
    EXPECT_EQ(editor.gone, QStringList{path("a renamed.mp3")}) << "the row still listed is no loss";
}
