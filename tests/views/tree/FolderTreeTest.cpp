/*
 * Tests the folder tree: lazy reading of sub-folders in FolderTreeModel, merging re-reads so kept
 * items hold their checks, lookups by path, and new-folder and rename rules. They also cover how
 * FolderTreeChecks turns clicks and check changes into calls on a file list, and how CViewTree,
 * wired to a real list, handles clicks, drops and its folder menu. The TreeTest fixture builds a
 * temporary folder with a, a/inner/deep, b and c below it, and makes it the model's only root.
 * FakeList stands in for the file list: it records each call and scripts whether a removal goes
 * through. Tests on FileListTest drive the real list through its fixture.
 */
#include "../ViewsTestSupport.h"

#include "views/tree/FolderTreeChecks.h"
#include "views/tree/FolderTreeModel.h"
#include "views/tree/ViewTree.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QIcon>
#include <QMenu>
#include <QMimeData>
#include <QSignalSpy>
#include <QTest>
#include <QUrl>

#include <memory>

namespace {

// The folders the tree shows: its view's model.
FolderTreeModel &folderTreeModel(const CViewTree &tree)
{
    // The view's model is cast down to reach folder-only calls such as setRoots, findItemByPath
    // and isChecked.
    auto *model = qobject_cast<FolderTreeModel *>(tree.model());
    EXPECT_NE(model, nullptr);
    return *model;
}

// Runs the event loop for the full ms, in slices of at most 10 ms, so work queued for later turns
// can run. There is no early exit, so it always takes the whole time, even when nothing is
// pending.
void settle(int ms)
{
    QDeadlineTimer deadline(ms);
    while (!deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A tree over one temporary folder with a few folders below it:
// top/ a/ a/inner/ a/inner/deep/ b/ c/
class TreeTest : public ::testing::Test {
protected:
    // mkpath creates every missing level, so "a/inner/deep" yields a, a/inner and a/inner/deep.
    // The root is set only after the folders exist, so the first read of the top item lists them.
    TreeTest()
    {
        for (const char *folder : {"a/inner/deep", "b", "c"})
            QDir(m_dir.path()).mkpath(QString::fromUtf8(folder));
        m_model.setRoots({m_dir.path()});
    }
    // The absolute path of a name below the temporary folder, in the form pathOf and PathRole
    // return it.
    QString path(const char *name) const { return m_dir.path(QString::fromUtf8(name)); }
    // The one root item: row 0 under the invisible root.
    QModelIndex top() const { return m_model.index(0, 0); }
    // Searches only the rows already read. Before the parent is populated, or for a name it lacks,
    // this returns an invalid index, so tests read the parent first.
    QModelIndex child(const QModelIndex &parent, const char *name) const
    {
        for (int row = 0; row < m_model.rowCount(parent); ++row)
            if (m_model.index(row, 0, parent).data().toString() == QString::fromUtf8(name))
                return m_model.index(row, 0, parent);
        return {};
    }
    // Display texts in model row order. Expected lists such as {"a", "b", "c"} are in name order,
    // so these comparisons also check the model's sorting.
    QStringList names(const QModelIndex &parent) const
    {
        QStringList list;
        for (int row = 0; row < m_model.rowCount(parent); ++row)
            list.append(m_model.index(row, 0, parent).data().toString());
        return list;
    }
    // The items the tree shows checked, in tree order, by their paths.
    QStringList checkedPaths(const QModelIndex &parent = QModelIndex()) const
    {
        // Descends depth-first, through rows already read only, so a parent comes before its
        // children and folders never fetched are never counted.
        QStringList paths;
        for (int row = 0; row < m_model.rowCount(parent); ++row) {
            const QModelIndex item = m_model.index(row, 0, parent);
            if (item.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked)
                paths.append(item.data(FolderTreeModel::PathRole).toString());
            paths += checkedPaths(item);
        }
        return paths;
    }

    // Declared before the model, so the folders exist when the constructor body runs and are
    // destroyed after the model.
    TempDir m_dir;
    FolderTreeModel m_model;
};

// The file list as the checks see it, with the user's answer to a removal scripted.
class FakeList final : public FolderTreeList {
public:
    // Logs one entry per call: the folders joined by '|', plus "+sub" when sub-folders come too.
    // Each folder also joins open, which later isFolderOpened and openedFolders answers read.
    void openFolders(const QStringList &folders, bool withSubfolders) override
    {
        opened.append(folders.join(QLatin1Char('|')) + (withSubfolders ? "+sub" : ""));
        for (const QString &f : folders)
            open.append(f);
    }
    // The request is logged even when refused. Returning false stands for the user cancelling the
    // removal question, and open is then left untouched.
    bool removeFolderFiles(const QString &folder, bool withSubfolders) override
    {
        removed.append(folder + (withSubfolders ? "+sub" : ""));
        if (!allowRemoval)
            return false;
        open.removeAll(folder);
        return true;
    }
    // Counts every attempt, refused or not. On refusal the open folders stay as they were.
    bool clearList() override
    {
        ++clears;
        if (allowRemoval)
            open.clear();
        return allowRemoval;
    }
    QStringList openedFolders() const override { return open; }
    bool isFolderOpened(const QString &folder) const override { return open.contains(folder); }

    // The folders currently in the list, as openFolders adds them and removals take them out.
    QStringList open;
    // One entry per openFolders call, so a range opened in one load shows as a single '|'-joined
    // entry.
    QStringList opened;
    QStringList removed;
    int clears = 0;
    // The scripted answer to every removal question: false makes removeFolderFiles and clearList
    // report a cancel.
    bool allowRemoval = true;
};

} // namespace

TEST_F(TreeTest, ChildrenAreReadOnlyWhenAskedFor)
{
    // A top item reports children before any read, so the view can draw its expand mark, while
    // rowCount stays 0 until the fetch.
    EXPECT_TRUE(m_model.hasChildren(top()));
    EXPECT_EQ(m_model.rowCount(top()), 0);
    EXPECT_TRUE(m_model.canFetchMore(top()));
    // fetchMore reads one level only. "a" is listed, but its own sub-folders wait for a fetch of
    // their own.
    m_model.fetchMore(top());
    EXPECT_EQ(names(top()), QStringList({"a", "b", "c"}));
    const QModelIndex a = child(top(), "a");
    EXPECT_TRUE(m_model.canFetchMore(a)) << "its sub-folders are not read yet";
    EXPECT_EQ(m_model.rowCount(a), 0);
    EXPECT_EQ(m_model.pathOf(a), path("a"));
    m_model.populateChildren(child(top(), "b"));
    // Once read and found empty, hasChildren turns false.
    EXPECT_FALSE(m_model.hasChildren(child(top(), "b"))) << "an empty folder shows no expand mark once read";
}

// Each item shows an icon for what it is: the root, the home folder, a volume, a folder.
TEST_F(TreeTest, ItemsShowAnIconForWhatTheyAre)
{
    using K = FolderTreeModel::IconKind;
    const QString home = QDir::homePath();
    // The cases tell Root, Home and Volume apart by row, so they need three distinct folders. A
    // home that is "/", is the temporary folder, or is not a folder makes that impossible.
    if (home == QLatin1String("/") || home == m_dir.path() || !QFileInfo(home).isDir())
        GTEST_SKIP() << "needs a home folder apart from the root";
    m_model.setRoots({QStringLiteral("/"), home, m_dir.path()});
    ASSERT_EQ(m_model.rowCount(), 3);
    const QModelIndex volume = m_model.index(2, 0);
    ASSERT_EQ(m_model.pathOf(volume), m_dir.path());
    // The volume's children are read so that a plain sub-folder item exists to check the Folder
    // kind.
    ASSERT_TRUE(m_model.populateChildren(volume));
    const QModelIndex folder = child(volume, "a");
    ASSERT_TRUE(folder.isValid());
    const struct {
        QModelIndex index;
        K kind;
    } cases[] = {
        {m_model.index(0, 0), K::Root},
        {m_model.index(1, 0), K::Home},
        {volume, K::Volume},
        {folder, K::Folder},
    };
    // SCOPED_TRACE labels each failure with the item's path. Every kind must also carry a non-null
    // icon.
    for (const auto &c : cases) {
        SCOPED_TRACE(m_model.pathOf(c.index).toStdString());
        EXPECT_EQ(c.index.data(FolderTreeModel::IconKindRole).toInt(), int(c.kind));
        EXPECT_FALSE(c.index.data(Qt::DecorationRole).value<QIcon>().isNull());
    }
}

TEST_F(TreeTest, ARefreshKeepsTheFoldersStillThereWithTheirChecks)
{
    // Refreshes merge by name. "b" stays the same item with its check, "c" goes, "0-new" enters
    // first in name order, and "a" renamed to "z" on disk counts as one item gone and another new.
    m_model.populateChildren(top());
    const QPersistentModelIndex b = child(top(), "b");
    const QPersistentModelIndex a = child(top(), "a");
    m_model.populateChildren(a);
    // The third argument is the with-sub-folders flag, as the opening test further down shows.
    m_model.setCheckState(b, true, false);
    QDir(m_dir.path()).mkdir(QStringLiteral("0-new"));
    QDir(path("c")).removeRecursively();
    ASSERT_TRUE(QFile::rename(path("a"), path("z")));
    ASSERT_TRUE(m_model.populateChildren(top()));
    EXPECT_EQ(names(top()), QStringList({"0-new", "b", "z"}));
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(b.data().toString(), QStringLiteral("b"));
    EXPECT_TRUE(m_model.isChecked(b));
    EXPECT_FALSE(a.isValid()) << "the folder renamed outside is a new item unless told of the rename";
    // Told of the rename, the item follows with what lies below it.
    m_model.setExpanded(top(), true); // as the view shows it
    ASSERT_TRUE(QFile::rename(path("b"), path("y")));
    // folderRenamed moves the existing item to the new path instead of replacing it. The
    // persistent index b stays valid, keeps its check and is re-sorted, here between "0-new" and
    // "z".
    m_model.folderRenamed(path("b"), path("y"));
    ASSERT_TRUE(b.isValid());
    EXPECT_EQ(m_model.pathOf(b), path("y"));
    EXPECT_TRUE(m_model.isChecked(b));
    EXPECT_EQ(names(top()), QStringList({"0-new", "y", "z"}));
}

TEST_F(TreeTest, EveryOpeningButTheFirstReadsTheSubFoldersAgainKeepingTheirChecks)
{
    // The first opening fetches: the view's opened signal that follows reads nothing more.
    ASSERT_TRUE(m_model.canFetchMore(top()));
    m_model.fetchMore(top());
    // Stands for the view's opened signal following the fetch. readOnOpening returns false because
    // the folder was just read, so "early", made in between, stays unseen.
    m_model.setExpanded(top(), true);
    QDir(m_dir.path()).mkdir(QStringLiteral("early"));
    EXPECT_FALSE(m_model.readOnOpening(top()));
    EXPECT_EQ(names(top()), QStringList({"a", "b", "c"}));

    // b is checked alone, then the top is checked with its sub-folders, then c is unchecked alone.
    // So c's own mark differs from what its parent implies.
    m_model.setCheckState(child(top(), "b"), true, false);
    m_model.setCheckState(top(), true, true);
    m_model.setCheckState(child(top(), "c"), false, false);
    m_model.setExpanded(top(), false);
    QDir(m_dir.path()).mkdir(QStringLiteral("later"));
    QDir(path("a")).removeRecursively();
    // An opening after a close reads again. "a" is gone; "early" and "later" appear in name order.
    // Kept items hold their own marks, and a new folder takes the check of a parent checked with
    // its sub-folders.
    m_model.setExpanded(top(), true);
    EXPECT_TRUE(m_model.readOnOpening(top()));
    EXPECT_EQ(names(top()), QStringList({"b", "c", "early", "later"}));
    EXPECT_TRUE(m_model.isChecked(child(top(), "b")));
    EXPECT_FALSE(m_model.isChecked(child(top(), "c"))) << "a folder still there keeps its own mark";
    EXPECT_TRUE(m_model.isChecked(child(top(), "later")))
        << "checked with its sub-folders: new ones come in checked";
}

TEST_F(TreeTest, ASubFolderReadEmptyShowsItsExpandMarkAgainOnceItsParentClosed)
{
    m_model.populateChildren(top());
    m_model.setExpanded(top(), true);
    const QModelIndex b = child(top(), "b");
    // Reading b finds nothing, so its expand mark goes.
    m_model.populateChildren(b);
    ASSERT_FALSE(m_model.hasChildren(b));
    // Closing the parent resets an item read empty: hasChildren and canFetchMore both turn true
    // again, so the next showing reads b afresh.
    m_model.setExpanded(top(), false);
    EXPECT_TRUE(m_model.hasChildren(b)) << "it may have gained folders by the time it shows again";
    QDir(path("b")).mkdir(QStringLiteral("made"));
    ASSERT_TRUE(m_model.canFetchMore(b));
    m_model.fetchMore(b);
    EXPECT_EQ(names(b), QStringList({"made"}));
    // One read with folders keeps its children and its mark.
    m_model.setExpanded(top(), true);
    // b was read with a folder in it, so closing the parent leaves it read, and canFetchMore stays
    // false.
    m_model.setExpanded(top(), false);
    EXPECT_FALSE(m_model.canFetchMore(b));
}

TEST_F(TreeTest, AFolderOfManySubFoldersIsMergedInPlace)
{
    // Hundreds of sub-folders, a few gone and a few new: the kept items stay, in name order.
    for (int i = 0; i < 300; ++i)
        QDir(path("b")).mkdir(QStringLiteral("f%1").arg(i, 4, 10, QLatin1Char('0')));
    m_model.populateChildren(top());
    const QModelIndex b = child(top(), "b");
    m_model.populateChildren(b);
    ASSERT_EQ(m_model.rowCount(b), 300);
    const QPersistentModelIndex kept = m_model.index(150, 0, b);
    m_model.setCheckState(kept, true, false);
    // Four folders go and four come, so the count stays 300. Traced: row 0 is "e", row 1 is
    // "f0002", and f0002 to f0148 take rows 1 to 147. f0149a and f0149b then take rows 148 and
    // 149, leaving f0150 at row 150.
    for (const char *gone : {"f0000", "f0001", "f0149", "f0299"})
        QDir(path("b")).rmdir(QString::fromLatin1(gone));
    for (const char *made : {"e", "f0149a", "f0149b", "g"})
        QDir(path("b")).mkdir(QString::fromLatin1(made));
    ASSERT_TRUE(m_model.populateChildren(b));
    const QStringList now = names(b);
    ASSERT_EQ(now.size(), 300);
    QStringList sorted = now;
    sorted.sort();
    EXPECT_EQ(now, sorted);
    EXPECT_EQ(now.mid(0, 2), QStringList({"e", "f0002"}));
    EXPECT_EQ(now.mid(147, 4), QStringList({"f0148", "f0149a", "f0149b", "f0150"}));
    EXPECT_EQ(now.last(), QStringLiteral("g"));
    // The kept item keeps its identity and check through the merge, not just its name.
    ASSERT_TRUE(kept.isValid());
    EXPECT_EQ(kept.data().toString(), QStringLiteral("f0150"));
    EXPECT_TRUE(m_model.isChecked(kept));
}

TEST_F(TreeTest, LookupFlags)
{
    using F = FolderTreeModel;
    const QString deep = path("a/inner/deep");
    struct Case {
        int flags;
        const char *target;
        const char *expected; // path below the folder, "" for the top item, nullptr for none
    } const cases[] = {
        {0, "a/inner/deep", "a/inner/deep"},
        {F::FindParent, "a/inner/deep", "a/inner"},
        {F::FindNoCollapsed, "a/inner/deep", nullptr},
        {F::FindNoCollapsed | F::FindDeepest, "a/inner/deep", ""},
        {0, "a/missing", nullptr},
        {F::FindDeepest, "a/missing", "a"},
    };
    // Each case gets a fresh model, so no case sees folders read by an earlier lookup.
    for (const Case &c : cases) {
        FolderTreeModel model;
        model.setRoots({m_dir.path()});
        // A plain lookup reads folders on the way down. FindNoCollapsed stops at the first closed
        // item, here the top item itself, and finds nothing. With FindDeepest it returns the
        // deepest item reached instead, the top item. FindDeepest on a missing path gives its
        // nearest existing ancestor, "a". FindParent returns the found item's parent.
        const QModelIndex found = model.findItemByPath(path(c.target), c.flags);
        if (!c.expected) {
            EXPECT_FALSE(found.isValid()) << c.flags << " " << c.target;
            continue;
        }
        // An empty expected path stands for the temporary folder itself, the top item's path.
        const QString expected = *c.expected ? path(c.expected) : m_dir.path();
        EXPECT_EQ(model.pathOf(found), expected) << c.flags << " " << c.target;
    }
}

TEST_F(TreeTest, LookupExpandsAndRefreshesOnTheWayWhenAsked)
{
    QSignalSpy expanded(&m_model, &FolderTreeModel::expandRequested);
    const QModelIndex deep = m_model.findItemByPath(path("a/inner/deep"), FolderTreeModel::FindExpand);
    ASSERT_TRUE(deep.isValid());
    // One expandRequested per item opened on the way: the top item, a and inner, but not deep, the
    // target.
    EXPECT_EQ(expanded.count(), 3) << "the top item, a and inner open";
    EXPECT_TRUE(m_model.isExpanded(child(top(), "a")));
    // A folder made since is found through open items only when they are read again.
    QDir(path("a")).mkdir(QStringLiteral("later"));
    // FindNoCollapsed passes through open items without reading them again, so "later", made after
    // "a" was read, stays unseen. FindRefresh re-reads each item on the way.
    EXPECT_FALSE(m_model.findItemByPath(path("a/later"), FolderTreeModel::FindNoCollapsed).isValid());
    EXPECT_TRUE(
        m_model
            .findItemByPath(path("a/later"), FolderTreeModel::FindNoCollapsed | FolderTreeModel::FindRefresh)
            .isValid());
}

TEST_F(TreeTest, NewFoldersAreNumbered)
{
    m_model.populateChildren(top());
    const QModelIndex b = child(top(), "b");
    // insertNewFolder makes the folder on disk and in the model and returns its path. The second
    // call finds the plain name taken and adds " (2)".
    EXPECT_EQ(m_model.insertNewFolder(b), path("b/New Folder"));
    EXPECT_EQ(m_model.insertNewFolder(b), path("b/New Folder (2)"));
    EXPECT_EQ(names(b), QStringList({"New Folder", "New Folder (2)"}));
    EXPECT_TRUE(QFileInfo(path("b/New Folder (2)")).isDir());
}

TEST_F(TreeTest, RenameTable)
{
    m_model.populateChildren(top());
    struct Case {
        const char *name;
        bool ok;
    } const cases[] = {{"a/b", false}, {"..", false}, {".", false},
                       {"", false},    {"c", false},  {"renamed", true}};
    // Cases run in order on the same item. Each rejected name returns false with a reason in why
    // and leaves both b and c on disk: a separator, ".", "..", empty, or a sibling's name. Only
    // "renamed", last so the earlier cases still find "b", succeeds.
    for (const Case &c : cases) {
        const QModelIndex b = child(top(), "b");
        ASSERT_TRUE(b.isValid());
        QString why;
        EXPECT_EQ(m_model.renameFolder(b, QString::fromUtf8(c.name), &why), c.ok) << c.name;
        EXPECT_EQ(why.isEmpty(), c.ok) << c.name;
        if (!c.ok) {
            EXPECT_TRUE(QFileInfo(path("b")).isDir()) << c.name;
            EXPECT_TRUE(QFileInfo(path("c")).isDir()) << c.name;
        }
    }
    EXPECT_TRUE(QFileInfo(path("renamed")).isDir());
    EXPECT_FALSE(QFileInfo(path("b")).exists());
    // setData on a top item is refused.
    EXPECT_FALSE(m_model.setData(top(), QStringLiteral("x"))) << "a top item keeps its folder's name";
}

TEST(TreeClicks, ClickTable)
{
    using A = FolderTreeChecks::ClickAction;
    struct Case {
        bool shift, ctrl, onBox, checked;
        A action;
    } const cases[] = {
        {false, false, false, false, A::Select}, {false, false, false, true, A::Select},
        {false, false, true, false, A::Check},   {false, false, true, true, A::Uncheck},
        {false, true, false, false, A::Check},   {false, true, false, true, A::Uncheck},
        {false, true, true, true, A::Uncheck},   {true, false, false, false, A::CheckRange},
        {true, true, true, true, A::CheckRange},
    };
    // Shift wins over every other input and gives CheckRange. Otherwise a box click or Ctrl
    // toggles by the current mark: for example, Ctrl off the box on an unchecked item gives Check.
    // A plain click off the box selects, checked or not.
    for (const Case &c : cases)
        EXPECT_EQ(FolderTreeChecks::decideClick(c.shift, c.ctrl, c.onBox, c.checked), c.action)
            << c.shift << c.ctrl << c.onBox << c.checked;
}

TEST_F(TreeTest, UncheckingWithSubfoldersRemovesTheirFilesUnlessCancelled)
{
    FakeList list;
    FolderTreeChecks checks(m_model, list);
    m_model.populateChildren(top());
    const QModelIndex a = child(top(), "a");
    m_model.populateChildren(a);
    // Checking with sub-folders opens a in one call marked "+sub" and checks the sub-folders
    // already read, such as inner.
    checks.CheckFolder(a, true);
    EXPECT_EQ(list.opened, QStringList({path("a") + "+sub"}));
    EXPECT_TRUE(m_model.isChecked(child(a, "inner")));

    list.allowRemoval = false; // Cancel in the removal question
    // UncheckFolder returns true here, where the list refused the removal, and both marks stay.
    EXPECT_TRUE(checks.UncheckFolder(a, true));
    EXPECT_TRUE(m_model.isChecked(a));
    EXPECT_TRUE(m_model.isChecked(child(a, "inner")));

    list.allowRemoval = true;
    // With removal allowed it returns false. The files go in one with-sub-folders removal, and a
    // and inner both lose their checks.
    EXPECT_FALSE(checks.UncheckFolder(a, true));
    EXPECT_EQ(list.removed.last(), path("a") + "+sub");
    EXPECT_FALSE(m_model.isChecked(a));
    EXPECT_FALSE(m_model.isChecked(child(a, "inner")));
}

TEST_F(TreeTest, CheckingASecondFolderMarksTheSelectedOneAndSelectingReplacesTheList)
{
    FakeList list;
    FolderTreeChecks checks(m_model, list);
    m_model.populateChildren(top());
    const QModelIndex a = child(top(), "a"), b = child(top(), "b"), c = child(top(), "c");
    // Selecting a folder that is not checked replaces the list: one clearList.
    ASSERT_TRUE(checks.SelectFolder(a, false, false));
    EXPECT_EQ(list.clears, 1);
    m_model.setCheckState(a, false, false); // as when the list shows the selected folder unmarked
    // The third argument names the selected folder. Checking b marks a too, since a's files are
    // already listed.
    checks.CheckFolder(b, false, a);
    EXPECT_TRUE(m_model.isChecked(a));
    EXPECT_TRUE(m_model.isChecked(b));
    // b is already checked, so selecting it reads nothing again and clears nothing.
    EXPECT_TRUE(checks.SelectFolder(b, false, false));
    EXPECT_EQ(list.clears, 1) << "a checked folder is not read again";
    list.allowRemoval = false;
    // With the clear refused, selection fails, c stays unchecked and a keeps its mark.
    EXPECT_FALSE(checks.SelectFolder(c, false, false)) << "the user kept the list";
    EXPECT_FALSE(m_model.isChecked(c));
    EXPECT_TRUE(m_model.isChecked(a));
}

TEST_F(TreeTest, ARangeChecksInOneLoadAndUnchecksByRemoving)
{
    FakeList list;
    FolderTreeChecks checks(m_model, list);
    m_model.populateChildren(top());
    const QModelIndexList range{child(top(), "a"), child(top(), "b"), child(top(), "c")};
    // Checking a range opens all its folders in a single openFolders call, joined by '|'.
    EXPECT_TRUE(checks.CheckRange(range, true, false));
    EXPECT_EQ(list.opened, QStringList({path("a") + "|" + path("b") + "|" + path("c")}));
    for (const QModelIndex &item : range)
        EXPECT_TRUE(m_model.isChecked(item));
    // Unchecking the range removes each folder's files in its own call.
    EXPECT_TRUE(checks.CheckRange(range, false, false));
    EXPECT_EQ(list.removed, QStringList({path("a"), path("b"), path("c")}));
    for (const QModelIndex &item : range)
        EXPECT_FALSE(m_model.isChecked(item));
}

TEST_F(TreeTest, AMarkingPassChecksTheListedFoldersItReaches)
{
    FakeList list;
    FolderTreeChecks checks(m_model, list);
    // The list names a nested folder, a top folder and a path not in the tree. Only the first two
    // can be reached and marked.
    list.open = {path("b"), path("a/inner"), path("missing")};
    QSignalSpy started(&checks, &FolderTreeChecks::markingStarted);
    QSignalSpy finished(&checks, &FolderTreeChecks::markingFinished);
    // markingStarted is sent at once, while the marking itself continues in later event-loop
    // turns.
    checks.MarkListedFolders();
    EXPECT_EQ(started.count(), 1);
    EXPECT_EQ(finished.count(), 0) << "the pass goes on in later turns of the event loop";
    ASSERT_TRUE(finished.wait(2000));
    EXPECT_EQ(finished.count(), 1);
    EXPECT_EQ(started.count(), 1);
    // checkedPaths walks in tree order, so a/inner comes before b. The path that is not in the
    // tree is left out.
    EXPECT_EQ(checkedPaths(), QStringList({path("a/inner"), path("b")}));
    // markingFinished carries an index as its first argument; here it is the item of a/inner.
    EXPECT_EQ(m_model.pathOf(finished.first().first().value<QModelIndex>()), path("a/inner"));
}

TEST_F(TreeTest, ARequestDuringAPassStartsItOver)
{
    FakeList list;
    FolderTreeChecks checks(m_model, list);
    list.open = {path("a"), path("b"), path("c")};
    QSignalSpy finished(&checks, &FolderTreeChecks::markingFinished);
    checks.MarkListedFolders();
    // One turn of the loop lets the first pass mark one folder.
    QCoreApplication::processEvents(); // one folder marked
    list.open = {path("c")};
    // A new request during a pass abandons it and starts over with the new list. Only the second
    // pass sends markingFinished, and marks from the first no longer stand: only c ends up
    // checked.
    checks.MarkListedFolders();
    settle(200);
    EXPECT_EQ(finished.count(), 1) << "the first pass ended without finishing";
    EXPECT_EQ(checkedPaths(), QStringList({path("c")}));
}

TEST_F(FileListTest, CheckingTwoFoldersInTheTreeListsTheirFiles)
{
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("one/1.mp3"));
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("two/2.mp3"));
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("three/3.mp3"));
    CViewTree tree(list());
    folderTreeModel(tree).setRoots({m_dir.path()});
    FolderTreeModel &model = folderTreeModel(tree);
    const QModelIndex one = model.findItemByPath(m_dir.path("one"), 0);
    const QModelIndex two = model.findItemByPath(m_dir.path("two"), 0);
    ASSERT_TRUE(one.isValid() && two.isValid());
    // The second argument is true for a click on the check box. Two unmodified box clicks on
    // unchecked folders each add their files; the second does not replace the first. "three" is
    // never clicked, so its file stays out.
    EXPECT_TRUE(tree.handleClick(one, true, Qt::NoModifier));
    EXPECT_TRUE(tree.handleClick(two, true, Qt::NoModifier));
    EXPECT_EQ(listedNames(), QStringList({"1.mp3", "2.mp3"}));
    EXPECT_TRUE(model.isChecked(one));
    EXPECT_TRUE(model.isChecked(two));
    // Ctrl+box on a checked folder takes its files out again.
    EXPECT_TRUE(tree.handleClick(one, true, Qt::ControlModifier));
    EXPECT_EQ(listedNames(), QStringList({"2.mp3"}));
    EXPECT_FALSE(model.isChecked(one));
}

TEST_F(FileListTest, TheTreeReadsAFolderAgainWhenOpenedAndARightClickMovesNothing)
{
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("music/listed/1.mp3"));
    for (const char *folder : {"music/other", "music/gone"})
        QDir(m_dir.path()).mkpath(QString::fromLatin1(folder));
    CViewTree tree(list());
    folderTreeModel(tree).setRoots({m_dir.path()});
    FolderTreeModel &model = folderTreeModel(tree);
    tree.resize(300, 400);
    // The view is shown and exposed so that visualRect, scrollTo and the mouse events act on
    // laid-out rows.
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QPersistentModelIndex listed =
        model.findItemByPath(m_dir.path("music/listed"), FolderTreeModel::FindExpand);
    const QPersistentModelIndex music = listed.parent();
    ASSERT_TRUE(listed.isValid());
    tree.setCurrentIndex(listed); // as a click does: the folder is listed
    ASSERT_EQ(listedNames(), QStringList({"1.mp3"}));
    const auto shown = [&] {
        QStringList names;
        for (int row = 0; row < model.rowCount(music); ++row)
            names << model.index(row, 0, music).data().toString();
        return names;
    };
    ASSERT_EQ(shown(), QStringList({"gone", "listed", "other"}));

    // A right button press on another folder leaves the current one and the list.
    tree.scrollTo(model.index(2, 0, music));
    // Row 2 under music is "other", in name order after "gone" and "listed".
    QTest::mousePress(tree.viewport(), Qt::RightButton, {},
                      tree.visualRect(model.index(2, 0, music)).center());
    QTest::mouseRelease(tree.viewport(), Qt::RightButton, {},
                        tree.visualRect(model.index(2, 0, music)).center());
    EXPECT_EQ(tree.currentIndex(), QModelIndex(listed));

    // Made and removed while closed: seen as it opens again.
    tree.collapse(music);
    QDir(m_dir.path()).mkpath(QStringLiteral("music/made"));
    QDir(m_dir.path("music/gone")).removeRecursively();
    tree.expand(music);
    EXPECT_EQ(shown(), QStringList({"listed", "made", "other"}));
    EXPECT_EQ(tree.currentIndex(), QModelIndex(listed));
    // The kept item is the same one, so it stays current and checked.
    EXPECT_TRUE(model.isChecked(listed));

    // The listed folder itself removed: the current item moves off it, and lists nothing else.
    tree.collapse(music);
    QDir(m_dir.path("music/listed")).removeRecursively();
    tree.expand(music);
    // The shown rows lose "listed", yet the list keeps its files and still names the removed
    // folder as opened.
    EXPECT_EQ(shown(), QStringList({"made", "other"}));
    EXPECT_EQ(listedNames(), QStringList({"1.mp3"}));
    EXPECT_EQ(list().openedFolders(), QStringList({m_dir.path("music/listed")}));
}

TEST(TreeDrops, OnlyTheListsOwnDragsGetAnEffect)
{
    // "$" marks the list's own drag: moved by default, copied with Ctrl or Alt. An empty path or
    // any other path, or false as the second argument, gives IgnoreAction.
    EXPECT_EQ(CViewTree::dropEffect(QStringLiteral("$"), true, Qt::NoModifier), Qt::MoveAction);
    EXPECT_EQ(CViewTree::dropEffect(QStringLiteral("$"), true, Qt::ControlModifier), Qt::CopyAction);
    EXPECT_EQ(CViewTree::dropEffect(QStringLiteral("$"), true, Qt::AltModifier), Qt::CopyAction);
    EXPECT_EQ(CViewTree::dropEffect(QStringLiteral("$"), false, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_EQ(CViewTree::dropEffect(QString(), true, Qt::NoModifier), Qt::IgnoreAction);
    EXPECT_EQ(CViewTree::dropEffect(QStringLiteral("/music"), true, Qt::ControlModifier), Qt::IgnoreAction);
}

TEST_F(FileListTest, ADropOfTheListsFilesOnAFolderHandsThemOverAndOtherDropsAreIgnored)
{
    m_dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("src/1.mp3"));
    QDir(m_dir.path()).mkpath(QStringLiteral("target"));
    // The files of src are in the list before the drag, so a drop has something to hand over.
    ASSERT_TRUE(list().OpenFolder(m_dir.path("src"), false));
    CViewTree tree(list());
    folderTreeModel(tree).setRoots({m_dir.path()});
    tree.resize(300, 300);
    tree.show();
    const QModelIndex target =
        folderTreeModel(tree).findItemByPath(m_dir.path("target"), FolderTreeModel::FindExpand);
    ASSERT_TRUE(target.isValid());
    tree.scrollTo(target);
    // Lets the scroll and layout settle before visualRect gives the drop point.
    QCoreApplication::processEvents();
    const QPoint at = tree.visualRect(target).center();
    QSignalSpy dropped(&list(), &CViewFiles::filesDroppedOnFolder);

    struct Case {
        QString dropPath; // "$": the list's own drag
        Qt::KeyboardModifiers modifiers;
        bool handedOver;
        bool copy;
    } const cases[] = {
        {QStringLiteral("$"), Qt::NoModifier, true, false},
        {QStringLiteral("$"), Qt::ControlModifier, true, true},
        {QString(), Qt::NoModifier, false, false}, // another program's drag
    };
    for (const Case &c : cases) {
        dropped.clear();
        tree.m_DropPath = c.dropPath;
        // For the list's own drag, FinishFileDrag with the action from acceptDrop completes the
        // hand-over. filesDroppedOnFolder then carries the target path and whether it was a copy.
        // A drag from elsewhere sends nothing.
        const Qt::DropAction action = tree.acceptDrop(at, c.modifiers);
        if (c.dropPath == QLatin1String("$"))
            list().FinishFileDrag(action);
        ASSERT_EQ(dropped.count(), c.handedOver ? 1 : 0) << c.modifiers.toInt();
        if (c.handedOver) {
            EXPECT_EQ(dropped.first().at(0).toString(), m_dir.path("target"));
            EXPECT_EQ(dropped.first().at(1).toBool(), c.copy);
        }
        // A handed-over drop leaves m_DropPath cleared.
        EXPECT_TRUE(tree.m_DropPath.isEmpty() || !c.handedOver);
    }
}

TEST_F(FileListTest, TheFolderMenuHandsDeleteEmptyPathAndPropertiesTheFolder)
{
    QDir(m_dir.path()).mkpath(QStringLiteral("empty/inner"));
    CViewTree tree(list());
    folderTreeModel(tree).setRoots({m_dir.path()});
    FolderTreeModel &model = folderTreeModel(tree);
    const QModelIndex empty = model.findItemByPath(m_dir.path("empty"), 0);
    ASSERT_TRUE(empty.isValid());
    const auto ids = [&] {
        // A fresh menu is built on each call, so it reflects the callbacks set so far. unique_ptr
        // deletes it afterwards.
        std::unique_ptr<QMenu> menu(tree.folderMenu(empty, nullptr));
        QList<uint32_t> found;
        for (const QAction *action : menu->actions())
            if (!action->isSeparator())
                found.append(action->data().toUInt());
        return found;
    };
    // The delete-empty-path entry appears only once deleteEmptyPath is set.
    EXPECT_FALSE(ids().contains(CViewTree::IdDeleteEmptyPath)) << "offered only where the clean-up is wired";
    QStringList cleaned, shown;
    tree.deleteEmptyPath = [&](const QString &folder) { cleaned.append(folder); };
    tree.showProperties = [&](const QString &folder) { shown.append(folder); };
    EXPECT_TRUE(ids().contains(CViewTree::IdDeleteEmptyPath));
    EXPECT_TRUE(ids().contains(CViewTree::IdProperties));
    // Each command calls its callback with the folder's path. The Properties call looks the item
    // up again by path and gets the same folder.
    tree.runMenuCommand(CViewTree::IdDeleteEmptyPath, empty);
    tree.runMenuCommand(CViewTree::IdProperties, model.findItemByPath(m_dir.path("empty"), 0));
    EXPECT_EQ(cleaned, QStringList({m_dir.path("empty")}));
    EXPECT_EQ(shown, QStringList({m_dir.path("empty")}));
}
