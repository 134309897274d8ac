/*
 * Checks the prioritised splitter in two layers. SplitterLayout is a model with no widgets: it
 * takes a priority order of panes and each pane's wanted and minimum size, hands out space in that
 * order with the last served pane taking the rest, turns that into pane sizes with panes below
 * their minimum collapsed, and turns a dropped bar into new wanted sizes. CSplitterWndEx is a
 * splitter widget fed the same order and sizes, driven by real resizes and mouse drags. Without an
 * accepted order, the layout keeps each pane's own size and the widget matches a plain QSplitter.
 */
#include "uikit/SplitterLayout.h"
#include "uikit/SplitterWndEx.h"

#include <QSplitterHandle>
#include <QTest>

#include <gtest/gtest.h>

#include <numeric>
#include <vector>

using MiscMFC::SplitterLayout;

namespace {

struct PaneInfo {
    int wanted;
    int minimum;
};

SplitterLayout prioritised(const std::vector<int> &order, const std::vector<PaneInfo> &panes)
{
    // Builds a layout from a priority order and per-pane wanted and minimum sizes; a refused order
    // fails the calling test through EXPECT_TRUE.
    SplitterLayout layout(int(panes.size()));
    EXPECT_TRUE(layout.setPriorities(order));
    for (int i = 0; i < int(panes.size()); ++i)
        layout.setPaneInfo(i, panes[i].wanted, panes[i].minimum);
    return layout;
}

// The main window's two splitters as it sets them up: the lower row over the file list (wanted
// height stored 240, plus its bar), and tree 200 / editor 300 / info the rest.
const std::vector<int> kRowsOrder = {1, 0};
// The rows' last served pane, pane 0, has wanted size 0, since it is handed whatever remains.
const std::vector<PaneInfo> kRows = {{0, 0}, {250, 235}};
const std::vector<int> kColumnsOrder = {1, 0, 2};
const std::vector<PaneInfo> kColumns = {{200, 50}, {300, 250}, {500, 140}};

} // namespace

TEST(SplitterLayout, HandsOutSpaceInPriorityOrder)
{
    struct Case {
        const char *name;
        std::vector<int> order;
        std::vector<PaneInfo> panes;
        int available;
        QList<int> handed;
    };
    // handedSizes serves panes in order: rows {1, 0} sharing 600 give pane 1 its 250 and pane 0
    // the other 350; columns {1, 0, 2} sharing 420 give the editor 300, the tree the 120 left and
    // info nothing; no room or a negative length gives every pane 0.
    const Case cases[] = {
        {"rows, room for both", kRowsOrder, {{0, 0}, {250, 0}}, 600, {350, 250}},
        {"rows, lower row takes all", kRowsOrder, {{0, 0}, {250, 0}}, 200, {0, 200}},
        {"columns", kColumnsOrder, {{200, 0}, {300, 0}, {0, 0}}, 1000, {200, 300, 500}},
        {"columns, wider window", kColumnsOrder, {{200, 0}, {300, 0}, {0, 0}}, 1200, {200, 300, 700}},
        {"columns, editor first", kColumnsOrder, {{200, 0}, {300, 0}, {0, 0}}, 420, {120, 300, 0}},
        {"nothing to hand out", kColumnsOrder, {{200, 0}, {300, 0}, {0, 0}}, 0, {0, 0, 0}},
        {"negative size", kRowsOrder, {{0, 0}, {250, 0}}, -5, {0, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prioritised(c.order, c.panes).handedSizes(c.available), c.handed);
    }
}

TEST(SplitterLayout, PaneSizesForWindowSizes)
{
    struct Case {
        const char *name;
        const std::vector<int> &order;
        const std::vector<PaneInfo> &panes;
        int available;
        QList<int> sizes;
    };
    // layout leaves 10 per bar out of the pane sizes, so 550 + 240 is 790 of 800 and 200 + 300 +
    // 480 is 980 of 1000; a pane that would end below its minimum collapses to 0 and another pane
    // takes its length, as 600 gives {200, 380, 0}.
    const Case cases[] = {
        {"rows, tall window", kRowsOrder, kRows, 800, {550, 240}},
        {"rows, short window keeps the lower row", kRowsOrder, kRows, 300, {50, 240}},
        {"rows, lower row below its minimum collapses", kRowsOrder, kRows, 240, {230, 0}},
        {"columns", kColumnsOrder, kColumns, 1000, {200, 300, 480}},
        {"columns, only info grows", kColumnsOrder, kColumns, 1200, {200, 300, 680}},
        {"columns, info below its minimum collapses", kColumnsOrder, kColumns, 600, {200, 380, 0}},
        {"columns, narrow", kColumnsOrder, kColumns, 450, {150, 280, 0}},
        {"columns, tree wanted below its minimum",
         kColumnsOrder,
         {{40, 50}, {300, 250}, {0, 140}},
         1000,
         {0, 300, 680}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(prioritised(c.order, c.panes).layout(c.available), c.sizes);
    }
}

TEST(SplitterLayout, RefusesAnOrderThatIsNoPermutation)
{
    // A duplicate, a wrong length, an index out of range and a negative index are each refused,
    // and a refused order leaves the layout unprioritised.
    const std::vector<std::vector<int>> orders = {{0, 0, 1}, {0, 1}, {0, 1, 3}, {-1, 0, 1}};
    for (const std::vector<int> &order : orders) {
        SplitterLayout layout(3);
        EXPECT_FALSE(layout.setPriorities(order));
        EXPECT_FALSE(layout.isPrioritised());
    }
}

TEST(SplitterLayout, DroppedBarChangesWantedSizes)
{
    // After the drop the panes are handed the length they share now: the two beside the bar as
    // they now ask, the last served one the rest.
    struct Case {
        const char *name;
        const std::vector<int> &order;
        std::vector<PaneInfo> panes;
        QList<int> current;
        int bar;      // the bar after this pane
        int position; // where its leading edge was dropped
        QList<int> handed;
    };
    // In every case the handed sizes add up to the length shared before the drop, 590 for the rows
    // and 980 for the columns; the bar dragged to 0 collapses the tree and the editor takes its
    // 200, giving 500.
    const Case cases[] = {
        {"both rows shown, bar down 40", kRowsOrder, kRows, {350, 240}, 0, 390, {380, 210}},
        {"both rows shown, bar up 40", kRowsOrder, kRows, {350, 240}, 0, 310, {300, 290}},
        {"collapsed tree opened by less than its minimum",
         kColumnsOrder,
         kColumns,
         {0, 300, 680},
         0,
         20,
         {63, 237, 680}},
        {"collapsed tree opened wide", kColumnsOrder, kColumns, {0, 300, 680}, 0, 120, {120, 180, 680}},
        {"collapsed lower row pulled up a little", kRowsOrder, kRows, {590, 0}, 0, 570, {342, 248}},
        {"collapsed lower row pulled up far", kRowsOrder, kRows, {590, 0}, 0, 290, {290, 300}},
        {"bar dragged to the window's edge", kColumnsOrder, kColumns, {200, 300, 480}, 0, 0, {0, 500, 480}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        SplitterLayout layout = prioritised(c.order, c.panes);
        layout.trackDrop(c.bar, c.position, c.current);
        // The shared length is the sum of the current sizes, so the check does not depend on bar
        // widths.
        EXPECT_EQ(layout.handedSizes(std::accumulate(c.current.begin(), c.current.end(), 0)), c.handed);
    }
}

TEST(SplitterLayout, WithoutPrioritiesPanesKeepTheirOwnSizes)
{
    // Without priorities, panes keep their wanted sizes and the last pane takes the rest; a drop
    // of bar 0 at 240 makes pane 0 240 and pane 2 shrinks from 480 to 440.
    SplitterLayout layout(3);
    layout.setPaneInfo(0, 200, 50);
    layout.setPaneInfo(1, 300, 0);
    EXPECT_EQ(layout.layout(1000), QList<int>({200, 300, 480}));
    layout.trackDrop(0, 240, {200, 300, 480});
    EXPECT_EQ(layout.layout(1000), QList<int>({240, 300, 440}));
    layout.trackDrop(0, 30, {240, 300, 440}); // below the minimum: collapses
    EXPECT_EQ(layout.handedSizes(1000).value(0), 0);
}

namespace {

// Three plain child widgets side by side, owned by the splitter.
struct ThreePanes {
    CSplitterWndEx splitter{Qt::Horizontal};
    ThreePanes()
    {
        for (int i = 0; i < 3; ++i)
            splitter.addWidget(new QWidget);
    }
};

void prioritise(CSplitterWndEx &splitter)
{
    // The widget takes the priority order as bytes; true turns the rules on, and the column info
    // repeats kColumns.
    const uint8_t order[] = {1, 0, 2};
    splitter.SetPriorities(true, order);
    for (int i = 0; i < 3; ++i)
        splitter.SetColumnInfo(i, kColumns[i].wanted, kColumns[i].minimum);
}

} // namespace

TEST(SplitterWndEx, WindowResizeChangesOnlyTheLastServedPane)
{
    ThreePanes panes;
    prioritise(panes.splitter);
    // Only info's width follows the window until it would fall below its minimum of 140; at 600 it
    // would get 80, so it collapses and the editor takes that length.
    const std::pair<int, QList<int>> steps[] = {
        {1000, {200, 300, 480}},
        {1200, {200, 300, 680}},
        {900, {200, 300, 380}},
        {600, {200, 380, 0}},
    };
    panes.splitter.show();
    for (const auto &[width, sizes] : steps) {
        SCOPED_TRACE(width);
        panes.splitter.resize(width, 300);
        EXPECT_EQ(panes.splitter.sizes(), sizes);
    }
}

TEST(SplitterWndEx, DraggedBarMovesThroughThePriorityRules)
{
    ThreePanes panes;
    prioritise(panes.splitter);
    panes.splitter.resize(1000, 300);
    panes.splitter.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panes.splitter));

    QSplitterHandle *bar = panes.splitter.handle(1); // between the tree and the editor
    const QPoint grab(5, 150);
    // Press, two moves and a release 40 pixels right go through the widget's own drag handling, so
    // the drop reaches the priority rules: the tree gains 40 and the editor loses them.
    QTest::mousePress(bar, Qt::LeftButton, {}, grab);
    QTest::mouseMove(bar, grab + QPoint(20, 0));
    QTest::mouseMove(bar, grab + QPoint(40, 0));
    QTest::mouseRelease(bar, Qt::LeftButton, {}, grab + QPoint(40, 0));

    EXPECT_EQ(panes.splitter.sizes(), QList<int>({240, 260, 480}));
    // The tree and the editor keep what the drop gave them when the window grows.
    panes.splitter.resize(1200, 300);
    EXPECT_EQ(panes.splitter.sizes(), QList<int>({240, 260, 680}));
}

TEST(SplitterWndEx, WithoutPrioritiesItIsAPlainSplitter)
{
    ThreePanes panes;
    QSplitter plain(Qt::Horizontal);
    // 10-pixel bars match the width the expected sizes in this file leave for each bar.
    plain.setHandleWidth(10);
    for (int i = 0; i < 3; ++i)
        plain.addWidget(new QWidget);
    // Both splitters get the same size, sizes and resize, so any difference in the outcome comes
    // from the prioritised class.
    for (QSplitter *splitter : {static_cast<QSplitter *>(&panes.splitter), &plain}) {
        splitter->resize(1000, 300);
        splitter->show();
        splitter->setSizes({200, 300, 480});
        splitter->resize(1300, 300);
    }
    EXPECT_FALSE(panes.splitter.isPrioritised());
    EXPECT_EQ(panes.splitter.sizes(), plain.sizes());
}
