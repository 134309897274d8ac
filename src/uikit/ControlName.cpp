/*
 * Builds a control's object name from its id: 1227 gives "c1227".
 */
#include "uikit/ControlName.h"

namespace MiscMFC {

QString ControlName(int controlId)
{
    return QStringLiteral("c%1").arg(controlId);
}

} // namespace MiscMFC
