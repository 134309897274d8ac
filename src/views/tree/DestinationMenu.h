#pragma once

#include "presets/MenuPresetMap.h"

#include <QList>

#include <cstdint>
#include <functional>

class QMenu;

// Turns the destination items of the menu map (recent folders, favourite bookmarks) into menu
// items. A destination folder is a sub-menu that the map fills with the folder itself and its
// sub-folders when it opens, so building the menu reads no folder. A chosen item hands its id to
// `choose`; it never reaches the frame's commands. UI thread only.
namespace DestinationMenu {

void addItems(QMenu *menu, const QList<Presets::PresetMenuItem> &items, Presets::MenuPresetMap &map,
              const std::function<void(uint32_t id)> &choose);

// Takes every item out of a menu that fills itself anew; what the menu owns goes later, as a
// chosen item may still be running.
void clearMenu(QMenu *menu);

} // namespace DestinationMenu
