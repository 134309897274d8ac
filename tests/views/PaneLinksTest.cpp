// The panes reach each other only through the links of views/shared: a pane answers through its
// link from its creation, and a pane that goes leaves no link to it behind.
#include "ViewsTestSupport.h"
#include "views/shared/ListLink.h"
#include "views/shared/TreeLink.h"
#include "views/tree/ViewTree.h"

#include <QSignalSpy>

namespace {

using PaneLinksTest = FileListTest;

TEST_F(PaneLinksTest, ListAndTreeAnswerThroughTheirLinksOnlyWhileTheyLive)
{
    EXPECT_EQ(ListLink::instance(), static_cast<ListLink *>(&list()));
    {
        CViewTree tree(list());
        EXPECT_EQ(TreeLink::instance(), static_cast<TreeLink *>(&tree));
    }
    EXPECT_EQ(TreeLink::instance(), nullptr) << "a gone tree stays reachable";

    // A list made anew is the one the link reaches, and none once it is gone too.
    restartList();
    EXPECT_EQ(ListLink::instance(), static_cast<ListLink *>(&list()));
    m_list.reset();
    EXPECT_EQ(ListLink::instance(), nullptr) << "a gone list stays reachable";
    restartList();
}

TEST_F(PaneLinksTest, TheListAnswersTheOtherPanesForWhatItLists)
{
    makeFiles({{"b.mp3", "tone.mp3"}, {"a.mp3", "tone.mp3"}});
    ListLink &link = list();
    QSignalSpy changed(&list(), &CViewFiles::openedFoldersChanged);
    int told = 0;
    QObject context;
    link.whenFoldersChange(&context, [&told] { ++told; });

    link.openFolders({m_dir.path()}, false);
    EXPECT_EQ(link.listedFolders(), list().openedFolders());
    EXPECT_TRUE(link.isFolderOpened(m_dir.path()));
    EXPECT_EQ(told, changed.count());
    EXPECT_GT(told, 0);
    ASSERT_EQ(link.listedCount(), 2);
    for (int row = 0; row < 2; ++row)
        EXPECT_EQ(link.listedFile(row), list().GetItemFile(row)) << row;
    EXPECT_EQ(link.listedFile(2), nullptr);

    EXPECT_TRUE(link.clearList());
    EXPECT_EQ(link.listedCount(), 0);
}

TEST_F(PaneLinksTest, TheTreeTakesBackTheFolderDroppedOnOnce)
{
    CViewTree tree(list());
    TreeLink &link = tree;
    link.setDropPath(QStringLiteral("$"));
    EXPECT_EQ(tree.m_DropPath, QStringLiteral("$"));
    tree.m_DropPath = m_dir.path(); // the tree took the drop on this folder
    EXPECT_EQ(link.takeDropPath(), m_dir.path());
    EXPECT_TRUE(link.takeDropPath().isEmpty());
}

} // namespace
