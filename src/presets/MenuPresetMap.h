#pragma once

#include "settings/CommandIds.h"
#include "settings/Preset.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <map>
#include <optional>

namespace Presets {

// One item of a preset menu, without widgets; the frame turns these into its own menu items.
struct PresetMenuItem {
    enum class Kind : uint8_t { Command, Separator, Greyed, Popup };
    Kind kind = Kind::Command;
    QString text;
    uint32_t id = 0;
    bool isDefault = false;
    QList<PresetMenuItem> children; // Popup
    // Popup: the id of the filling that replaces the children when it opens (0: none).
    uint32_t menuData = 0;
    bool operator==(const PresetMenuItem &) const = default;

    static PresetMenuItem command(const QString &text, uint32_t id, bool isDefault = false)
    {
        PresetMenuItem item;
        item.text = text;
        item.id = id;
        item.isDefault = isDefault;
        return item;
    }
    static PresetMenuItem greyed(const QString &text)
    {
        PresetMenuItem item;
        item.kind = Kind::Greyed;
        item.text = text;
        return item;
    }
    static PresetMenuItem popup(const QString &text, QList<PresetMenuItem> children)
    {
        PresetMenuItem item;
        item.kind = Kind::Popup;
        item.text = text;
        item.children = std::move(children);
        return item;
    }
    static PresetMenuItem separator()
    {
        PresetMenuItem item;
        item.kind = Kind::Separator;
        return item;
    }
};

// The menu ids of preset items: handed out from Cmd::FirstPresetId while menus are built, forgotten before
// every rebuild. Ids stop below 65536, so an item never takes a frame command's id: once they
// run out, further items are left out of the menu. UI thread.
class MenuPresetMap {
public:
    static constexpr uint32_t kFirstId = Cmd::FirstPresetId;
    static constexpr uint32_t kEndId = 65536;

    void ResetMenuIds();
    // The next id, bound to `node`; 0 when the ids have run out.
    uint32_t Bind(const PPtr &node);
    bool IsPresetMenuId(uint32_t id) const;
    // The id the next Bind hands out.
    uint32_t nextId() const { return m_next; }
    PPtr LookupMenuPreset(uint32_t id) const;

    // The presets of a folder as menu items: nodes whose type is in `typeMask` become commands
    // (the default one shown as such), macros and folders holding any become sub-menus, others
    // are left out. `defaultRename` marks the Set Attribute preset on the file name with that
    // expression as the default item. `attributeKind` keeps only presets on the file name ('o'),
    // only those on other attributes ('e'), or any ('i').
    QList<PresetMenuItem> AppendFolderPresetsMenu(const PPtr &folder, uint32_t typeMask,
                                                  const QString &defaultRename = QString(),
                                                  char attributeKind = 'i');

    // --- Copy To and Move To destinations. Each folder is a sub-menu whose first item is the
    // folder itself (the default item); its sub-folders are listed only when it opens, by
    // AppendSubfoldersMenu on the first item's id, so building a menu never reads a folder.
    static constexpr uint32_t kSubFoldersMenu = Cmd::SubFoldersMenu;
    // The recent destination folders, newest first as kept.
    QList<PresetMenuItem> AppendRecentFoldersMenu(const QStringList &folders, bool copy);
    // The Folder Bookmarks of a Favorites folder (the root for the menu), after sub-menus for
    // its groups and folders.
    QList<PresetMenuItem> AppendFavoritesMenu(const PPtr &folder, bool copy);
    // The destination bound to `id`, itself first, then its parent (for a first-level folder)
    // and its sub-folders by name. None when nothing is bound to the id or the folder is gone.
    std::optional<QList<PresetMenuItem>> AppendSubfoldersMenu(uint32_t id);

    // --- tool dialogs
    // Sub-menus of the node's containers, each ending with "(Here)" bound to its container.
    QList<PresetMenuItem> AppendFolderPickerMenu(const PPtr &node);
    // A separator and the sub-menu "Recent" of expressions bound to temporary presets of `type`.
    QList<PresetMenuItem> AppendRecentExpressionsMenu(const QStringList &expressions, uint32_t type,
                                                      int attribute);

private:
    // A destination item for a temporary Copy To (32) or Move To (64) preset; none when the ids
    // have run out.
    std::optional<PresetMenuItem> destination(uint32_t type, uint32_t flags, const QString &path,
                                              const QString &label);

    std::map<uint32_t, PPtr> m_bound;
    uint32_t m_next = kFirstId;
};

// The program's map, used by the frame's menus.
MenuPresetMap &GetMenuPresetMap();

} // namespace Presets
