/*
 * Tests the organizer rules for the "Presets & Macros" and Favorites trees. It covers which kind
 * of node may go under which parent, which nodes can be applied, edited, renamed or deleted, where
 * new and dropped nodes land, how renames avoid sibling clashes, the flag commands, the Insert
 * menus and panel geometry. Each test builds its own Tree, so changes made by one test do not
 * reach another. Most checks are tables traced with SCOPED_TRACE so a failure names its case.
 */
#include "presets/OrganizerRules.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace Presets;

namespace {

// Builds a detached node with empty lines; flags may carry a category key next to FlagFixed.
PPtr make(uint32_t type, uint32_t flags = 0, const QString &name = {}, int field = 0)
{
    return CreatePreset(type, flags, QString(), field, name, QString());
}

// Unnamed steps show up as empty strings, so the list also counts children.
QStringList namesOf(const PPtr &parent)
{
    QStringList names;
    for (const PPtr &child : parent->m_children)
        names << child->m_name;
    return names;
}

// A small "Presets & Macros" tree: root, category folders, a macro with steps.
struct Tree {
    // Members initialize in declaration order, so each parent exists before the AddChild calls
    // below use it.
    PPtr root = make(TypePresetsRoot, FlagFixed, "Presets & Macros");
    PPtr rename = root->AddChild(TypeFolder, "Rename Presets", "", 0, "", KeyRename | FlagFixed);
    PPtr macros = root->AddChild(TypeFolder, "Macros", "", 0, "", KeyMacros | FlagFixed);
    PPtr other = root->AddChild(TypeFolder, "Other Presets", "", 0, "", KeyOther | FlagFixed);
    PPtr converters =
        other->AddChild(TypeFolder, "Audio Format Converter Presets", "", 0, "", KeyConverter | FlagFixed);
    PPtr macro = macros->AddChild(TypeMacro, "Tidy", "", 0, "", 0);
    // The last AddChild argument is the flags; for this utility step it is UtilityPolish, and for
    // the marker below it is its value 3.
    PPtr step1 = macro->AddChild(TypeUtility, "", "", 0, "", UtilityPolish);
    PPtr step2 = macro->AddChild(TypeMarker, "", "", 0, "", 3);
    PPtr preset = rename->AddChild(TypeSetAttribute, "By title", "<title>", FieldFileName, "", 0);
};

TEST(OrganizerRules, CanInsertTypeTable)
{
    Tree t;
    const PPtr favorites = make(TypeFavoritesRoot, FlagFixed | KeyFavorites, "Favorites");
    const PPtr favFolder = favorites->AddChild(TypeFolder, "Trips", "", 0, "", 0); // takes the key
    const PPtr group = favorites->AddChild(TypeFavoriteGroup, "G", "", 0, "", 0);
    const PPtr cond = t.macro->AddChild(TypeIf, "", "", FieldArtist, "", 0);
    // Added after the Tree is built, with the attributes key, to test the edit/parse category.
    const PPtr attributes = t.root->AddChild(TypeFolder, "Edit/Parse", "", 0, "", KeyAttributes | FlagFixed);

    struct Kind {
        const char *name;
        uint32_t type;
        int attribute;
        uint32_t flags;
    };
    const Kind kinds[] = {
        {"rename", TypeSetAttribute, FieldFileName, 0},
        {"set title", TypeSetAttribute, FieldTitle, 0},
        {"parse fn", TypeParseAttribute, FieldFileName, 0},
        {"macro", TypeMacro, 0, 0},
        {"if", TypeIf, 0, 0},
        {"utility", TypeUtility, 0, 0},
        {"folder", TypeFolder, 0, 0},
        {"converter", TypeConverter, 0, 0},
        {"folder bookmark", TypeFolderBookmark, 0, 0},
        {"group", TypeFavoriteGroup, 0, 0},
        {"root", TypeFavoritesRoot, 0, 0},
        {"folder, rename key", TypeFolder, 0, KeyRename},
    };
    struct Parent {
        const char *name;
        PPtr node;
        const char *accepts; // one letter per kind above: y or n
    };
    const Parent parents[] = {
        {"presets root", t.root, "nnnnnnnnnnnn"},
        {"rename folder", t.rename, "ynnnnnynnnny"},
        {"attributes folder", attributes, "nynnnnynnnnn"},
        {"macros folder", t.macros, "nnnynnynnnnn"},
        {"other presets", t.other, "nnnnnnnnnnnn"},
        {"converter folder", t.converters, "nnnnnnyynnnn"},
        {"macro", t.macro, "yyyyyynnyynn"},
        {"if", cond, "yyyyyynnyynn"},
        {"favorites root", favorites, "nnnnnnnnyynn"},
        {"favorites folder", favFolder, "nnnnnnynyynn"},
        {"multi-favorite group", group, "nnnnnnnnyynn"},
        {"a leaf", t.preset, "nnnnnnnnnnnn"},
    };
    // The Favorites root takes a folder of any key or of its own, checked apart from the table.
    for (const Parent &p : parents) {
        // Index k of kinds matches letter k of accepts. For example, the rename folder's
        // "ynnnnnynnnny" takes a rename, a plain folder and a rename-key folder, and refuses a
        // title setter.
        for (size_t k = 0; k < std::size(kinds); ++k) {
            SCOPED_TRACE(std::string(p.name) + " / " + kinds[k].name);
            const bool want = p.accepts[k] == 'y';
            // For the Favorites root a plain folder must be accepted and the rename-key folder
            // refused.
            if (p.node == favorites && kinds[k].type == TypeFolder) {
                EXPECT_EQ(CanInsertType(p.node, TypeFolder, 0, kinds[k].flags), kinds[k].flags == 0);
                continue;
            }
            EXPECT_EQ(CanInsertType(p.node, kinds[k].type, kinds[k].attribute, kinds[k].flags), want);
        }
    }
    // A node carries its own kind: a folder of the rename key goes under the rename folder only.
    const PPtr renameFolder = make(TypeFolder, KeyRename, "Mine");
    // CanInsertNode reads the type, attribute and flags from the node itself, so the same folder
    // fits one parent and not another.
    EXPECT_TRUE(CanInsertNode(t.rename, renameFolder));
    EXPECT_FALSE(CanInsertNode(favFolder, renameFolder));
    EXPECT_TRUE(CanInsertNode(t.rename, t.preset));
    EXPECT_FALSE(CanInsertNode(t.macros, t.preset));
}

TEST(OrganizerRules, Predicates)
{
    Tree t;
    const PPtr favorites = make(TypeFavoritesRoot, FlagFixed | KeyFavorites, "Favorites");
    const PPtr bookmark = favorites->AddChild(TypeFolderBookmark, "Music", "/m", 0, "", 0);
    // A preset applies only when the flag is true, while a folder bookmark applies when it is
    // false.
    EXPECT_TRUE(CanApplyNode(t.preset, true));
    EXPECT_FALSE(CanApplyNode(t.preset, false));
    EXPECT_TRUE(CanApplyNode(bookmark, false));
    EXPECT_FALSE(CanApplyNode(t.rename, true));
    EXPECT_TRUE(CanApplyNode(t.macro, true));

    EXPECT_FALSE(CanEditNode(t.step1));
    EXPECT_FALSE(CanEditNode(t.step2));
    EXPECT_FALSE(CanEditNode(t.rename));
    EXPECT_FALSE(CanRenameNode(favorites));
    EXPECT_TRUE(CanEditNode(t.macro));
    EXPECT_TRUE(CanRenameNode(bookmark));

    // Fixed folders include nested ones such as the converter folder under Other Presets.
    EXPECT_TRUE(IsFixedFolder(t.root));
    EXPECT_TRUE(IsFixedFolder(t.converters));
    EXPECT_FALSE(IsFixedFolder(t.macro));
    EXPECT_TRUE(NodeNeedsName(t.macro));
    EXPECT_FALSE(NodeNeedsName(t.preset));

    // Root and Other Presets offer no Insert, matching their empty menus and rows in the insert
    // table.
    EXPECT_FALSE(OffersInsert(t.root));
    EXPECT_FALSE(OffersInsert(t.other));
    EXPECT_TRUE(OffersInsert(t.rename));
    EXPECT_TRUE(OffersInsert(t.macro));
    EXPECT_FALSE(OffersInsert(t.step1));
}

// Each case maps a command to a kind, makes the node, asks NewNodePlace where it would go beside
// the clicked node, and inserts only if CanInsertNode allows it. A step clicked in a macro gets
// the new step right after it; a clicked macro or category receives the node last. The root gives
// no place, and Other Presets places under the root, which refuses.
TEST(OrganizerRules, NewNodePlacement)
{
    Tree t;
    struct Case {
        const char *name;
        PPtr on;
        PPtr parentOfOn;
        int command;
        PPtr wantParent;
        QStringList wantNames; // the target's children afterwards; empty: nothing made
    };
    const Case cases[] = {
        {"a step after the clicked step", t.step1, t.macro, CmdNewUpdate, t.macro, {"", "", ""}},
        {"a sub-macro goes last in a macro",
         t.macro,
         t.macros,
         CmdNewMacro,
         t.macro,
         {"", "", "", "New Macro"}},
        {"a folder last in a category", t.rename, t.root, CmdNewFolder, t.rename, {"By title", "New Folder"}},
        {"beside the root: nothing (it takes nothing)", t.root, PPtr(), CmdNewFolder, PPtr(), {}},
        {"beside Other Presets: under the root, refused", t.other, t.root, CmdNewFolder, t.root, {}},
        {"a macro in the rename folder is refused", t.rename, t.root, CmdNewMacro, t.rename, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<NewNodeKind> kind = NewNodeFor(c.command);
        ASSERT_TRUE(kind);
        const PPtr made = MakeNewNode(*kind);
        // The place does not depend on the kind, so refusals come only from CanInsertNode below.
        const std::optional<Placement> place = NewNodePlace(c.on, c.parentOfOn);
        if (!c.wantParent) {
            EXPECT_FALSE(place);
            continue;
        }
        ASSERT_TRUE(place);
        EXPECT_EQ(place->parent, c.wantParent);
        const QStringList before = namesOf(c.wantParent);
        if (!CanInsertNode(place->parent, made)) {
            EXPECT_TRUE(c.wantNames.isEmpty());
            EXPECT_EQ(namesOf(c.wantParent), before);
            continue;
        }
        // InsertChild puts the node after place->after, or last when that is null.
        place->parent->InsertChild(made, place->after);
        EXPECT_EQ(namesOf(c.wantParent), c.wantNames);
        if (c.on == t.step1) {
            EXPECT_EQ(t.macro->m_children.indexOf(made), 1); // right after the clicked step
        }
    }
    // Markers take their value from the command; If and the tool presets open the editor.
    EXPECT_EQ(NewNodeFor(43)->flags, 3u);
    EXPECT_EQ(NewNodeFor(43)->type, uint32_t(TypeMarker));
    EXPECT_TRUE(NewNodeFor(CmdNewIf)->opensEditor);
    EXPECT_EQ(NewNodeFor(CmdNewIf)->attribute, int(FieldFileName));
    EXPECT_FALSE(NewNodeFor(CmdNewFolder)->opensEditor);
    EXPECT_FALSE(NewNodeFor(54));
    EXPECT_FALSE(NewNodeFor(CmdDelete));
}

// Each case gets a fresh parent holding Other, Taken and Taken (2), plus the built-in node "Mine".
// "Taken" clashes and so does "Taken (2)", so the name becomes "Taken (3)". Matching is
// case-sensitive, so "other" stands. Blank text keeps a macro's name, which NodeNeedsName
// requires, but clears a set-attribute preset's name.
TEST(OrganizerRules, RenameRules)
{
    struct Case {
        const char *name;
        uint32_t type;
        QString text;
        bool changed;
        QString want;
    };
    const Case cases[] = {
        {"trimmed", TypeMacro, "  Clean up \t", true, "Clean up"},
        {"a sibling's name gets (2)", TypeMacro, "Other", true, "Other (2)"},
        {"and (3) when (2) is taken", TypeMacro, "Taken", true, "Taken (3)"},
        {"its own name changes nothing", TypeMacro, "Mine", false, "Mine"},
        {"empty keeps a needed name", TypeMacro, "   ", false, "Mine"},
        {"empty clears a rename preset's name", TypeSetAttribute, "", true, ""},
        {"other case is another name", TypeMacro, "other", true, "other"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PPtr parent = make(TypeFolder, KeyMacros, "F");
        parent->AddChild(TypeMacro, "Other", "", 0, "", 0);
        parent->AddChild(TypeMacro, "Taken", "", 0, "", 0);
        parent->AddChild(TypeMacro, "Taken (2)", "", 0, "", 0);
        const PPtr node = parent->AddChild(c.type, "Mine", "", FieldFileName, "", FlagBuiltIn);
        EXPECT_EQ(RenameNode(parent, node, c.text), c.changed);
        EXPECT_EQ(node->m_name, c.want);
        // A renamed built-in is the user's own from then on.
        EXPECT_EQ((node->m_flags & FlagBuiltIn) == 0, c.changed);
    }
    Tree t;
    EXPECT_FALSE(RenameNode(t.macro, t.step1, "x")); // steps cannot be renamed
    EXPECT_FALSE(RenameNode(t.root, t.rename, "x")); // nor category folders
    EXPECT_EQ(t.rename->m_name, "Rename Presets");
}

// A Placement whose after equals its parent means the first slot; a null after means the end. The
// drop cases also refuse a node dropped onto itself or its own child, and a preset on the wrong
// category.
TEST(OrganizerRules, DropTargets)
{
    Tree t;
    const PPtr sub = t.macro->AddChild(TypeMacro, "Sub", "", 0, "", 0);
    const PPtr other = t.macros->AddChild(TypeMacro, "Other", "", 0, "", 0);
    struct Case {
        const char *name;
        DropHit hit;
        PPtr dragged;
        PPtr wantParent; // empty: no target
        PPtr wantAfter;
    };
    const Case cases[] = {
        {"onto a macro: its first step", {other, t.macros, false, false, false}, t.step1, other, other},
        {"right of a macro's label: after it",
         {other, t.macros, true, false, false},
         t.macro,
         t.macros,
         other},
        {"right of an open macro: inside it",
         {t.macro, t.macros, true, true, false},
         other,
         t.macro,
         t.macro},
        {"onto a step: after it", {t.step1, t.macro, false, false, false}, t.step2, t.macro, t.step1},
        {"onto itself: none", {t.macro, t.macros, false, false, false}, t.macro, PPtr(), PPtr()},
        {"onto its own child: none", {sub, t.macro, false, false, true}, t.macro, PPtr(), PPtr()},
        {"a preset onto the macros folder: none",
         {t.macros, t.root, false, false, false},
         t.preset,
         PPtr(),
         PPtr()},
        {"a preset onto the rename folder",
         {t.rename, t.root, false, false, false},
         t.preset,
         t.rename,
         t.rename},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const std::optional<Placement> place = DropTargetFor(c.hit, c.dragged);
        if (!c.wantParent) {
            EXPECT_FALSE(place);
            continue;
        }
        ASSERT_TRUE(place);
        EXPECT_EQ(place->parent, c.wantParent);
        EXPECT_EQ(place->after, c.wantAfter);
    }

    // A move lands at the place; a copy leaves the dragged node where it was.
    ASSERT_TRUE(DropNode(t.step2, t.macro, {t.macro, t.macro}, false));
    EXPECT_EQ(t.macro->m_children.indexOf(t.step2), 0);
    // The copy is named by the rename rules ("Tidy" is taken, so "Tidy (2)") and brings the same
    // number of steps, while the original stays.
    const PPtr copy = DropNode(t.macro, t.macros, {t.macros, PPtr()}, true);
    ASSERT_TRUE(copy);
    EXPECT_NE(copy, t.macro);
    EXPECT_EQ(copy->m_name, "Tidy (2)");
    EXPECT_EQ(copy->m_children.size(), t.macro->m_children.size());
    EXPECT_TRUE(t.macros->m_children.contains(t.macro));
    // Moving a macro into its own sub-macro is refused even when asked directly.
    EXPECT_FALSE(DropNode(t.macro, t.macros, {sub, PPtr()}, false));
    EXPECT_TRUE(t.macros->m_children.contains(t.macro));
}

TEST(OrganizerRules, DeleteRefusesFixedFoldersAndRoots)
{
    Tree t;
    // CheckDelete gives Refused for fixed folders, NoQuestion for steps and Ask for macros;
    // DeleteNode's last argument is the user's answer.
    EXPECT_EQ(CheckDelete(t.converters, t.other), DeleteCheck::Refused);
    EXPECT_FALSE(DeleteNode(t.converters, t.other, t.root, true));
    EXPECT_TRUE(t.other->m_children.contains(t.converters));
    EXPECT_FALSE(DeleteNode(t.root, PPtr(), t.root, true));
    EXPECT_EQ(CheckDelete(t.step1, t.macro), DeleteCheck::NoQuestion);
    EXPECT_EQ(CheckDelete(t.macro, t.macros), DeleteCheck::Ask);
    // Without the user's Yes a macro stays; a step goes without one.
    EXPECT_FALSE(DeleteNode(t.macro, t.macros, t.root, false));
    EXPECT_TRUE(DeleteNode(t.step1, t.macro, t.root, false));
    EXPECT_FALSE(t.macro->m_children.contains(t.step1));
    EXPECT_TRUE(DeleteNode(t.macro, t.macros, t.root, true));
    EXPECT_TRUE(t.macros->m_children.isEmpty());
    // A duplicate of a fixed folder is refused too.
    EXPECT_FALSE(DuplicateNode(t.rename, t.root));
}

// ToggleSkipped flips FlagCommentedOut and also clears FlagBuiltIn, which is why the first toggle
// leaves only FlagCommentedOut and UtilityPolish.
TEST(OrganizerRules, FlagCommands)
{
    Tree t;
    t.step1->m_flags |= FlagBuiltIn;
    ToggleSkipped(t.step1);
    EXPECT_EQ(t.step1->m_flags, uint32_t(FlagCommentedOut | UtilityPolish));
    ToggleSkipped(t.step1);
    EXPECT_EQ(t.step1->m_flags, uint32_t(UtilityPolish));
    ToggleNoConfirmation(t.macro);
    EXPECT_TRUE(t.macro->m_flags & FlagNoConfirmation);
    ToggleNoConfirmation(t.step1); // only macros and Ifs
    EXPECT_EQ(t.step1->m_flags, uint32_t(UtilityPolish));
    // 10 is taken as a marker value and 11 is ignored, leaving the earlier 10.
    SetMarkerValue(t.step2, 10);
    EXPECT_EQ(t.step2->m_flags, 10u);
    SetMarkerValue(t.step2, 11);
    EXPECT_EQ(t.step2->m_flags, 10u);
}

// Flattens one menu level to strings: a separator becomes "-" and a greyed item gets " (grey)".
QStringList texts(const QList<PresetMenuItem> &items)
{
    QStringList out;
    for (const PresetMenuItem &item : items) {
        QString text = item.kind == PresetMenuItem::Kind::Separator ? QStringLiteral("-") : item.text;
        if (item.kind == PresetMenuItem::Kind::Greyed)
            text += QStringLiteral(" (grey)");
        out << text;
    }
    return out;
}

// Inside a macro, index 3 is Presets, index 5 Utilities and index 6 Other Presets. Utilities'
// first child is the marker submenu, where entry 3 carries id 43.
TEST(OrganizerRules, InsertMenus)
{
    Tree t;
    EXPECT_TRUE(BuildInsertMenu(t.root, false).isEmpty());
    EXPECT_EQ(texts(BuildInsertMenu(t.rename, false)), QStringList({"Folder Group", "-", "Presets"}));
    EXPECT_EQ(texts(BuildInsertMenu(t.macros, false)), QStringList({"Folder Group", "Macro"}));
    EXPECT_EQ(texts(BuildInsertMenu(t.converters, false)),
              QStringList({"Folder Group", "-", "Other Presets"}));
    EXPECT_EQ(texts(BuildInsertMenu(t.macro, false)),
              QStringList({"Sub-Macro", "If (Condition)", "-", "Presets", "File Operations", "Utilities",
                           "Other Presets"}));
    // Of the tool presets only find and replace runs as a step.
    EXPECT_EQ(texts(BuildInsertMenu(t.macro, false)[6].children), QStringList({"Find And Replace Preset"}));
    const QList<PresetMenuItem> inMacro = BuildInsertMenu(t.macro, false);
    EXPECT_EQ(texts(inMacro[3].children),
              QStringList({"Rename", "Parse Filename", "Edit-Attribute", "Parse-Attribute"}));
    EXPECT_EQ(inMacro[5].children[0].children.size(), 11); // Clear, A to J
    EXPECT_EQ(inMacro[5].children[0].children[3].id, 43u);

    const PPtr favorites = make(TypeFavoritesRoot, FlagFixed | KeyFavorites, "Favorites");
    const PPtr group = favorites->AddChild(TypeFavoriteGroup, "G", "", 0, "", 0);
    EXPECT_EQ(texts(BuildInsertMenu(favorites, true)),
              QStringList({"Folder Group", "Multi-Favorite Group", "Folder Bookmark", "Playlist Bookmark"}));
    // Inside a multi-favorite group a Folder Group is greyed, and under a bookmark every entry is
    // greyed.
    EXPECT_EQ(texts(BuildInsertMenu(group, true)), QStringList({"Folder Group (grey)", "Multi-Favorite Group",
                                                                "Folder Bookmark", "Playlist Bookmark"}));
    const PPtr bookmark = group->AddChild(TypeFolderBookmark, "B", "/b", 0, "", 0);
    EXPECT_EQ(texts(BuildInsertMenu(bookmark, true)),
              QStringList({"Folder Group (grey)", "Multi-Favorite Group (grey)", "Folder Bookmark (grey)",
                           "Playlist Bookmark (grey)"}));
}

TEST(OrganizerRules, PanelGeometry)
{
    const QRect main(100, 80, 800, 600);
    // The 160 by 320 panel sits at main's right edge (100 + 800 = 900) with top 130, and panel 1
    // sits 60 lower at 190.
    EXPECT_EQ(DefaultPanelRect(main, 0), QRect(900, 130, 160, 320));
    EXPECT_EQ(DefaultPanelRect(main, 1), QRect(900, 190, 160, 320));
    const QRect desktop(0, 0, 1280, 1024);
    struct Case {
        const char *name;
        QRect in;
        QRect want;
    };
    // Clamping example: right 1200 + 160 = 1360 passes 1280, so x becomes 1280 - 160 = 1120;
    // bottom 900 + 320 = 1220 passes 1024, so y becomes 704. A rect wider than the desktop keeps
    // its left at 0.
    const Case cases[] = {
        {"inside stays", QRect(10, 10, 160, 320), QRect(10, 10, 160, 320)},
        {"past the right edge", QRect(1200, 10, 160, 320), QRect(1120, 10, 160, 320)},
        {"left of 0", QRect(-40, 10, 160, 320), QRect(0, 10, 160, 320)},
        {"below the bottom", QRect(10, 900, 160, 320), QRect(10, 704, 160, 320)},
        {"above the top", QRect(10, -5, 160, 320), QRect(10, 0, 160, 320)},
        {"wider than the desktop keeps its left at 0", QRect(100, 10, 1500, 320), QRect(0, 10, 1500, 320)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(KeepOnDesktop(c.in, desktop), c.want);
    }
    EXPECT_EQ(FromSettingsRect(ToSettingsRect(QRect(5, 6, 70, 80))), QRect(5, 6, 70, 80));
    // The settings form stores right and bottom as edges: 5 + 70 = 75 and 6 + 80 = 86, which
    // FromSettingsRect turns back into width and height.
    const Settings::Rect stored = ToSettingsRect(QRect(5, 6, 70, 80));
    EXPECT_EQ(stored.right, 75);
    EXPECT_EQ(stored.bottom, 86);
}

} // namespace
