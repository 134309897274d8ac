#pragma once

#include "settings/VarMap.h"

class CMainFrame;

// The frame's tool windows: the Options dialog behind its command and the "Macros Output" log.
// (The presets panels are bars of their own, made by the presets layer: FramePresetPanels.)
// main() runs install once the frame exists. UI thread only.
namespace FrameTools {

void install(CMainFrame &frame, const Settings::RootPtr &settings);

// Runs the Options dialog at a page key, then brings the frame up to date with what changed.
void runOptions(CMainFrame &frame, const Settings::RootPtr &settings, int pageKey);

} // namespace FrameTools
