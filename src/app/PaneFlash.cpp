#include "PaneFlash.h"

#include <QPainter>
#include <QRegion>

PaneFlash::PaneFlash(QWidget *frame)
    : QWidget(frame)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    hide();
    m_timer.setInterval(kBlinkMs / 2); // checks twice per blink so no change is missed
    connect(&m_timer, &QTimer::timeout, this, &PaneFlash::tick);
}

void PaneFlash::flash(QWidget *pane)
{
    QWidget *frame = parentWidget();
    if (!pane || !frame)
        return;
    // The ring straddles the pane's border: 2 pixels outside, 2 inside.
    const QRect paneRect(pane->mapTo(frame, QPoint(0, 0)), pane->size());
    setGeometry(paneRect.adjusted(-2, -2, 2, 2));
    setMask(QRegion(rect()) - QRegion(rect().adjusted(4, 4, -4, -4)));
    raise();
    m_lit = false;
    m_elapsed.start();
    m_timer.start();
    tick();
}

void PaneFlash::tick()
{
    const qint64 elapsed = m_elapsed.elapsed();
    // Lit during odd tenths of a second; it ends unlit once the time is over.
    const bool lit = (elapsed / kBlinkMs) % 2 == 1;
    if (elapsed > kDurationMs && !lit) {
        m_timer.stop();
        m_lit = false;
        hide();
        return;
    }
    if (lit != m_lit) {
        m_lit = lit;
        setVisible(lit);
        update();
    }
}

void PaneFlash::paintEvent(QPaintEvent *)
{
    if (!m_lit)
        return;
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Highlight));
}
