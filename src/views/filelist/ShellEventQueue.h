#pragma once

#include <QObject>
#include <QString>
#include <QTimer>

#include <cstdint>
#include <deque>
#include <functional>
#include <vector>

// One change to apply: its kind (ShellChange) and the paths it names (the old and new name of a
// rename; the second is empty otherwise).
struct ShellEvent {
    uint32_t event = 0;
    QString item1;
    QString item2;
    bool operator==(const ShellEvent &other) const = default;
};

// Collects changes and hands them over oldest first once no new one came for a while (a burst of
// notifications is applied in one go). An event equal to the one just before it is dropped; equal
// events with others between them are all kept, since their order matters (create, delete,
// create must end with the file there). No widgets; UI thread only.
class ShellEventQueue final : public QObject {
    Q_OBJECT
public:
    static constexpr int kDelayMs = 1000;

    using Handler = std::function<void(const ShellEvent &)>;
    explicit ShellEventQueue(Handler handler, QObject *parent = nullptr);

    // How long the queue waits after the last event before it applies them (kDelayMs unless set).
    void setDelay(int ms) { m_timer.setInterval(ms); }
    // Queues the event and restarts the wait.
    void add(const ShellEvent &event);
    // Puts the event back first in line, for a handler that did part of its work; the queue lets
    // the event loop run before it goes on.
    void pushFront(const ShellEvent &event);
    // Called whenever a run of applying stops, before the event loop runs again (the handler
    // may have left work to finish in one go).
    void setAfterRun(std::function<void()> afterRun) { m_afterRun = std::move(afterRun); }
    // Applies the queued events now, oldest first, a slice at a time.
    void process();
    int size() const { return int(m_events.size()); }
    // Up to `count` of the events waiting, oldest first.
    std::vector<ShellEvent> upcoming(size_t count) const;
    // Holds the events back (a handler waits for an answer about the one it put back first)
    // until release(), which goes on with them once the event loop has run.
    void hold() { m_held = true; }
    void release();
    bool isHeld() const { return m_held; }

private:
    Handler m_handler;
    std::function<void()> m_afterRun;
    std::deque<ShellEvent> m_events;
    QTimer m_timer;
    bool m_processing = false;
    bool m_yield = false;
    bool m_held = false;
};
