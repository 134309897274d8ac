#pragma once

#include <QList>

#include <span>

namespace MiscMFC {

// The sizing rules of one splitter axis, without widgets. With a priority order the panes are
// served in that order, each getting at most its wanted size and the last one served the rest,
// so a window resize changes only that last pane while the others fit. The panes are then placed
// in screen order with a bar between neighbours; a pane wanted smaller than its minimum, or left
// with less room than its minimum, collapses to 0.
class SplitterLayout {
public:
    static constexpr int kMaxPanes = 16;
    static constexpr int kBarSize = 10;

    explicit SplitterLayout(int paneCount = 0, int barSize = kBarSize);

    int paneCount() const { return int(m_panes.size()); }
    void setPaneCount(int count);
    int barSize() const { return m_barSize; }

    // order[i] is the position at which pane i is served (0 first). Refused (false, nothing
    // changes) unless order is a permutation of 0 .. paneCount() - 1.
    [[nodiscard]] bool setPriorities(std::span<const int> order);
    bool isPrioritised() const { return m_prioritised; }
    int paneServedAt(int position) const;

    // The pane's own wanted and minimum size; when prioritised, also the wanted size the
    // priority order serves it with. A pane out of range is ignored.
    void setPaneInfo(int pane, int wanted, int minimum);
    int wanted(int pane) const;
    int minimum(int pane) const;

    // The wanted sizes the priority order hands to placement for `available` pixels; bars are
    // not subtracted here (the owner adds the bar to a stored size). Without priorities, the
    // panes' own wanted sizes.
    QList<int> handedSizes(int available) const;

    // Pane sizes in screen order for an axis `available` pixels long, bars excluded: what a
    // QSplitter is given. Every bar between two panes takes barSize(), collapsed panes included.
    QList<int> layout(int available) const;

    // The user dropped the bar that follows pane k with its leading edge at `position` (in the
    // axis' inside coordinates); `current` are the pane sizes now shown. Updates the wanted
    // sizes; the caller lays out again.
    void trackDrop(int k, int position, const QList<int> &current);

private:
    struct Pane {
        int wanted = 0; // the pane's own (framework) wanted size
        int minimum = 0;
    };
    struct Entry {
        int pane = 0;
        int wanted = 0; // the wanted size of the pane served at this position
    };

    int positionOf(int pane) const;
    void trackPrioritisedDrop(int k, int delta, const QList<int> &current);

    QList<Pane> m_panes;
    QList<Entry> m_table;
    bool m_prioritised = false;
    int m_barSize;
};

} // namespace MiscMFC
