#pragma once

class CMainFrame;
class CViewFiles;

namespace FrameListTools {

// Export Table opens the list export over the list's rows, and the frame's highlighted preset
// menu items are previewed in the list. The registrations end with the list.
void install(CMainFrame &frame, CViewFiles *list);

} // namespace FrameListTools
