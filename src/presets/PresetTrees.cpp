#include "PresetTrees.h"

#include "platform/Paths.h"

namespace Presets {

namespace {
BuiltInInstaller g_installer = nullptr; // set once at start-up, before the trees are made
FavoritesInstaller g_favoritesInstaller = nullptr; // likewise

// The category folders every fresh tree has, in the order they are shown.
const uint32_t kCategoryKeys[] = {KeyRename,    KeyParseFileName, KeyAttributes, KeyMacros,
                                  KeyConverter, KeyRipper,        KeyGenerator,  KeyFindReplace};

// A kind whose category key is the key itself (the tool kinds, macros).
uint32_t typeOfKey(uint32_t key, int *attribute)
{
    *attribute = 0;
    switch (key) {
    case KeyRename:
        *attribute = 8;
        return TypeSetAttribute;
    case KeyParseFileName:
        *attribute = 8;
        return TypeParseAttribute;
    case KeyAttributes:
        return TypeSetAttribute;
    default:
        return key;
    }
}
} // namespace

void SetBuiltInInstaller(BuiltInInstaller installer)
{
    g_installer = installer;
}

void SetFavoritesInstaller(FavoritesInstaller installer)
{
    g_favoritesInstaller = installer;
}

bool HasInstallers()
{
    return g_installer && g_favoritesInstaller;
}

PresetTrees::PresetTrees(const Settings::RootPtr &settings)
    : m_settings(settings)
{
    PPtr root = rootOf(kPresetsRootSetting);
    if (!root || root->m_type != TypePresetsRoot) {
        // Missing, or set aside as damaged while loading: a fresh tree.
        root = makeRoot(kPresetsRootSetting, TypePresetsRoot, QStringLiteral("Presets & Macros"), FlagFixed);
        installDefaults(root);
    } else if (*m_settings->GetById<uint32_t>(kLastVersionRunSetting) < kFirstMergedVersion) {
        RemoveUnchangedBuiltIns(root, false);
        installDefaults(root);
    }
    PPtr favorites = rootOf(kFavoritesRootSetting);
    if (!favorites || favorites->m_type != TypeFavoritesRoot) {
        favorites = makeRoot(kFavoritesRootSetting, TypeFavoritesRoot, QStringLiteral("Favorites"),
                             FlagFixed | KeyFavorites);
        addDefaultFavorites(favorites);
    }
}

PPtr PresetTrees::rootOf(uint32_t id) const
{
    Settings::VarPtr var;
    if (!m_settings || !m_settings->LookupVar(id, var) || !var || var->GetType() != Settings::TypePreset)
        return {};
    return *static_cast<PPtr *>(var->GetValuePtr());
}

PPtr PresetTrees::makeRoot(uint32_t id, uint32_t type, const QString &name, uint32_t flags)
{
    PPtr root = CreatePreset(type, flags, QString(), 0, name, QString());
    if (m_settings)
        *m_settings->GetById<PPtr>(id) = root;
    return root;
}

PPtr PresetTrees::presetsRoot() const
{
    return rootOf(kPresetsRootSetting);
}

PPtr PresetTrees::favoritesRoot() const
{
    return rootOf(kFavoritesRootSetting);
}

void PresetTrees::installDefaults(const PPtr &root)
{
    g_seedingDefaults = true;
    for (uint32_t key : kCategoryKeys) {
        int attribute = 0;
        const uint32_t type = typeOfKey(key, &attribute);
        GetCategoryFolder(type, attribute);
    }
    if (g_installer)
        g_installer(*this, root);
    g_seedingDefaults = false;
}

void PresetTrees::addDefaultFavorites(const PPtr &root)
{
    if (g_favoritesInstaller) {
        g_favoritesInstaller(root);
        return;
    }
    root->AddChild(TypeFolderBookmark, QStringLiteral("My Music"), platform::musicFolder(), 0, QString(), 0);
}

PPtr PresetTrees::GetCategoryFolder(uint32_t type, int attribute)
{
    if (type & KeyFavorites)
        return favoritesRoot();
    const PPtr root = presetsRoot();
    if (!root)
        return {};
    const uint32_t key = CategoryKeyOf(type, attribute);
    if (PPtr found = FindCategoryFolder(root, key))
        return found;
    PPtr parent = root;
    if (key & 0xF000) {
        parent = FindCategoryFolder(root, KeyOther);
        if (!parent)
            parent = root->AddChild(TypeFolder, CategoryFolderName(KeyOther), QString(), 0, QString(),
                                    KeyOther | FlagFixed);
    }
    return parent->AddChild(TypeFolder, CategoryFolderName(key), QString(), 0, QString(), key | FlagFixed);
}

QStringList &PresetTrees::recentParseExpressions()
{
    return *m_settings->GetById<QStringList>(kRecentParseSetting);
}

QStringList &PresetTrees::recentSetExpressions()
{
    return *m_settings->GetById<QStringList>(kRecentSetSetting);
}

std::shared_ptr<PresetTrees> GetPresetTrees()
{
    static const std::shared_ptr<PresetTrees> trees = std::make_shared<PresetTrees>(Settings::GetSettings());
    return trees;
}

} // namespace Presets
