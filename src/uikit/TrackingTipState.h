#pragma once

#include <QPoint>
#include <QRect>
#include <QString>

namespace MiscMFC {

// When a tracking tip shows, moves and goes, without a window: shown beside a target
// rectangle after the initial (or re-show) delay, gone after the auto-pop delay or once the
// cursor has left the target. It drives a host that owns the timers and the pop-up, so tests
// can fire the timers themselves. UI thread only.
class TrackingTipState {
public:
    enum Timer { ShowTimer = 50, AutoPopTimer = 51, LeaveTimer = 52 };
    static constexpr int kLeaveCheckMs = 500;

    class Host {
    public:
        virtual ~Host() = default;
        virtual void startTipTimer(Timer timer, int ms) = 0;
        virtual void stopTipTimer(Timer timer) = 0;
        virtual void placeTip(const QPoint &at, const QString &text) = 0;
        virtual void setTipVisible(bool visible) = 0;
        virtual QPoint cursorPos() const = 0;
    };

    struct Delays {
        int initial = 1000;
        int reshow = 200;
        int autoPop = 10000;
    };
    // The tooltip control's automatic rule: re-show a fifth and auto-pop ten times the initial.
    static Delays automaticDelays(int initialMs) { return {initialMs, initialMs / 5, initialMs * 10}; }

    // Where the tip goes for a target (screen coordinates) and a placement 0..7.
    static QPoint trackPosition(const QRect &target, unsigned placement);

    explicit TrackingTipState(Host &host)
        : m_host(host)
    {}

    void setDelays(const Delays &delays) { m_delays = delays; }

    // Shows `text` beside `target`; an empty text hides. The same target while the tip is not
    // hidden changes nothing, whatever the text.
    void showAt(const QString &text, const QRect &target, unsigned placement);
    void hide();
    void timerFired(Timer timer);

private:
    void activate();
    void deactivate();

    Host &m_host;
    Delays m_delays;
    QRect m_target;
    bool m_hidden = true;
    bool m_active = false;
};

} // namespace MiscMFC
