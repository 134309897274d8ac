#pragma once

#include <QList>

#include <span>

namespace MiscMFC {

// The sizing rules of one splitter axis, without widgets, so tests can drive them. A priority
// order lets the main frame keep its side panes at the size the user gave them and let one pane
// (the file list, the info pane) absorb window resizes. Placement is in screen order with a bar
// between neighbours; a pane that cannot get its minimum is hidden (size 0).
class SplitterLayout {
public:
    static constexpr int kMaxPanes = 16;
    static constexpr int kBarSize = 10;

    explicit SplitterLayout(int paneCount = 0, int barSize = kBarSize);

    int paneCount() const { return int(m_panes.size()); }
    void setPaneCount(int count);

    // order[i] is pane i's turn when room is handed out (0 goes first). An order that does not
    // name every turn exactly once is refused and changes nothing.
    [[nodiscard]] bool setPriorities(std::span<const int> order);
    bool isPrioritised() const { return m_prioritised; }

    // The size the pane asks for and the least it can be shown at; a pane out of range is
    // ignored.
    void setPaneInfo(int pane, int wanted, int minimum);

    // What each pane gets of `available` pixels before placement: in turn, each at most what it
    // asks for, the last turn the remainder. Bars are left in (stored sizes include them).
    // Without priorities, simply what each pane asks for.
    QList<int> handedSizes(int available) const;

    // The pane sizes to give QSplitter for an axis `available` pixels long, with the bar size kept
    // free between every two panes, hidden ones too.
    QList<int> layout(int available) const;

    // A drag of the bar after pane k ended at `position` (inside coordinates); `current` holds
    // the sizes shown now. The two panes beside the bar ask for new sizes; the caller lays out.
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
