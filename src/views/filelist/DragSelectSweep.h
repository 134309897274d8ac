#pragma once

#include <utility>
#include <vector>

// Selecting rows by sweeping the pointer over them with the button held, without a widget. The
// rows from the start row (exclusive) to the current row (inclusive) get the state to apply;
// rows the sweep leaves again get the state to restore. UI thread only.
class DragSelectSweep {
public:
    // `startRow` -1: the first current row becomes the start.
    DragSelectSweep(int startRow, bool apply);

    // The row the pointer points at: the row under it, else (no row there) the last row when the
    // pointer is below the rows, else the first rows by the pointer's distance above them. Never
    // a row past the end: a sweep below the last row stops at the last row.
    static int currentRow(int rowUnder, int y, int rowCount, int lastRowBottom, int rowHeight);

    // The pointer is over `row` now: the rows whose state changes, with their new state.
    std::vector<std::pair<int, bool>> moveTo(int row);

private:
    int m_start;
    int m_end;
    bool m_apply;
};
