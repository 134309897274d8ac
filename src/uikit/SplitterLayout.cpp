/*
 * Computes the pane sizes along one splitter axis in two stages. handedSizes shares the length out
 * in priority turns, or takes each pane's own wanted size. layout then places the panes in screen
 * order, keeps a bar between neighbours and hides panes below their minimum. m_panes holds each
 * pane's own wanted and minimum sizes, and m_table lists the panes in turn order with the wanted
 * size each is served with. trackDrop turns a finished bar drag into new wanted sizes, and
 * changing the pane count drops the priority order.
 */
#include "uikit/SplitterLayout.h"

#include <QtGlobal>

#include <algorithm>

namespace MiscMFC {

SplitterLayout::SplitterLayout(int paneCount, int barSize)
    : m_barSize(std::max(0, barSize))
{
    setPaneCount(paneCount);
}

void SplitterLayout::setPaneCount(int count)
{
    // The table is discarded because its turns no longer match the panes.
    count = std::clamp(count, 0, kMaxPanes);
    m_panes.resize(count);
    m_table.clear();
    m_prioritised = false;
}

bool SplitterLayout::setPriorities(std::span<const int> order)
{
    const int count = paneCount();
    if (int(order.size()) != count)
        return false;
    QList<Entry> table(count);
    QList<bool> taken(count, false);
    // Example: order {2,0,1} serves pane 1 first, pane 2 second and pane 0 last. A repeated or
    // out-of-range turn refuses the whole order before m_table is touched.
    for (int pane = 0; pane < count; ++pane) {
        const int position = order[pane];
        if (position < 0 || position >= count || taken[position])
            return false;
        taken[position] = true;
        table[position].pane = pane;
        // A new order keeps the wanted size each pane was already served with.
        const int old = positionOf(pane);
        table[position].wanted = old >= 0 ? m_table[old].wanted : 0;
    }
    m_table = table;
    m_prioritised = true;
    return true;
}

int SplitterLayout::positionOf(int pane) const
{
    for (int p = 0; p < m_table.size(); ++p) {
        if (m_table[p].pane == pane)
            return p;
    }
    return -1;
}

void SplitterLayout::setPaneInfo(int pane, int wanted, int minimum)
{
    if (pane < 0 || pane >= paneCount())
        return;
    m_panes[pane] = {wanted, minimum};
    // handedSizes reads the served wanted size in m_table, so that size follows the new request
    // too.
    if (m_prioritised) {
        const int p = positionOf(pane);
        if (p >= 0)
            m_table[p].wanted = wanted;
    }
}

QList<int> SplitterLayout::handedSizes(int available) const
{
    QList<int> sizes(paneCount());
    if (!m_prioritised) {
        for (int pane = 0; pane < paneCount(); ++pane)
            sizes[pane] = m_panes[pane].wanted;
        return sizes;
    }
    for (int p = 0; p < m_table.size(); ++p) {
        const Entry &entry = m_table[p];
        if (available <= 0) {
            sizes[entry.pane] = 0;
        } else if (p == m_table.size() - 1) {
            sizes[entry.pane] = available;
        } else {
            // Wanted sizes never go below 0 (drops clamp them), so available only shrinks.
            const int size = std::min(available, entry.wanted);
            sizes[entry.pane] = size;
            available -= size;
        }
    }
    return sizes;
}

QList<int> SplitterLayout::layout(int available) const
{
    const int count = paneCount();
    QList<int> sizes(count, 0);
    if (count == 0)
        return sizes;
    const QList<int> ideal = handedSizes(available);
    // This is the room left after one bar between each two neighbours. For example, 3 panes in 500
    // pixels with 10-pixel bars leave 480.
    int remaining = std::max(0, available - (count - 1) * m_barSize);
    for (int i = 0; i < count && remaining > 0; ++i) {
        const int minimum = m_panes[i].minimum;
        if (i != 0 && remaining < minimum) {
            // Too little room left to show this pane: the one before it takes the rest.
            sizes[i - 1] += remaining;
            break;
        }
        // The last pane in screen order takes whatever remains, whatever it asked for.
        if (i == count - 1) {
            sizes[i] = remaining;
            break;
        }
        // A handed size below the pane's minimum hides the pane rather than showing it cramped.
        const int want = ideal[i] < minimum ? 0 : std::max(0, ideal[i]);
        sizes[i] = std::min(want, remaining);
        remaining -= sizes[i];
    }
    return sizes;
}

void SplitterLayout::trackDrop(int k, int position, const QList<int> &current)
{
    if (k < 0 || k + 1 >= paneCount() || current.size() != paneCount()) {
        qWarning("SplitterLayout: drop on bar %d ignored for %d panes", k, int(current.size()));
        return;
    }
    // This is where pane k starts: the panes before it plus their bars. For example, k=1 with pane
    // 0 at 200 and 10-pixel bars gives 210.
    int start = k * m_barSize;
    for (int i = 0; i < k; ++i)
        start += current[i];
    if (m_prioritised) {
        // delta is how far the bar moved from pane k's current end. In the example, pane 1 at 150
        // ends at 360, so a drop at 400 gives +40.
        trackPrioritisedDrop(k, position - (start + current[k]), current);
        return;
    }
    const int size = position - start;
    // Without priorities, the pane asks for its new length, or 0 (hidden) if that length is under
    // its minimum.
    m_panes[k].wanted = size < m_panes[k].minimum ? 0 : size;
}

void SplitterLayout::trackPrioritisedDrop(int k, int delta, const QList<int> &current)
{
    // These are references into m_table, so both served wanted sizes change in place. When
    // priorities are set, the table lists every pane, so both positions are found.
    int &wantedP = m_table[positionOf(k)].wanted;
    int &wantedQ = m_table[positionOf(k + 1)].wanted;
    if (current[k] == 0 && delta >= 0) {
        // Opening a collapsed pane by less than its minimum opens it to a usable size.
        int size = delta;
        if (size < m_panes[k].minimum)
            size = m_barSize + m_panes[k].minimum + 3;
        wantedP = size;
        wantedQ = current[k + 1] - size;
    } else if (current[k + 1] != 0 || delta > 0) {
        wantedP += delta;
        wantedQ -= delta;
    } else {
        // This mirrors the first branch: dragging left opens the collapsed pane after the bar, and
        // too short a drag opens it to the same usable size.
        int size = -delta;
        if (size < m_panes[k + 1].minimum)
            size = m_barSize + m_panes[k + 1].minimum + 3;
        wantedP = current[k] - size;
        wantedQ = size;
    }
    // A bar dropped past a neighbour collapses it; a negative wanted size would hand the
    // panes after it more room than the window has.
    wantedP = std::max(0, wantedP);
    wantedQ = std::max(0, wantedQ);
}

} // namespace MiscMFC
