/*
 * Tests how destination menus and tool-preset menus are built from presets, and how their item ids
 * map back to presets. A MenuPresetMap hands out ids while it builds recent-folder, sub-folder and
 * favorites menus. LookupMenuPreset turns a chosen id back into a copy-to or move-to preset, and
 * AppendSubfoldersMenu expands a bound folder id one level at a time. ToolPresetsMenu builds Save,
 * Load and Reset menus over a preset folder through the same map. It classifies ids with choiceOf
 * and carries out a choice with Apply, which asks for confirmation and a name through callbacks.
 * The shape helper flattens a menu tree into one string, so a whole layout can be compared in one
 * expectation.
 */
#include "TempDir.h"

#include "fields/Fields.h"
#include "presets/MenuPresetMap.h"
#include "presets/ToolPresetsMenu.h"

#include <QDir>

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// "text" for commands, "-" for separators, "~text" for greyed items, "text[...]" for sub-menus.
QString shape(const QList<PresetMenuItem> &items)
{
    QStringList parts;
    for (const PresetMenuItem &item : items) {
        switch (item.kind) {
        case PresetMenuItem::Kind::Command:
            // A leading "*" marks the default command, so a pop-up headed by its own folder reads
            // "Rock[*Rock]".
            parts << (item.isDefault ? QStringLiteral("*") : QString()) + item.text;
            break;
        case PresetMenuItem::Kind::Separator:
            parts << QStringLiteral("-");
            break;
        case PresetMenuItem::Kind::Greyed:
            parts << QStringLiteral("~") + item.text;
            break;
        case PresetMenuItem::Kind::Popup:
            // Children are rendered by recursion and joined with commas inside the brackets, so
            // nesting depth shows in the string.
            parts << item.text + QLatin1Char('[') + shape(item.children) + QLatin1Char(']');
            break;
        }
    }
    return parts.join(QLatin1Char(','));
}

TEST(DestinationMenus, RecentFoldersOpenIntoTheirSubFolders)
{
    TempDir dir;
    // Music holds Rock (with Live and Studio), Jazz and Pop. Gone is never created, so the recent
    // list holds one missing folder.
    for (const char *folder : {"Music/Rock/Live", "Music/Rock/Studio", "Music/Jazz", "Music/Pop"})
        QDir().mkpath(dir.path(QString::fromUtf8(folder)));
    MenuPresetMap map;
    const QStringList recent{dir.path("Music/Rock"), dir.path("Music/Jazz"), dir.path("Gone")};
    const QList<PresetMenuItem> items = map.AppendRecentFoldersMenu(recent, true);
    // Built without reading a folder: the missing one is listed too, each a sub-menu headed by
    // the folder itself.
    EXPECT_EQ(shape(items), QStringLiteral("Rock[*Rock],Jazz[*Jazz],Gone[*Gone]"));
    // Every recent entry carries the sub-folders marker, so its contents are listed only when
    // AppendSubfoldersMenu is called with its id.
    for (const PresetMenuItem &item : items)
        EXPECT_EQ(item.menuData, MenuPresetMap::kSubFoldersMenu);
    const uint32_t rockId = items[0].children[0].id;
    // A fresh map hands out 34000 as its first id, and the Rock heading is the first item bound.
    EXPECT_EQ(rockId, 34000u);
    const PPtr rock = map.LookupMenuPreset(rockId);
    ASSERT_TRUE(rock);
    EXPECT_EQ(rock->m_type, uint32_t(TypeCopyTo));
    // A recent-folder preset has flags 1, while the sub-folder presets reached by opening it have
    // 0.
    EXPECT_EQ(rock->m_flags, 1u);
    EXPECT_EQ(rock->m_expression, dir.path("Music/Rock"));

    // Opening it lists the folder, its parent and its sub-folders, each one more level deep.
    const std::optional<QList<PresetMenuItem>> sub = map.AppendSubfoldersMenu(rockId);
    ASSERT_TRUE(sub);
    // The order is the folder itself as default, a separator, the parent shown as ".. (name)",
    // then the sub-folders, with Live before Studio.
    EXPECT_EQ(shape(*sub), QStringLiteral("*Rock,-,.. (Music)[*.. (Music)],Live[*Live],Studio[*Studio]"));
    const PPtr live = map.LookupMenuPreset((*sub)[3].children[0].id);
    ASSERT_TRUE(live);
    EXPECT_EQ(live->m_expression, dir.path("Music/Rock/Live"));
    EXPECT_EQ(live->m_flags, 0u);
    // Deeper levels offer no parent; an empty folder only itself.
    EXPECT_EQ(shape(*map.AppendSubfoldersMenu((*sub)[3].children[0].id)), QStringLiteral("*Live"));
    const PPtr parent = map.LookupMenuPreset((*sub)[2].children[0].id);
    // Opening the parent goes up one more level. Music's parent is the temporary folder, labelled
    // by its last path component, and Music's sub-folders come sorted as Jazz, Pop, Rock.
    EXPECT_EQ(shape(*map.AppendSubfoldersMenu((*sub)[2].children[0].id)),
              QStringLiteral("*.. (Music),-,.. (%1)[*.. (%1)],Jazz[*Jazz],Pop[*Pop],Rock[*Rock]")
                  .arg(QFileInfo(dir.path()).fileName()));
    EXPECT_EQ(parent->m_expression, dir.path("Music"));
    // A vanished folder, or an id bound to nothing.
    EXPECT_FALSE(map.AppendSubfoldersMenu(items[2].children[0].id));
    EXPECT_FALSE(map.AppendSubfoldersMenu(60000));

    // Move To binds move presets, sub-folders included.
    map.ResetMenuIds();
    const QList<PresetMenuItem> moves = map.AppendRecentFoldersMenu({dir.path("Music")}, false);
    const std::optional<QList<PresetMenuItem>> moveSub = map.AppendSubfoldersMenu(moves[0].children[0].id);
    ASSERT_TRUE(moveSub);
    // The last sub-folder of Music (Rock) is checked: built from a Move To menu, it gets the move
    // type.
    EXPECT_EQ(map.LookupMenuPreset(moveSub->last().children[0].id)->m_type, uint32_t(TypeMoveTo));
}

TEST(DestinationMenus, Favorites)
{
    // The root mixes a named folder bookmark, a group holding an unnamed bookmark, an empty plain
    // folder and a playlist bookmark.
    const PPtr root =
        CreatePreset(TypeFavoritesRoot, 0x2040018, QString(), 0, QStringLiteral("Favorites"), {});
    root->AddChild(TypeFolderBookmark, QStringLiteral("Mine"), QStringLiteral("/srv/music/"), 0, {}, 0);
    const PPtr group = root->AddChild(TypeFavoriteGroup, QStringLiteral("Trip"), QString(), 0, {}, 0);
    group->AddChild(TypeFolderBookmark, QString(), QStringLiteral("/media/usb/car"), 0, {}, 0);
    root->AddChild(TypeFolder, QStringLiteral("Empty"), QString(), 0, {}, 0);
    root->AddChild(TypePlaylistBookmark, QString(), QStringLiteral("/srv/a.m3u"), 0, {}, 0);
    MenuPresetMap map;
    const QList<PresetMenuItem> items = map.AppendFavoritesMenu(root, false);
    // Trip and Empty come before the bookmark, and the playlist bookmark does not appear. The
    // unnamed bookmark is labelled "car" from its path, and the one named "Mine" shows "music"
    // from its path. The empty folder gets a greyed "(empty)" item.
    EXPECT_EQ(shape(items), QStringLiteral("Trip[car[*car]],Empty[~(empty)],music[*music]"));
    const PPtr car = map.LookupMenuPreset(items[0].children[0].children[0].id);
    ASSERT_TRUE(car);
    // Passing false builds move presets, as false does for AppendRecentFoldersMenu.
    EXPECT_EQ(car->m_type, uint32_t(TypeMoveTo));
    EXPECT_EQ(car->m_expression, QStringLiteral("/media/usb/car"));
}

// Builds a folder holding one generator and an empty sub-folder. Each call creates new presets, so
// one copy can be bound first and another used for the menu.
PPtr toolFolder()
{
    const PPtr folder = CreatePreset(TypeFolder, 0, QString(), 0, QStringLiteral("Generators"), QString());
    folder->AddChild(TypeGenerator, QStringLiteral("By year"), QStringLiteral("exp:<year>\r\n"), 0, {}, 0);
    folder->AddChild(TypeFolder, QStringLiteral("Mine"), QString(), 0, {}, 0);
    return folder;
}

TEST(ToolPresetsMenu, ShapeAndChoices)
{
    MenuPresetMap map;
    map.Bind(toolFolder()); // ids from an earlier menu are forgotten
    const PPtr folder = toolFolder();
    PPtr current = CreatePreset(TypeGenerator, 0, QStringLiteral("exp:<genre>\r\n"), 0, QString(), QString());
    ToolPresetsMenu menu(map, current, folder);
    EXPECT_EQ(
        shape(menu.items()),
        QStringLiteral("Save Preset...[Mine[(Here)],(Here)],-,Load Preset...[By year],Reset to default..."));
    const uint32_t saveMine = menu.items()[0].children[0].children[0].id;
    // Building this menu gives out ids from 34000 again, even though the map had bound the earlier
    // folder.
    EXPECT_EQ(saveMine, 34000u);
    const uint32_t load = menu.items()[2].children[0].id;
    const uint32_t reset = menu.items()[3].id;
    EXPECT_EQ(menu.choiceOf(saveMine), ToolPresetsMenu::Choice::Save);
    EXPECT_EQ(menu.choiceOf(load), ToolPresetsMenu::Choice::Load);
    EXPECT_EQ(menu.choiceOf(reset), ToolPresetsMenu::Choice::Reset);
    // Id 0 is never handed out, so it maps to no choice.
    EXPECT_EQ(menu.choiceOf(0), ToolPresetsMenu::Choice::None);

    QStringList asked;
    bool answer = false;
    // Records each question and returns the current answer, so the test can first refuse and then
    // accept the discard prompt.
    const auto confirm = [&](const QString &q) {
        asked << q;
        return answer;
    };
    const auto noName = [](const PPtr &) { return false; };
    // No keeps the settings.
    EXPECT_FALSE(menu.Apply(load, current, confirm, noName));
    EXPECT_EQ(current->m_expression, QStringLiteral("exp:<genre>\r\n"));
    EXPECT_EQ(asked, QStringList{ToolPresetsMenu::kDiscardQuestion});
    answer = true;
    PPtr loaded = current;
    // Load and Reset return true once the question is accepted, telling the caller the settings
    // changed.
    EXPECT_TRUE(menu.Apply(load, loaded, confirm, noName));
    EXPECT_EQ(loaded->m_expression, QStringLiteral("exp:<year>\r\n"));
    PPtr reseted = current;
    EXPECT_TRUE(menu.Apply(reset, reseted, confirm, noName));
    EXPECT_TRUE(reseted->m_expression.isEmpty());

    // Saving needs a name for tool settings: a refused name saves nothing.
    const PPtr mine = folder->snapshot().children[1];
    EXPECT_FALSE(menu.Apply(saveMine, current, confirm, noName));
    EXPECT_TRUE(mine->m_children.isEmpty());
    const auto named = [](const PPtr &p) {
        p->Edit([](Preset &n) { n.m_name = QStringLiteral("By genre"); });
        return true;
    };
    // Saving returns false even when it stores something. The saved child is the same preset
    // object as current, carrying the name the callback set.
    EXPECT_FALSE(menu.Apply(saveMine, current, confirm, named));
    ASSERT_EQ(mine->m_children.size(), 1);
    EXPECT_EQ(mine->m_children[0].get(), current.get());
    EXPECT_EQ(mine->m_children[0]->m_name, QStringLiteral("By genre"));
}

TEST(ToolPresetsMenu, EmptyCategoryAndRenameExpressions)
{
    MenuPresetMap map;
    const PPtr folder = CreatePreset(TypeFolder, 0, QString(), 0, QStringLiteral("Rename"), QString());
    const PPtr rename = CreatePreset(TypeSetAttribute, 0, QStringLiteral("<title>"), FieldFileName, {}, {});
    // The last argument supplies recent expressions, which add a Recent sub-menu after a second
    // separator.
    ToolPresetsMenu menu(map, rename, folder, {QStringLiteral("<artist> - <title>")});
    EXPECT_EQ(shape(menu.items()), QStringLiteral("Save Preset...[(Here)],-,Load Preset...[~(empty)],-,"
                                                  "Recent[<artist> - <title>],Reset to default..."));
    // A rename expression is its own label: saved without a name.
    PPtr current = rename;
    EXPECT_FALSE(menu.Apply(
        menu.items()[0].children[0].id, current, [](const QString &) { return true; },
        [](const PPtr &) { return false; }));
    // The menu offers only "(Here)", so the rename preset is saved straight into the folder.
    EXPECT_EQ(folder->m_children.size(), 1);
    // An attribute preset without its attribute offers no saving; no recent ones show "Empty".
    const PPtr bare = CreatePreset(TypeParseAttribute, 0, QString(), 0, {}, {});
    ToolPresetsMenu parse(map, bare, folder);
    EXPECT_EQ(shape(parse.items()),
              QStringLiteral("Load Preset...[~(empty)],-,Recent[~Empty],Reset to default..."));
}

// Load Preset offers presets on the file name only where the file name is edited, and the
// others only elsewhere; Save reports the folder it saved into.
TEST(ToolPresetsMenu, LoadOffersOnlyTheEditedAttributesKind)
{
    MenuPresetMap map;
    const PPtr folder = CreatePreset(TypeFolder, 0, QString(), 0, QStringLiteral("Set"), QString());
    folder->AddChild(TypeSetAttribute, QStringLiteral("Name it"), QStringLiteral("<title>"), FieldFileName, {}, 0);
    folder->AddChild(TypeSetAttribute, QStringLiteral("Title it"), QStringLiteral("<fn>"), FieldTitle, {}, 0);
    const PPtr macro = folder->AddChild(TypeMacro, QStringLiteral("Steps"), QString(), 0, {}, 0);
    macro->AddChild(TypeSetAttribute, QStringLiteral("Album it"), QStringLiteral("<fn>"), FieldAlbum, {}, 0);
    // Each case is the attribute the current preset edits, and the shape its Load sub-menu must
    // have.
    struct Case {
        const char *name;
        int attribute;
        QString load;
    };
    // For the file name, only the file-name preset is offered. For any other attribute, the title
    // preset and the macro are offered, with the macro's inner preset in a sub-menu.
    const Case cases[] = {
        {"the file name", FieldFileName, QStringLiteral("Load Preset...[Name it]")},
        {"another attribute", FieldArtist, QStringLiteral("Load Preset...[Title it,Steps[Album it]]")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PPtr current = CreatePreset(TypeSetAttribute, 0, QStringLiteral("x"), c.attribute, {}, {});
        ToolPresetsMenu menu(map, current, folder);
        ASSERT_GE(menu.items().size(), 3);
        // Index 2 is Load Preset, after Save and the separator.
        EXPECT_EQ(shape({menu.items()[2]}), c.load);
        // savedIn is empty until a save, and afterwards names the folder saved into.
        EXPECT_FALSE(menu.savedIn());
        EXPECT_FALSE(menu.Apply(
            menu.items()[0].children.back().id, current, [](const QString &) { return true; },
            [](const PPtr &) { return true; }));
        EXPECT_EQ(menu.savedIn().get(), folder.get());
    }
}

} // namespace
