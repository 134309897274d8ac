/*
 * Tests MenuPresetMap, which turns a folder of presets into menu items and binds each item id to
 * its node, so a command id can later be looked up again. Asked for TypeSetAttribute, the test
 * folder yields two set-attribute presets and a popup for the macro holding one. The parse preset
 * and the empty macro give no item. ResetMenuIds drops every binding, and rebuilding gives the
 * same ids to the same nodes. Ids end at 65535; after that Bind returns 0 and menus get no more
 * items.
 */
#include "presets/MenuPresetMap.h"
#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace Presets;

namespace {

PPtr renameFolder()
{
    const PPtr folder = CreatePreset(TypeFolder, 0, QString(), 0, QStringLiteral("Rename"), QString());
    folder->AddChild(TypeSetAttribute, QStringLiteral("By title"), QStringLiteral("<title>"), FieldFileName,
                     "", 0);
    // Unnamed, so its menu text is built from its pattern, as the second item check shows.
    folder->AddChild(TypeSetAttribute, QString(), QStringLiteral("<artist> - <title>"), FieldFileName, "", 0);
    folder->AddChild(TypeParseAttribute, QStringLiteral("Not here"), QStringLiteral("<title>"), FieldFileName,
                     "", 0);
    const PPtr macro = folder->AddChild(TypeMacro, QStringLiteral("Macro"), QString(), 0, "", 0);
    macro->AddChild(TypeSetAttribute, QStringLiteral("Inner"), QStringLiteral("<album>"), FieldFileName, "",
                    0);
    // Has no children and so gives no popup, leaving three items in the first menu.
    folder->AddChild(TypeMacro, QStringLiteral("Empty macro"), QString(), 0, "", 0);
    return folder;
}

TEST(MenuPresetMap, IdsRestartAndBindTheSameNodes)
{
    MenuPresetMap map;
    const PPtr folder = renameFolder();
    const QList<PresetMenuItem> first =
        map.AppendFolderPresetsMenu(folder, TypeSetAttribute, "<artist> - <title>");
    ASSERT_EQ(first.size(), 3);
    EXPECT_EQ(first[0].text, QStringLiteral("By title"));
    EXPECT_EQ(first[0].id, 34000u);
    EXPECT_FALSE(first[0].isDefault);
    // Unnamed: its action text; and the default rename.
    EXPECT_EQ(first[1].text, QStringLiteral("Rename to: <artist> - <title>"));
    EXPECT_TRUE(first[1].isDefault);
    EXPECT_EQ(first[2].kind, PresetMenuItem::Kind::Popup);
    ASSERT_EQ(first[2].children.size(), 1);
    EXPECT_EQ(first[2].children[0].text, QStringLiteral("Inner"));
    // Ids 34000 to 34002 are bound to By title, the unnamed preset and Inner; the popup itself
    // takes none, so 34003 is free.
    EXPECT_TRUE(map.IsPresetMenuId(34002));
    EXPECT_FALSE(map.IsPresetMenuId(34003));
    EXPECT_FALSE(map.IsPresetMenuId(33999));
    const PPtr bound = map.LookupMenuPreset(first[1].id);

    // After the reset neither the id test nor the lookup sees the old bindings.
    map.ResetMenuIds();
    EXPECT_FALSE(map.IsPresetMenuId(34000));
    EXPECT_FALSE(map.LookupMenuPreset(34000));
    const QList<PresetMenuItem> again = map.AppendFolderPresetsMenu(folder, TypeSetAttribute);
    EXPECT_EQ(again[1].id, first[1].id);
    // The rebuilt id resolves to the very node bound before the reset.
    EXPECT_EQ(map.LookupMenuPreset(again[1].id).get(), bound.get());
    EXPECT_FALSE(again[1].isDefault);
}

TEST(MenuPresetMap, IdsStopBelowTheFrameCommands)
{
    MenuPresetMap map;
    const PPtr node =
        CreatePreset(TypeSetAttribute, 0, QStringLiteral("x"), FieldTitle, QString(), QString());
    uint32_t last = 0;
    // Binds the same node until Bind returns 0, keeping the last id handed out.
    for (uint32_t id; (id = map.Bind(node)) != 0;)
        last = id;
    EXPECT_EQ(last, 65535u);
    EXPECT_EQ(map.Bind(node), 0u);
    EXPECT_TRUE(map.IsPresetMenuId(65535));
    EXPECT_FALSE(map.IsPresetMenuId(65536));
    // A full map adds no more items.
    EXPECT_TRUE(map.AppendFolderPresetsMenu(renameFolder(), TypeSetAttribute).isEmpty());
}

} // namespace
