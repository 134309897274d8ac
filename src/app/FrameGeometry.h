#pragma once

#include <QRect>

#include <cstdint>

// The main window's geometry rules, without widgets: where a stored window rectangle goes on
// the desktop and how the stored pane sizes become the splitters' wanted and minimum sizes.
namespace FrameGeometry {

// Default height of the lower pane row, and the cap of the default tree and editor widths.
constexpr int kDefaultLowerRow = 240;
constexpr int kMaxDefaultColumn = 300;
// The lower row is handed its stored height plus the bar, so that the height read back at the
// next close is the stored one again.
constexpr int kLowerRowBarAllowance = 10;
constexpr int kLowerRowMinimum = 235;
constexpr int kTreeMinimum = 50;
constexpr int kEditorMinimum = 250;
constexpr int kInfoMinimum = 140;
// The lower row is collapsed below this height; showing a pane there opens it to kReopenedRow.
constexpr int kCollapsedRow = 20;
constexpr int kReopenedRow = 255;

// Moves `window` inside `desktop` without resizing it: a right edge beyond the desktop's shifts
// it left, then a left edge before the desktop's shifts it right; the same for bottom, then
// top. A window wider (taller) than the desktop therefore starts at its left (top) edge.
QRect fitToDesktop(const QRect &window, const QRect &desktop);

// The default width of the tree and of the editor column: a third of the window, at most 300.
int defaultColumnWidth(int clientWidth);

struct PaneInfo {
    int wanted = 0;
    int minimum = 0;
    bool operator==(const PaneInfo &) const = default;
};

// What the two splitters are given from the stored sizes (settings 2001, 2002, 2003).
struct SplitterPlan {
    PaneInfo lowerRow; // row 1 of the two-row splitter
    PaneInfo tree;     // the three columns of the lower row
    PaneInfo editor;
    PaneInfo info;
};
SplitterPlan splitterPlan(int lowerRow, int treeWidth, int editorWidth, int clientWidth);

// Is an online synchronisation due at start? After a day since the last success, or at every
// start while failures have been counted since then. Times in seconds since the epoch.
bool isSyncDue(uint64_t now, uint64_t lastSuccess, int failures);

} // namespace FrameGeometry
