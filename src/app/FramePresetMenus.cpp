#include "FramePresetMenus.h"

#include "MainFrame.h"
#include "MenuPresets.h"
#include "fields/Fields.h"
#include "presets/MenuPresetMap.h"
#include "presets/PresetTrees.h"
#include "settings/VarMap.h"

#include <QObject>

namespace FramePresetMenus {

namespace {

void flatten(const QList<Presets::PresetMenuItem> &items, QList<MenuEntry> &out)
{
    for (const Presets::PresetMenuItem &item : items) {
        if (item.kind == Presets::PresetMenuItem::Kind::Popup) {
            // The frame's menus take one level: a sub-menu's items follow its name.
            out << MenuEntry::greyed(item.text);
            flatten(item.children, out);
        } else {
            out << MenuEntry::command(item.text, item.id, item.isDefault);
        }
    }
}

class TreeMenuPresets final : public MenuPresets {
public:
    void resetMenuIds() override { Presets::GetMenuPresetMap().ResetMenuIds(); }

    QList<MenuEntry> categoryItems(uint32_t category, char selector) override
    {
        const std::shared_ptr<Presets::PresetTrees> trees = Presets::GetPresetTrees();
        if (!trees)
            return {};
        const Presets::PPtr folder = trees->GetCategoryFolder(category, selector == 'o' ? FieldFileName : 0);
        QString defaultRename;
        if (category == Presets::TypeSetAttribute)
            if (const Settings::RootPtr settings = Settings::GetSettings())
                if (const QString *text = settings->GetStringById(1011))
                    defaultRename = *text;
        QList<MenuEntry> out;
        flatten(Presets::GetMenuPresetMap().AppendFolderPresetsMenu(folder, category, defaultRename), out);
        return out;
    }

    QList<MenuEntry> recentExpressions(int type) override
    {
        const std::shared_ptr<Presets::PresetTrees> trees = Presets::GetPresetTrees();
        if (!trees)
            return {};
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

    // Destination folders are not offered yet.
    QList<MenuEntry> recentFolders(bool, int) override { return {}; }
    QList<MenuEntry> favoriteFolders(bool) override { return {}; }
    std::optional<QList<MenuEntry>> subFolders(uint32_t) override { return std::nullopt; }

    Presets::PPtr lookup(uint32_t id) override { return Presets::GetMenuPresetMap().LookupMenuPreset(id); }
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
    auto *presets = new TreeMenuPresets;
    frame.setMenuPresets(presets);
    QObject::connect(&frame, &QObject::destroyed, [presets] { delete presets; });
}

} // namespace FramePresetMenus
