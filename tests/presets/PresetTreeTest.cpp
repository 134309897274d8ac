/*
 * Tests the operations on a preset tree, where nodes are made by CreatePreset and linked with
 * AddChild or InsertChild. The operations are insertion and naming, passing folder keys to new
 * containers, the built-in mark, searches, removing and moving, and the category folders that
 * PresetTrees builds over a settings map. Two globals change behaviour: g_seedingDefaults and the
 * built-in installer. Each test that sets one resets it before it ends, so later tests start
 * clean. The last test checks that the compiled expression payload is built once and shared
 * between threads, and that an edit replaces it.
 */
#include "presets/PresetTrees.h"
#include "settings/Preset.h"

#include "expressions/MediaDynamicString.h"

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

using namespace Presets;

namespace {

PPtr node(uint32_t type, const QString &name, uint32_t flags = 0)
{
    // A bare node: empty expression and comment, field 0.
    return CreatePreset(type, flags, QString(), 0, name, QString());
}

QStringList namesOf(const PPtr &parent)
{
    QStringList names;
    for (const PPtr &child : parent->m_children)
        names << child->m_name;
    return names;
}

TEST(PresetTree, InsertChildPlacesAndNames)
{
    struct Case {
        const char *name;
        int after; // -1 empty, -2 the parent itself, -3 a stranger, else a child's index
        QString inserted;
        QStringList want;
    };
    // A null position appends, and the parent itself or a node not among its children puts the new
    // node first. A child puts it right after that child. Name clashes are case-sensitive, and
    // empty names are never numbered.
    const Case cases[] = {
        {"empty after goes last", -1, "N", {"A", "B", "C", "N"}},
        {"the parent itself goes first", -2, "N", {"N", "A", "B", "C"}},
        {"behind a child", 1, "N", {"A", "B", "N", "C"}},
        {"a stranger goes first", -3, "N", {"N", "A", "B", "C"}},
        {"a taken name gets (2)", -1, "A", {"A", "B", "C", "A (2)"}},
        {"other case is another name", -1, "a", {"A", "B", "C", "a"}},
        {"empty names stay empty", -1, "", {"A", "B", "C", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PPtr parent = node(TypeFolder, "P");
        for (const char *n : {"A", "B", "C"})
            parent->AddChild(TypeSetAttribute, n, "", 0, "", 0);
        PPtr after;
        if (c.after == -2)
            after = parent;
        else if (c.after == -3)
            after = node(TypeSetAttribute, "stranger");
        else if (c.after >= 0)
            after = parent->m_children[c.after];
        parent->InsertChild(node(TypeSetAttribute, c.inserted), after);
        EXPECT_EQ(namesOf(parent), c.want);
    }

    const PPtr parent = node(TypeFolder, "P");
    for (int i = 0; i < 3; ++i)
        parent->AddChild(TypeSetAttribute, "X", "", 0, "", 0);
    parent->AddChild(TypeSetAttribute, "X (2)", "", 0, "", 0); // the name "X (2)" is taken now
    // A clash adds " (2)" after the whole taken name rather than counting up, so the second "X
    // (2)" becomes "X (2) (2)".
    EXPECT_EQ(namesOf(parent), (QStringList{"X", "X (2)", "X (3)", "X (2) (2)"}));
}

TEST(PresetTree, ContainersInheritTheirFoldersKey)
{
    struct Case {
        const char *name;
        uint32_t parentType, parentFlags, childType, childFlags, want;
    };
    // A new folder takes the key bits of its parent but not FlagFixed or FlagBuiltIn. A folder
    // that brings flags of its own keeps them, and a non-container node inherits nothing.
    const Case cases[] = {
        {"folder under Rename", TypeFolder, KeyRename | FlagFixed, TypeFolder, 0, KeyRename},
        {"folder under Favorites", TypeFavoritesRoot, 0x2040018, TypeFolder, 0, KeyFavorites},
        {"marked parent passes no mark", TypeFolder, KeyMacros | FlagBuiltIn, TypeFolder, 0, KeyMacros},
        {"flags of its own are kept", TypeFolder, KeyRename | FlagFixed, TypeFolder, 0x40, 0x40},
        {"no container inherits nothing", TypeFolder, KeyRename | FlagFixed, TypeMacro, 0, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const PPtr parent = node(c.parentType, "P", c.parentFlags);
        // A null position appends the child, and InsertChild returns the inserted node so its
        // flags can be read.
        const PPtr child = parent->InsertChild(node(c.childType, "C", c.childFlags), PPtr());
        EXPECT_EQ(child->m_flags, c.want);
    }
}

TEST(PresetTree, BuiltInMarkOnlyWhileSeedingAndNeverOnFixedNodes)
{
    const PPtr root = node(TypePresetsRoot, "R", FlagFixed);
    const PPtr before = root->AddChild(TypeSetAttribute, "before", "", 0, "", 0);
    // The global stays set only for the two adds below; it is cleared before the test ends so it
    // cannot mark nodes in later tests.
    g_seedingDefaults = true;
    const PPtr seeded = root->AddChild(TypeSetAttribute, "seeded", "", 0, "", 0);
    const PPtr fixed = root->AddChild(TypeFolder, "fixed", "", 0, "", KeyMacros | FlagFixed);
    g_seedingDefaults = false;
    const PPtr after = root->AddChild(TypeSetAttribute, "after", "", 0, "", 0);
    EXPECT_FALSE(before->m_flags & FlagBuiltIn);
    EXPECT_TRUE(seeded->m_flags & FlagBuiltIn);
    EXPECT_FALSE(fixed->m_flags & FlagBuiltIn);
    EXPECT_FALSE(after->m_flags & FlagBuiltIn);

    // Editing drops the mark, and so does cloning when asked to.
    EXPECT_TRUE(seeded->Clone(false)->m_flags & FlagBuiltIn);
    EXPECT_FALSE(seeded->Clone(true)->m_flags & FlagBuiltIn);
    seeded->Edit([](Preset &p) { p.m_expression = QStringLiteral("edited"); });
    EXPECT_FALSE(seeded->m_flags & FlagBuiltIn);
}

TEST(PresetTree, FindPresetAndCategoryFolders)
{
    const PPtr root = node(TypePresetsRoot, "R", FlagFixed);
    const PPtr other = root->AddChild(TypeFolder, "Other Presets", "", 0, "", 0x6000000);
    const PPtr plain = root->AddChild(TypeFolder, "Mine", "", 0, "", 0);
    plain->AddChild(TypeFolder, "hidden", "", 0, "", KeyMacros | FlagFixed);
    const PPtr converter =
        other->AddChild(TypeFolder, "Renamed by the user", "", 0, "", KeyConverter | FlagFixed);

    // The converter folder is in the folder carrying 0x6000000, which the search enters. The
    // macros-key folder under the ordinary folder "Mine" is not found.
    EXPECT_EQ(FindCategoryFolder(root, KeyConverter).get(), converter.get()); // found inside Other
    EXPECT_TRUE(FindCategoryFolder(root, KeyMacros).isEmpty());               // not inside an ordinary folder

    const QString name = QStringLiteral("R"), lower = QStringLiteral("r");
    EXPECT_EQ(FindPreset(root, TypePresetsRoot, 0, &name).get(), root.get()); // itself first
    // The name comparison is case-sensitive, so "r" does not match "R".
    EXPECT_TRUE(FindPreset(root, TypePresetsRoot, 0, &lower).isEmpty());
    EXPECT_EQ(FindPreset(root, TypeFolder, FlagSearchInside).get(), other.get()); // mask shares a bit
    EXPECT_EQ(FindPreset(root, TypeFolder, KeyConverter).get(), converter.get()); // depth first
}

TEST(PresetTree, GetCategoryFolderMakesOtherPresetsFirst)
{
    Settings::RootPtr settings(new Settings::CVarMap);
    PresetTrees trees(settings);
    const PPtr root = trees.presetsRoot();
    ASSERT_TRUE(root);
    // A fresh tree: the category folders, the tool ones inside "Other Presets".
    EXPECT_EQ(namesOf(root), (QStringList{"Rename Presets", "Parse Filename Presets",
                                          "Edit/Parse Attributes Presets", "Macros", "Other Presets"}));
    const PPtr otherFolder = root->m_children[4];
    EXPECT_EQ(otherFolder->m_flags, 0x6000000u);
    EXPECT_EQ(namesOf(otherFolder),
              (QStringList{"Audio Format Converter Presets", "CD Ripper Presets",
                           "Advanced Playlists Generator Presets", "Find And Replace Presets"}));
    EXPECT_EQ(root->m_children[0]->m_flags, KeyRename | FlagFixed);

    // Removed, the tool folder is made again inside a new "Other Presets".
    ASSERT_TRUE(RemoveFromTree(otherFolder, root));
    const PPtr ripper = trees.GetCategoryFolder(TypeRipper, 0);
    ASSERT_TRUE(ripper);
    EXPECT_EQ(ripper->m_name, QStringLiteral("CD Ripper Presets"));
    EXPECT_EQ(root->m_children.last()->m_name, QStringLiteral("Other Presets"));
    EXPECT_EQ(root->m_children.last()->m_children, QList<PPtr>{ripper});
    // A renamed folder is still found by its key; favourites kinds get the Favorites root.
    root->m_children[1]->m_name = QStringLiteral("Parsers");
    // The lookup goes by key, so renaming the folder does not stop GetCategoryFolder from finding
    // it.
    EXPECT_EQ(trees.GetCategoryFolder(TypeParseAttribute, 8).get(), root->m_children[1].get());
    EXPECT_EQ(trees.GetCategoryFolder(TypePlaylistBookmark, 0).get(), trees.favoritesRoot().get());
    // The favourites: one unmarked "My Music" bookmark.
    const PPtr favorites = trees.favoritesRoot();
    EXPECT_EQ(favorites->m_flags, 0x2040018u);
    ASSERT_EQ(favorites->m_children.size(), 1);
    EXPECT_EQ(favorites->m_children[0]->m_name, QStringLiteral("My Music"));
    EXPECT_EQ(favorites->m_children[0]->m_flags, 0u);
}

TEST(PresetTree, ToolKindsTogetherAreOtherPresetsAndItsStrayFoldersGoOnLoad)
{
    Settings::RootPtr settings(new Settings::CVarMap);
    {
        PresetTrees trees(settings);
        const PPtr root = trees.presetsRoot();
        const PPtr other = FindCategoryFolder(root, KeyOther);
        ASSERT_TRUE(other);
        // The Apply Preset menu asks for every tool kind at once: it gets "Other Presets",
        // and nothing is added to the tree.
        EXPECT_EQ(trees.GetCategoryFolder(0xF000, 0).get(), other.get());
        EXPECT_EQ(other->m_children.size(), 4);
        // What an older build made instead, beside folders a user made.
        other->AddChild(TypeFolder, QString(), QString(), 0, QString(), 0xF000 | FlagFixed);
        other->AddChild(TypeFolder, QString(), QString(), 0, QString(), 0xF000 | FlagFixed)
            ->AddChild(TypeConverter, QStringLiteral("kept"), QString(), 0, QString(), 0);
        other->AddChild(TypeFolder, QStringLiteral("Mine"), QString(), 0, QString(), 0);
        root->AddChild(TypeFolder, QString(), QString(), 0, QString(), 0xF000 | FlagFixed);
        ASSERT_EQ(other->m_children.size(), 7);
    }
    PresetTrees loaded(settings);
    const PPtr other = FindCategoryFolder(loaded.presetsRoot(), KeyOther);
    QStringList names = namesOf(other);
    EXPECT_EQ(names, (QStringList{"Audio Format Converter Presets", "CD Ripper Presets",
                                  "Advanced Playlists Generator Presets", "Find And Replace Presets", "",
                                  "Mine"}));
    // Of the three added folders inside "Other Presets", only the empty unnamed one is gone after
    // reloading.
    EXPECT_EQ(other->m_children[4]->m_children.size(), 1); // a stray folder that holds a preset stays
    EXPECT_EQ(loaded.presetsRoot()->m_children.size(), 6); // only inside "Other Presets"
}

TEST(PresetTree, RemoveAndMoveClearTheMarkOfStepParents)
{
    const PPtr root = node(TypeFolder, "R", KeyMacros | FlagFixed);
    const PPtr macro = root->AddChild(TypeMacro, "M", "", 0, "", FlagBuiltIn);
    const PPtr step = macro->AddChild(TypeSetAttribute, "S", "", 0, "", FlagBuiltIn);
    const PPtr other = root->AddChild(TypeMacro, "O", "", 0, "", FlagBuiltIn);
    // RemoveFromTree returns false when the node is not within the branch it is given, and changes
    // nothing.
    EXPECT_FALSE(RemoveFromTree(step, other)); // not inside that branch
    // The move clears FlagBuiltIn on both the parent that lost the step and the parent that gained
    // it.
    ASSERT_TRUE(MoveNode(step, root, other, PPtr()));
    EXPECT_FALSE(macro->m_flags & FlagBuiltIn); // lost a step
    EXPECT_FALSE(other->m_flags & FlagBuiltIn); // gained one
    EXPECT_TRUE(step->m_flags & FlagBuiltIn);   // the step itself is unchanged
    EXPECT_EQ(other->m_children, QList<PPtr>{step});
    ASSERT_TRUE(RemoveFromTree(other, root));
    EXPECT_EQ(root->m_flags, KeyMacros | FlagFixed); // a container keeps its flags
}

// A content installer for the merge: one preset and one macro of two steps.
void installTestContent(PresetTrees &trees, const PPtr &)
{
    trees.GetCategoryFolder(TypeSetAttribute, 0)->AddChild(TypeSetAttribute, "Clear comment", "", 7, "", 0);
    const PPtr macro = trees.GetCategoryFolder(TypeMacro, 0)->AddChild(TypeMacro, "Tidy", "", 0, "", 0);
    macro->AddChild(TypeUtility, "", "", 0, "", UtilityTitleCase);
    macro->AddChild(TypeUtility, "", "", 0, "", UtilitySave);
}

TEST(PresetTree, OlderTreesGetTheBuiltInsAgainAndKeepEdits)
{
    // The installer is global and is reset at the end so later trees seed without it.
    SetBuiltInInstaller(&installTestContent);
    struct Case {
        const char *name;
        uint32_t version;
        QStringList attributes, macros;
    };
    // The stored last-run version decides the merge: 23000 merges the built-ins again and 23001
    // does not.
    const Case cases[] = {
        // The edited preset stays and its fresh twin is numbered; the macro with an edited
        // step stays whole, and its fresh twin comes beside it.
        {"older version merges", 23000, {"Clear comment", "Mine", "Clear comment (2)"}, {"Tidy", "Tidy (2)"}},
        {"current version is left alone", 23001, {"Clear comment", "Mine"}, {"Tidy"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Settings::RootPtr settings(new Settings::CVarMap);
        {
            // Ending this first PresetTrees leaves a seeded tree in settings for the next one to
            // load.
            PresetTrees first(settings);
        } // a first run seeds
        PresetTrees seeded(settings);
        const PPtr attributes = seeded.GetCategoryFolder(TypeSetAttribute, 0);
        const PPtr macros = seeded.GetCategoryFolder(TypeMacro, 0);
        // Three user changes: an edited built-in preset, a new preset "Mine", and a macro whose
        // second step is edited.
        attributes->m_children[0]->Edit([](Preset &p) { p.m_expression = QStringLiteral("edited"); });
        attributes->AddChild(TypeSetAttribute, "Mine", "", 7, "", 0);
        macros->m_children[0]->m_children[1]->Edit([](Preset &p) { p.m_flags = UtilityUpperCase; });
        *settings->GetById<uint32_t>(kLastVersionRunSetting) = c.version;

        PresetTrees merged(settings);
        EXPECT_EQ(namesOf(merged.GetCategoryFolder(TypeSetAttribute, 0)), c.attributes);
        EXPECT_EQ(namesOf(merged.GetCategoryFolder(TypeMacro, 0)), c.macros);
        EXPECT_EQ(merged.presetsRoot()->m_children.size(), 5); // category folders are never removed
        EXPECT_EQ(merged.GetCategoryFolder(TypeSetAttribute, 0)->m_children[0]->m_expression, "edited");
    }
    SetBuiltInInstaller(nullptr);
}

TEST(PresetTree, TwoThreadsBuildOnePayload)
{
    // Twenty rounds raise the chance that both threads reach GetExpression at the same moment; the
    // barrier releases them together.
    for (int round = 0; round < 20; ++round) {
        const PPtr set =
            CreatePreset(TypeSetAttribute, 0, QStringLiteral("<title> x"), 7, QString(), QString());
        std::shared_ptr<const CMediaDynamicString> seen[2];
        std::barrier start(2);
        std::thread other([&] {
            start.arrive_and_wait();
            seen[1] = set->GetExpression();
        });
        start.arrive_and_wait();
        seen[0] = set->GetExpression();
        other.join();
        ASSERT_TRUE(seen[0]);
        // Both threads must get the same object, so the payload is built once and shared, not
        // built twice.
        EXPECT_EQ(seen[0].get(), seen[1].get());
        EXPECT_EQ(seen[0]->GetSource(), QStringLiteral("<title> x"));
    }
    // An edit replaces the payload whole; a holder of the old one keeps it intact.
    const PPtr set = CreatePreset(TypeSetAttribute, 0, QStringLiteral("old"), 7, QString(), QString());
    const auto old = set->GetExpression();
    set->Edit([](Preset &p) { p.m_expression = QStringLiteral("new"); });
    // The old shared pointer still holds the old source after the edit, so an edit installs a new
    // payload instead of changing the old one.
    EXPECT_EQ(old->GetSource(), QStringLiteral("old"));
    EXPECT_EQ(set->GetExpression()->GetSource(), QStringLiteral("new"));
}

} // namespace
