#pragma once

#include "settings/Preset.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <QStringList>

#include <memory>

namespace Presets {

// Setting ids of the trees and of what their merge reads.
constexpr uint32_t kPresetsRootSetting = SettingIds::PresetsRoot.id;
constexpr uint32_t kFavoritesRootSetting = SettingIds::FavoritesRoot.id;
constexpr uint32_t kLastVersionRunSetting = SettingIds::LastRunVersion.id;
constexpr uint32_t kRecentParseSetting = SettingIds::RecentParsePatterns.id;
constexpr uint32_t kRecentSetSetting = SettingIds::RecentExpressions.id;
// A tree saved by an older version than this gets the current built-ins merged in.
constexpr uint32_t kFirstMergedVersion = 23001;

class PresetTrees;
// Installs the built-in presets and macros under the "Presets & Macros" root; the layer that
// holds that content registers it at start-up. Called with the seeding flag on.
using BuiltInInstaller = void (*)(PresetTrees &trees, const PPtr &root);
void SetBuiltInInstaller(BuiltInInstaller installer);
// Adds the default favourites under a new "Favorites" root; registered the same way.
using FavoritesInstaller = void (*)(const PPtr &root);
void SetFavoritesInstaller(FavoritesInstaller installer);
// The start-up check: both installers are registered.
bool HasInstallers();

// The two preset trees, "Presets & Macros" (setting 4001) and "Favorites" (setting 4002), kept
// in the settings store and saved with it. Making the object initialises the trees: a missing
// root is made and seeded, a tree from an older version loses its unchanged built-ins and is
// seeded again; empty nameless folders that an older build made in "Other Presets" are removed.
// UI thread.
class PresetTrees {
public:
    explicit PresetTrees(const Settings::RootPtr &settings);
    PresetTrees(const PresetTrees &) = delete;
    PresetTrees &operator=(const PresetTrees &) = delete;

    PPtr presetsRoot() const;
    PPtr favoritesRoot() const;
    // The category folder of a kind of node, made (with "Other Presets" first for the tool
    // kinds) when missing; the Favorites root for the favourites kinds. The tool kinds together
    // (0xF000) are "Other Presets" itself.
    PPtr GetCategoryFolder(uint32_t type, int attribute);
    // Recent Parse Attribute and Set Attribute expressions.
    QStringList &recentParseExpressions();
    QStringList &recentSetExpressions();

private:
    // Only the "Presets & Macros" tree as this version ships it, for comparing with a stored one.
    struct ShippedOnly {};
    PresetTrees(const Settings::RootPtr &settings, ShippedOnly);
    // Puts the macros this version ships in place of the same macros of a stored tree that are
    // still as shipped (not edited since) but differ: a macro mended in a later version reaches
    // a tree that its merge (of older versions only) does not. Edited macros stay as they are.
    void mendUnchangedMacros(const PPtr &root);
    PPtr rootOf(uint32_t id) const;
    PPtr makeRoot(uint32_t id, uint32_t type, const QString &name, uint32_t flags);
    void installDefaults(const PPtr &root);
    void addDefaultFavorites(const PPtr &root);

    Settings::RootPtr m_settings;
};

// The program's trees over its settings, made on first use.
std::shared_ptr<PresetTrees> GetPresetTrees();

} // namespace Presets
