/*
 * Tests that an OptionTreeView drives a CCtrlOptionTree. Keyboard input moves the tree's
 * selection, toggles a yes/no row and collapses a group. Dragging the divider between labels and
 * values changes the tree's label column only on release, within limits. Clicking a menu row's
 * value opens a QMenu whose chosen action becomes the item's value. Every test builds the same
 * fixture: a group holding a menu item and a yes/no item, values initialised, the group expanded,
 * and the view shown at 400 x 300.
 */
#include "transcoding/ui/OptionTreeView.h"
#include "transcoding/CtrlOptionTree.h"

#include <QCoreApplication>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using Tree = CCtrlOptionTree;
using Item = CCtrlOptionTree::COptionTreeItem;

namespace {
struct Fixture {
    Tree tree;
    Item *group;
    Tree::COptionTreeItemMenu *menu;
    Tree::COptionTreeItemYesNo *flag;
    std::unique_ptr<OptionTreeView> view;
    Fixture()
    {
        group = tree.Insert(new Item("Group", 0, ""));
        menu = tree.Insert(new Tree::COptionTreeItemMenu("Mode", 1, ""), group);
        menu->AddChoice(1, "One");
        // A choice with the text "---" shows up as a separator in the menu that
        // MenuChoiceSetsTheValue opens.
        menu->AddChoice(0, "---");
        menu->AddChoice(2, "Two");
        flag = tree.Insert(new Tree::COptionTreeItemYesNo("Flag", 2, ""), group);
        tree.InitValues();
        // The group is expanded before the view is built, so Mode and Flag start as drawn rows.
        group->Expand(true);
        view = std::make_unique<OptionTreeView>(&tree);
        view->resize(400, 300);
        view->show();
    }
};
} // namespace

TEST(OptionTreeView, KeyboardWalksTheRowsAndActivates)
{
    Fixture f;
    // The first Down lands on the group, the top row.
    QTest::keyClick(f.view.get(), Qt::Key_Down);
    EXPECT_EQ(f.tree.selection(), f.group);
    QTest::keyClick(f.view.get(), Qt::Key_End);
    EXPECT_EQ(f.tree.selection(), f.flag);
    QTest::keyClick(f.view.get(), Qt::Key_Return); // a yes/no row toggles
    EXPECT_EQ(f.flag->valueText(), "Yes");
    EXPECT_TRUE(f.flag->isChanged());
    QTest::keyClick(f.view.get(), Qt::Key_Home);
    QTest::keyClick(f.view.get(), Qt::Key_Left); // collapses the group
    // Collapsing hides Mode and Flag, leaving only the group drawn.
    EXPECT_EQ(f.tree.drawnRows().size(), 1);
}

TEST(OptionTreeView, DividerDragIsClamped)
{
    Fixture f;
    // One row height plus five pixels falls inside the second row, Mode, below the group row.
    const int y = OptionTreeView::RowHeight + 5; // the "Mode" row
    struct Case {
        int to, expected;
    };
    // Dragging to 10 stops at the lower limit of 41. Dragging to 395 stops 25 pixels short of the
    // rows rectangle's right edge. A drag to 200 is within both limits and is taken as is.
    for (const Case &c : {Case{10, 41}, Case{395, f.view->rowsRect().width() - 25}, Case{200, 200}}) {
        SCOPED_TRACE(c.to);
        // Each case starts from wherever the previous release left the divider.
        const int from = f.tree.labelColumn();
        QTest::mousePress(f.view.get(), Qt::LeftButton, {}, QPoint(from, y));
        QTest::mouseMove(f.view.get(), QPoint(c.to, y));
        EXPECT_EQ(f.tree.labelColumn(), from); // the column moves when the button goes up
        QTest::mouseRelease(f.view.get(), Qt::LeftButton, {}, QPoint(c.to, y));
        EXPECT_EQ(f.tree.labelColumn(), c.expected);
    }
}

TEST(OptionTreeView, MenuChoiceSetsTheValue)
{
    Fixture f;
    const QRect value = f.view->valueRect(1);
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, value.center());
    QMenu *menu = f.view->findChild<QMenu *>();
    ASSERT_NE(menu, nullptr);
    QStringList texts;
    QAction *two = nullptr;
    for (QAction *a : menu->actions()) {
        texts << (a->isSeparator() ? "---" : a->text());
        if (a->text() == "Two")
            two = a;
    }
    // The menu opens with an empty first action, then the three choices. The separator has no
    // text, so the loop records it as "---".
    EXPECT_EQ(texts, QStringList({"", "One", "---", "Two"}));
    // The item's starting value, 1, makes "One" the default action.
    EXPECT_EQ(menu->defaultAction()->text(), "One");
    ASSERT_NE(two, nullptr);
    two->trigger();
    menu->close();
    // Flushing deferred deletes lets a menu that deletes itself on close disappear before the
    // findChild check.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_EQ(f.view->findChild<QMenu *>(), nullptr);
    EXPECT_EQ(f.menu->value(), 2);
    EXPECT_EQ(f.menu->valueText(), "Two");
    // A click right after the menu closed opens nothing.
    QTest::mouseClick(f.view.get(), Qt::LeftButton, {}, value.center());
    EXPECT_EQ(f.view->findChild<QMenu *>(), nullptr);
}
