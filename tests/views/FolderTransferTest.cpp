/*
 * Tests the folder tree's Copy To and Move To commands on a temporary album holding 1.mp3 and
 * disc2/2.mp3, beside an empty target folder. A scripted Prompts object stands in for every
 * dialog: it returns a preset destination and clash answer and records each question, so a test
 * checks both the files on disk and the questions asked. The tree is built over the fixture's file
 * list, so a move can be checked to carry the listed rows along. A standalone test drives
 * FolderTransfer::run with the shell seam forcing a cross-device move and a failing write, and a
 * last test checks the inserted-media tip.
 */
#include "ViewsTestSupport.h"

#include "media/MediaFile.h"
#include "platform/Shell.h"
#include "views/FileListModel.h"
#include "views/FolderTransfer.h"
#include "views/FolderTreeModel.h"
#include "views/MediaInsertedTip.h"
#include "views/ViewTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace {

using FileOperations::ClashAnswer;
using FileOperations::Operation;

// Answers the folder tree's questions from a script and records them.
class TreePrompts final : public FileOperations::Prompts {
public:
    // An empty `picked` plays a cancelled folder picker.
    std::optional<QString> pickFolder(const QString &) override
    {
        asked << QStringLiteral("pick");
        return picked;
    }
    // Create-folder and confirm questions are answered yes without being recorded, so `asked`
    // holds only picks, clashes, failures and folders not created.
    bool askCreateFolder(const QString &) override { return true; }
    void folderNotCreated(const QString &, const QString &) override
    {
        asked << QStringLiteral("not created");
    }
    bool confirm(const QString &) override { return true; }
    // Records the target's last name, so a clash on target/album is recorded as "clash album".
    Clash askClash(const QString &target, int) override
    {
        asked << QStringLiteral("clash ") + QFileInfo(target).fileName();
        return {clash, false};
    }
    // All messages of one report join into a single entry, so counting "failed" entries counts
    // reports, not failed files.
    void reportFailures(Operation, int, const QStringList &messages) override
    {
        asked << QStringLiteral("failed ") + messages.join(QLatin1Char(';'));
    }

    std::optional<QString> picked;
    ClashAnswer clash = ClashAnswer::KeepBoth;
    QStringList asked;
};

class FolderTransferTest : public FileListTest {
protected:
    // Each test starts from album/1.mp3, album/disc2/2.mp3 and an empty target; showProperties is
    // set to do nothing, so no properties window opens.
    FolderTransferTest()
    {
        m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("album/1.mp3"));
        m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("album/disc2/2.mp3"));
        QDir(m_dir.path()).mkpath(QStringLiteral("target"));
        m_tree = std::make_unique<CViewTree>(list());
        m_tree->folderModel().setRoots({m_dir.path()});
        m_tree->filePrompts = &m_prompts;
        m_tree->showProperties = [](const QString &) {};
    }
    // Column 0 holds the folder item; a failed ASSERT here returns only from this helper, not from
    // the test.
    void runOnAlbum(CViewTree::MenuId id)
    {
        const QModelIndex album = m_tree->folderModel().findItemByPath(m_dir.path("album"), 0);
        ASSERT_TRUE(album.isValid());
        m_tree->runMenuCommand(id, album);
    }
    // Sorted, so comparisons do not depend on the list's row order.
    QStringList listedPaths() const
    {
        QStringList paths;
        for (int row = 0; row < m_list->fileModel().rowCount(); ++row)
            paths << m_list->fileModel().fileAt(row)->GetFilePath();
        paths.sort();
        return paths;
    }

    TreePrompts m_prompts;
    std::unique_ptr<CViewTree> m_tree;
};

TEST_F(FolderTransferTest, TheMenuOffersCopyToAndMoveTo)
{
    const QModelIndex album = m_tree->folderModel().findItemByPath(m_dir.path("album"), 0);
    ASSERT_TRUE(album.isValid());
    std::unique_ptr<QMenu> menu(m_tree->folderMenu(album, nullptr));
    QStringList texts;
    for (const QAction *action : menu->actions())
        if (action->data().toUInt() == CViewTree::IdCopyTo || action->data().toUInt() == CViewTree::IdMoveTo)
            texts << action->text();
    EXPECT_EQ(texts, QStringList({"Copy To...", "Move To..."}));
}

// A move within the file system renames; across file systems it copies and removes. Either way
// the listed files keep their rows and follow.
TEST_F(FolderTransferTest, AMovedFolderTakesItsListedFilesAlong)
{
    // The second pass moves the folder back from where the first left it: target/album to album,
    // this time as a copy and removal.
    for (const bool crossDevice : {false, true}) {
        SCOPED_TRACE(crossDevice);
        const QString from = crossDevice ? m_dir.path("target/album") : m_dir.path("album");
        const QString to = crossDevice ? m_dir.path("album") : m_dir.path("target/album");
        ASSERT_TRUE(list().OpenFolder(from, true));
        ASSERT_EQ(listedPaths().size(), 2);
        // Kept to check after the move that row 0 is still the same object, not a row made anew.
        const CMediaFile *first = m_list->fileModel().fileAt(0);
        platform::shellTestSeam().forceCrossDevice = crossDevice;
        // The picker returns the parent of `to`, for example target for target/album; the moved
        // folder keeps its name under it.
        m_prompts.picked = QFileInfo(to).path();
        const QModelIndex item = m_tree->folderModel().findItemByPath(from, 0);
        ASSERT_TRUE(item.isValid());
        m_tree->runMenuCommand(CViewTree::IdMoveTo, item);
        // Reset before the checks, so a later pass or test does not inherit a forced cross-device
        // move.
        platform::shellTestSeam().forceCrossDevice = false;
        EXPECT_FALSE(QFileInfo::exists(from));
        EXPECT_TRUE(QFileInfo::exists(to + QStringLiteral("/disc2/2.mp3")));
        EXPECT_EQ(listedPaths(),
                  QStringList({to + QStringLiteral("/1.mp3"), to + QStringLiteral("/disc2/2.mp3")}));
        EXPECT_EQ(m_list->fileModel().fileAt(0), first) << "the rows were made anew";
        EXPECT_TRUE(m_tree->folderModel().findItemByPath(to, 0).isValid());
    }
}

TEST_F(FolderTransferTest, ACopyLeavesTheSourceAndTheList)
{
    ASSERT_TRUE(list().OpenFolder(m_dir.path("album"), true));
    const QStringList before = listedPaths();
    // The recent list starts with one entry; after the copy, the destination is expected in front
    // of it.
    QStringList recent{QStringLiteral("/older")};
    m_tree->recentDestinations = &recent;
    m_prompts.picked = m_dir.path("target");
    runOnAlbum(CViewTree::IdCopyTo);
    EXPECT_EQ(recent, QStringList({m_dir.path("target"), QStringLiteral("/older")}))
        << "the destination heads the recent folders";
    EXPECT_TRUE(QFileInfo::exists(m_dir.path("album/disc2/2.mp3")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.path("target/album/disc2/2.mp3")));
    EXPECT_EQ(QFileInfo(m_dir.path("target/album/1.mp3")).size(),
              QFileInfo(m_dir.path("album/1.mp3")).size());
    EXPECT_EQ(listedPaths(), before);
}

// A name taken at the destination is never replaced: keep both numbers the new folder, skip and
// cancel leave everything as it was.
TEST_F(FolderTransferTest, AClashNeverReplacesTheFolderThere)
{
    // A folder named album with a file of its own already in target forces a clash on every run
    // below.
    QDir(m_dir.path()).mkpath(QStringLiteral("target/album"));
    QFile mine(m_dir.path("target/album/mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("keep");
    mine.close();
    struct Case {
        ClashAnswer answer;
        Operation operation;
        bool keptBoth;
    } const cases[] = {
        {ClashAnswer::Skip, Operation::Move, false},
        {ClashAnswer::Cancel, Operation::Copy, false},
        {ClashAnswer::KeepBoth, Operation::Copy, true},
    };
    // The cases share one disk state: skip and cancel leave target/album alone, and only keep both
    // adds album.1, so the order matters.
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        m_prompts.picked = m_dir.path("target");
        m_prompts.clash = c.answer;
        m_prompts.asked.clear();
        runOnAlbum(c.operation == Operation::Move ? CViewTree::IdMoveTo : CViewTree::IdCopyTo);
        EXPECT_EQ(m_prompts.asked, QStringList({"pick", "clash album"}));
        EXPECT_TRUE(QFileInfo::exists(m_dir.path("album/1.mp3")));
        EXPECT_TRUE(QFileInfo::exists(m_dir.path("target/album/mine.txt")));
        EXPECT_FALSE(QFileInfo::exists(m_dir.path("target/album/1.mp3")));
        EXPECT_EQ(QFileInfo::exists(m_dir.path("target/album.1/disc2/2.mp3")), c.keptBoth);
    }
}

TEST_F(FolderTransferTest, ACancelledPickerOrAFolderIntoItselfChangesNothing)
{
    QStringList recent;
    m_tree->recentDestinations = &recent;
    // A cancelled picker ends the command after the pick, with no failure report and nothing added
    // to the recent list.
    m_prompts.picked = std::nullopt;
    runOnAlbum(CViewTree::IdMoveTo);
    EXPECT_EQ(m_prompts.asked, QStringList({"pick"}));
    // album/disc2 lies inside album, so both the move and the copy should be refused and reported
    // as one failure each.
    m_prompts.picked = m_dir.path("album/disc2");
    runOnAlbum(CViewTree::IdMoveTo);
    runOnAlbum(CViewTree::IdCopyTo);
    EXPECT_EQ(m_prompts.asked.filter(QStringLiteral("failed")).size(), 2);
    EXPECT_EQ(QDir(m_dir.path("album")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"1.mp3", "disc2"}));
    EXPECT_EQ(QDir(m_dir.path("album/disc2")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot),
              QStringList({"2.mp3"}));
    EXPECT_TRUE(QDir(m_dir.path("target")).isEmpty());
    EXPECT_TRUE(recent.isEmpty()) << "nothing done, no recent folder";
}

// A copy that cannot finish takes back what it copied; a move across file systems keeps its source.
TEST(FolderTransferRun, AFailedCopyLeavesNothingBehindAndTheSourceWhole)
{
    TempDir dir;
    dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("src/a.mp3"));
    QDir(dir.path()).mkpath(QStringLiteral("dst"));
    platform::shellTestSeam().forceCrossDevice = true;
    platform::shellTestSeam().failWriteAfter = 0; // the disk is full
    // A move from src to dst/src; the seam turns it into a copy and removal whose first write
    // fails.
    const FolderTransfer::Plan plan{Operation::Move, dir.path("src"), dir.path("dst/src")};
    const FolderTransfer::Outcome outcome = FolderTransfer::run(plan, {});
    // The seam is global, so it is reset before any check can end the test early.
    platform::shellTestSeam().failWriteAfter = -1;
    platform::shellTestSeam().forceCrossDevice = false;
    EXPECT_FALSE(outcome.ok());
    // After a failed copy, sourceToGo is false, so the source is not removed and src/a.mp3
    // survives.
    EXPECT_FALSE(outcome.sourceToGo);
    EXPECT_FALSE(QFileInfo::exists(dir.path("dst/src")));
    EXPECT_TRUE(QFileInfo::exists(dir.path("src/a.mp3")));
}

} // namespace

namespace {

// The tip comes only for a CD drive (the drive layer reports only discs with audio tracks).
TEST(MediaInsertedTip, OnlyACdDriveGetsTheTip)
{
    // FakeCdDrives provides a driveRoot that the drive layer treats as a CD drive; any other path
    // gets an empty tip.
    FakeCdDrives drives;
    EXPECT_TRUE(CdAudio::insertedMediaTip(QStringLiteral("/media/usb")).isEmpty()) << "not a CD drive";
    const QString tip = CdAudio::insertedMediaTip(drives.driveRoot);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Plintor has detected a new Media has been inserted.\n")));
    EXPECT_TRUE(tip.endsWith(QStringLiteral("Or, choose Rip CD from the Tools menu."))) << tip.toStdString();
}

} // namespace
