#include "uikit/ToolTipCtrlTracking.h"

#include <QCursor>
#include <QToolTip>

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
    setText(text);
    adjustSize();
    move(at);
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
