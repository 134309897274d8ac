/*
 * Tests free MiscMFC functions that work on any QTableView. EditListSubItem runs a modal line edit
 * over one cell and reports whether it was committed. DragListSubItem runs a modal drag of one
 * cell's picture up and down its column and returns the row dropped on, or -1. ListSubItemHitTest
 * maps a viewport point to a row and column, DrawListInsertMark shows a two-pixel line at a row's
 * top, and CreateTextDragImage renders text as a picture. The edit and drag functions block until
 * done, so tests queue their steps with a zero timer that runs inside the functions' event loops.
 */
#include "uikit/ListControlUtils.h"

#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <functional>

namespace {

// A table of ten rows and three columns, shown.
class ListUtilsTest : public ::testing::Test {
protected:
    ListUtilsTest()
        : m_model(10, 3)
    {
        for (int row = 0; row < 10; ++row)
            for (int column = 0; column < 3; ++column)
                m_model.setItem(row, column,
                                new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        m_view.setModel(&m_model);
        m_view.resize(400, 300);
        m_view.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_view));
    }

    QPoint cellCentre(int row, int column) const
    {
        return m_view.visualRect(m_model.index(row, column)).center();
    }
    // Runs `step` once the modal loop of the function under test has started.
    static void soon(const std::function<void()> &step) { QTimer::singleShot(0, step); }

    QStandardItemModel m_model;
    QTableView m_view;
};

QLineEdit *openCellEdit(QTableView &view)
{
    // The cell editor is found by its object name among the viewport's children; the search gives
    // nullptr once the editor is gone.
    return view.viewport()->findChild<QLineEdit *>(QStringLiteral("9191"));
}

} // namespace

TEST_F(ListUtilsTest, ModalCellEdit)
{
    struct Case {
        const char *name;
        std::function<void(QTableView &)> finish;
        bool committed;
    };
    // Enter commits and Escape cancels. A press on another cell, outside the edit, also commits.
    const Case cases[] = {
        {"Enter commits", [](QTableView &v) { QTest::keyClick(openCellEdit(v), Qt::Key_Return); }, true},
        {"Escape cancels", [](QTableView &v) { QTest::keyClick(openCellEdit(v), Qt::Key_Escape); }, false},
        {"a press outside the edit commits",
         [](QTableView &v) {
             QTest::mousePress(v.viewport(), Qt::LeftButton, {},
                               v.visualRect(v.model()->index(7, 0)).center());
         },
         true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_model.item(2, 1)->setText(QStringLiteral("before"));
        // Queued before the call, so it runs while EditListSubItem's loop is running with the edit
        // open.
        soon([&] {
            QLineEdit *edit = openCellEdit(m_view);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("before"));
            edit->setText(QStringLiteral("after"));
            c.finish(m_view);
        });
        // On cancel `out` keeps this value; on commit it receives the new text.
        QString out = QStringLiteral("untouched");
        const bool committed = MiscMFC::EditListSubItem(&m_view, 2, 1, &out);
        EXPECT_EQ(committed, c.committed);
        EXPECT_EQ(m_model.item(2, 1)->text(),
                  c.committed ? QStringLiteral("after") : QStringLiteral("before"));
        EXPECT_EQ(out, c.committed ? QStringLiteral("after") : QStringLiteral("untouched"));
        // The editor is gone once the call returns, whatever the outcome.
        EXPECT_EQ(openCellEdit(m_view), nullptr);
    }
}

QLabel *dragImage(QTableView &view)
{
    return view.viewport()->findChild<QLabel *>(QStringLiteral("CellDragImage"));
}

TEST_F(ListUtilsTest, DraggingACellUpAndDownItsColumn)
{
    struct Case {
        const char *name;
        std::function<void()> end; // what the hand does once the drag runs
        int answer;
        bool cancelled;
    };
    // A release on a row answers that row. A release above the list answers row 0. A right press,
    // Escape or hiding the list cancels with -1.
    const Case cases[] = {
        {"released on another row",
         [this] { QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, cellCentre(5, 1)); }, 5, false},
        {"released above the list, which holds the pointer in its column",
         [this] { QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, QPoint(20, -30)); }, 0, false},
        {"a right button press cancels",
         [this] { QTest::mousePress(m_view.viewport(), Qt::RightButton, {}, cellCentre(6, 1)); }, -1, true},
        {"Escape cancels", [this] { QTest::keyClick(m_view.viewport(), Qt::Key_Escape); }, -1, true},
        {"hiding the list cancels", [this] { m_view.hide(); }, -1, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_view.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&m_view));
        const QRect cell = m_view.visualRect(m_model.index(3, 1));
        soon([&] {
            // The cell's picture follows the pointer up and down at the cell's left, while the
            // cell itself shows empty and keeps its text.
            QLabel *image = dragImage(m_view);
            ASSERT_NE(image, nullptr);
            EXPECT_TRUE(image->isVisible());
            // The picture starts exactly over the dragged cell.
            EXPECT_EQ(image->geometry(), cell);
            QTest::mouseMove(m_view.viewport(), cellCentre(5, 1));
            // The 40-pixel sideways move is ignored: the picture keeps the cell's x and centres
            // vertically on the pointer.
            QTest::mouseMove(m_view.viewport(), cellCentre(6, 1) + QPoint(40, 0));
            EXPECT_EQ(image->x(), cell.x());
            EXPECT_EQ(image->y(), cellCentre(6, 1).y() - cell.height() / 2);
            EXPECT_EQ(m_model.item(3, 1)->text(), QStringLiteral("r3c1"));
            const QImage shown = m_view.viewport()->grab(cell).toImage();
            EXPECT_EQ(shown.pixelColor(cell.width() / 2, cell.height() / 2),
                      m_view.palette().color(QPalette::Base))
                << "the dragged cell shows empty";
            c.end();
        });
        // Starts opposite to the expected value, so the check passes only if the call writes it.
        bool cancelled = !c.cancelled;
        EXPECT_EQ(MiscMFC::DragListSubItem(&m_view, 3, 1, &cancelled), c.answer);
        EXPECT_EQ(cancelled, c.cancelled);
        EXPECT_EQ(dragImage(m_view), nullptr) << "the picture goes with the drag";
        // The drag releases its mouse grab before returning.
        EXPECT_EQ(QWidget::mouseGrabber(), nullptr);
        EXPECT_TRUE(m_view.selectionModel()->isRowSelected(c.cancelled ? 3 : c.answer, QModelIndex()))
            << "a cancel leaves the selection as the drag began";
        // The drag itself moves no data; the cell keeps its text.
        EXPECT_EQ(m_model.item(3, 1)->text(), QStringLiteral("r3c1"));
    }
}

TEST_F(ListUtilsTest, ACellDraggedBelowTheLastRowLandsOnNoRow)
{
    m_model.setRowCount(3);
    // Three rows leave empty space below them, and 3 pixels above the viewport's bottom lies past
    // every row.
    const QPoint below(20, m_view.viewport()->height() - 3);
    ASSERT_EQ(m_view.rowAt(below.y()), -1);
    soon([&] { QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, below); });
    bool cancelled = true;
    EXPECT_EQ(MiscMFC::DragListSubItem(&m_view, 1, 1, &cancelled), -1);
    EXPECT_FALSE(cancelled) << "a drop, not a cancel";
}

TEST_F(ListUtilsTest, HoldingACellNearTheBottomEdgeScrollsTheListToRowsOutOfSight)
{
    m_model.setRowCount(60);
    const int rowsInSight = m_view.rowAt(m_view.viewport()->height() - 1);
    ASSERT_GT(rowsInSight, 0);
    // Between 1 and 19 rows are in sight, so row 20 starts out of sight.
    ASSERT_LT(rowsInSight, 20);
    const QPoint nearBottom(cellCentre(0, 1).x(), m_view.viewport()->height() - 2);
    int landed = -1;
    soon([&] {
        QTest::mouseMove(m_view.viewport(), nearBottom);
        // The list goes on scrolling while the pointer rests there.
        EXPECT_TRUE(QTest::qWaitFor([&] { return m_view.rowAt(nearBottom.y()) >= 20; }, 10000));
        landed = m_view.rowAt(nearBottom.y());
        QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, nearBottom);
    });
    const int answer = MiscMFC::DragListSubItem(&m_view, 0, 1);
    // The answer is at least row 20 and no earlier than the row seen under the pointer before the
    // release, since scrolling may continue in between.
    EXPECT_GE(answer, 20);
    EXPECT_GE(answer, landed);
    EXPECT_TRUE(m_view.selectionModel()->isRowSelected(answer, QModelIndex()));
}

TEST_F(ListUtilsTest, HitTestNamesRowAndColumn)
{
    // -2 is a value the call never returns, so the check shows the column was written.
    int column = -2;
    EXPECT_EQ(MiscMFC::ListSubItemHitTest(&m_view, cellCentre(4, 2), &column), 4);
    EXPECT_EQ(column, 2);
    const int right = m_view.columnViewportPosition(2) + m_view.columnWidth(2) + 5;
    EXPECT_EQ(MiscMFC::ListSubItemHitTest(&m_view, QPoint(right, cellCentre(4, 2).y()), &column), 4);
    // Right of the last column the row is still found, but the column is -1.
    EXPECT_EQ(column, -1);
    m_model.setRowCount(3);
    EXPECT_EQ(MiscMFC::ListSubItemHitTest(&m_view, QPoint(5, m_view.viewport()->height() - 2), &column), -1);
    // Below the last row the row is -1, while x = 5 still falls in column 0.
    EXPECT_EQ(column, 0);
}

TEST_F(ListUtilsTest, ListInsertMark)
{
    // The mark is a child widget found by its object name, and it is absent until first drawn.
    EXPECT_EQ(m_view.viewport()->findChild<QWidget *>(QStringLiteral("plintor-insert-mark")), nullptr);
    MiscMFC::DrawListInsertMark(&m_view, 3);
    QWidget *mark = m_view.viewport()->findChild<QWidget *>(QStringLiteral("plintor-insert-mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry().top(), m_view.rowViewportPosition(3));
    // The mark is 2 pixels tall, with its top at the row's top.
    EXPECT_EQ(mark->height(), 2);
    // The same row again changes nothing; -1 takes the mark away.
    mark->move(0, 0);
    MiscMFC::DrawListInsertMark(&m_view, 3);
    EXPECT_EQ(mark->geometry().top(), 0);
    MiscMFC::DrawListInsertMark(&m_view, -1);
    EXPECT_FALSE(mark->isVisible());
    // Once taken away, the same row draws it again.
    MiscMFC::DrawListInsertMark(&m_view, 3);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry().top(), m_view.rowViewportPosition(3));
}

TEST_F(ListUtilsTest, ListInsertMarkIsDrawnAndCanFollowTheLastRow)
{
    MiscMFC::DrawListInsertMark(&m_view, 2);
    const int y = m_view.rowViewportPosition(2);
    const QImage shown = m_view.viewport()->grab().toImage();
    // The mark is drawn in the palette's Text colour, distinct from the Base ground.
    EXPECT_EQ(shown.pixelColor(5, y), m_view.palette().color(QPalette::Text));
    EXPECT_NE(shown.pixelColor(5, y), m_view.palette().color(QPalette::Base));
    // The row count marks the place after the last row: the last row's bottom.
    const int rows = m_model.rowCount();
    // The row count, one past the last row, puts the mark's bottom at the last row's bottom; rows
    // + 1 hides it.
    MiscMFC::DrawListInsertMark(&m_view, rows);
    QWidget *mark = m_view.viewport()->findChild<QWidget *>(QStringLiteral("plintor-insert-mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry().bottom(),
              m_view.rowViewportPosition(rows - 1) + m_view.rowHeight(rows - 1) - 1);
    MiscMFC::DrawListInsertMark(&m_view, rows + 1);
    EXPECT_FALSE(mark->isVisible());
}

TEST(DragImages, TextPictureIsCutToItsSize)
{
    const QImage text = MiscMFC::CreateTextDragImage(QString(300, QLatin1Char('W'))).toImage();
    // 300 W characters are cut to a 200 x 15 picture.
    EXPECT_EQ(text.size(), QSize(200, 15));
    EXPECT_EQ(qAlpha(text.pixel(199, 0)), 0) << "the ground is transparent";
    int inked = 0;
    for (int x = 0; x < text.width(); ++x)
        for (int y = 0; y < text.height(); ++y)
            inked += qAlpha(text.pixel(x, y)) != 0 ? 1 : 0;
    // Some pixels are inked, so the text itself is drawn.
    EXPECT_GT(inked, 0);
}
