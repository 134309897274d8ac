#pragma once

#include <QRect>
#include <QString>

#include <span>

class QWidget;

namespace MiscMFC {

// How one control follows a resizable dialog's size change.
struct RepositionRow {
    int controlId = 0;      // 0 ends a table
    bool moveDown = false;  // moves down by the height change
    bool moveRight = false; // moves right by the width change
    bool growDown = false;  // its bottom edge follows the height change
    bool growRight = false; // its right edge follows the width change
};

// The size a dialog had at the last call; zero before the first.
struct RepositionSize {
    int width = 0;
    int height = 0;
};

// The object name that lets a table find a control by its id ("c1227").
QString ControlName(int controlId);

// A control's rectangle after a size change of dx, dy.
QRect RepositionRect(const QRect &rect, const RepositionRow &row, int dx, int dy);

// Called from a dialog's resize with its new size: moves and stretches the controls named in
// `table` (see ControlName) by the change since the last call. The first call only records the
// size. Rows after one with control id 0 are not read.
void RepositionDlgItems(QWidget *dialog, std::span<const RepositionRow> table, int width, int height,
                        RepositionSize &size);

} // namespace MiscMFC
