// Customize Columns: the list logic without a window, then the dialog over a real file list.
#include "../ViewsTestSupport.h"
#include "fields/Fields.h"
#include "views/filelist/ColumnListEditor.h"
#include "views/filelist/DlgCustCols.h"
#include "views/filelist/FileListModel.h"

#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTest>

#include <gtest/gtest.h>

namespace {

using Column = ColumnLayout::Column;

// Collects the field of each column the editor lists, in order, so a whole layout can be compared
// in one expectation.
std::vector<uint8_t> fields(const ColumnListEditor &editor)
{
    std::vector<uint8_t> out;
    for (const Column &column : editor.items())
        out.push_back(column.field);
    return out;
}

// Holds a leading field-0 entry (the state column) and three real columns. The editor leaves the
// field-0 entry out of its list, so index 0 in the editor is FieldTitle. The entry comes back at
// result()[0].
const std::vector<Column> kThree = {{0, 30}, {FieldTitle, 200}, {FieldArtist, 90}, {FieldAlbum, 100}};

TEST(ColumnListEditor, MovesStopAtTheEnds)
{
    // Each case gives the selection before the move, the direction, whether the move should
    // succeed, the listed fields afterwards and where the selection should end up.
    struct Case {
        const char *name;
        int selected;
        bool up;
        bool moves;
        std::vector<uint8_t> after;
        int selectedAfter;
    };
    const Case cases[] = {
        {"first up", 0, true, false, {FieldTitle, FieldArtist, FieldAlbum}, 0},
        {"last down", 2, false, false, {FieldTitle, FieldArtist, FieldAlbum}, 2},
        {"middle up", 1, true, true, {FieldArtist, FieldTitle, FieldAlbum}, 0},
        {"middle down", 1, false, true, {FieldTitle, FieldAlbum, FieldArtist}, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ColumnListEditor editor(kThree);
        editor.select(c.selected);
        // At either end the move returns false and changes neither the order nor the selection. A
        // middle move swaps two neighbours, and the selection follows the moved column, e.g. Title
        // from 1 up to 0.
        EXPECT_EQ(c.up ? editor.moveUp() : editor.moveDown(), c.moves);
        EXPECT_EQ(fields(editor), c.after);
        EXPECT_EQ(editor.selected(), c.selectedAfter);
    }
}

TEST(ColumnListEditor, InsertAndRemove)
{
    ColumnListEditor editor(kThree);
    EXPECT_EQ(editor.selected(), 0) << "the first column starts selected";
    editor.select(1);
    // The new column goes in at the selected index, before the column that was there, and becomes
    // the selection with ColumnListEditor::kInsertedWidth.
    editor.insert(FieldYear);
    EXPECT_EQ(fields(editor), (std::vector<uint8_t>{FieldTitle, FieldYear, FieldArtist, FieldAlbum}));
    EXPECT_EQ(editor.selected(), 1);
    EXPECT_EQ(editor.selectedWidth(), ColumnListEditor::kInsertedWidth);
    editor.insert(FieldYear); // the same attribute twice is two columns
    EXPECT_EQ(editor.count(), 5);

    struct Case {
        const char *name;
        int selected;
        int selectedAfter;
    };
    ColumnListEditor removing(kThree);
    // The cases run on the same editor in turn. Removing index 0 of Title, Artist, Album selects
    // Artist at 0. Then removing the last (Album at 1) selects the one before it, which is 0
    // again.
    const Case cases[] = {{"the first: the new first", 0, 0}, {"the last: the one before", 1, 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        removing.select(c.selected);
        EXPECT_TRUE(removing.remove());
        EXPECT_EQ(removing.selected(), c.selectedAfter);
    }
    EXPECT_EQ(fields(removing), (std::vector<uint8_t>{FieldArtist}));
    EXPECT_FALSE(removing.canRemove()) << "one column left";
    // canRemove() is false for the last column, yet remove() still takes it and leaves nothing
    // selected (-1). On the empty list, remove() returns false.
    EXPECT_TRUE(removing.remove());
    EXPECT_EQ(removing.selected(), -1);
    EXPECT_FALSE(removing.remove());
    // With nothing listed, an insert goes to the end and is selected.
    removing.insert(FieldGenre);
    EXPECT_EQ(fields(removing), (std::vector<uint8_t>{FieldGenre}));
    EXPECT_EQ(removing.selected(), 0);
}

TEST(ColumnListEditor, WidthIsClamped)
{
    struct Case {
        const char *text;
        int width;
        bool clamped;
    };
    // Widths above 999 come back as 999 with the clamped flag set, including a number far too long
    // for an int. Empty text gives 0 and is not counted as clamped.
    const Case cases[] = {{"12", 12, false},   {"999", 999, false},
                          {"1500", 999, true}, {"", 0, false},
                          {"0", 0, false},     {"123456789012345678901234567890", 999, true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        ColumnListEditor editor(kThree);
        editor.select(2);
        bool clamped = false;
        EXPECT_EQ(editor.setWidthText(QString::fromLatin1(c.text), &clamped), c.width);
        EXPECT_EQ(clamped, c.clamped);
        // Index 2 in the editor (Album) is index 3 in the result, because the result puts the
        // state column back in front.
        EXPECT_EQ(editor.result()[3].width, c.width);
    }
    ColumnListEditor empty({{0, 24}});
    // With only the state column there is nothing listed or selected, so the width is not set and
    // -1 comes back.
    EXPECT_EQ(empty.setWidthText(QStringLiteral("50")), -1);
}

TEST(ColumnListEditor, ResultKeepsTheStateColumn)
{
    ColumnListEditor editor(kThree);
    editor.remove();
    // Only Title was removed. The state column keeps its width of 30, and Artist moves up to index
    // 1.
    const std::vector<Column> result = editor.result();
    ASSERT_EQ(result.size(), 3u);
    EXPECT_EQ(result[0].field, 0);
    EXPECT_EQ(result[0].width, 30) << "a width the header was dragged to";
    EXPECT_EQ(result[1].field, FieldArtist);
    // No columns at all: the state column alone.
    EXPECT_EQ(ColumnListEditor({}).result().size(), 1u);
}

// Runs the dialog over the fixture's real file list. Edits are checked through the list's column
// layout and its model.
class CustomizeColumnsDialog : public FileListTest {
protected:
    // The dialog's parts as a user's tools find them: by their names.
    static QListWidget *columns(const CDlgCustCols &dialog)
    {
        return dialog.findChild<QListWidget *>(QStringLiteral("ColumnList"));
    }
    static QLineEdit *widthEdit(const CDlgCustCols &dialog)
    {
        return dialog.findChild<QLineEdit *>(QStringLiteral("WidthEdit"));
    }
    static QPushButton *removeButton(const CDlgCustCols &dialog)
    {
        return dialog.findChild<QPushButton *>(QStringLiteral("RemoveColumn"));
    }

    // Unlike fields() above, this reads the list's own layout, state column included.
    std::vector<uint8_t> listFields()
    {
        std::vector<uint8_t> out;
        for (const Column &column : list().columnLayout().columns())
            out.push_back(column.field);
        return out;
    }
};

TEST_F(CustomizeColumnsDialog, EscapeAppliesTheEdits)
{
    const std::vector<uint8_t> before = listFields();
    ASSERT_GT(before.size(), 3u);
    CDlgCustCols dialog(list());
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_EQ(columns(dialog)->count(), int(before.size()) - 1) << "the state column is not offered";
    // The first listed column starts selected, so this removes layout index 1. Row 1 of what
    // remains is then layout index 2.
    QTest::mouseClick(removeButton(dialog), Qt::LeftButton);
    columns(dialog)->setCurrentRow(1);
    widthEdit(dialog)->selectAll();
    QTest::keyClicks(widthEdit(dialog), QStringLiteral("1500"));
    // The edit shows the clamped value while the user types.
    EXPECT_EQ(widthEdit(dialog)->text(), QStringLiteral("999"));
    // Escape closes the dialog and keeps the edits, as the checks below expect.
    QTest::keyClick(&dialog, Qt::Key_Escape);
    EXPECT_FALSE(dialog.isVisible());

    std::vector<uint8_t> expected = before;
    expected.erase(expected.begin() + 1);
    EXPECT_EQ(listFields(), expected);
    EXPECT_EQ(list().columnLayout().columns()[2].width, 999);
    EXPECT_EQ(list().fileModel().columnCount(), int(expected.size()));
}

TEST_F(CustomizeColumnsDialog, ResetAllAndAnEmptyLayout)
{
    list().columnLayout().SetColumns({{0, 24}});
    list().RebuildColumns();
    {
        CDlgCustCols dialog(list());
        EXPECT_EQ(columns(dialog)->count(), 0);
        EXPECT_TRUE(widthEdit(dialog)->text().isEmpty());
        EXPECT_FALSE(removeButton(dialog)->isEnabled());
        // Stands in for the attribute chooser so no menu opens. Inserting the same field twice
        // yields two columns.
        dialog.chooseAttribute = [](const QPoint &) { return int(FieldTitle); };
        dialog.insertColumn();
        dialog.insertColumn();
        EXPECT_EQ(columns(dialog)->count(), 2);
        EXPECT_TRUE(removeButton(dialog)->isEnabled());
        dialog.accept();
    }
    EXPECT_EQ(listFields(), (std::vector<uint8_t>{0, FieldTitle, FieldTitle}));

    CDlgCustCols dialog(list());
    dialog.resetAll();
    // resetAll() replaces the layout with 17 columns, and the model's column count follows.
    EXPECT_EQ(list().columnLayout().columns().size(), 17u);
    EXPECT_EQ(list().fileModel().columnCount(), 17);
}

} // namespace
