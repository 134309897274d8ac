#pragma once

#include "settings/VarMap.h"

class CMainFrame;

// The Tag From Web command (Ctrl+W) runs the dialog over the editor's selection, and the Options
// dialog gets the web layer's Tag From Web page. main() runs install once the frame exists.
namespace FrameTagWeb {

void install(CMainFrame &frame, const Settings::RootPtr &settings);

} // namespace FrameTagWeb
