#pragma once

#include "settings/Preset.h"

#include <QList>
#include <QString>

#include <cstdint>
#include <map>

namespace Presets {

// One item of a preset menu, without widgets; the frame turns these into its own menu items.
struct PresetMenuItem {
    enum class Kind : uint8_t { Command, Separator, Greyed, Popup };
    Kind kind = Kind::Command;
    QString text;
    uint32_t id = 0;
    bool isDefault = false;
    QList<PresetMenuItem> children; // Popup
    bool operator==(const PresetMenuItem &) const = default;
};

// The menu ids of preset items: handed out from 34000 while menus are built, forgotten before
// every rebuild. Ids stop below 65536, so an item never takes a frame command's id: once they
// run out, further items are left out of the menu. UI thread.
class MenuPresetMap {
public:
    static constexpr uint32_t kFirstId = 34000;
    static constexpr uint32_t kEndId = 65536;

    void ResetMenuIds();
    // The next id, bound to `node`; 0 when the ids have run out.
    uint32_t Bind(const PPtr &node);
    bool IsPresetMenuId(uint32_t id) const;
    PPtr LookupMenuPreset(uint32_t id) const;

    // The presets of a folder as menu items: nodes whose type is in `typeMask` become commands
    // (the default one shown as such), macros and folders holding any become sub-menus, others
    // are left out. `defaultRename` marks the Set Attribute preset on the file name with that
    // expression as the default item.
    QList<PresetMenuItem> AppendFolderPresetsMenu(const PPtr &folder, uint32_t typeMask,
                                                  const QString &defaultRename = QString());

private:
    std::map<uint32_t, PPtr> m_bound;
    uint32_t m_next = kFirstId;
};

// The program's map, used by the frame's menus.
MenuPresetMap &GetMenuPresetMap();

} // namespace Presets
