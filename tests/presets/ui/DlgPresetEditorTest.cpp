// The preset editor's pages, its OK checks and what OK changes, with the other layers' dialogs
// and message boxes replaced by hooks.
#include "presets/ui/DlgPresetEditor.h"
#include "presets/ui/CellMenu.h"
#include "presets/ui/DlgFindReplace.h"
#include "presets/ui/PresetEditorHooks.h"

#include "fields/Fields.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableWidget>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// Linear search by caption; returns null when no button has this text.
QPushButton *editorButton(QWidget &dialog, const QString &text)
{
    for (QPushButton *b : dialog.findChildren<QPushButton *>())
        if (b->text() == text)
            return b;
    return nullptr;
}

// Hooks that record what the editor asked; restored after each test.
class PresetEditor : public ::testing::Test {
protected:
    // editorHooks() is shared by all the tests, so the whole set is saved here and restored in
    // TearDown; showMessage is swapped for a recorder so no message box can block.
    void SetUp() override
    {
        saved = editorHooks();
        editorHooks().showMessage = [this](QWidget *, const QString &text) { messages << text; };
    }
    void TearDown() override { editorHooks() = saved; }

    // The first line edit in child order is taken to be the name field.
    static QLineEdit *nameEdit(CDlgPresetEditor &dialog)
    {
        return dialog.findChildren<QLineEdit *>().first();
    }
    // QList::value returns null for a missing index; index 0 is the comment and index 1 is the
    // type's expression or conditions box.
    static QPlainTextEdit *textEdit(CDlgPresetEditor &dialog, int index)
    {
        return dialog.findChildren<QPlainTextEdit *>().value(index);
    }

    EditorHooks saved;
    QStringList messages;
};

TEST_F(PresetEditor, PagesByKind)
{
    struct Case {
        uint32_t type;
        int field;
        QString title;
        QStringList buttons;
    };
    const Case cases[] = {
        {TypeSetAttribute, FieldTitle, "Preset Editor", {"Expression Editor", "»"}},
        {TypeParseAttribute, FieldFileName, "Preset Editor", {"Expression Editor", "»"}},
        {TypeMacro, 0, "Preset Editor", {}},
        {TypeIf, FieldGenre, "Preset Editor", {"»"}},
        {TypeFindReplace, 0, "Preset Editor", {"Edit"}},
        {TypePlaylistBookmark, 0, "Bookmark Editor", {"Browse..."}},
        {TypeForm, 0, "Form Editor", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::to_string(c.type));
        // The arguments are type, flags, expression, field, name and comment, as the later tests
        // use them.
        const PPtr node = CreatePreset(c.type, 0, "", c.field, "N", "");
        CDlgPresetEditor dialog(node, false);
        EXPECT_EQ(dialog.windowTitle(), c.title);
        for (const QString &text : c.buttons)
            EXPECT_TRUE(editorButton(dialog, text)) << qPrintable(text);
    }
    // A rename preset keeps its attribute: no » button.
    const PPtr rename = CreatePreset(TypeSetAttribute, 0, "<artist>", FieldFileName, "", "");
    // With FileName as its attribute, a Set Attribute preset is a rename, and its » button is
    // hidden.
    CDlgPresetEditor dialog(rename, false);
    EXPECT_TRUE(editorButton(dialog, "»")->isHidden());
    // An If offers its eight operators.
    const PPtr condition = CreatePreset(TypeIf, IfEndsWith | IfNot, "a\r\nb", FieldGenre, "", "");
    CDlgPresetEditor ifDialog(condition, false);
    auto *operators = ifDialog.findChild<QComboBox *>();
    ASSERT_TRUE(operators);
    EXPECT_EQ(operators->count(), 8);
    EXPECT_EQ(operators->itemText(7), QStringLiteral("Previous action successful"));
    EXPECT_EQ(operators->currentIndex(), 3);
    EXPECT_EQ(textEdit(ifDialog, 1)->toPlainText(), QStringLiteral("a\nb"));
}

TEST_F(PresetEditor, OkChecksTheRequiredField)
{
    struct Case {
        uint32_t type;
        QString name, expression, message;
    };
    // An empty message means accept must succeed; otherwise it must show exactly that message and
    // leave the node unchanged.
    const Case cases[] = {
        {TypeParseAttribute, "P", "", "Expression must not be empty"},
        {TypeFolderBookmark, "Music", "", "Path must not be empty"},
        {TypeForm, "", "1 2 x\f", "Name must not be empty"},
        {TypeSetAttribute, "", "", ""},
        {TypeFolderBookmark, "", "/music", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.message.toStdString());
        messages.clear();
        // FlagBuiltIn is set so the test can see that a successful OK clears it and a failed one
        // keeps it.
        const PPtr node = CreatePreset(c.type, FlagBuiltIn, c.expression, FieldTitle, c.name, "before");
        CDlgPresetEditor dialog(node, false);
        textEdit(dialog, 0)->setPlainText(QStringLiteral("after"));
        dialog.accept();
        if (c.message.isEmpty()) {
            EXPECT_TRUE(messages.isEmpty());
            EXPECT_EQ(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(node->snapshot().comment, QStringLiteral("after"));
            EXPECT_EQ(node->snapshot().flags & FlagBuiltIn, 0u);
        } else {
            EXPECT_EQ(messages, QStringList{c.message});
            EXPECT_NE(dialog.result(), QDialog::Accepted);
            EXPECT_EQ(node->snapshot().comment, QStringLiteral("before"));
            EXPECT_EQ(node->snapshot().flags & FlagBuiltIn, uint32_t(FlagBuiltIn));
        }
    }
}

TEST_F(PresetEditor, OkStoresTheConditionAndKeepsChildren)
{
    const PPtr condition = CreatePreset(TypeIf, IfContains | IfCaseSensitive, "x", FieldGenre, "", "");
    const PPtr child = condition->AddChild(TypeSetAttribute, "", "y", FieldTitle, "", 0);
    CDlgPresetEditor dialog(condition, false);
    dialog.findChild<QComboBox *>()->setCurrentIndex(int(IfNumberGreater));
    // Only Not and the Else box end up checked, so the case-sensitive bit that was loaded is
    // dropped from the stored flags.
    for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
        box->setChecked(box->text() == QLatin1String("Not") || box->text().startsWith(QLatin1String("Else")));
    textEdit(dialog, 1)->setPlainText(QStringLiteral("Rock\nPop"));
    dialog.accept();
    const Preset::Fields f = condition->snapshot();
    EXPECT_EQ(f.flags, IfNumberGreater | IfNot | IfElse);
    EXPECT_EQ(f.expression, QStringLiteral("Rock\r\nPop"));
    // OK rewrites the condition's fields but keeps the same child list.
    EXPECT_EQ(f.children, QList<PPtr>{child});
}

TEST_F(PresetEditor, NamesOnlyChangesOnlyNameAndComment)
{
    const PPtr node = CreatePreset(TypeFindReplace, 0, "with:x\r\n", 0, "Old", "");
    editorHooks().describeSettings = [](const PPtr &n) { return "Replaces: " + n->m_expression; };
    // In names-only mode the tool buttons and the settings box are disabled, and OK saves only the
    // name and comment.
    CDlgPresetEditor dialog(node, true);
    EXPECT_FALSE(editorButton(dialog, "Edit")->isEnabled());
    EXPECT_EQ(textEdit(dialog, 1)->toPlainText(), QStringLiteral("Replaces: with:x\n"));
    EXPECT_FALSE(textEdit(dialog, 1)->isEnabled());
    nameEdit(dialog)->setText(QStringLiteral("Saved"));
    textEdit(dialog, 0)->setPlainText(QStringLiteral("a note"));
    dialog.accept();
    const Preset::Fields f = node->snapshot();
    EXPECT_EQ(f.name, QStringLiteral("Saved"));
    EXPECT_EQ(f.comment, QStringLiteral("a note"));
    EXPECT_EQ(f.expression, QStringLiteral("with:x\r\n"));
    EXPECT_EQ(f.type, uint32_t(TypeFindReplace));

    const PPtr set = CreatePreset(TypeSetAttribute, 0, "<artist>", FieldTitle, "S", "");
    CDlgPresetEditor setDialog(set, true);
    EXPECT_FALSE(editorButton(setDialog, "Expression Editor")->isEnabled());
    EXPECT_FALSE(editorButton(setDialog, "»")->isEnabled());
    EXPECT_FALSE(textEdit(setDialog, 1)->isEnabled());
}

TEST_F(PresetEditor, ToolDialogsThroughHooks)
{
    QStringList asked;
    // The hook records what the editor passed and returns a plain dialog, so MakeToolDialog yields
    // non-null.
    editorHooks().generatorDialog = [&](QString *text, QWidget *parent) {
        asked << "generator " + *text;
        return std::make_unique<QDialog>(parent);
    };
    editorHooks().converterDialog = [&](QString *text, bool ripper, QWidget *parent) {
        asked << QStringLiteral("%1 %2").arg(ripper ? "ripper" : "converter", *text);
        return std::make_unique<QDialog>(parent);
    };
    const std::pair<uint32_t, QString> kinds[] = {
        {TypeGenerator, "generator g"}, {TypeRipper, "ripper g"}, {TypeConverter, "converter g"}};
    // Generator goes to its own hook; ripper and converter share one hook, told apart by the bool.
    for (const auto &[type, call] : kinds) {
        const PPtr node = CreatePreset(type, 0, "g", 0, "T", "");
        CDlgPresetEditor dialog(node, false);
        EXPECT_TRUE(dialog.MakeToolDialog());
        EXPECT_EQ(asked.last(), call);
    }
    const PPtr replace = CreatePreset(TypeFindReplace, 0, "with:x\r\n", 0, "F", "");
    CDlgPresetEditor dialog(replace, false);
    // Find/Replace is not routed through a hook: the editor builds a CDlgFindReplace itself.
    std::unique_ptr<QDialog> tool = dialog.MakeToolDialog();
    ASSERT_TRUE(dynamic_cast<CDlgFindReplace *>(tool.get()));
    // The tool dialog edits the working copy; the node waits for the editor's OK.
    tool->findChildren<QLineEdit *>()[0]->setText(QStringLiteral("found"));
    tool->accept();
    // Accepting the tool dialog changes only the editor's working copy; the node changes when the
    // editor's own OK runs.
    EXPECT_EQ(replace->snapshot().expression, QStringLiteral("with:x\r\n"));
    dialog.accept();
    EXPECT_TRUE(replace->snapshot().expression.contains(QStringLiteral("found")));
    const PPtr macro = CreatePreset(TypeMacro, 0, "", 0, "M", "");
    CDlgPresetEditor macroDialog(macro, false);
    // A macro has no tool dialog, so the result is null.
    EXPECT_FALSE(macroDialog.MakeToolDialog());
}

TEST_F(PresetEditor, ExpressionEditorAndAttributeMenu)
{
    QList<std::pair<int, bool>> opened;
    // Records the attribute and parse flag the editor passed, and appends " edited" to the text to
    // show that the edit is kept.
    editorHooks().editExpression = [&](QWidget *, QString &text, int attribute, bool parse) {
        opened << std::pair(attribute, parse);
        text = QStringLiteral("%1 edited").arg(text);
        return true;
    };
    editorHooks().chooseAttribute = [](QWidget *, const QPoint &, int, bool anyUsable) {
        return anyUsable ? int(FieldYear) : int(FieldAlbum);
    };
    const PPtr parse = CreatePreset(TypeParseAttribute, 0, "<artist> - <title>", FieldFileName, "", "");
    CDlgPresetEditor dialog(parse, false);
    editorButton(dialog, "Expression Editor")->click();
    EXPECT_EQ(opened, (QList<std::pair<int, bool>>{{int(FieldFileName), true}}));
    editorButton(dialog, "»")->click();
    EXPECT_EQ(dialog.findChildren<QLineEdit *>()[1]->text(), QStringLiteral("Year"));
    dialog.accept();
    EXPECT_EQ(parse->snapshot().expression, QStringLiteral("<artist> - <title> edited"));
    EXPECT_EQ(parse->snapshot().field, int(FieldYear));
    // Without an attribute the button does nothing.
    const PPtr output = CreatePreset(TypeOutput, 0, "x", 0, "", "");
    CDlgPresetEditor outputDialog(output, false);
    editorButton(outputDialog, "Expression Editor")->click();
    EXPECT_EQ(opened.size(), 1);
}

// Presses keys in the menu that opens next, or closes it when `keys` is empty.
void answerNextMenu(QList<int> keys)
{
    // The callback runs after 50 ms, once the popup opened by the call that follows is up; it
    // returns quietly if no popup is active, for example when the debounce kept the menu shut.
    QTimer::singleShot(50, [keys] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        if (keys.isEmpty())
            menu->close();
        for (int key : keys)
            QTest::keyClick(menu, Qt::Key(key));
    });
}

TEST_F(PresetEditor, FormDesignerStoresItsRows)
{
    const PPtr form = CreatePreset(TypeForm, 0, "3 5 x\na\nb\f", 0, "F", "");
    CDlgPresetEditor dialog(form, false);
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>();
    ASSERT_TRUE(table);
    // The stored field entry is followed by a trailing "Insert Field" row, four rows in all.
    EXPECT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(3, 0)->text(), QStringLiteral("Insert Field"));
    EXPECT_EQ(table->horizontalHeaderItem(2)->text(), QStringLiteral("Initial Value"));
    QTest::qWait(kCellMenuDebounceMs + 100); // no cell menu of an earlier test holds this one shut
    // Two Downs then Return pick the third kind in the menu, a Text Input.
    answerNextMenu({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return}); // a Text Input on Title
    // Row 3, column 0 is the Insert Field row, and clicking it adds one field row.
    dialog.OnFormListClick(3, 0);
    EXPECT_EQ(table->rowCount(), 5);
    for (QCheckBox *box : dialog.findChildren<QCheckBox *>())
        box->setChecked(true);
    dialog.accept();
    // The new field is appended after the existing one and ended by "\f", like every entry; the
    // ticked checkboxes show up as flags 0x1.
    EXPECT_EQ(form->snapshot().expression, QStringLiteral("3 5 x\na\nb\f1 2 <title>\f"));
    EXPECT_EQ(form->snapshot().flags, 0x1u);
}

TEST_F(PresetEditor, CellMenuChoiceAndDebounce)
{
    QTableWidget table(2, 3);
    table.show();
    answerNextMenu({Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    // "--" is a separator that the keys skip, so two Downs land on "Two". The result is the
    // 1-based position in the list, separator included, and the text before the tab goes into the
    // cell.
    EXPECT_EQ(ShowCellMenu(&table, 1, 0, {"One\tfirst", "--", "Two"}), 3);
    EXPECT_EQ(table.item(1, 0)->text(), QStringLiteral("Two"));
    // Right after a menu closed no other opens (a menu that opened would be closed unchosen).
    answerNextMenu({Qt::Key_Down, Qt::Key_Return});
    // Straight after a close, the call returns 0 and the cell is left as it was.
    EXPECT_EQ(ShowCellMenu(&table, 1, 0, {"One\tfirst"}), 0);
    QTest::qWait(kCellMenuDebounceMs + 150);
    answerNextMenu({Qt::Key_Down, Qt::Key_Return});
    EXPECT_EQ(ShowCellMenu(&table, 0, 1, {"One\tfirst", "--", "Two"}), 1);
    EXPECT_EQ(table.item(0, 1)->text(), QStringLiteral("One"));
    // An empty item list returns 0.
    EXPECT_EQ(ShowCellMenu(&table, 0, 1, {}), 0);
}

// The designer's clicks: a kind from the Insert Field row's menu, then an in-place edit of the
// list's free entry, which leaves a new free entry below.
TEST_F(PresetEditor, FormDesignerClicks)
{
    const PPtr form = CreatePreset(TypeForm, 0, "", 0, "F", "");
    CDlgPresetEditor dialog(form, false);
    dialog.show();
    auto *table = dialog.findChild<QTableWidget *>();
    ASSERT_TRUE(table);
    QTest::qWait(kCellMenuDebounceMs + 100); // no cell menu of an earlier test holds this one shut
    // Four Downs pick "List"; the row takes Title as its attribute and gets a free "  > List
    // Entry" row below it, plus Insert Field, making three rows.
    answerNextMenu({Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down, Qt::Key_Return});
    dialog.OnFormListClick(0, 0);
    ASSERT_EQ(table->rowCount(), 3);
    EXPECT_EQ(table->item(0, 0)->text(), QStringLiteral("List"));
    EXPECT_EQ(table->item(0, 1)->text(), QStringLiteral("Title"));
    EXPECT_EQ(table->item(1, 0)->text(), QStringLiteral("  > List Entry"));

    QTimer::singleShot(50, [table] {
        if (auto *edit = table->findChild<QLineEdit *>(QStringLiteral("9191"))) {
            edit->setText(QStringLiteral("Rock"));
            QTest::keyClick(edit, Qt::Key_Return);
        }
    });
    // Editing the free entry in column 2 fills it and adds a new free entry below, making four
    // rows.
    dialog.OnFormListClick(1, 2);
    ASSERT_EQ(table->rowCount(), 4);
    EXPECT_EQ(table->item(1, 2)->text(), QStringLiteral("Rock"));
    EXPECT_EQ(table->item(2, 0)->text(), QStringLiteral("  > List Entry"));
    dialog.accept();
    // The list's entries follow its field line, each ended by "\n", and the whole field ends with
    // "\f".
    EXPECT_EQ(form->snapshot().expression, QStringLiteral("3 2 <title>\nRock\f"));
}

} // namespace
