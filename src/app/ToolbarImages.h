#pragma once

#include <QIcon>

// The program's own toolbar and status pictures, drawn with QPainter (no image files): one
// picture per index of the toolbar's image strip (0 to kCount - 1), each at any size.
namespace ToolbarImages {

constexpr int kCount = 52;

// The picture of a strip index; a blank icon for an index outside the strip.
QIcon icon(int index);
// The small picture beside the "in progress" status text.
QIcon busyIcon();

} // namespace ToolbarImages
