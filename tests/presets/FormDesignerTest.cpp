// The form designer's rows: what the cell menus and edits do to a form's fields.
#include "presets/FormDesignerModel.h"
#include "presets/FormFields.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// Collects each row's first-column text, where list entries read "  > List Entry" and the last row
// is always Insert Field.
QStringList column0(const FormDesignerModel &model)
{
    QStringList texts;
    for (const FormDesignerModel::Row &row : model.rows())
        texts << row.type;
    return texts;
}

TEST(FormDesigner, LoadShowsFieldsEntriesAndInsertRow)
{
    FormDesignerModel model;
    // Three records: a List with value x and entries a and b, a Text Input on attribute 2, and a
    // kind 7 record that gets no row.
    model.load(QStringLiteral("3 5 x\na\nb\f1 2 <title>\f7 2 bad\f"));
    EXPECT_EQ(column0(model),
              (QStringList{"List", "  > List Entry", "  > List Entry", "Text Input", "Insert Field"}));
    EXPECT_EQ(model.rows()[0].attribute, QStringLiteral("Genre"));
    // A field row's data packs the attribute in the high 16 bits and the kind in the low 16:
    // attribute 5 and kind 3 give 5*65536+3.
    EXPECT_EQ(model.rows()[0].data, 5u * 65536 + 3);
    // List entry rows carry 255 as their data instead of a packed kind and attribute.
    EXPECT_EQ(model.rows()[1].data, 255u);
    EXPECT_EQ(model.rows()[2].value, QStringLiteral("b"));
    // The malformed record is gone once stored.
    EXPECT_EQ(model.store(), QStringLiteral("3 5 x\na\nb\f1 2 <title>\f"));
}

TEST(FormDesigner, OnlyInsertFieldStoresNothing)
{
    FormDesignerModel model;
    model.load(QString());
    EXPECT_EQ(model.rowCount(), 1);
    EXPECT_EQ(model.store(), QString());
    // chooseKind numbers these choices from 1: Label 1, Text Input 2, Expression 3, List 4, and
    // the step table uses 6 for Remove.
    EXPECT_EQ(model.kindMenu(0), (QStringList{"Label", "Text Input", "Expression", "List"}));
}

// Each step is a cell menu choice or an edit; the text after it is what the form stores.
TEST(FormDesigner, StepTable)
{
    FormDesignerModel model;
    struct Step {
        const char *what;
        std::function<void()> act;
        QString stored;
        QStringList rows;
    };
    // The form feed that ends every stored record.
    const QString FF(QChar(0x0C));
    // A new List gets attribute 2, the value <title> and one free entry row below it. Typing into
    // the free entry adds another free row, and emptying an entry deletes it. Changing the kind to
    // Expression drops the entries, and Rename sets attribute 8 and <fn>. A Text Input cannot keep
    // the file name, so it falls back to Title. Label stores attribute 0.
    const Step steps[] = {
        {"insert a List",
         [&] { model.chooseKind(0, 4); },
         "3 2 <title>" + FF,
         {"List", "  > List Entry", "Insert Field"}},
        {"type in the free entry",
         [&] { model.commitEdit(1, "a"); },
         "3 2 <title>\na" + FF,
         {"List", "  > List Entry", "  > List Entry", "Insert Field"}},
        {"a second entry",
         [&] { model.commitEdit(2, "b"); },
         "3 2 <title>\na\nb" + FF,
         {"List", "  > List Entry", "  > List Entry", "  > List Entry", "Insert Field"}},
        {"empty a middle entry",
         [&] { model.commitEdit(1, ""); },
         "3 2 <title>\nb" + FF,
         {"List", "  > List Entry", "  > List Entry", "Insert Field"}},
        {"the list's value",
         [&] { model.commitEdit(0, "x"); },
         "3 2 x\nb" + FF,
         {"List", "  > List Entry", "  > List Entry", "Insert Field"}},
        {"to Expression loses the entries",
         [&] { model.chooseKind(0, 3); },
         "2 2 x" + FF,
         {"Expression", "Insert Field"}},
        {"Rename",
         [&] { model.setAttribute(0, FieldFileName, "Rename"); },
         "2 8 <fn>" + FF,
         {"Expression", "Insert Field"}},
        {"to Text Input leaves the file name",
         [&] { model.chooseKind(0, 2); },
         "1 2 <title>" + FF,
         {"Text Input", "Insert Field"}},
        {"the same kind again",
         [&] { model.chooseKind(0, 2); },
         "1 2 <title>" + FF,
         {"Text Input", "Insert Field"}},
        {"to Label", [&] { model.chooseKind(0, 1); }, "0 0 <title>" + FF, {"Label", "Insert Field"}},
        {"Label back to Text Input gets Title",
         [&] { model.chooseKind(0, 2); },
         "1 2 <title>" + FF,
         {"Text Input", "Insert Field"}},
        {"insert a Label",
         [&] { model.chooseKind(1, 1); },
         "1 2 <title>" + FF + "0 0 " + FF,
         {"Text Input", "Label", "Insert Field"}},
        {"Remove", [&] { model.chooseKind(0, 6); }, "0 0 " + FF, {"Label", "Insert Field"}},
        {"Remove the last field", [&] { model.chooseKind(0, 6); }, "", {"Insert Field"}},
    };
    // The steps run in order on one model, so each expected text depends on every step before it.
    for (const Step &step : steps) {
        SCOPED_TRACE(step.what);
        step.act();
        EXPECT_EQ(model.store(), step.stored);
        EXPECT_EQ(column0(model), step.rows);
    }
}

TEST(FormDesigner, MenusPerCell)
{
    FormDesignerModel model;
    model.load(QStringLiteral("3 5 x\na\n\f0 0 note\f2 3 <artist>\f"));
    // Rows: List, entry a, Label, Expression, Insert Field (the empty entry was not written).
    EXPECT_EQ(model.kindMenu(0).size(), 6);
    EXPECT_TRUE(model.kindMenu(1).isEmpty()); // the list's last entry cannot go
    model.commitEdit(1, "a");                 // adds the free entry below
    EXPECT_EQ(model.kindMenu(1), QStringList{"Remove"});
    EXPECT_FALSE(model.offersAttributeMenu(3)); // row 3 is now the Label
    EXPECT_TRUE(model.offersAttributeMenu(0));
    // Rename is offered on the Expression row, index 4 once the free entry is added, but not on
    // the List row.
    EXPECT_FALSE(model.offersRename(0));
    EXPECT_TRUE(model.offersRename(4));
    EXPECT_FALSE(model.isEditable(model.rowCount() - 1));
    // The file name is only for an Expression field.
    model.setAttribute(0, FieldFileName, "Rename");
    EXPECT_EQ(model.attributeOf(0), int(FieldGenre));
    model.setAttribute(0, FieldAlbum, "Album");
    // Choosing another attribute also resets the row's value to that attribute's tag.
    EXPECT_EQ(model.rows()[0].value, QStringLiteral("<album>"));
    EXPECT_EQ(model.attributeOf(0), int(FieldAlbum));
}

} // namespace
