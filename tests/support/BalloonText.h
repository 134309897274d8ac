#pragma once

#include "PaintedText.h"
#include "uikit/XInfoTip.h"

#include <QString>

// What a balloon tip says, read off it as a person reads it: the lines it paints, one a line;
// empty while it is not up.
inline QString balloonText(CXInfoTip &tip)
{
    return tip.isVisible() ? paintedBy(tip).lines().join(QLatin1Char('\n')) : QString();
}
