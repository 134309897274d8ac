/*
 * Maps a point in a file-list cell to the icon under it and that icon's 16-pixel rectangle, or to
 * the feature letter there, by arithmetic on the cell's rectangle alone. The cell's kind picks
 * which zone is tested. Both functions use featureSlot, so the icon hit test and the letter lookup
 * agree on slot edges.
 */
#include "ListHitGeometry.h"

namespace ListHitGeometry {

namespace {

// Feature letter k spans left + 2 + 16k to left + 18 + 16k.
int featureSlot(const QRect &cell, const QPoint &point)
{
    // The sign test after subtracting is needed because division truncates toward zero: x = -5
    // would otherwise give slot 0. Example: left 100 and point 135 give x 33, which is slot 2.
    const int x = point.x() - (cell.left() + 2);
    return x < 0 ? -1 : x / kIconWidth;
}

} // namespace

IconHit iconAt(const QRect &cell, const QPoint &point, const CellIcons &icons)
{
    IconHit hit;
    if (!cell.contains(point))
        return hit;
    QRect r = cell;
    switch (icons.kind) {
    case CellKind::State:
        r.setWidth(kIconWidth);
        if (r.contains(point) && icons.stateIcon != 0)
            hit = {icons.stateIcon, r};
        break;
    case CellKind::Marker:
        r.setWidth(kIconWidth);
        if (r.contains(point))
            hit = {kMarkerZone, r};
        break;
    case CellKind::Features: {
        const int k = featureSlot(cell, point);
        if (k >= 0 && k < icons.features.size() && icons.featureIcon) {
            const int icon = icons.featureIcon(icons.features.at(k));
            if (icon != 0)
                hit = {icon, QRect(cell.left() + 2 + kIconWidth * k, cell.top(), kIconWidth, cell.height())};
        }
        break;
    }
    case CellKind::Other:
        if (icons.attributeIcon != 0) {
            // QRect::right() is left + width - 1, so a cell at 0 with width 100 tests pixels 84 to
            // 99.
            r.setLeft(cell.right() + 1 - kIconWidth);
            if (r.contains(point))
                hit = {icons.attributeIcon, r};
        }
        break;
    }
    return hit;
}

QChar featureLetterAt(const QRect &cell, const QPoint &point, const QString &features)
{
    if (!cell.contains(point))
        return QChar();
    const int k = featureSlot(cell, point);
    return k >= 0 && k < features.size() ? features.at(k) : QChar();
}

} // namespace ListHitGeometry
