/*
 * Turns pointer positions sampled once a tick into a smoothed scroll speed; start must run first
 * to set the inner rectangle and clear the speed and movement.
 */
#include "AutoScrollSpeed.h"

void AutoScrollSpeed::start(const QRect &area, QPoint pointer)
{
    m_inner = area.adjusted(kMargin, kMargin, -kMargin, -kMargin);
    m_speed = {};
    m_lastMove = {};
    m_lastPos = pointer;
}

int AutoScrollSpeed::raw(int distance, int lastMove)
{
    // Only a pointer still moving towards the edge it passed scrolls the list.
    if (distance == 0 || (distance > 0) != (lastMove > 0) || lastMove == 0)
        return 0;
    // For example, 35 pixels past the inner edge gives 35 * 20 / 70 = 10.
    return distance * 20 / kMargin;
}

AutoScrollSpeed::Speed AutoScrollSpeed::tick(QPoint p)
{
    int dx = 0;
    int dy = 0;
    if (p.x() < m_inner.left())
        dx = p.x() - m_inner.left();
    else if (p.x() > m_inner.right())
        dx = p.x() - m_inner.right();
    if (p.y() < m_inner.top())
        dy = p.y() - m_inner.top();
    else if (p.y() > m_inner.bottom())
        dy = p.y() - m_inner.bottom();
    const int rawX = raw(dx, m_lastMove.x());
    const int rawY = raw(dy, m_lastMove.y());
    // Each tick keeps five sixths of the old speed and adds one sixth of the raw one, so speeds
    // ramp up and die away over several ticks.
    m_speed.x = (5 * m_speed.x + rawX) / 6;
    m_speed.y = (5 * m_speed.y + rawY) / 6;
    if (p != m_lastPos) {
        m_lastMove = p - m_lastPos;
        m_lastPos = p;
    }
    return m_speed;
}
