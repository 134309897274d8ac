// What the preset editor's OK checks and changes, without the dialog.
#include "presets/PresetEditorModel.h"

#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace Presets;
using namespace Presets::PresetEditorModel;

namespace {

// Each row is a type, a name and an expression, with the message CheckRequired should return; an
// empty message means the values are accepted. The rows show that the requirement depends on the
// type: a parse preset needs an expression, bookmarks need a path in the expression, and forms,
// macros, find-and-replace, folders and favourite groups need a name. The set-attribute, output,
// if and converter rows are accepted with an empty name, an empty expression or both.
TEST(PresetEditorModel, RequiredFieldTable)
{
    struct Case {
        uint32_t type;
        QString name, expression, message;
    };
    const Case cases[] = {
        {TypeParseAttribute, "P", "", "Expression must not be empty"},
        {TypeParseAttribute, "", "<title>", ""},
        {TypeSetAttribute, "", "", ""},
        {TypeOutput, "", "", ""},
        {TypeIf, "", "", ""},
        {TypeFolderBookmark, "Music", "", "Path must not be empty"},
        {TypePlaylistBookmark, "List", "", "Path must not be empty"},
        {TypeFolderBookmark, "", "/music", ""},
        {TypeForm, "", "1 2 x\f", "Name must not be empty"},
        {TypeMacro, "", "", "Name must not be empty"},
        {TypeFindReplace, "", "with:x\r\n", "Name must not be empty"},
        {TypeConverter, "C", "", ""},
        {TypeFolder, "", "", "Name must not be empty"},
        {TypeFavoriteGroup, "", "", "Name must not be empty"},
    };
    // Streaming the type in hex names the failing row, since several rows share a message.
    for (const Case &c : cases)
        EXPECT_EQ(CheckRequired(c.type, c.name, c.expression), c.message) << std::hex << c.type;
}

TEST(PresetEditorModel, LayoutsAndTitles)
{
    EXPECT_EQ(TitleOf(EditorTemplate::Bookmark), QStringLiteral("Bookmark Editor"));
    EXPECT_EQ(TitleOf(EditorTemplate::Form), QStringLiteral("Form Editor"));
    // The condition template gets the generic title rather than one named after its kind.
    EXPECT_EQ(TitleOf(EditorTemplate::Condition), QStringLiteral("Preset Editor"));
}

TEST(PresetEditorModel, ApplyKeepsChildrenAndDropsBuiltInMark)
{
    const PPtr macro = CreatePreset(TypeMacro, FlagBuiltIn | FlagNoConfirmation, "", 0, "M", "c");
    const PPtr step = macro->AddChild(TypeSetAttribute, "", "x", FieldTitle, "", 0);
    const PPtr set = CreatePreset(TypeSetAttribute, FlagBuiltIn, "<artist>", FieldTitle, "S", "");
    // Kept so the check after the edit can tell whether the compiled payload was rebuilt or
    // reused.
    const auto compiled = set->GetExpression();

    // ValuesOf starts from the node's current values, so only the fields set below differ from
    // what is stored.
    Values values = ValuesOf(*set);
    values.expression = QStringLiteral("<album>");
    values.field = FieldComment;
    values.name = QStringLiteral("New");
    ApplyEdit(*set, values, Mode::Full);
    const Preset::Fields f = set->snapshot();
    EXPECT_EQ(f.expression, QStringLiteral("<album>"));
    EXPECT_EQ(f.field, int(FieldComment));
    EXPECT_EQ(f.name, QStringLiteral("New"));
    EXPECT_EQ(f.flags & FlagBuiltIn, 0u);
    // The payload went with the edit: the next run compiles the new expression.
    EXPECT_NE(set->GetExpression(), compiled);
    // The rebuilt payload takes its default attribute from the new field, FieldComment, not from
    // FieldTitle.
    EXPECT_EQ(set->GetExpression()->GetDefaultAttribute(), FieldComment);

    // Full mode on a macro: the step list is not part of the values, so it must come through the
    // edit unchanged.
    Values macroValues = ValuesOf(*macro);
    macroValues.comment = QStringLiteral("edited");
    ApplyEdit(*macro, macroValues, Mode::Full);
    EXPECT_EQ(macro->snapshot().children, QList<PPtr>{step});
    // Of FlagBuiltIn | FlagNoConfirmation, only the built-in mark is cleared.
    EXPECT_EQ(macro->snapshot().flags, uint32_t(FlagNoConfirmation));
}

TEST(PresetEditorModel, NamesOnlyChangesOnlyNameAndComment)
{
    // Every value below except name and comment is set to something other than what the node
    // holds, so any of them leaking through in NamesOnly mode would fail a check.
    const PPtr node = CreatePreset(TypeFindReplace, 0x10, "with:x\r\n", 0, "Old", "old comment");
    Values values = ValuesOf(*node);
    values.name = QStringLiteral("Saved");
    values.comment = QStringLiteral("why");
    values.expression = QStringLiteral("with:changed\r\n");
    values.flags = 0x99;
    values.field = FieldTitle;
    values.type = TypeMacro;
    ApplyEdit(*node, values, Mode::NamesOnly);
    const Preset::Fields f = node->snapshot();
    EXPECT_EQ(f.name, QStringLiteral("Saved"));
    EXPECT_EQ(f.comment, QStringLiteral("why"));
    EXPECT_EQ(f.expression, QStringLiteral("with:x\r\n"));
    EXPECT_EQ(f.flags, 0x10u);
    EXPECT_EQ(f.field, 0);
    EXPECT_EQ(f.type, uint32_t(TypeFindReplace));
}

} // namespace
