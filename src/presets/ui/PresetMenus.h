#pragma once

#include "presets/MenuPresetMap.h"

#include <QPoint>

#include <cstdint>
#include <functional>

class QAction;
class QMenu;
class QWidget;

namespace Presets {

// Turns menu items into QMenu entries: commands carry their id as the action's data, the default
// item is shown bold, sub-menus are nested, and a sub-menu with menu data keeps it as the
// "menuData" property for whoever fills it when it opens.
void AddPresetMenuItems(QMenu *menu, const QList<PresetMenuItem> &items);

// Whether a pop-up may open: not when one closed less than half a second ago, so the click
// that closed a menu over its own button does not open it again at once.
class MenuDebounce {
public:
    static constexpr int64_t kQuietMs = 500;
    bool mayOpen(int64_t nowMs) const { return m_closedAt < 0 || nowMs - m_closedAt >= kQuietMs; }
    void closed(int64_t nowMs) { m_closedAt = nowMs; }

private:
    int64_t m_closedAt = -1;
};

// Shows `menu` at `pos` and returns the chosen action; null without showing anything when the
// menu has no items or another tracked menu closed less than half a second ago.
QAction *TrackPopupMenuDebounced(QMenu *menu, const QPoint &pos);

// The "Presets »" menu of a tool dialog, right-aligned at `point` (global): `current` is a
// temporary preset of the dialog's kind holding its settings text. True when the dialog must
// reload its settings from `current`, which a loaded preset replaces.
bool TrackToolPresetsMenu(QWidget *owner, const QPoint &point, PPtr &current);

// Names a preset before it is saved from a tool dialog; false cancels the save. The preset
// editor registers itself here; until then a name is asked for.
using PresetNamer = std::function<bool(QWidget *owner, const PPtr &preset)>;
void SetPresetNamer(PresetNamer namer);
bool HasPresetNamer(); // the start-up check

} // namespace Presets
