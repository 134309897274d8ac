#pragma once

#include "settings/VarMap.h"

class CMainFrame;

// Wires the "Presets & Macros" and "Favorites" panels into the frame: their show, toggle and
// organize commands with their check marks, what the organizers ask of the frame (selection,
// status text, balloon, preview), the descriptions of the converter and ripper presets, and the
// panels shown at the last close. main() runs it once the panes exist. UI thread.
namespace FramePresetPanels {

void install(CMainFrame &frame, const Settings::RootPtr &settings);

} // namespace FramePresetPanels
