/*
 * Draws a button from the ButtonStrip cell at its column and the row for its current look: Pressed
 * while down, Hover while the mouse is over opaque pixels, and Normal otherwise. hitButton uses
 * the same opaque test, so clicks on transparent pixels do not count.
 */
#include "uikit/ButtonBitmap.h"

#include <QMouseEvent>
#include <QPainter>

namespace MiscMFC {

CButtonBitmap::CButtonBitmap(unsigned id, const ButtonStrip &strip, int column, QWidget *parent)
    : QAbstractButton(parent)
    , m_id(id)
    , m_strip(strip)
    , m_column(column)
{
    setMouseTracking(true);
    setFocusPolicy(Qt::NoFocus);
    resize(m_strip.cell());
}

ButtonLook CButtonBitmap::look() const
{
    if (isDown())
        return ButtonLook::Pressed;
    return m_hover ? ButtonLook::Hover : ButtonLook::Normal;
}

bool CButtonBitmap::hitButton(const QPoint &pos) const
{
    return m_strip.isOpaque(m_column, currentRow(), pos);
}

void CButtonBitmap::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    painter.drawPixmap(0, 0, m_strip.cellPixmap(m_column, currentRow()));
}

void CButtonBitmap::setHover(bool hover)
{
    if (hover == m_hover)
        return;
    m_hover = hover;
    setCursor(hover ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void CButtonBitmap::mouseMoveEvent(QMouseEvent *event)
{
    // While the left button is held, the hover state is left as it was.
    if (!(event->buttons() & Qt::LeftButton))
        setHover(hitButton(event->position().toPoint()));
    QAbstractButton::mouseMoveEvent(event);
}

void CButtonBitmap::leaveEvent(QEvent *event)
{
    setHover(false);
    QAbstractButton::leaveEvent(event);
}

} // namespace MiscMFC
