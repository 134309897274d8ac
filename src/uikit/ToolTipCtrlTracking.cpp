/*
 * A QLabel pop-up that serves as the host of a TrackingTipState. ShowAt and Hide pass straight to
 * the state. The state calls back to start and stop the three QTimers, to place and wrap the text,
 * to show or hide the label, and to read the cursor. Each timer's timeout is wired back into the
 * state together with its id, so the state decides what every firing means. The label copies
 * QToolTip's palette and font and shows without taking activation.
 */
#include "uikit/ToolTipCtrlTracking.h"

#include "uikit/TipText.h"

#include <QCursor>
#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>

#include <algorithm>

namespace MiscMFC {

CToolTipCtrlTracking::CToolTipCtrlTracking(QWidget *owner)
    : QLabel(owner, Qt::ToolTip | Qt::FramelessWindowHint)
    , m_state(*this)
{
    setCursorSource([] { return QCursor::pos(); });
    setAttribute(Qt::WA_ShowWithoutActivating);
    setTextFormat(Qt::PlainText);
    setPalette(QToolTip::palette());
    setFont(QToolTip::font());
    setMargin(2);
    setFrameStyle(QFrame::Box | QFrame::Plain);
    m_state.setDelays(TrackingTipState::automaticDelays(1000));
    // Pairs each QTimer with the id the state knows it by; the lambda captures its own copy of the
    // id, so each connection reports its own timer.
    const std::pair<QTimer *, TrackingTipState::Timer> timers[] = {
        {&m_showTimer, TrackingTipState::ShowTimer},
        {&m_autoPopTimer, TrackingTipState::AutoPopTimer},
        {&m_leaveTimer, TrackingTipState::LeaveTimer},
    };
    for (const auto &[timer, id] : timers)
        connect(timer, &QTimer::timeout, this, [this, id = id] { m_state.timerFired(id); });
}

void CToolTipCtrlTracking::ShowAt(const QString &text, const QRect &target, unsigned placement)
{
    m_state.showAt(text, target, placement);
}

void CToolTipCtrlTracking::Hide()
{
    m_state.hide();
}

void CToolTipCtrlTracking::setMaxTipWidth(int pixels)
{
    setMaximumWidth(pixels);
    setWordWrap(true);
}

// LeaveTimer falls out of the switch to the final return, which also answers any other value.
QTimer &CToolTipCtrlTracking::timerFor(TrackingTipState::Timer timer)
{
    switch (timer) {
    case TrackingTipState::ShowTimer:
        return m_showTimer;
    case TrackingTipState::AutoPopTimer:
        return m_autoPopTimer;
    case TrackingTipState::LeaveTimer:
        break;
    }
    return m_leaveTimer;
}

void CToolTipCtrlTracking::startTipTimer(TrackingTipState::Timer timer, int ms)
{
    timerFor(timer).start(ms);
}

void CToolTipCtrlTracking::stopTipTimer(TrackingTipState::Timer timer)
{
    timerFor(timer).stop();
}

void CToolTipCtrlTracking::placeTip(const QPoint &at, const QString &text)
{
    // The tip stays on the screen it is shown on: a text wider than the screen is wrapped, and
    // a tip past an edge moves in.
    const QScreen *screen = QGuiApplication::screenAt(at);
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    const QRect room = screen ? screen->availableGeometry() : QRect();
    setText(text);
    adjustSize();
    if (!room.isEmpty() && width() > room.width()) {
        // chrome is the width the label adds around its text, from its margin and frame. The wrap
        // width subtracts it and 2 more, and never drops below 40.
        const int chrome = width() - fontMetrics().horizontalAdvance(text);
        setText(TipText::wrapped(text, font(), std::max(room.width() - chrome - 2, 40)));
        adjustSize();
    }
    QPoint place = at;
    if (!room.isEmpty()) {
        // The clamp keeps the tip inside the available area. The max pins a tip larger than the
        // area to the left or top edge, so the clamp's upper bound never falls below its lower
        // one.
        place.setX(std::clamp(at.x(), room.left(), std::max(room.left(), room.right() + 1 - width())));
        place.setY(std::clamp(at.y(), room.top(), std::max(room.top(), room.bottom() + 1 - height())));
    }
    move(place);
}

void CToolTipCtrlTracking::setTipVisible(bool visible)
{
    if (visible) {
        raise();
        show();
    } else {
        hide();
    }
}

} // namespace MiscMFC
