#pragma once

#include <QColor>

// The marker a click on a file's marker swatch gives, and the colours of the marker menu,
// without a widget. The last marker chosen from the menu is remembered for the whole program.
namespace MarkerChoice {

// A quick click: a marked file loses its marker, an unmarked one gets the last marker.
int quickClick(int currentMarker);
// A menu choice: id -1 clears (0), 1 to 10 set that marker and remember it for quick clicks.
// Clearing keeps the remembered marker, so the next quick click still marks.
int menuChoice(int id);

// A menu item's colour under the pointer: each channel mixed half and half with (220, 209, 100).
QColor highlighted(const QColor &colour);
// "  A" for marker 1 to "  J" for marker 10.
QString itemText(int marker);

} // namespace MarkerChoice
