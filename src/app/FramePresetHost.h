#pragma once

#include "settings/VarMap.h"

class CMainFrame;

// What presets and macros ask of the program's windows: the questions, the editor's selection,
// the file list and the folder tree, the "Macros Output" window, and the tools (playlists,
// conversion, the audio CD). Installed once the panes exist; the frame's end takes it away.
namespace FramePresetHost {

void install(CMainFrame &frame, const Settings::RootPtr &settings);

} // namespace FramePresetHost
