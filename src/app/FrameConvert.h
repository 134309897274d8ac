#pragma once

#include "settings/VarMap.h"

class CMainFrame;

// The converter and the ripper: Convert File Format and Rip CD Tracks open their dialog on the
// tag editor's selection, an accepted request shows the progress log, and the frame's close
// asks about and cancels running conversions. main() runs install once the panes exist.
namespace FrameConvert {

void install(CMainFrame &frame, const Settings::RootPtr &settings);

} // namespace FrameConvert
