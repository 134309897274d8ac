/*
 * Drives the option tree through its public calls and checks which rows it draws, what values its
 * items accept and show, and how keys, drags and the label divider move it. MenuTree builds a
 * group holding a menu whose choices bring their own child rows. The labels helper reads the drawn
 * rows, load pushes an id-to-value map into the items, and store reads the values back. Most cases
 * build a fresh tree, so no state carries from one case to the next.
 */
#include "transcoding/CtrlOptionTree.h"

#include <gtest/gtest.h>

#include <map>

using Tree = CCtrlOptionTree;
using Item = CCtrlOptionTree::COptionTreeItem;
using Menu = CCtrlOptionTree::COptionTreeItemMenu;
using Number = CCtrlOptionTree::COptionTreeItemNumber;
using YesNo = CCtrlOptionTree::COptionTreeItemYesNo;

namespace {

// The labels of the rows the tree draws, top to bottom; collapsed or hidden rows are left out.
QStringList labels(const Tree &tree)
{
    QStringList out;
    for (const Item *item : tree.drawnRows())
        out << item->label();
    return out;
}

// Ids missing from the map are skipped, so those items keep their values; the flag passed here is
// false, while store passes true.
void load(Tree &tree, std::map<int, int> values)
{
    tree.ApplyValues(
        [](Item *item, bool, void *data) {
            auto &v = *static_cast<std::map<int, int> *>(data);
            if (v.count(item->id()))
                item->SetValue(v[item->id()]);
        },
        false, &values);
}

// With the flag true, only the shown value rows reach the callback, as the load-and-store test
// checks: the hidden row B and the header Group are not in its result.
std::map<int, int> store(Tree &tree)
{
    std::map<int, int> values;
    tree.ApplyValues(
        [](Item *item, bool, void *data) {
            (*static_cast<std::map<int, int> *>(data))[item->id()] = item->value();
        },
        true, &values);
    return values;
}

// Group > menu [1] with choice 10 (rows A [2]), 20 (rows B [3]), 30 linked to 20.
struct MenuTree {
    Tree tree;
    Item *group;
    Menu *menu;
    // Each AttachChildrenToLastChoice follows the Insert of its row, so A belongs to choice 10 and
    // B to choice 20; 30 brings no row of its own but is linked to 20. InitValues runs after every
    // choice exists, which leaves the menu on "Ten", and both levels are expanded so the choice
    // rows can be drawn.
    MenuTree()
    {
        group = tree.Insert(new Item("Group", 0, ""));
        menu = tree.Insert(new Menu("Mode", 1, ""), group);
        menu->AddChoice(10, "Ten");
        tree.Insert(new Number("A", 2, ""), menu);
        menu->AttachChildrenToLastChoice();
        menu->AddChoice(0, "---");
        menu->AddChoice(20, "Twenty");
        tree.Insert(new Number("B", 3, ""), menu);
        menu->AttachChildrenToLastChoice();
        menu->AddChoice(30, "Thirty");
        menu->SetLastChoiceLink(20);
        menu->AddChoice(0, "Zero");
        tree.InitValues();
        group->Expand(true);
        menu->Expand(true);
    }
};

} // namespace

TEST(OptionTree, MenuChoicesBringTheirRows)
{
    struct Case {
        int value;
        bool accepted;
        QStringList rows;
        QString text;
    };
    // The "---" entry is also added with value 0, yet setting 0 shows "Zero"; 99 matches no
    // choice, so the menu stays on 10 with row A and is not marked changed.
    const Case cases[] = {
        {10, true, {"Group", "Mode", "A"}, "Ten"},    {20, true, {"Group", "Mode", "B"}, "Twenty"},
        {30, true, {"Group", "Mode", "B"}, "Thirty"}, // shows the rows of the linked choice
        {0, true, {"Group", "Mode"}, "Zero"},         // a separator is no choice, 0 still is
        {99, false, {"Group", "Mode", "A"}, "Ten"},   // refused: the item keeps what it showed
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.value);
        MenuTree t;
        EXPECT_EQ(t.menu->valueText(), "Ten"); // the first choice after building
        EXPECT_EQ(t.tree.UserSetValue(t.menu, c.value), c.accepted);
        EXPECT_EQ(labels(t.tree), c.rows);
        EXPECT_EQ(t.menu->valueText(), c.text);
        EXPECT_EQ(t.menu->isChanged(), c.accepted && c.value != 10);
    }
}

TEST(OptionTree, LoadFillsHiddenRowsAndStoreTakesOnlyShownOnes)
{
    MenuTree t;
    // The menu is loaded as 20, so only B is drawn, but A still receives 7 while it is hidden.
    load(t.tree, {{1, 20}, {2, 7}, {3, 9}});
    EXPECT_EQ(labels(t.tree), QStringList({"Group", "Mode", "B"}));
    EXPECT_FALSE(t.menu->isChanged()); // a load clears the marks
    t.tree.UserSetValue(t.menu, 10);
    EXPECT_EQ(t.tree.drawnRows().last()->value(), 7); // the hidden row got its value
    EXPECT_EQ(store(t.tree), (std::map<int, int>{{1, 10}, {2, 7}}));
}

TEST(OptionTree, NumberRangesTablesAndSpecialValues)
{
    static const int table[] = {32, 64, 128};
    struct Case {
        const char *name;
        int value;
        bool accepted;
        QString text;
    };
    // Each case starts from the special value -1; both 301 and -2 fall outside 0..300 and are not
    // the special value, so the text stays "Default".
    const Case cases[] = {
        {"in range", 50, true, "50 Hz"},
        {"above", 301, false, "Default"},
        {"special", -1, true, "Default"},
        {"below", -2, false, "Default"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Tree tree;
        auto *n = tree.Insert(new Number("Freq", 1, ""));
        n->SetRange(0, 300, true);
        n->SetSpecial(-1, "Default");
        n->SetFormat("%i Hz");
        ASSERT_TRUE(n->SetValue(-1));
        EXPECT_EQ(n->SetValue(c.value), c.accepted);
        EXPECT_EQ(n->valueText(), c.text);
    }
    Tree tree;
    auto *t = tree.Insert(new Number("Rate", 1, ""));
    // With a value table, the range 0..2 counts positions in the table, while SetValue takes only
    // the table's own values.
    t->SetRange(0, 2, true);
    t->SetValueTable(table, 3);
    t->SetFormatter([](int, int v) { return QString("%1 k").arg(v); });
    EXPECT_FALSE(t->SetValue(1)); // a position is not a value of the table
    EXPECT_TRUE(t->SetValue(64));
    EXPECT_EQ(t->valueText(), "64 k");
    // With no range set, the value is not checked.
    auto *plain = tree.Insert(new Number("Plain", 2, ""));
    EXPECT_TRUE(plain->SetValue(-12345)); // unchecked
    EXPECT_EQ(plain->valueText(), "-12345");
}

TEST(OptionTree, SpecialValueAndNoHideRowsButLoadStillFillsThem)
{
    Tree tree;
    auto *min = tree.Insert(new Number("Min", 1, ""));
    static const int table[] = {32, 64};
    min->SetRange(0, 1, true);
    min->SetValueTable(table, 2);
    min->SetSpecial(0, "Off");
    auto *enforce = tree.Insert(new YesNo("Enforce", 2, ""), min);
    auto *adv = tree.Insert(new YesNo("Advanced", 3, ""));
    tree.Insert(new YesNo("Deep", 4, ""), adv);
    // Min loads as its special value 0 and Advanced as 0, so Enforce and Deep stay hidden; load
    // still sets Enforce to 1.
    load(tree, {{1, 0}, {2, 1}, {3, 0}, {4, 1}});
    EXPECT_EQ(labels(tree), QStringList({"Min", "Advanced"}));
    EXPECT_EQ(enforce->value(), 1);
    EXPECT_TRUE(min->hasExpander()); // stashed rows keep the expander
    tree.UserSetValue(min, 64);
    tree.UserSetValue(adv, 1);
    EXPECT_EQ(labels(tree), QStringList({"Min", "Enforce", "Advanced", "Deep"}));
}

TEST(OptionTree, DragStepsThroughTheTableAndReachesTheSpecialValue)
{
    static const int table[] = {32, 40, 48};
    Tree tree;
    auto *n = tree.Insert(new Number("Min", 1, ""));
    n->SetRange(0, 2, true);
    n->SetValueTable(table, 3);
    n->SetSpecial(0, "Off");
    ASSERT_TRUE(n->SetValue(32));
    // The drag's lower bound is -1, one position below the table, and that position stands for the
    // special value 0.
    n->BeginDrag();
    EXPECT_EQ(n->dragLower(), -1);
    // The loop is capped at 50 moves so the test cannot hang if the value never reaches 0.
    for (int i = 0; i < 50 && n->value() != 0; ++i)
        n->DragMove(-5);
    EXPECT_EQ(n->value(), 0);
    EXPECT_EQ(n->valueText(), "Off");
    for (int i = 0; i < 200; ++i)
        n->DragMove(+5);
    EXPECT_EQ(n->value(), 48); // clamped at the last entry
    n->EndDrag();
    EXPECT_FALSE(n->DragMove(-100)); // no drag, no change

    auto *ranged = tree.Insert(new Number("Hz", 2, ""));
    // Without a table, dragging down below 32 lands on the special value 0 rather than on 31.
    ranged->SetRange(32, 1000, true);
    ranged->SetSpecial(0, "Off");
    ASSERT_TRUE(ranged->SetValue(40));
    ranged->BeginDrag();
    for (int i = 0; i < 400 && ranged->value() != 0; ++i)
        ranged->DragMove(-3);
    EXPECT_EQ(ranged->value(), 0); // one step below the minimum
}

TEST(OptionTree, KeyboardOrderAndActivation)
{
    MenuTree t;
    auto *frame = t.tree.Insert(new Item("Frame", 0, ""));
    auto *bit = t.tree.Insert(new YesNo("Bit", 5, ""), frame);
    frame->Expand(true);
    // Rows: Group, Mode, A, Frame, Bit.
    using K = Tree::Key;
    // With nothing selected, Down selects the first row.
    t.tree.HandleKey(K::Down);
    EXPECT_EQ(t.tree.selection()->label(), "Group");
    t.tree.HandleKey(K::End);
    EXPECT_EQ(t.tree.selection(), bit);
    EXPECT_EQ(t.tree.HandleKey(K::BackTab), frame); // from a value row: moves up and activates
    EXPECT_EQ(t.tree.HandleKey(K::Tab), nullptr);   // Frame is a header: no move
    t.tree.HandleKey(K::Left);                      // collapses the header
    EXPECT_EQ(labels(t.tree), QStringList({"Group", "Mode", "A", "Frame"}));
    t.tree.HandleKey(K::Home);
    // Home selects Group and Down moves to Mode; Tab then moves to A (row 2) and returns it as
    // activated, and Enter activates that same selection.
    t.tree.HandleKey(K::Down);
    EXPECT_EQ(t.tree.HandleKey(K::Tab), t.tree.drawnRows()[2]); // Tab moves and activates
    EXPECT_EQ(t.tree.HandleKey(K::Enter), t.tree.drawnRows()[2]);
}

TEST(OptionTree, InfoTextsAndColumnClamps)
{
    MenuTree t;
    t.tree.SetDefaultInfo(true, "Title", "About");
    EXPECT_EQ(t.tree.infoTitle(), "Title");
    // The source receives the item's id, so the menu (id 1) reads "about 1".
    t.tree.SetDescriptionSource([](int id, int) { return QString("about %1").arg(id); });
    t.tree.SetSelection(t.menu);
    EXPECT_EQ(t.tree.infoText(), "about 1");
    // An item's own description goes before the source's.
    t.tree.SetSelection(t.tree.Insert(new Item("Own", 4, "own"), t.group));
    EXPECT_EQ(t.tree.infoText(), "own");
    struct Case {
        int x, pane, expected;
    };
    // A drag ending at 10 is raised to 41, one at 390 in a 400-wide pane is lowered to 375, 25
    // short of the edge, and 200 is kept as it is.
    for (const Case &c : {Case{10, 400, 41}, Case{390, 400, 375}, Case{200, 400, 200}}) {
        t.tree.EndDividerDrag(c.x, c.pane);
        EXPECT_EQ(t.tree.labelColumn(), c.expected);
    }
    // SetLabelColumn has a lower floor than the divider drag: 5 becomes 16, not 41.
    t.tree.SetLabelColumn(5, 400);
    EXPECT_EQ(t.tree.labelColumn(), 16);
}
