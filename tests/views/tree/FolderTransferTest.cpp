/*
 * Tests copying and moving a folder from the folder tree's context menu, the folder transfer run
 * on its own, and the tip shown for inserted media. The fixture fills a temporary directory with
 * album/1.mp3, album/disc2/2.mp3 and an empty target folder, roots the tree model there, and gives
 * the tree a scripted prompts object that records each question it is asked. Tests either trigger
 * actions in the menu built by folderMenu or call runMenuCommand directly. They then check the
 * files on disk, the rows of the file list and the recent-destinations list. Flags on the shell
 * test seam force cross-device moves or failed writes, and each is reset right after the call it
 * affects.
 */
#include "../ViewsTestSupport.h"

#include "media/MediaFile.h"
#include "platform/files/Shell.h"
#include "presets/MenuPresetMap.h"
#include "views/filelist/FileListModel.h"
#include "views/tree/FolderTransfer.h"
#include "views/tree/FolderTreeModel.h"
#include "views/filelist/MediaInsertedTip.h"
#include "views/tree/ViewTree.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>

namespace {

// The folders the tree shows: its view's model.
FolderTreeModel &treeModel(const CViewTree &tree)
{
    // qobject_cast gives null when the tree's model is of another type, and the expectation
    // reports that case.
    auto *model = qobject_cast<FolderTreeModel *>(tree.model());
    EXPECT_NE(model, nullptr);
    return *model;
}

using FileOperations::ClashAnswer;
using FileOperations::Operation;

// Answers the folder tree's questions from a script and records them.
class TreePrompts final : public FileOperations::Prompts {
public:
    // The start folder is ignored; a nullopt answer acts as a cancelled picker.
    std::optional<QString> pickFolder(const QString &) override
    {
        asked << QStringLiteral("pick");
        return picked;
    }
    // Only the last path element is recorded, so a test can see which folder the tree offered to
    // create.
    bool askCreateFolder(const QString &folder) override
    {
        asked << QStringLiteral("create ") + QFileInfo(folder).fileName();
        return create;
    }
    void folderNotCreated(const QString &, const QString &) override
    {
        asked << QStringLiteral("not created");
    }
    // Confirmations always pass and are not recorded, so the asked list holds only picks,
    // creations, clashes and failures.
    bool confirm(const QString &) override { return true; }
    // The second member of the answer is always false here; only the scripted clash answer varies.
    Clash askClash(const QString &target, int) override
    {
        asked << QStringLiteral("clash ") + QFileInfo(target).fileName();
        return {clash, false};
    }
    // All failure messages become one entry joined by ';', so a test can match the full text, such
    // as "failed 'relative/dir' is not a full path".
    void reportFailures(Operation, int, const QStringList &messages) override
    {
        asked << QStringLiteral("failed ") + messages.join(QLatin1Char(';'));
    }

    // The defaults are a cancelled picker, keep-both on a clash and agreement to create a folder;
    // tests override them per step.
    std::optional<QString> picked;
    ClashAnswer clash = ClashAnswer::KeepBoth;
    bool create = true;
    QStringList asked;
};

// The item texts of a menu, "-" for a separator.
QStringList textsOf(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

// Finds the first action that has a sub-menu with this exact text. It returns null when there is
// none, so callers assert on the result.
QMenu *subMenu(const QMenu *menu, const QString &text)
{
    for (const QAction *action : menu->actions())
        if (action->menu() && action->text() == text)
            return action->menu();
    return nullptr;
}

// m_dir, list() and m_list come from FileListTest; the tree is built on that list so a move can
// update its rows.
class FolderTransferTest : public FileListTest {
protected:
    FolderTransferTest()
    {
        m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("album/1.mp3"));
        m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("album/disc2/2.mp3"));
        QDir(m_dir.path()).mkpath(QStringLiteral("target"));
        m_tree = std::make_unique<CViewTree>(list());
        treeModel(*m_tree).setRoots({m_dir.path()});
        // m_prompts is declared before m_tree, so it is destroyed after the tree that points to
        // it.
        m_tree->filePrompts = &m_prompts;
        // The properties callback does nothing, so no window opens during a test.
        m_tree->showProperties = [](const QString &) {};
    }
    void runOnAlbum(CViewTree::MenuId id)
    {
        const QModelIndex album = treeModel(*m_tree).findItemByPath(m_dir.path("album"), 0);
        ASSERT_TRUE(album.isValid());
        m_tree->runMenuCommand(id, album);
    }
    // Sorted so that comparisons do not depend on the order of the rows.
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

// Copy To and Move To are sub-menus: the browse item, the recent folders (newest first), then
// the favourites with their groups. Each folder binds a bookmark that copies or moves.
TEST_F(FolderTransferTest, TheSubMenusOfferRecentAndFavouriteFolders)
{
    // "gone" is never created, yet it still appears in the menu: recent folders are listed whether
    // or not they exist.
    QStringList recent{m_dir.path("target"), m_dir.path("gone")};
    m_tree->recentDestinations = &recent;
    const Presets::PPtr favorites =
        Presets::CreatePreset(Presets::TypeFavoritesRoot, 0, QString(), 0, QStringLiteral("Favorites"), {});
    // This bookmark is labelled "Fav" but shows in the menu as "fav", the name of its folder. The
    // group "Trip" is listed before it.
    favorites->AddChild(Presets::TypeFolderBookmark, QStringLiteral("Fav"), m_dir.path("fav"), 0, {}, 0);
    const Presets::PPtr group =
        favorites->AddChild(Presets::TypeFavoriteGroup, QStringLiteral("Trip"), QString(), 0, {}, 0);
    group->AddChild(Presets::TypeFolderBookmark, QString(), m_dir.path("car"), 0, {}, 0);
    m_tree->favoriteFolders = [favorites] { return favorites; };

    const QModelIndex album = treeModel(*m_tree).findItemByPath(m_dir.path("album"), 0);
    ASSERT_TRUE(album.isValid());
    std::unique_ptr<QMenu> menu(m_tree->folderMenu(album, nullptr));
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        const QMenu *sub = subMenu(menu.get(), copy ? QStringLiteral("Copy To") : QStringLiteral("Move To"));
        ASSERT_TRUE(sub);
        const QString browse = copy ? QStringLiteral("Copy To...") : QStringLiteral("Move To...");
        EXPECT_EQ(textsOf(sub), QStringList({browse, "-", "target", "gone", "-", "Trip", "fav"}));
        // The browse item carries the command id in its data, as runMenuCommand expects.
        EXPECT_EQ(sub->actions().first()->data().toUInt(), copy ? CViewTree::IdCopyTo : CViewTree::IdMoveTo);
        const QMenu *target = subMenu(sub, QStringLiteral("target"));
        ASSERT_TRUE(target);
        // Until the sub-menu's aboutToShow fires, it holds only the action that copies or moves
        // into the folder itself.
        ASSERT_EQ(target->actions().size(), 1) << "sub-folders wait until it opens";
        // That action's data is a menu preset id. It resolves to a bookmark whose expression is
        // the folder and whose type selects copy or move.
        const Presets::PPtr bookmark =
            Presets::GetMenuPresetMap().LookupMenuPreset(target->actions().first()->data().toUInt());
        ASSERT_TRUE(bookmark);
        EXPECT_EQ(bookmark->snapshot().expression, m_dir.path("target"));
        EXPECT_EQ(bookmark->snapshot().type, uint32_t(copy ? Presets::TypeCopyTo : Presets::TypeMoveTo));
        const QMenu *trip = subMenu(sub, QStringLiteral("Trip"));
        ASSERT_TRUE(trip);
        EXPECT_EQ(textsOf(trip), QStringList({"car"}));
    }
    // Building the menus asks nothing.
    EXPECT_TRUE(m_prompts.asked.isEmpty());
}

// A recent folder takes the folder there at once; a move takes the listed files along, and the
// folder heads the recent list either way.
TEST_F(FolderTransferTest, AChosenRecentFolderTakesTheFolderWithoutAsking)
{
    // Copy runs first because the move pass takes album away; "moved" is made first so the recent
    // folder exists.
    for (const bool copy : {true, false}) {
        SCOPED_TRACE(copy);
        const QString to = copy ? m_dir.path("target") : m_dir.path("moved");
        QDir(m_dir.path()).mkpath(QFileInfo(to).fileName());
        ASSERT_TRUE(list().OpenFolder(m_dir.path("album"), true));
        const QStringList before = listedPaths();
        // After the transfer, the destination moves from second place to the head of the list,
        // with no duplicate.
        QStringList recent{QStringLiteral("/older"), to};
        m_tree->recentDestinations = &recent;
        m_prompts.picked = std::nullopt;
        m_prompts.asked.clear();
        const QModelIndex album = treeModel(*m_tree).findItemByPath(m_dir.path("album"), 0);
        ASSERT_TRUE(album.isValid());
        std::unique_ptr<QMenu> menu(m_tree->folderMenu(album, nullptr));
        const QMenu *sub = subMenu(menu.get(), copy ? QStringLiteral("Copy To") : QStringLiteral("Move To"));
        ASSERT_TRUE(sub);
        const QMenu *folder = subMenu(sub, QFileInfo(to).fileName());
        ASSERT_TRUE(folder);
        folder->actions().first()->trigger();

        EXPECT_TRUE(m_prompts.asked.isEmpty()) << m_prompts.asked.join(';').toStdString();
        EXPECT_TRUE(QFileInfo::exists(to + QStringLiteral("/album/disc2/2.mp3")));
        EXPECT_EQ(QFileInfo::exists(m_dir.path("album/1.mp3")), copy);
        // After a move, the list shows the files at their new paths; after a copy, it is
        // unchanged.
        EXPECT_EQ(listedPaths(), copy ? before
                                      : QStringList({to + QStringLiteral("/album/1.mp3"),
                                                     to + QStringLiteral("/album/disc2/2.mp3")}));
        EXPECT_EQ(recent, QStringList({to, QStringLiteral("/older")}));
    }
}

// Opening a destination lists its parent and sub-folders; choosing one goes there.
TEST_F(FolderTransferTest, AnOpenedDestinationOffersItsSubFolders)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("target/deeper"));
    QStringList recent{m_dir.path("target"), m_dir.path("gone")};
    m_tree->recentDestinations = &recent;
    const QModelIndex album = treeModel(*m_tree).findItemByPath(m_dir.path("album"), 0);
    ASSERT_TRUE(album.isValid());
    std::unique_ptr<QMenu> menu(m_tree->folderMenu(album, nullptr));
    QMenu *copyTo = subMenu(menu.get(), QStringLiteral("Copy To"));
    ASSERT_TRUE(copyTo);
    QMenu *target = subMenu(copyTo, QStringLiteral("target"));
    QMenu *gone = subMenu(copyTo, QStringLiteral("gone"));
    ASSERT_TRUE(target && gone);
    // Emitting aboutToShow fills the sub-menus as if the user had opened them.
    emit target->aboutToShow();
    emit gone->aboutToShow();
    const QString parentName = QFileInfo(m_dir.path()).fileName();
    // An opened existing folder lists itself, a separator, its parent as ".. (name)", then its
    // sub-folders.
    EXPECT_EQ(textsOf(target),
              QStringList({"target", "-", QStringLiteral(".. (%1)").arg(parentName), "deeper"}));
    // A folder that does not exist gets one disabled "(missing)" entry.
    EXPECT_EQ(textsOf(gone), QStringList({"(missing)"}));
    EXPECT_FALSE(gone->actions().first()->isEnabled());
    QMenu *deeper = subMenu(target, QStringLiteral("deeper"));
    ASSERT_TRUE(deeper);
    // Choosing "deeper" copies into it, and the copy leaves the source in place.
    deeper->actions().first()->trigger();
    EXPECT_TRUE(QFileInfo::exists(m_dir.path("target/deeper/album/1.mp3")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.path("album/1.mp3")));
    EXPECT_EQ(recent.first(), m_dir.path("target/deeper"));
}

// A recent folder that is gone is made after asking, as for a picked one; declined, nothing
// happens.
TEST_F(FolderTransferTest, AMissingRecentFolderIsMadeOnlyWhenAgreed)
{
    // The declined pass runs first so album is still there to move in the agreed pass.
    for (const bool create : {false, true}) {
        SCOPED_TRACE(create);
        QStringList recent{m_dir.path("new/place")};
        m_tree->recentDestinations = &recent;
        m_prompts.create = create;
        m_prompts.asked.clear();
        const QModelIndex album = treeModel(*m_tree).findItemByPath(m_dir.path("album"), 0);
        ASSERT_TRUE(album.isValid());
        std::unique_ptr<QMenu> menu(m_tree->folderMenu(album, nullptr));
        const QMenu *place = subMenu(subMenu(menu.get(), QStringLiteral("Move To")), QStringLiteral("place"));
        ASSERT_TRUE(place);
        place->actions().first()->trigger();
        // A recent folder skips the picker, so the only question is whether to create it.
        EXPECT_EQ(m_prompts.asked, QStringList({"create place"}));
        EXPECT_EQ(QFileInfo::exists(m_dir.path("new/place/album/1.mp3")), create);
        EXPECT_EQ(QFileInfo::exists(m_dir.path("album")), !create);
        // The list stays as it was in both passes: the folder already heads it, and a declined
        // transfer adds nothing.
        EXPECT_EQ(recent, QStringList({m_dir.path("new/place")}));
    }
}

// A kept destination that is no full path would depend on where the program runs: refused.
TEST_F(FolderTransferTest, ARelativeRecentFolderIsRefused)
{
    QStringList recent{QStringLiteral("relative/dir")};
    m_tree->recentDestinations = &recent;
    const QModelIndex album = treeModel(*m_tree).findItemByPath(m_dir.path("album"), 0);
    ASSERT_TRUE(album.isValid());
    std::unique_ptr<QMenu> menu(m_tree->folderMenu(album, nullptr));
    const QMenu *dir = subMenu(subMenu(menu.get(), QStringLiteral("Copy To")), QStringLiteral("dir"));
    ASSERT_TRUE(dir);
    dir->actions().first()->trigger();
    // The refusal is reported as a failure before any folder is made or anything is asked.
    EXPECT_EQ(m_prompts.asked, QStringList({"failed 'relative/dir' is not a full path"}));
    // A relative folder would have been made under the working directory, so its first part is
    // checked there.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("relative")));
    EXPECT_EQ(recent, QStringList({"relative/dir"}));
}

// A move within the file system renames; across file systems it copies and removes. Either way
// the listed files keep their rows and follow.
TEST_F(FolderTransferTest, AMovedFolderTakesItsListedFilesAlong)
{
    // The first pass renames album into target; the second moves it back with a forced
    // cross-device copy and remove, so the order matters.
    for (const bool crossDevice : {false, true}) {
        SCOPED_TRACE(crossDevice);
        const QString from = crossDevice ? m_dir.path("target/album") : m_dir.path("album");
        const QString to = crossDevice ? m_dir.path("album") : m_dir.path("target/album");
        ASSERT_TRUE(list().OpenFolder(from, true));
        ASSERT_EQ(listedPaths().size(), 2);
        // The first row's object is kept so its identity can be checked after the move.
        const CMediaFile *first = m_list->fileModel().fileAt(0);
        platform::shellTestSeam().forceCrossDevice = crossDevice;
        // The picker returns the parent of the destination, and album is placed inside it.
        m_prompts.picked = QFileInfo(to).path();
        const QModelIndex item = treeModel(*m_tree).findItemByPath(from, 0);
        ASSERT_TRUE(item.isValid());
        m_tree->runMenuCommand(CViewTree::IdMoveTo, item);
        // Reset straight away so later checks and passes use the normal rename path.
        platform::shellTestSeam().forceCrossDevice = false;
        EXPECT_FALSE(QFileInfo::exists(from));
        EXPECT_TRUE(QFileInfo::exists(to + QStringLiteral("/disc2/2.mp3")));
        EXPECT_EQ(listedPaths(),
                  QStringList({to + QStringLiteral("/1.mp3"), to + QStringLiteral("/disc2/2.mp3")}));
        // The same object at row 0 shows that the rows were updated in place.
        EXPECT_EQ(m_list->fileModel().fileAt(0), first) << "the rows were made anew";
        // The tree can find the folder at its new place.
        EXPECT_TRUE(treeModel(*m_tree).findItemByPath(to, 0).isValid());
    }
}

TEST_F(FolderTransferTest, ACopyLeavesTheSourceAndTheList)
{
    ASSERT_TRUE(list().OpenFolder(m_dir.path("album"), true));
    const QStringList before = listedPaths();
    QStringList recent{QStringLiteral("/older")};
    m_tree->recentDestinations = &recent;
    m_prompts.picked = m_dir.path("target");
    runOnAlbum(CViewTree::IdCopyTo);
    // The picked destination is put ahead of the existing recent entry.
    EXPECT_EQ(recent, QStringList({m_dir.path("target"), QStringLiteral("/older")}))
        << "the destination heads the recent folders";
    EXPECT_TRUE(QFileInfo::exists(m_dir.path("album/disc2/2.mp3")));
    EXPECT_TRUE(QFileInfo::exists(m_dir.path("target/album/disc2/2.mp3")));
    // Equal sizes show that the file was copied whole.
    EXPECT_EQ(QFileInfo(m_dir.path("target/album/1.mp3")).size(),
              QFileInfo(m_dir.path("album/1.mp3")).size());
    EXPECT_EQ(listedPaths(), before);
}

// A name taken at the destination is never replaced: keep both numbers the new folder, skip and
// cancel leave everything as it was.
TEST_F(FolderTransferTest, AClashNeverReplacesTheFolderThere)
{
    // A folder named album already exists at the destination, holding a file that must survive
    // each case.
    QDir(m_dir.path()).mkpath(QStringLiteral("target/album"));
    QFile mine(m_dir.path("target/album/mine.txt"));
    ASSERT_TRUE(mine.open(QIODevice::WriteOnly));
    mine.write("keep");
    mine.close();
    // Keep-both comes last, since it leaves album.1 behind and the earlier cases check that no
    // album.1 exists.
    struct Case {
        ClashAnswer answer;
        Operation operation;
        bool keptBoth;
    } const cases[] = {
        {ClashAnswer::Skip, Operation::Move, false},
        {ClashAnswer::Cancel, Operation::Copy, false},
        {ClashAnswer::KeepBoth, Operation::Copy, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(int(c.answer));
        m_prompts.picked = m_dir.path("target");
        m_prompts.clash = c.answer;
        m_prompts.asked.clear();
        runOnAlbum(c.operation == Operation::Move ? CViewTree::IdMoveTo : CViewTree::IdCopyTo);
        // Every case asks for the destination, then about the clash on album; no case asks to
        // create anything.
        EXPECT_EQ(m_prompts.asked, QStringList({"pick", "clash album"}));
        EXPECT_TRUE(QFileInfo::exists(m_dir.path("album/1.mp3")));
        EXPECT_TRUE(QFileInfo::exists(m_dir.path("target/album/mine.txt")));
        EXPECT_FALSE(QFileInfo::exists(m_dir.path("target/album/1.mp3")));
        // Keep-both copies into album.1 and leaves the existing album alone.
        EXPECT_EQ(QFileInfo::exists(m_dir.path("target/album.1/disc2/2.mp3")), c.keptBoth);
    }
}

// A cancelled picker asks only once. Moving or copying album into its own disc2 fails twice, and
// nothing on disk or in the recent list changes.
TEST_F(FolderTransferTest, ACancelledPickerOrAFolderIntoItselfChangesNothing)
{
    QStringList recent;
    m_tree->recentDestinations = &recent;
    m_prompts.picked = std::nullopt;
    runOnAlbum(CViewTree::IdMoveTo);
    EXPECT_EQ(m_prompts.asked, QStringList({"pick"}));
    m_prompts.picked = m_dir.path("album/disc2");
    runOnAlbum(CViewTree::IdMoveTo);
    runOnAlbum(CViewTree::IdCopyTo);
    // One failure report for the move and one for the copy.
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
    // No fixture: FolderTransfer::run is called directly on its own temporary directory.
    TempDir dir;
    dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("src/a.mp3"));
    QDir(dir.path()).mkpath(QStringLiteral("dst"));
    platform::shellTestSeam().forceCrossDevice = true;
    platform::shellTestSeam().failWriteAfter = 0; // the disk is full
    // The plan names the operation, the source folder and the full path it should end up at.
    const FolderTransfer::Plan plan{Operation::Move, dir.path("src"), dir.path("dst/src")};
    // Both seam flags are reset right after the run, before the checks.
    const FolderTransfer::Outcome outcome = FolderTransfer::run(plan, {});
    platform::shellTestSeam().failWriteAfter = -1;
    platform::shellTestSeam().forceCrossDevice = false;
    EXPECT_FALSE(outcome.ok());
    // sourceToGo is false, so the source must stay.
    EXPECT_FALSE(outcome.sourceToGo);
    EXPECT_FALSE(QFileInfo::exists(dir.path("dst/src")));
    EXPECT_TRUE(QFileInfo::exists(dir.path("src/a.mp3")));
}

} // namespace

namespace {

// The tip comes only for a CD drive (the drive layer reports only discs with audio tracks).
TEST(MediaInsertedTip, OnlyACdDriveGetsTheTip)
{
    FakeCdDrives drives;
    // A path that is not a CD drive gets an empty tip.
    EXPECT_TRUE(CdAudio::insertedMediaTip(QStringLiteral("/media/usb")).isEmpty()) << "not a CD drive";
    // FakeCdDrives supplies the drive root that counts as a CD drive.
    const QString tip = CdAudio::insertedMediaTip(drives.driveRoot);
    EXPECT_TRUE(tip.startsWith(QStringLiteral("Plintor has detected a new Media has been inserted.\n")));
    EXPECT_TRUE(tip.endsWith(QStringLiteral("Or, choose Rip CD from the Tools menu."))) << tip.toStdString();
}

} // namespace
