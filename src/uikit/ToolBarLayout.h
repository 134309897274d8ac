#pragma once

#include <QList>
#include <QRect>
#include <QSize>

#include <optional>

namespace MiscMFC {

// Geometry of the small tool bar, without widgets. The bar keeps its right edge (and its
// bottom edge) as buttons come and go; button rectangles are in bar coordinates.
class ToolBarLayout {
public:
    struct Growth {
        QRect bar;    // parent coordinates
        QRect button; // the new button, in the rightmost slot
    };
    // The bar after adding a button of `button` size.
    static Growth addButton(const QRect &bar, int spacing, const QSize &button);

    // Places the visible buttons left to right from `spacing`, one spacing apart; returns the
    // bar, as wide as they need plus a spacing, right edge kept.
    static QRect relayout(const QRect &bar, int spacing, QList<QRect> &buttons, const QList<bool> &visible);

    // The bar's top-left corner that puts its bottom-right corner at (x, y); none (the bar
    // hides) when x or y is below 1.
    static std::optional<QPoint> placed(const QSize &bar, int x, int y);
};

} // namespace MiscMFC
