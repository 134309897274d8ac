/*
 * Turns swatch clicks and menu choices into marker numbers, with 0 meaning none; g_lastMarker
 * links the two.
 */
#include "MarkerChoice.h"

#include <QString>

namespace MarkerChoice {

namespace {
int g_lastMarker = 1; // UI thread only
}

int quickClick(int currentMarker)
{
    return currentMarker != 0 ? 0 : g_lastMarker;
}

int menuChoice(int id)
{
    if (id < 1 || id > 10)
        return 0;
    g_lastMarker = id;
    return id;
}

QColor highlighted(const QColor &c)
{
    // Example: red 100 gives (5000 + 11000) / 100 = 160.
    return QColor((c.red() * 50 + 11000) / 100, (c.green() * 50 + 10450) / 100, (c.blue() * 50 + 5000) / 100);
}

QString itemText(int marker)
{
    return QStringLiteral("  ") + QChar(u'A' + (marker - 1));
}

} // namespace MarkerChoice
