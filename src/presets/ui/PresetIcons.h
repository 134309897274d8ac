#pragma once

#include "settings/Preset.h"

#include <QColor>
#include <QIcon>

namespace Presets {

// The organizer's pictures: one image number per kind of node (markers take their swatch), drawn
// once by the program itself and shared by both panels. UI thread.

// The first marker swatch; swatch m (0 to 10) is kMarkerImageBase + m.
constexpr int kMarkerImageBase = 18;
int GetNodeImage(const PPtr &node);
QIcon NodeImageIcon(int image);
QIcon NodeIcon(const PPtr &node);
// The colour of marker 1 to 10; white for 0 (cleared).
QColor MarkerColor(int marker);

// The organizer's tool-bar buttons, one 25 x 25 cell each: 0 Insert, 1 Delete, 2 Apply, 3 Edit,
// 4 Add Opened Folders, 5 Rename.
QImage ToolBarStrip();

} // namespace Presets
