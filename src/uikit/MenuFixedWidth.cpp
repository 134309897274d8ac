/*
 * Holds the menu's minimum width at the given width; negative widths become zero.
 */
#include "uikit/MenuFixedWidth.h"

#include <algorithm>

namespace MiscMFC {

CMenuFixedWidth::CMenuFixedWidth(int width, QWidget *parent)
    : QMenu(parent)
{
    setWidth(width);
}

void CMenuFixedWidth::setWidth(int width)
{
    setMinimumWidth(std::max(0, width));
}

} // namespace MiscMFC
