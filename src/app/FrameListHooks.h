#pragma once

class CMainFrame;

namespace FramePanes {

// Gives the file list what its mouse and keys reach beyond it: the frame's commands and
// context menu, the info pane's pages, and Clone Tag From.
void installListHooks(CMainFrame &frame);

} // namespace FramePanes
