/*
 * Rectangle arithmetic for the small tool bar, with no widgets involved. addButton widens a bar by
 * one spacing and one button. relayout packs the visible buttons and resizes the bar to fit them.
 * placed turns a bottom-right point into a top-left one. Both addButton and relayout keep the
 * bar's right edge fixed, so the bar grows and shrinks on its left.
 */
#include "uikit/ToolBarLayout.h"

#include <algorithm>

namespace MiscMFC {

ToolBarLayout::Growth ToolBarLayout::addButton(const QRect &bar, int spacing, const QSize &button)
{
    // Example: a bar 30 wide, spacing 4 and a 16-wide button give a width of 50, and the button's
    // x is 50 - 4 - 16 = 30, the old width.
    const int width = bar.width() + spacing + button.width();
    const int height = std::max(bar.height(), button.height());
    const int right = bar.x() + bar.width();
    const int bottom = bar.y() + bar.height();
    return {QRect(right - width, bottom - height, width, height),
            QRect(width - spacing - button.width(), 0, button.width(), button.height())};
}

QRect ToolBarLayout::relayout(const QRect &bar, int spacing, QList<QRect> &buttons,
                              const QList<bool> &visible)
{
    int next = spacing;
    for (int i = 0; i < buttons.size(); ++i) {
        if (i >= visible.size() || !visible[i])
            continue;
        buttons[i].moveLeft(next);
        next = buttons[i].x() + buttons[i].width() + spacing;
    }
    const int right = bar.x() + bar.width();
    // next ends one spacing past the last visible button; with none visible it is still spacing,
    // so an empty bar is one spacing wide.
    return QRect(right - next, bar.y(), next, bar.height());
}

std::optional<QPoint> ToolBarLayout::placed(const QSize &bar, int x, int y)
{
    if (x < 1 || y < 1)
        return std::nullopt;
    return QPoint(x - bar.width(), y - bar.height());
}

} // namespace MiscMFC
