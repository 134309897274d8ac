/*
 * The timing of a tracking tip, carried out through its Host. showAt places the tip, then either
 * shows it at once or arms the show timer. activate shows the tip and arms the auto-pop timer and
 * the leave check. deactivate hides the tip and stops all three timers. timerFired maps each
 * firing onto activate or deactivate. m_hidden records whether the caller wants a tip; m_active
 * records whether it is on screen.
 */
#include "uikit/TrackingTipState.h"

namespace MiscMFC {

QPoint TrackingTipState::trackPosition(const QRect &target, unsigned placement)
{
    // Right and bottom edges as exclusive coordinates, the way targets are measured.
    const int left = target.left();
    const int top = target.top();
    const int right = target.left() + target.width();
    const int bottom = target.top() + target.height();
    switch (placement) {
    case 0:
        return {left - 2, top + 2};
    case 1:
        return {left - 2, top - 22};
    case 2:
        return {left + 2, top - 22};
    case 3:
        return {right + 2, top - 22};
    case 4:
        return {right + 2, top + 2};
    case 5:
    case 6:
        return {right + 2, bottom + 2};
    case 7:
        return {left - 2, bottom + 2};
    default:
        return {0, 0};
    }
}

void TrackingTipState::showAt(const QString &text, const QRect &target, unsigned placement)
{
    // Repeated calls for the same target while a tip is wanted neither restart the delay nor
    // re-place the tip.
    if (target == m_target && !m_hidden)
        return;
    m_target = target;
    if (text.isEmpty()) {
        if (!m_hidden) {
            deactivate();
            m_hidden = true;
        }
        return;
    }
    m_hidden = false;
    m_host.placeTip(trackPosition(target, placement), text);
    // Already on screen: a new target hides the tip and brings it back after the reshow delay; a
    // reshow of 0 switches at once.
    if (m_active) {
        if (m_delays.reshow == 0) {
            activate();
        } else {
            deactivate();
            m_host.startTipTimer(ShowTimer, m_delays.reshow);
        }
    } else if (m_delays.initial == 0) {
        activate();
    } else {
        m_host.startTipTimer(ShowTimer, m_delays.initial);
    }
}

void TrackingTipState::hide()
{
    deactivate();
    m_hidden = true;
}

void TrackingTipState::activate()
{
    if (!m_active)
        m_host.setTipVisible(true);
    if (m_delays.autoPop != 0)
        m_host.startTipTimer(AutoPopTimer, m_delays.autoPop);
    // An empty target has no area to leave, so only the auto-pop can take its tip away.
    if (!m_target.isEmpty())
        m_host.startTipTimer(LeaveTimer, kLeaveCheckMs);
    m_active = true;
}

void TrackingTipState::deactivate()
{
    if (m_active)
        m_host.setTipVisible(false);
    m_host.stopTipTimer(ShowTimer);
    m_host.stopTipTimer(AutoPopTimer);
    m_host.stopTipTimer(LeaveTimer);
    m_active = false;
}

void TrackingTipState::timerFired(Timer timer)
{
    switch (timer) {
    case ShowTimer:
        m_host.stopTipTimer(ShowTimer);
        activate();
        break;
    case AutoPopTimer:
        m_host.stopTipTimer(AutoPopTimer);
        deactivate();
        break;
    case LeaveTimer:
        // The leave timer is not stopped while the cursor stays inside, so a repeating host timer
        // keeps checking every kLeaveCheckMs.
        if (!m_target.isEmpty() && !m_target.contains(m_host.cursorPos()))
            deactivate();
        break;
    }
}

} // namespace MiscMFC
