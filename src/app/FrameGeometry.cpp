#include "FrameGeometry.h"

#include <algorithm>

namespace FrameGeometry {

QRect fitToDesktop(const QRect &window, const QRect &desktop)
{
    // Edges as the desktop counts them: right and bottom are one past the last pixel.
    int left = window.x();
    int top = window.y();
    const int width = window.width();
    const int height = window.height();
    const int deskRight = desktop.x() + desktop.width();
    const int deskBottom = desktop.y() + desktop.height();
    if (left + width > deskRight)
        left -= left + width - deskRight;
    if (left < desktop.x())
        left = desktop.x();
    if (top + height > deskBottom)
        top -= top + height - deskBottom;
    if (top < desktop.y())
        top = desktop.y();
    return QRect(left, top, width, height);
}

int defaultColumnWidth(int clientWidth)
{
    return std::min(clientWidth / 3, kMaxDefaultColumn);
}

SplitterPlan splitterPlan(int lowerRow, int treeWidth, int editorWidth, int clientWidth)
{
    SplitterPlan plan;
    plan.lowerRow = {lowerRow + kLowerRowBarAllowance, kLowerRowMinimum};
    plan.tree = {treeWidth, kTreeMinimum};
    plan.editor = {editorWidth, kEditorMinimum};
    plan.info = {std::max(0, clientWidth - editorWidth - treeWidth), kInfoMinimum};
    return plan;
}

bool isSyncDue(uint64_t now, uint64_t lastSuccess, int failures)
{
    constexpr uint64_t kDay = 86400;
    // A clock set back before the last success makes the unsigned difference huge: due.
    return failures != 0 || now - lastSuccess > kDay;
}

} // namespace FrameGeometry
