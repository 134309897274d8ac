/*
 * Maps pointer positions to rows and turns each move of a sweep into row state changes. currentRow
 * picks the row, and moveTo compares the span from the start to the previous end with the span to
 * the new row. Only m_start and m_end carry over between calls.
 */
#include "DragSelectSweep.h"

#include <algorithm>

DragSelectSweep::DragSelectSweep(int startRow, bool apply)
    : m_start(startRow)
    , m_end(startRow)
    , m_apply(apply)
{}

int DragSelectSweep::currentRow(int rowUnder, int y, int rowCount, int lastRowBottom, int rowHeight)
{
    if (rowCount <= 0)
        return -1;
    if (rowUnder >= 0)
        return rowUnder;
    if (y > lastRowBottom)
        return rowCount - 1;
    // Above the first row, or with no usable row height, the sweep stays on row 0.
    if (rowHeight <= 0 || y < rowHeight)
        return 0;
    return std::clamp(y / rowHeight - 1, 0, rowCount - 1);
}

std::vector<std::pair<int, bool>> DragSelectSweep::moveTo(int row)
{
    std::vector<std::pair<int, bool>> changes;
    if (row < 0)
        return changes;
    // With no start row, the first valid row becomes both start and end and gets the applied state
    // itself.
    if (m_start < 0) {
        m_start = m_end = row;
        changes.emplace_back(row, m_apply);
        return changes;
    }
    if (row == m_end)
        return changes;
    // The span from the start (exclusive) to an end, as a closed range; empty when end == start.
    const auto inSpan = [this](int r, int end) {
        return end > m_start ? (r > m_start && r <= end) : (r < m_start && r >= end);
    };
    const int low = std::min({m_start, m_end, row});
    const int high = std::max({m_start, m_end, row});
    // Worked example: with start 3 and end 5, moving to 4 scans rows 3 to 5. Row 4 is reported
    // again with the applied state, row 5 goes back to the restored state, and row 3, the start,
    // is never reported.
    for (int r = low; r <= high; ++r) {
        const bool was = inSpan(r, m_end);
        const bool now = inSpan(r, row);
        if (now)
            changes.emplace_back(r, m_apply);
        else if (was)
            changes.emplace_back(r, !m_apply);
    }
    m_end = row;
    return changes;
}
