/*
 * Moves and stretches a dialog's controls by how much its size changed since the last call. That
 * size is kept in a RepositionSize that the caller holds. Each table row finds its control by the
 * object name that ControlName builds.
 */
#include "uikit/RepositionDlgItems.h"

#include <QWidget>

namespace MiscMFC {

QString ControlName(int controlId)
{
    return QStringLiteral("c%1").arg(controlId);
}

QRect RepositionRect(const QRect &rect, const RepositionRow &row, int dx, int dy)
{
    QRect moved = rect;
    moved.translate(row.moveRight ? dx : 0, row.moveDown ? dy : 0);
    if (row.growDown)
        moved.setBottom(moved.bottom() + dy);
    if (row.growRight)
        moved.setRight(moved.right() + dx);
    return moved;
}

void RepositionDlgItems(QWidget *dialog, std::span<const RepositionRow> table, int width, int height,
                        RepositionSize &size)
{
    if (!dialog)
        return;
    // A zero width means there was no call yet, so this records the dialog's current size and
    // moves nothing.
    if (size.width == 0) {
        size = {dialog->width(), dialog->height()};
        return;
    }
    // Example: last 400x300 and now 450x280 give dx 50 and dy -20.
    const int dx = width - size.width;
    const int dy = height - size.height;
    size = {width, height};
    if (dx == 0 && dy == 0)
        return;
    for (const RepositionRow &row : table) {
        if (row.controlId == 0)
            break;
        auto *control = dialog->findChild<QWidget *>(ControlName(row.controlId));
        if (control)
            control->setGeometry(RepositionRect(control->geometry(), row, dx, dy));
    }
    dialog->update();
}

} // namespace MiscMFC
