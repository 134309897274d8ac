#pragma once

#include "uikit/SplitterLayout.h"

#include <QSplitter>

#include <cstdint>
#include <span>

// A QSplitter with 10-pixel bars carrying a grip. Given a priority order, it sizes its panes
// by MiscMFC::SplitterLayout on every resize and drop instead of by stretch factors; without
// one it is a plain QSplitter. UI thread only.
class CSplitterWndEx : public QSplitter {
    Q_OBJECT
public:
    explicit CSplitterWndEx(Qt::Orientation orientation, QWidget *parent = nullptr);

    // order[i] is pane i's turn (see SplitterLayout::setPriorities); call it once the panes
    // are added. An order for the other axis, or a wrong one, is ignored. Always returns 0.
    int SetPriorities(bool columns, std::span<const uint8_t> order);

    // Wanted and minimum size of a row (vertical splitter) or column (horizontal splitter);
    // the call for the other axis has nothing to size and is ignored.
    void SetRowInfo(int row, int wanted, int minimum);
    void SetColumnInfo(int column, int wanted, int minimum);

    // Lays the panes out again by the priority rules; resizes do it by themselves.
    void RecalcLayout();

    bool isPrioritised() const { return m_layout.isPrioritised(); }

protected:
    QSplitterHandle *createHandle() override;
    void resizeEvent(QResizeEvent *event) override;

private:
    friend class SplitterBarHandle;
    void setInfo(Qt::Orientation axis, int pane, int wanted, int minimum);
    // The bar after row (column) `pane` was dropped with its leading edge at `position`, inside
    // coordinates; only the bar handles of a prioritised splitter call it.
    void trackSize(Qt::Orientation axis, int position, int pane);
    int insideLength() const;
    int insideOffset() const;
    void showTracker(int position);

    MiscMFC::SplitterLayout m_layout;
};
