/*
 * Feeds the frame's preset menus from the preset trees. TreeMenuPresets asks the global menu
 * preset map to build item lists for category folders, recent expressions and folders, favourites
 * and sub-folders, and toEntries turns them into MenuEntry values recursively. The ids the map
 * binds are later turned back into presets by lookup, which can then be run, described or
 * confirmed. install hands the object to the frame and deletes it on the frame's destroyed signal.
 */
#include "FramePresetMenus.h"

#include "MainFrame.h"
#include "MenuPresets.h"
#include "fields/Fields.h"
#include "presets/MenuPresetMap.h"
#include "presets/PresetTrees.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <QObject>

namespace FramePresetMenus {

namespace {

// Recursive: a popup's children are converted before the popup is appended, and items keep their
// order.
QList<MenuEntry> toEntries(const QList<Presets::PresetMenuItem> &items)
{
    QList<MenuEntry> out;
    for (const Presets::PresetMenuItem &item : items) {
        switch (item.kind) {
        case Presets::PresetMenuItem::Kind::Popup: {
            MenuEntry popup = MenuEntry::popup(item.text, item.menuData);
            popup.children = toEntries(item.children);
            out << popup;
            break;
        }
        case Presets::PresetMenuItem::Kind::Separator:
            out << MenuEntry::separator();
            break;
        case Presets::PresetMenuItem::Kind::Greyed:
            out << MenuEntry::greyed(item.text, item.id);
            break;
        case Presets::PresetMenuItem::Kind::Command:
            out << MenuEntry::command(item.text, item.id, item.isDefault);
            break;
        }
    }
    return out;
}

class TreeMenuPresets final : public MenuPresets {
public:
    void resetMenuIds() override { Presets::GetMenuPresetMap().ResetMenuIds(); }

    // Returns an empty list when there are no preset trees.
    QList<MenuEntry> categoryItems(uint32_t category, char selector) override
    {
        const std::shared_ptr<Presets::PresetTrees> trees = Presets::GetPresetTrees();
        if (!trees)
            return {};
        // Selector 'o' asks for the folder under FieldFileName, any other selector 0.
        // Set-attribute categories also pass the stored rename expression as the default, which
        // stays empty when the setting is missing.
        const Presets::PPtr folder = trees->GetCategoryFolder(category, selector == 'o' ? FieldFileName : 0);
        QString defaultRename;
        if (category == Presets::TypeSetAttribute)
            if (const Settings::RootPtr settings = Settings::GetSettings())
                if (const QString *text = settings->Get(SettingIds::RenameExpression))
                    defaultRename = *text;
        return toEntries(
            Presets::GetMenuPresetMap().AppendFolderPresetsMenu(folder, category, defaultRename, selector));
    }

    QList<MenuEntry> recentExpressions(int type) override
    {
        const std::shared_ptr<Presets::PresetTrees> trees = Presets::GetPresetTrees();
        if (!trees)
            return {};
        // Type 2 reads the parse list and any other type the set list. Each expression becomes a
        // new preset bound to a menu id, and an expression that gets id 0 is left out.
        const QStringList &recent =
            type == 2 ? trees->recentParseExpressions() : trees->recentSetExpressions();
        QList<MenuEntry> out;
        for (const QString &expression : recent) {
            const Presets::PPtr node =
                Presets::CreatePreset(uint32_t(type), 0, expression, FieldFileName, QString(), QString());
            if (const uint32_t id = Presets::GetMenuPresetMap().Bind(node))
                out << MenuEntry::command(expression, id);
        }
        return out;
    }

    // Destination folders are sub-menus that list their sub-folders when they open, so the list
    // has no second part.
    QList<MenuEntry> recentFolders(bool copy, int pass) override
    {
        const Settings::RootPtr settings = Settings::GetSettings();
        // Every pass other than 0 returns an empty list, and so does a missing settings root.
        if (pass != 0 || !settings)
            return {};
        const QStringList *recent = settings->Get(SettingIds::RecentFolders);
        return recent ? toEntries(Presets::GetMenuPresetMap().AppendRecentFoldersMenu(*recent, copy))
                      : QList<MenuEntry>();
    }
    QList<MenuEntry> favoriteFolders(bool copy) override
    {
        const std::shared_ptr<Presets::PresetTrees> trees = Presets::GetPresetTrees();
        return trees
                   ? toEntries(Presets::GetMenuPresetMap().AppendFavoritesMenu(trees->favoritesRoot(), copy))
                   : QList<MenuEntry>();
    }
    // nullopt is passed through unchanged, so callers can tell "no answer for this id" from an
    // empty sub-folder list.
    std::optional<QList<MenuEntry>> subFolders(uint32_t id) override
    {
        const std::optional<QList<Presets::PresetMenuItem>> items =
            Presets::GetMenuPresetMap().AppendSubfoldersMenu(id);
        if (!items)
            return std::nullopt;
        return toEntries(*items);
    }

    Presets::PPtr lookup(uint32_t id) override { return Presets::GetMenuPresetMap().LookupMenuPreset(id); }
    // Null presets are ignored; Apply is given the preset's own shared pointer.
    void run(const Presets::PPtr &preset) override
    {
        if (preset)
            preset->Apply(preset);
    }
    QString details(const Presets::PPtr &preset) override
    {
        QString text;
        if (preset)
            preset->GetDetails(text, false);
        return text;
    }
    QString confirmationText(const Presets::PPtr &preset) override
    {
        QString text;
        if (preset)
            preset->GetConfirmationText(text);
        return text;
    }
};

} // namespace

void install(CMainFrame &frame)
{
    // Not owned by Qt; it is freed when the frame's destroyed signal fires.
    auto *presets = new TreeMenuPresets;
    frame.setMenuPresets(presets);
    QObject::connect(&frame, &QObject::destroyed, [presets] { delete presets; });
}

} // namespace FramePresetMenus
