#pragma once

#include "MenuPresetMap.h"

#include <functional>

namespace Presets {

// Whether a preset must be named before it is saved: forms, tool settings, macros, groups and
// folders (a rename or parse expression is its own label).
bool NodeNeedsName(uint32_t type);

// The "Presets »" menu of a tool dialog, without widgets: save the dialog's settings into a
// folder of their category, load a saved preset, recent expressions, reset. The dialog hands a
// temporary preset of its kind holding its settings text. Building resets the map's ids. UI
// thread.
class ToolPresetsMenu {
public:
    // `folder` is the category folder of `current`; `recent` the recent expressions (Set and Parse
    // Attribute only).
    ToolPresetsMenu(MenuPresetMap &map, const PPtr &current, const PPtr &folder,
                    const QStringList &recent = QStringList());

    const QList<PresetMenuItem> &items() const { return m_items; }

    enum class Choice { None, Save, Load, Reset };
    Choice choiceOf(uint32_t id) const;

    // Carries out the chosen item. Reset and Load ask `confirm` first ("discard current
    // settings?"); Save has `name` edit the preset first when it needs a name (false cancels),
    // then inserts `current` itself as the last child of the chosen folder. True when the caller
    // must reload its settings from `current` (which Load replaces by the chosen preset).
    bool Apply(uint32_t id, PPtr &current, const std::function<bool(const QString &question)> &confirm,
               const std::function<bool(const PPtr &preset)> &name);

    static const QString kDiscardQuestion;

    // The folder the last Apply saved the preset into; empty when it saved nothing.
    PPtr savedIn() const { return m_savedIn; }

private:
    MenuPresetMap &m_map;
    PPtr m_folder;
    PPtr m_savedIn;
    QList<PresetMenuItem> m_items;
    uint32_t m_loadBoundary = 0;
    uint32_t m_resetId = 0;
};

} // namespace Presets
