#pragma once

#include <QString>

namespace MiscMFC {

// The object name a dialog gives the control of a fixed id ("c1227"), so that the code that
// fills, reads or tests the dialog finds the control by its id.
QString ControlName(int controlId);

} // namespace MiscMFC
