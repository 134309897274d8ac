/*
 * Puts SplitterLayout behind a QSplitter. The splitter keeps the layout's pane count in step with
 * its widgets and forwards wanted and minimum sizes for its own axis. When priorities exist, it
 * sets the layout's sizes on every resize. Its SplitterBarHandle bars paint a grip and, on a
 * prioritised splitter, replace the live drag with a rubber-band tracker. The drop goes to
 * trackSize, which turns it into new wanted sizes and lays out again. Without priorities, drags
 * and resizes stay with QSplitter itself.
 */
#include "uikit/SplitterWndEx.h"

#include <QMouseEvent>
#include <QPainter>
#include <QResizeEvent>
#include <QSplitterHandle>
#include <qdrawutil.h>

#include <algorithm>

// A bar with a sunken, green-hatched grip. On a prioritised splitter a drag shows only a
// tracker and the drop goes through the priority rules, which decide from where the bar was
// before the drag.
class SplitterBarHandle final : public QSplitterHandle {
public:
    SplitterBarHandle(Qt::Orientation orientation, CSplitterWndEx *splitter)
        : QSplitterHandle(orientation, splitter)
        , m_splitter(splitter)
    {}

protected:
    void paintEvent(QPaintEvent *event) override
    {
        QSplitterHandle::paintEvent(event);
        const QRect bar = rect();
        // The grip is the middle half of the bar, with a quarter cut from each side; a bar too
        // small for that gets no grip.
        const int dx = bar.width() / 4;
        const int dy = bar.height() / 4;
        const QRect inner = bar.adjusted(dx, dy, -dx, -dy);
        if (inner.isEmpty())
            return;
        QPainter painter(this);
        painter.setPen(palette().color(QPalette::WindowText));
        painter.setBrush(QBrush(QColor(0, 255, 0), Qt::BDiagPattern));
        // The rectangle is drawn one pixel short so the 1-pixel outline stays within inner, where
        // the sunken shade is drawn.
        painter.drawRect(inner.adjusted(0, 0, -1, -1));
        qDrawShadeRect(&painter, inner, palette(), true, 1);
    }

    void mousePressEvent(QMouseEvent *event) override
    {
        // Only a left-button press on a prioritised splitter starts the tracker drag; everything
        // else keeps QSplitter's own bar behaviour.
        if (!m_splitter->isPrioritised() || event->button() != Qt::LeftButton) {
            QSplitterHandle::mousePressEvent(event);
            return;
        }
        m_dragging = true;
        // This remembers where inside the bar it was grabbed, so the bar's leading edge, not the
        // cursor, is what gets placed.
        m_grabOffset = pick(event->position().toPoint());
    }

    void mouseMoveEvent(QMouseEvent *event) override
    {
        if (!m_dragging) {
            QSplitterHandle::mouseMoveEvent(event);
            return;
        }
        m_splitter->showTracker(dropPosition(event));
    }

    void mouseReleaseEvent(QMouseEvent *event) override
    {
        if (!m_dragging) {
            QSplitterHandle::mouseReleaseEvent(event);
            return;
        }
        m_dragging = false;
        // A negative position hides the tracker before the layout changes.
        m_splitter->showTracker(-1);
        // Handle i sits before widget i, so it is the bar after pane i - 1.
        const int pane = m_splitter->indexOf(this) - 1;
        // Handle 0 comes before the first pane and has no bar to track.
        if (pane >= 0)
            m_splitter->trackSize(orientation(), dropPosition(event), pane);
    }

private:
    int pick(const QPoint &point) const { return orientation() == Qt::Horizontal ? point.x() : point.y(); }

    int dropPosition(QMouseEvent *event) const
    {
        // The global position is mapped through the splitter, because the handle itself does not
        // move until the drop.
        const QPoint inSplitter = m_splitter->mapFromGlobal(event->globalPosition().toPoint());
        const int position = pick(inSplitter) - m_grabOffset - m_splitter->insideOffset();
        // The position is clamped so the bar stays inside. For example, 500 inside pixels with
        // 10-pixel bars allow 0 to 490.
        return std::clamp(position, 0, std::max(0, m_splitter->insideLength() - m_splitter->handleWidth()));
    }

    CSplitterWndEx *m_splitter;
    bool m_dragging = false;
    int m_grabOffset = 0;
};

CSplitterWndEx::CSplitterWndEx(Qt::Orientation orientation, QWidget *parent)
    : QSplitter(orientation, parent)
{
    setHandleWidth(MiscMFC::SplitterLayout::kBarSize);
}

QSplitterHandle *CSplitterWndEx::createHandle()
{
    return new SplitterBarHandle(orientation(), this);
}

int CSplitterWndEx::SetPriorities(bool columns, std::span<const uint8_t> order)
{
    // columns means a horizontal splitter, whose panes are columns.
    if (columns != (orientation() == Qt::Horizontal))
        return 0;
    // Panes may have been added since the layout was sized; changing its count also clears any
    // older order.
    if (m_layout.paneCount() != count())
        m_layout.setPaneCount(count());
    // The order is widened to int for setPriorities. A refused order changes nothing further and
    // is only logged.
    const QList<int> positions(order.begin(), order.end());
    if (!m_layout.setPriorities(positions))
        qWarning("CSplitterWndEx: priority order does not match the %d panes", count());
    return 0;
}

void CSplitterWndEx::SetRowInfo(int row, int wanted, int minimum)
{
    setInfo(Qt::Vertical, row, wanted, minimum);
}

void CSplitterWndEx::SetColumnInfo(int column, int wanted, int minimum)
{
    setInfo(Qt::Horizontal, column, wanted, minimum);
}

void CSplitterWndEx::setInfo(Qt::Orientation axis, int pane, int wanted, int minimum)
{
    if (axis != orientation() || pane < 0 || pane >= count())
        return;
    if (m_layout.paneCount() != count())
        m_layout.setPaneCount(count());
    m_layout.setPaneInfo(pane, wanted, minimum);
    if (!m_layout.isPrioritised()) {
        // Without priorities QSplitter lays out; the wanted size becomes the pane's size.
        QList<int> current = sizes();
        current[pane] = wanted;
        setSizes(current);
    }
}

int CSplitterWndEx::insideLength() const
{
    const QRect inside = contentsRect();
    // This is the length along the splitter's axis inside its frame, the room that layout shares
    // out.
    return orientation() == Qt::Horizontal ? inside.width() : inside.height();
}

int CSplitterWndEx::insideOffset() const
{
    const QRect inside = contentsRect();
    return orientation() == Qt::Horizontal ? inside.left() : inside.top();
}

void CSplitterWndEx::RecalcLayout()
{
    if (!m_layout.isPrioritised())
        return;
    // A pane added or removed after SetPriorities leaves the order stale, so sizes are left as
    // they are until priorities are set again.
    if (m_layout.paneCount() != count()) {
        qWarning("CSplitterWndEx: %d panes, priorities set for %d", count(), m_layout.paneCount());
        return;
    }
    // The layout keeps room for bars of kBarSize, the same as the handle width set in the
    // constructor.
    setSizes(m_layout.layout(insideLength()));
}

void CSplitterWndEx::resizeEvent(QResizeEvent *event)
{
    QSplitter::resizeEvent(event);
    // QSplitter handles the resize first, then the priority rules overwrite its sizes.
    RecalcLayout();
}

void CSplitterWndEx::trackSize(Qt::Orientation axis, int position, int pane)
{
    if (axis != orientation() || !m_layout.isPrioritised() || m_layout.paneCount() != count())
        return;
    // sizes() still holds the sizes shown before the drop, which the drop rules measure from.
    m_layout.trackDrop(pane, position, sizes());
    RecalcLayout();
}

void CSplitterWndEx::showTracker(int position)
{
    // The frame offset that dropPosition took away is added back, since the rubber band is placed
    // in splitter coordinates.
    setRubberBand(position < 0 ? -1 : position + insideOffset());
}
