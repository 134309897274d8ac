/*
 * Tests CListProperties, a two-column name and value table that edits cells through one line edit
 * it owns. A click opens an edit on the value column by default, or on any column once enabled.
 * The edit commits on Enter, on opening another edit, or on EndEdit(true), and is dropped on
 * Escape. The owner's commit filter sees each changed text and may refuse it. Enter and Escape in
 * the edit must not reach the enclosing dialog. Optional behaviour adds a row on a click below the
 * last row, and keeps the value column filling the width.
 */
#include "uikit/ListProperties.h"

#include <QDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QSignalSpy>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <memory>

using MiscMFC::CListProperties;

namespace {

// One record per call of the commit filter.
struct Offered {
    int row;
    int column;
    QString text;
};

// A property list of three names and values in a dialog with a default button, as the dialogs
// that use it have; the owner's answers to changed texts are scripted.
class PropertyListTest : public ::testing::Test {
protected:
    PropertyListTest()
    {
        m_dialog.resize(300, 200);
        auto *layout = new QVBoxLayout(&m_dialog);
        m_list = new CListProperties(&m_dialog);
        layout->addWidget(m_list);
        auto *ok = new QPushButton(QStringLiteral("OK"), &m_dialog);
        // A default button would make Enter accept the dialog if the key got past the list; the
        // tests check the dialog stays open.
        ok->setDefault(true);
        QObject::connect(ok, &QPushButton::clicked, &m_dialog, &QDialog::accept);
        layout->addWidget(ok);
        m_list->setRowCount(3);
        for (int row = 0; row < 3; ++row) {
            m_list->setItem(row, 0, new QTableWidgetItem(QStringLiteral("Name %1").arg(row)));
            m_list->setItem(row, 1, new QTableWidgetItem(QStringLiteral("Value %1").arg(row)));
        }
        m_list->setCommitFilter([this](int row, int column, const QString &text) {
            m_offered.push_back({row, column, text});
            // Returning true refuses the text, which leaves the cell as it was.
            return m_refuse;
        });
        m_dialog.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&m_dialog));
    }

    QString text(int row, int column) const { return m_list->item(row, column)->text(); }
    void clickCell(int row, int column)
    {
        const QRect cell = m_list->visualRect(m_list->model()->index(row, column));
        QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, cell.center());
    }
    void typeAndPress(const QString &typed, Qt::Key key)
    {
        // A failed ASSERT here leaves only this helper; the calling test goes on.
        ASSERT_NE(m_list->lineEdit(), nullptr);
        m_list->lineEdit()->setText(typed);
        QTest::keyClick(m_list->lineEdit(), key);
    }

    QDialog m_dialog;
    CListProperties *m_list = nullptr;
    std::vector<Offered> m_offered;
    bool m_refuse = false;
};

} // namespace

TEST_F(PropertyListTest, EditingAValueCell)
{
    struct Case {
        const char *name;
        QString typed;
        Qt::Key key;
        bool refuse;
        int offered;
        QString stored;
    };
    const Case cases[] = {
        {"Enter with the same text offers nothing", QStringLiteral("Value 1"), Qt::Key_Return, false, 0,
         "Value 1"},
        {"Enter with a new text stores it", QStringLiteral("New"), Qt::Key_Return, false, 1, "New"},
        {"a refused text keeps the old one", QStringLiteral("Refused"), Qt::Key_Enter, true, 1, "Value 1"},
        {"Escape keeps the old text", QStringLiteral("Dropped"), Qt::Key_Escape, false, 0, "Value 1"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The cell and records are reset each case, since a case that stores a text changes them.
        m_list->item(1, 1)->setText(QStringLiteral("Value 1"));
        m_offered.clear();
        m_refuse = c.refuse;
        QSignalSpy opened(m_list, &CListProperties::editOpened);
        clickCell(1, 1);
        ASSERT_EQ(opened.size(), 1);
        EXPECT_EQ(m_list->editedRow(), 1);
        EXPECT_EQ(m_list->lineEdit()->text(), QStringLiteral("Value 1"));
        typeAndPress(c.typed, c.key);
        // The filter is called only when the text differs from the cell's text, and never on
        // Escape.
        EXPECT_EQ(int(m_offered.size()), c.offered);
        if (c.offered > 0) {
            EXPECT_EQ(m_offered.front().row, 1);
            EXPECT_EQ(m_offered.front().column, 1);
            EXPECT_EQ(m_offered.front().text, c.typed);
        }
        EXPECT_EQ(text(1, 1), c.stored);
        // After every key case the edit is closed, which editedRow reports as -1.
        EXPECT_EQ(m_list->editedRow(), -1);
        EXPECT_EQ(m_dialog.result(), 0) << "the key reached the dialog";
        EXPECT_TRUE(m_dialog.isVisible());
    }
}

TEST_F(PropertyListTest, WhichCellsOpenAnEdit)
{
    clickCell(0, 0);
    EXPECT_EQ(m_list->editedRow(), -1) << "names are not edited by default";
    m_list->setEveryColumnEditable(true);
    clickCell(0, 0);
    EXPECT_EQ(m_list->editedRow(), 0);
    EXPECT_EQ(m_list->editedColumn(), 0);
    // Opening another edit commits the open one.
    m_list->lineEdit()->setText(QStringLiteral("Renamed"));
    m_list->BeginEdit(2, 1);
    EXPECT_EQ(text(0, 0), QStringLiteral("Renamed"));
    EXPECT_EQ(m_list->editedRow(), 2);
    // Leaving the edit commits too.
    m_list->lineEdit()->setText(QStringLiteral("Left"));
    m_list->EndEdit(true);
    EXPECT_EQ(text(2, 1), QStringLiteral("Left"));
    // A negative row opens nothing.
    m_list->BeginEdit(-1, 1);
    EXPECT_EQ(m_list->editedRow(), -1);
}

TEST_F(PropertyListTest, ClicksBelowTheLastRowAddRows)
{
    m_list->setClicksAddRows(true);
    // Five pixels below the last row's bottom.
    const int below = m_list->rowViewportPosition(2) + m_list->rowHeight(2) + 5;
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, QPoint(20, below));
    ASSERT_EQ(m_list->rowCount(), 4);
    EXPECT_EQ(m_list->editedRow(), 3);
    // The new row opens its edit in column 0, the name.
    EXPECT_EQ(m_list->editedColumn(), 0);
    typeAndPress(QStringLiteral("Added"), Qt::Key_Return);
    ASSERT_EQ(m_list->rowCount(), 4);
    EXPECT_EQ(text(3, 0), QStringLiteral("Added"));

    // A new row left empty goes again.
    const int belowAgain = m_list->rowViewportPosition(3) + m_list->rowHeight(3) + 5;
    QTest::mouseClick(m_list->viewport(), Qt::LeftButton, {}, QPoint(20, belowAgain));
    ASSERT_EQ(m_list->rowCount(), 5);
    typeAndPress(QString(), Qt::Key_Return);
    EXPECT_EQ(m_list->rowCount(), 4);
}

TEST_F(PropertyListTest, TheEditFollowsItsCellWhenTheListScrolls)
{
    m_list->setRowCount(60);
    for (int row = 3; row < 60; ++row)
        m_list->setItem(row, 1, new QTableWidgetItem(QStringLiteral("Value %1").arg(row)));
    m_list->BeginEdit(30, 1);
    ASSERT_NE(m_list->lineEdit(), nullptr);
    m_list->scrollToTop();
    // The list scrolls three steps from the top while row 30 is being edited.
    m_list->verticalScrollBar()->setValue(m_list->verticalScrollBar()->value() + 3);
    const QRect cell = m_list->visualRect(m_list->model()->index(30, 1));
    EXPECT_EQ(m_list->lineEdit()->geometry().top(), cell.top());
    // The edit follows the cell, at its top and one pixel in from its left.
    EXPECT_EQ(m_list->lineEdit()->geometry().left(), cell.left() + 1);
}

TEST_F(PropertyListTest, TheValueColumnTakesTheRestOfTheWidth)
{
    m_list->SetColumnWidth(0, 80);
    EXPECT_EQ(m_list->columnWidth(0), 80);
    // Column 1 takes the viewport width less column 0's 80, and keeps doing so after the dialog is
    // resized.
    EXPECT_EQ(m_list->columnWidth(1), m_list->viewport()->width() - 80);
    m_dialog.resize(500, 200);
    QCoreApplication::processEvents();
    EXPECT_EQ(m_list->columnWidth(1), m_list->viewport()->width() - 80);
    // SetValueText writes column 1 of the given row.
    m_list->SetValueText(2, QStringLiteral("Set"));
    EXPECT_EQ(text(2, 1), QStringLiteral("Set"));
}
