#pragma once

#include <QStringList>

class QMenu;
class QTableWidget;

namespace Presets {

// A pop-up menu as wide as the cell (row, column) of `list`, with one item per text (ids from
// 1; a text beginning with "--" is a separator), opened as TrackCellMenu opens it.
int ShowCellMenu(QTableWidget *list, int row, int column, const QStringList &texts);

// Marks the cell, opens `menu` below the cell's left edge and returns the chosen id (the
// action's data), 0 for none. No menu opens within 500 ms of the last one closing (the click
// that closed it must not open it again), nor a menu without items. A choice sets the cell's
// text to the item's text up to its first tab.
int TrackCellMenu(QTableWidget *list, int row, int column, QMenu *menu);

// How long after a cell menu closed another stays shut.
constexpr int kCellMenuDebounceMs = 500;

} // namespace Presets
