#pragma once

#include "settings/VarMap.h"

class CMainFrame;

// Puts the panes into the main frame's slots and wires them to it: their commands, the hooks the
// frame asks them through, and their status texts. main() hands this to the application object,
// which runs it once the frame exists. UI thread only.
namespace FramePanes {

void install(CMainFrame &frame, const Settings::RootPtr &settings);

} // namespace FramePanes
