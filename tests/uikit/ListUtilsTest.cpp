#include "TempDir.h"
#include "uikit/ListControlUtils.h"

#include <QImage>
#include <QLineEdit>
#include <QStandardItemModel>
#include <QTableView>
#include <QTest>
#include <QTimer>
#include <QTreeView>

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
        soon([&] {
            QLineEdit *edit = openCellEdit(m_view);
            ASSERT_NE(edit, nullptr);
            EXPECT_EQ(edit->text(), QStringLiteral("before"));
            edit->setText(QStringLiteral("after"));
            c.finish(m_view);
        });
        QString out = QStringLiteral("untouched");
        const bool committed = MiscMFC::EditListSubItem(&m_view, 2, 1, &out);
        EXPECT_EQ(committed, c.committed);
        EXPECT_EQ(m_model.item(2, 1)->text(),
                  c.committed ? QStringLiteral("after") : QStringLiteral("before"));
        EXPECT_EQ(out, c.committed ? QStringLiteral("after") : QStringLiteral("untouched"));
        EXPECT_EQ(openCellEdit(m_view), nullptr);
    }
}

TEST_F(ListUtilsTest, DraggingACellUpAndDownItsColumn)
{
    // Dropped on another row: that row is returned and selected; the cell keeps its text.
    soon([&] {
        QTest::mouseMove(m_view.viewport(), cellCentre(5, 1));
        QTest::mouseRelease(m_view.viewport(), Qt::LeftButton, {}, cellCentre(5, 1));
    });
    EXPECT_EQ(MiscMFC::DragListSubItem(&m_view, 1, 1), 5);
    EXPECT_TRUE(m_view.selectionModel()->isRowSelected(5, QModelIndex()));
    EXPECT_EQ(m_model.item(1, 1)->text(), QStringLiteral("r1c1"));

    // A right button press cancels: -1, and the selection stays as the drag began.
    soon([&] {
        QTest::mouseMove(m_view.viewport(), cellCentre(6, 1));
        QTest::mousePress(m_view.viewport(), Qt::RightButton, {}, cellCentre(6, 1));
    });
    EXPECT_EQ(MiscMFC::DragListSubItem(&m_view, 3, 1), -1);
    EXPECT_TRUE(m_view.selectionModel()->isRowSelected(3, QModelIndex()));
    EXPECT_FALSE(m_view.selectionModel()->isRowSelected(6, QModelIndex()));
    EXPECT_EQ(m_model.item(3, 1)->text(), QStringLiteral("r3c1"));
}

TEST_F(ListUtilsTest, HitTestNamesRowAndColumn)
{
    int column = -2;
    EXPECT_EQ(MiscMFC::ListSubItemHitTest(&m_view, cellCentre(4, 2), &column), 4);
    EXPECT_EQ(column, 2);
    const int right = m_view.columnViewportPosition(2) + m_view.columnWidth(2) + 5;
    EXPECT_EQ(MiscMFC::ListSubItemHitTest(&m_view, QPoint(right, cellCentre(4, 2).y()), &column), 4);
    EXPECT_EQ(column, -1);
    m_model.setRowCount(3);
    EXPECT_EQ(MiscMFC::ListSubItemHitTest(&m_view, QPoint(5, m_view.viewport()->height() - 2), &column), -1);
    EXPECT_EQ(column, 0);
}

TEST_F(ListUtilsTest, ListInsertMark)
{
    EXPECT_EQ(MiscMFC::ListInsertMarkRow(&m_view), -1);
    MiscMFC::DrawListInsertMark(&m_view, 3);
    EXPECT_EQ(MiscMFC::ListInsertMarkRow(&m_view), 3);
    QWidget *mark = m_view.viewport()->findChild<QWidget *>(QStringLiteral("plintor-insert-mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry().top(), m_view.rowViewportPosition(3));
    EXPECT_EQ(mark->height(), 2);
    // The same row again changes nothing; -1 takes the mark away.
    mark->move(0, 0);
    MiscMFC::DrawListInsertMark(&m_view, 3);
    EXPECT_EQ(mark->geometry().top(), 0);
    MiscMFC::DrawListInsertMark(&m_view, -1);
    EXPECT_FALSE(mark->isVisible());
    EXPECT_EQ(MiscMFC::ListInsertMarkRow(&m_view), -1);
}

TEST_F(ListUtilsTest, ListInsertMarkIsDrawnAndCanFollowTheLastRow)
{
    MiscMFC::DrawListInsertMark(&m_view, 2);
    const int y = m_view.rowViewportPosition(2);
    const QImage shown = m_view.viewport()->grab().toImage();
    EXPECT_EQ(shown.pixelColor(5, y), m_view.palette().color(QPalette::Text));
    EXPECT_NE(shown.pixelColor(5, y), m_view.palette().color(QPalette::Base));
    // The row count marks the place after the last row: the last row's bottom.
    const int rows = m_model.rowCount();
    MiscMFC::DrawListInsertMark(&m_view, rows);
    QWidget *mark = m_view.viewport()->findChild<QWidget *>(QStringLiteral("plintor-insert-mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry().bottom(),
              m_view.rowViewportPosition(rows - 1) + m_view.rowHeight(rows - 1) - 1);
    EXPECT_EQ(MiscMFC::ListInsertMarkRow(&m_view), rows);
    MiscMFC::DrawListInsertMark(&m_view, rows + 1);
    EXPECT_FALSE(mark->isVisible());
}

TEST(TreeInsertMark, MarksOnlyUnderAnExpandedParent)
{
    QStandardItemModel model;
    auto *parent = new QStandardItem(QStringLiteral("parent"));
    for (const char *name : {"one", "two"})
        parent->appendRow(new QStandardItem(QString::fromLatin1(name)));
    model.appendRow(parent);
    QTreeView tree;
    tree.setModel(&model);
    tree.resize(300, 200);
    tree.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&tree));
    const QModelIndex parentIndex = model.index(0, 0);
    const QModelIndex one = model.index(0, 0, parentIndex);

    MiscMFC::DrawTreeInsertMark(&tree, one, parentIndex);
    EXPECT_FALSE(MiscMFC::TreeInsertMarkItem(&tree).isValid()) << "the parent is collapsed";
    tree.expand(parentIndex);
    MiscMFC::DrawTreeInsertMark(&tree, one, parentIndex);
    EXPECT_EQ(MiscMFC::TreeInsertMarkItem(&tree), one);
    const QWidget *mark = tree.viewport()->findChild<QWidget *>(QStringLiteral("plintor-insert-mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_EQ(mark->x(), 2 * tree.indentation());
    EXPECT_EQ(mark->geometry().bottom(), tree.visualRect(one).bottom());
    // First under the parent marks the parent itself.
    MiscMFC::DrawTreeInsertMark(&tree, QModelIndex(), parentIndex);
    EXPECT_EQ(MiscMFC::TreeInsertMarkItem(&tree), parentIndex);
    MiscMFC::DrawTreeInsertMark(&tree, QModelIndex(), QModelIndex());
    EXPECT_FALSE(MiscMFC::TreeInsertMarkItem(&tree).isValid());
    EXPECT_FALSE(mark->isVisible());
}

TEST(DragImages, TextAndMaskedBitmaps)
{
    const QImage text = MiscMFC::CreateTextDragImage(QString(300, QLatin1Char('W'))).toImage();
    EXPECT_EQ(text.size(), QSize(200, 15));
    EXPECT_EQ(qAlpha(text.pixel(199, 0)), 0) << "the ground is transparent";
    int inked = 0;
    for (int x = 0; x < text.width(); ++x)
        for (int y = 0; y < text.height(); ++y)
            inked += qAlpha(text.pixel(x, y)) != 0 ? 1 : 0;
    EXPECT_GT(inked, 0);

    TempDir dir;
    QImage bitmap(4, 2, QImage::Format_RGB32);
    bitmap.fill(Qt::white);
    bitmap.setPixel(1, 1, qRgb(255, 0, 0));
    const QString path = dir.path(QStringLiteral("strip.png"));
    ASSERT_TRUE(bitmap.save(path));
    const QImage masked = MiscMFC::LoadBitmapImageList(path, Qt::white).toImage();
    ASSERT_EQ(masked.size(), QSize(4, 2));
    EXPECT_EQ(qAlpha(masked.pixel(0, 0)), 0);
    EXPECT_EQ(masked.pixel(1, 1), qRgb(255, 0, 0));
    EXPECT_TRUE(MiscMFC::LoadBitmapImageList(dir.path(QStringLiteral("missing.png")), Qt::white).isNull());
}
