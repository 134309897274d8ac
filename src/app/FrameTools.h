#pragma once

#include "settings/VarMap.h"

class CMainFrame;
class CWndBar;
class QWidget;

// The frame's tool windows: the Options dialog behind its command, the "Macros Output" log,
// and the dock bars the panels of the presets layer live in, with their View menu toggles.
// main() runs install once the frame exists. UI thread only.
namespace FrameTools {

void install(CMainFrame &frame, const Settings::RootPtr &settings);

// Runs the Options dialog at a page key, then brings the frame up to date with what changed.
void runOptions(CMainFrame &frame, const Settings::RootPtr &settings, int pageKey);

// The two panels that dock beside the panes; each is shown and hidden by its View command.
enum class Panel { Presets, Favorites };
// Docks `child` in its bar (made on first call; later calls swap the child) and makes its
// toggle command available. The frame owns the bar.
CWndBar *attachPanel(CMainFrame &frame, Panel panel, QWidget *child);
// The bar of a panel; null before it is attached.
CWndBar *panelBar(const CMainFrame &frame, Panel panel);

} // namespace FrameTools
