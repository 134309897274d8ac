#pragma once

#include <QColor>
#include <QModelIndex>
#include <QPixmap>
#include <QPoint>
#include <QString>

class QTableView;
class QTreeView;

// Helpers for report lists and trees: editing and dragging one cell, hit tests that name the
// column, insertion marks shown while something is dragged over a list or a tree, and the small
// pictures used as drag images. UI thread only.
namespace MiscMFC {

// Edits one cell in place and waits for the user: Enter or a mouse press outside the edit
// commits, Escape cancels. True when committed; the cell and `out` (when given) then hold the new
// text. The edit follows the cell when the list scrolls.
bool EditListSubItem(QTableView *list, int row, int column, QString *out = nullptr);

// Lets the user drag the cell's picture up or down its column (the list scrolls near its top
// and bottom edges) and waits for the drop. Returns the row under the pointer at the drop, which
// becomes selected, or -1 (no row there, or cancelled by a right button press or Escape).
int DragListSubItem(QTableView *list, int row, int column);

// The row under `point` (viewport coordinates), -1 for none; `column` receives the column under
// it (-1 for none).
int ListSubItemHitTest(QTableView *list, const QPoint &point, int *column);

// Shows the insertion line above `row` (the top two pixels of the row), or below the last row
// for the row count; -1 removes it. Asking for the row already marked changes nothing.
void DrawListInsertMark(QTableView *list, int row);
// The row the list's insertion line marks, -1 for none.
int ListInsertMarkRow(const QTableView *list);

// Shows the insertion line for a drop after `after` under `parent` (an invalid `after` means
// first, which marks the parent itself); nothing is marked unless the parent is given and
// expanded. The line is the bottom two pixels of the marked item's row, indented by the parent's
// depth.
void DrawTreeInsertMark(QTreeView *tree, const QModelIndex &after, const QModelIndex &parent);
// The item the tree's insertion line marks; invalid for none.
QModelIndex TreeInsertMarkItem(const QTreeView *tree);

// The picture at `path` with every pixel of the mask colour made transparent; null when it
// cannot be read.
QPixmap LoadBitmapImageList(const QString &path, const QColor &mask);
// A 200 x 15 drag picture of `text` (cut with an ellipsis when too long) on a transparent ground.
QPixmap CreateTextDragImage(const QString &text);

} // namespace MiscMFC
