#pragma once

#include "uikit/SplitterLayout.h"

#include <QSplitter>

#include <cstdint>
#include <span>

// The program's splitter: a QSplitter with 10-pixel bars carrying a grip, whose panes can be
// given a priority order along its axis (see MiscMFC::SplitterLayout). Once prioritised, every
// resize and every dropped bar is sized by those rules instead of QSplitter's stretch factors;
// without priorities it behaves as a plain QSplitter. UI thread only.
class CSplitterWndEx : public QSplitter {
    Q_OBJECT
public:
    explicit CSplitterWndEx(Qt::Orientation orientation, QWidget *parent = nullptr);

    // order[i] is the position at which pane i is served (0 first). Call it after the panes
    // are added. An order for the other axis, or one that is not a permutation of the panes,
    // is ignored. Returns 0, as callers expect.
    int SetPriorities(bool columns, std::span<const uint8_t> order);

    // Wanted and minimum size of a row (vertical splitter) or column (horizontal splitter);
    // the call for the other axis has nothing to size and is ignored.
    void SetRowInfo(int row, int wanted, int minimum);
    void SetColumnInfo(int column, int wanted, int minimum);

    // Lays the panes out again by the priority rules; resizes do it by themselves.
    void RecalcLayout();

    // The user dropped the bar after row (column) k at y (x), the bar's leading edge in the
    // splitter's coordinates. The bar handles call these when the axis is prioritised.
    void TrackRowSize(int y, int row);
    void TrackColumnSize(int x, int column);

    bool isPrioritised() const { return m_layout.isPrioritised(); }
    const MiscMFC::SplitterLayout &priorityLayout() const { return m_layout; }

protected:
    QSplitterHandle *createHandle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class SplitterBarHandle;
    void setInfo(Qt::Orientation axis, int pane, int wanted, int minimum);
    void trackSize(Qt::Orientation axis, int position, int pane);
    int insideLength() const;
    int insideOffset() const;
    void showTracker(int position);

    MiscMFC::SplitterLayout m_layout;
};
