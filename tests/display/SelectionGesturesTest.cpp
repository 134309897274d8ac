// Selecting files in the list with a real mouse and keyboard: every gesture leaves the pointer
// free for the next click, and Shift extends from the row the user last chose.
#include "DisplayRun.h"
#include "DisplayFiles.h"

namespace {

class SelectionGestures : public DisplayRun {
protected:
    void SetUp() override
    {
        DisplayRun::SetUp();
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), 14));
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == 14; })) << "the folder was not listed";
        m_name = column(QStringLiteral("Filename"));
        ASSERT_GT(m_name, 0);
    }

    // A row's state column, where a click only selects.
    void click(int row, const char *keys = nullptr) { clickCell(row, 0, keys); }

    DisplayFiles m_files;
    int m_name = -1;
};

TEST_F(SelectionGestures, CtrlClickLeavesThePointerFreeForTheNextClick)
{
    click(0);
    ASSERT_TRUE(waitForSelection({0}));
    click(3, "ctrl");
    ASSERT_TRUE(waitForSelection({0, 3}));
    EXPECT_EQ(ask(QStringLiteral("list")).value(QStringLiteral("grabber")).toString().toStdString(), "")
        << "the list still holds the pointer";
    click(6);
    EXPECT_TRUE(waitForSelection({6})) << "the click after a Ctrl+click did not reach the list";
    // Ctrl+click on a selected row takes it out.
    click(8, "ctrl");
    ASSERT_TRUE(waitForSelection({6, 8}));
    click(6, "ctrl");
    EXPECT_TRUE(waitForSelection({8}));
}

TEST_F(SelectionGestures, RowSweepSelectsTheRowsAndLeavesThePointerFree)
{
    click(6);
    ASSERT_TRUE(waitForSelection({6}));
    drag({cellPoint(1, 0), cellPoint(1, 0, 0.6), cellPoint(2, 0, 0.6), cellPoint(3, 0, 0.6), cellPoint(4, 0, 0.6)},
         "ctrl");
    ASSERT_TRUE(waitForSelection({1, 2, 3, 4, 6}));
    click(9);
    EXPECT_TRUE(waitForSelection({9})) << "the click after a sweep did not reach the list";
    // A drag that leaves a name's cell up or down sweeps over rows.
    drag({cellPoint(2, m_name, 0.2), cellPoint(2, m_name, 0.25), cellPoint(3, m_name, 0.25),
          cellPoint(4, m_name, 0.25), cellPoint(5, m_name, 0.25)});
    ASSERT_TRUE(waitForSelection({2, 3, 4, 5}));
    click(12);
    EXPECT_TRUE(waitForSelection({12})) << "the click after a sweep did not reach the list";
}

TEST_F(SelectionGestures, TextPickInACellLeavesThePointerFree)
{
    click(2);
    ASSERT_TRUE(waitForSelection({2}));
    // A short drag along the file name picks part of its text.
    std::vector<QPoint> points;
    for (double fraction : {0.05, 0.1, 0.15, 0.2, 0.25, 0.3, 0.35})
        points.push_back(cellPoint(5, m_name, fraction));
    drag(points);
    ASSERT_TRUE(waitUntil([&] {
        return ask(QStringLiteral("list")).value(QStringLiteral("focus")).toString() == QLatin1String("FileList");
    }));
    click(10);
    EXPECT_TRUE(waitForSelection({10})) << "the click after a text pick did not reach the list";
    click(11);
    EXPECT_TRUE(waitForSelection({11}));
}

TEST_F(SelectionGestures, ShiftClickExtendsFromTheLastClickedRow)
{
    click(0);
    ASSERT_TRUE(waitForSelection({0}));
    key(QStringLiteral("Down"), 3);
    ASSERT_TRUE(waitForSelection({3}));
    click(8);
    ASSERT_TRUE(waitForSelection({8}));
    click(11, "shift");
    EXPECT_TRUE(waitForSelection({8, 9, 10, 11}));

    click(0);
    ASSERT_TRUE(waitForSelection({0}));
    click(1, "shift");
    EXPECT_TRUE(waitForSelection({0, 1}));
    // Shift+click again takes the range from the same mark, up as well as down.
    click(4, "shift");
    EXPECT_TRUE(waitForSelection({0, 1, 2, 3, 4}));
}

TEST_F(SelectionGestures, ShiftArrowsExtendFromTheLastClickedRow)
{
    click(0);
    key(QStringLiteral("Down"), 2);
    ASSERT_TRUE(waitForSelection({2}));
    click(7);
    ASSERT_TRUE(waitForSelection({7}));
    key(QStringLiteral("shift+Down"), 2);
    EXPECT_TRUE(waitForSelection({7, 8, 9}));
    key(QStringLiteral("shift+Up"), 4);
    EXPECT_TRUE(waitForSelection({5, 6, 7}));
    // A Ctrl+click moves the mark too.
    click(12, "ctrl");
    ASSERT_TRUE(waitForSelection({5, 6, 7, 12}));
    click(10, "shift");
    EXPECT_TRUE(waitForSelection({10, 11, 12}));
}

// Home and End select the first or last file, with Ctrl too, also when the row they reach is
// current already but no longer selected (its selection taken off by Ctrl+click).
TEST_F(SelectionGestures, HomeAndEndSelectWithOrWithoutCtrl)
{
    struct Step {
        const char *what;
        const char *keys;   // pressed on the list
        int ctrlClickFirst; // a row Ctrl+clicked first (its selection taken off), or -1
        std::vector<int> selected;
    };
    const Step steps[] = {
        {"Ctrl+End", "ctrl+End", -1, {13}},
        {"Ctrl+Home", "ctrl+Home", -1, {0}},
        {"Home on the current row after its selection was taken off", "Home", 0, {0}},
        {"End", "End", -1, {13}},
        {"End on the current row after its selection was taken off", "End", 13, {13}},
        {"Ctrl+Home on the first row, unselected", "ctrl+Home", -2, {0}},
    };
    click(5);
    ASSERT_TRUE(waitForSelection({5}));
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        if (step.ctrlClickFirst >= 0) {
            click(step.ctrlClickFirst, "ctrl");
            ASSERT_TRUE(waitForSelection({}));
        } else if (step.ctrlClickFirst == -2) {
            // The first row current and nothing selected: Home, then Ctrl+click it off.
            key(QStringLiteral("Home"));
            ASSERT_TRUE(waitForSelection({0}));
            click(0, "ctrl");
            ASSERT_TRUE(waitForSelection({}));
        }
        key(QLatin1String(step.keys));
        EXPECT_TRUE(waitForSelection(step.selected));
    }
}

} // namespace
