#pragma once

class CMainFrame;

namespace FramePresetMenus {

// Gives the frame's preset pop-ups their presets from the preset trees, bound through the
// program's menu id map. Lives as long as the frame.
void install(CMainFrame &frame);

} // namespace FramePresetMenus
