#include "PresetTrees.h"

#include "platform/files/Paths.h"

#include <algorithm>

namespace Presets {

namespace {
BuiltInInstaller g_installer = nullptr; // set once at start-up, before the trees are made
FavoritesInstaller g_favoritesInstaller = nullptr; // likewise

// The category folders every fresh tree has, in the order they are shown.
const uint32_t kCategoryKeys[] = {KeyRename,    KeyParseFileName, KeyAttributes, KeyMacros,
                                  KeyConverter, KeyRipper,        KeyGenerator,  KeyFindReplace};

// The tool kinds together, as the Apply Preset menu asks for them: the "Other Presets" folder.
constexpr uint32_t kToolKinds = KeyConverter | KeyRipper | KeyGenerator | KeyFindReplace;

// Removes from "Other Presets" the empty nameless folders that asking for the tool kinds together
// once made there; nothing a user made looks so (a fixed folder without a name or children).
void removeStrayToolFolders(const PPtr &root)
{
    const PPtr other = FindCategoryFolder(root, KeyOther);
    if (!other)
        return;
    for (const PPtr &child : other->snapshot().children) {
        const Preset::Fields f = child->snapshot();
        if (f.type == TypeFolder && f.name.isEmpty() && f.children.isEmpty() &&
            (f.flags & ~kNotKeyBits) == kToolKinds)
            RemoveFromTree(child, other);
    }
}

// Whether the node and every node under it are as the defaults put them (never edited since).
bool asShipped(const PPtr &node, int depth)
{
    if (!node || !(node->m_flags & FlagBuiltIn) || depth > 64)
        return false;
    return std::all_of(node->m_children.begin(), node->m_children.end(),
                       [depth](const PPtr &child) { return asShipped(child, depth + 1); });
}

// What a node and its steps do and say, for telling a stored macro from a shipped one.
QString contentOf(const PPtr &node, int depth)
{
    if (!node || depth > 64)
        return {};
    const QChar bar = QLatin1Char('|');
    QString text = QString::number(node->m_type) + bar + QString::number(node->m_flags & ~kNotKeyBits) + bar +
                   QString::number(node->m_field) + bar + node->m_name + bar + node->m_expression + bar +
                   node->m_comment + QStringLiteral("|(");
    for (const PPtr &child : node->m_children)
        text += contentOf(child, depth + 1) + QLatin1Char(',');
    return text + QLatin1Char(')');
}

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
    } else {
        removeStrayToolFolders(root);
        if (*m_settings->GetById<uint32_t>(kLastVersionRunSetting) < kFirstMergedVersion) {
            RemoveUnchangedBuiltIns(root, false);
            installDefaults(root);
        } else {
            mendUnchangedMacros(root);
        }
    }
    PPtr favorites = rootOf(kFavoritesRootSetting);
    if (!favorites || favorites->m_type != TypeFavoritesRoot) {
        favorites = makeRoot(kFavoritesRootSetting, TypeFavoritesRoot, QStringLiteral("Favorites"),
                             FlagFixed | KeyFavorites);
        addDefaultFavorites(favorites);
    }
}

PresetTrees::PresetTrees(const Settings::RootPtr &settings, ShippedOnly)
    : m_settings(settings)
{
    installDefaults(makeRoot(kPresetsRootSetting, TypePresetsRoot, QStringLiteral("Presets & Macros"), FlagFixed));
}

void PresetTrees::mendUnchangedMacros(const PPtr &root)
{
    const PPtr stored = FindCategoryFolder(root, KeyMacros);
    if (!g_installer || !stored)
        return;
    PresetTrees shipped(Settings::RootPtr(new Settings::CVarMap), ShippedOnly{});
    const PPtr ships = FindCategoryFolder(shipped.presetsRoot(), KeyMacros);
    if (!ships)
        return;
    const QList<PPtr> children = stored->snapshot().children;
    for (qsizetype i = 0; i < children.size(); ++i) {
        const PPtr &macro = children[i];
        if (!macro || macro->m_type != TypeMacro || !asShipped(macro, 0))
            continue;
        const auto twin = std::find_if(ships->m_children.begin(), ships->m_children.end(), [&](const PPtr &p) {
            return p && p->m_type == TypeMacro && p->m_name == macro->m_name;
        });
        if (twin == ships->m_children.end() || contentOf(*twin, 0) == contentOf(macro, 0))
            continue;
        // In the same place: behind the sibling before it, or first.
        const PPtr after = i == 0 ? stored : children[i - 1];
        if (RemoveFromTree(macro, stored))
            stored->InsertChild((*twin)->Clone(false), after);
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
    const uint32_t key = type == kToolKinds ? KeyOther : CategoryKeyOf(type, attribute);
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
