#pragma once

#include <QObject>

class QSocketNotifier;

// Turns SIGTERM, as a session manager or `kill` sends it, into a signal on the UI thread, so the
// program closes its window and saves its settings as after a normal close. The handler only
// writes a byte into a socket pair; the notifier on the other end runs on the event loop. One
// instance at a time; the default handling returns when it is destroyed.
class TerminationSignal final : public QObject {
    Q_OBJECT
public:
    explicit TerminationSignal(QObject *parent = nullptr);
    ~TerminationSignal() override;

    bool isInstalled() const { return m_notifier != nullptr; }

signals:
    void requested();

private:
    void drain();

    int m_fds[2] = {-1, -1};
    QSocketNotifier *m_notifier = nullptr;
};
