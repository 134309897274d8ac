#pragma once

#include "uikit/TrackingTipState.h"

#include <QLabel>
#include <QTimer>

#include <functional>

namespace MiscMFC {

// A hover hint shown beside a rectangle (a cell, an icon, a button) instead of at the cursor,
// with the tooltip delays, hidden again when the cursor leaves the rectangle. Its own pop-up,
// separate from QToolTip, so the panes' hints and Qt's tool tips do not replace each other.
// UI thread only.
class CToolTipCtrlTracking : public QLabel, private TrackingTipState::Host {
    Q_OBJECT
public:
    // Delays follow the automatic rule from 1000 ms.
    explicit CToolTipCtrlTracking(QWidget *owner);

    // `target` in screen coordinates; an empty text hides the tip.
    void ShowAt(const QString &text, const QRect &target, unsigned placement);
    void Hide();

    void setMaxTipWidth(int pixels);
    void setDelays(const TrackingTipState::Delays &delays) { m_state.setDelays(delays); }
    // Where the cursor is, in screen coordinates; the constructor gives it the real cursor.
    void setCursorSource(std::function<QPoint()> source) { m_cursorPos = std::move(source); }

private:
    void startTipTimer(TrackingTipState::Timer timer, int ms) override;
    void stopTipTimer(TrackingTipState::Timer timer) override;
    void placeTip(const QPoint &at, const QString &text) override;
    void setTipVisible(bool visible) override;
    QPoint cursorPos() const override { return m_cursorPos(); }
    QTimer &timerFor(TrackingTipState::Timer timer);

    TrackingTipState m_state;
    QTimer m_showTimer;
    QTimer m_autoPopTimer;
    QTimer m_leaveTimer;
    std::function<QPoint()> m_cursorPos;
};

} // namespace MiscMFC
