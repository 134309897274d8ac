/*
 * Hands out menu ids for preset nodes while the frame builds its menus and resolves them back to
 * nodes when a command arrives. Ids come from a counter that ResetMenuIds rewinds to kFirstId, so
 * every rebuild must reset first and the bindings of the previous menus are lost.
 * AppendFolderPresetsMenu walks a folder's children and binds each command item it makes, so one
 * menu build consumes ids in tree order.
 */
#include "MenuPresetMap.h"

#include "fields/Fields.h"

namespace Presets {

void MenuPresetMap::ResetMenuIds()
{
    m_bound.clear();
    m_next = kFirstId;
}

// Ids are never reused before a reset; once the counter reaches kEndId every further call gives 0
// and binds nothing.
uint32_t MenuPresetMap::Bind(const PPtr &node)
{
    if (m_next >= kEndId)
        return 0;
    const uint32_t id = m_next++;
    m_bound[id] = node;
    return id;
}

// Range check only: it covers every id handed out since the last reset, whether or not the frame
// shows it.
bool MenuPresetMap::IsPresetMenuId(uint32_t id) const
{
    return id >= kFirstId && id < m_next;
}

PPtr MenuPresetMap::LookupMenuPreset(uint32_t id) const
{
    const auto it = m_bound.find(id);
    return it == m_bound.end() ? PPtr() : it->second;
}

QList<PresetMenuItem> MenuPresetMap::AppendFolderPresetsMenu(const PPtr &folder, uint32_t typeMask,
                                                             const QString &defaultRename, char attributeKind)
{
    // Only 'o' and 'e' filter; any other letter, 'i' included, accepts every attribute.
    const auto kindAccepts = [attributeKind](int field) {
        return attributeKind == 'o' ? field == FieldFileName : attributeKind == 'e' ? field != FieldFileName : true;
    };
    QList<PresetMenuItem> items;
    if (!folder)
        return items;
    for (const PPtr &child : folder->snapshot().children) {
        const Preset::Fields f = child->snapshot();
        if ((f.type & typeMask) && kindAccepts(f.field)) {
            const uint32_t id = Bind(child);
            // Out of ids: the rest of this folder is left out, and sub-menus built later get no
            // commands and are dropped.
            if (!id)
                break;
            // A node with an empty name is shown by its action text.
            items.append(PresetMenuItem::command(f.name.isEmpty() ? child->GetActionText() : f.name, id,
                                                 !defaultRename.isEmpty() && f.type == TypeSetAttribute &&
                                                     f.field == FieldFileName &&
                                                     f.expression == defaultRename));
        } else if (f.type >= TypeMacro) {
            // Macros and folders that hold presets of the kind open as sub-menus.
            PresetMenuItem sub =
                PresetMenuItem::popup(f.name, AppendFolderPresetsMenu(child, typeMask, defaultRename, attributeKind));
            // A macro or folder holding nothing of the kind would be an empty sub-menu, so it is
            // not added.
            if (!sub.children.isEmpty())
                items.append(std::move(sub));
        }
    }
    return items;
}

MenuPresetMap &GetMenuPresetMap()
{
    static MenuPresetMap map;
    return map;
}

} // namespace Presets
