#pragma once

#include <QPixmap>
#include <QPoint>
#include <QString>

class QTableView;

// Helpers for report lists: editing and dragging one cell, a hit test that names the column, the
// insertion line shown while files are dragged over a list, and the text picture used as a drag
// image. UI thread only.
namespace MiscMFC {

// Edits one cell in place and waits for the user: Enter or a mouse press outside the edit
// commits, Escape cancels. True when committed; the cell and `out` (when given) then hold the new
// text. The edit follows the cell when the list scrolls.
bool EditListSubItem(QTableView *list, int row, int column, QString *out = nullptr);

// Lets the user drag the cell's picture up or down its column (the list scrolls while the pointer
// rests near its top or bottom edge) and waits for the drop; the cell shows empty meanwhile.
// Returns the row under the pointer at the drop, which becomes selected, or -1: no row there, or
// cancelled by a right button press, Escape, the list hidden or its window left. `cancelled`
// (when given) tells a cancel from a drop below the last row.
int DragListSubItem(QTableView *list, int row, int column, bool *cancelled = nullptr);

// The row under `point` (viewport coordinates), -1 for none; `column` receives the column under
// it (-1 for none).
int ListSubItemHitTest(QTableView *list, const QPoint &point, int *column);

// Shows the insertion line above `row` (the top two pixels of the row), or below the last row
// for the row count; -1 removes it. Asking for the row already marked changes nothing.
void DrawListInsertMark(QTableView *list, int row);

// A 200 x 15 drag picture of `text` (cut with an ellipsis when too long) on a transparent ground.
QPixmap CreateTextDragImage(const QString &text);

} // namespace MiscMFC
