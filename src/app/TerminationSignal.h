#pragma once

#include <QObject>

#include <chrono>
#include <functional>
#include <thread>

// Turns SIGTERM, as a session manager or `kill` sends it, into signals on the UI thread. The
// first becomes requested(), so the program closes its window and saves its settings as after
// a normal close. A further one means that close must end now: the `insist` callback runs at
// once on our watcher thread (the UI thread may be waiting for the workers, so it could not),
// then insisted() follows on the UI thread. The handler only writes a byte into a socket pair;
// the watcher thread reads the other end. One instance at a time; the default handling returns
// when it is destroyed.
class TerminationSignal final : public QObject {
    Q_OBJECT
public:
    // `insist` runs on the watcher thread, so it may only touch what is safe from any thread.
    // So does `timeUp`, which runs there `grace` after the first SIGTERM unless a second came
    // first: the time the session gives the work counts from the signal, however busy the UI
    // thread is when it comes.
    explicit TerminationSignal(std::function<void()> insist = {}, QObject *parent = nullptr);
    TerminationSignal(std::function<void()> insist, std::chrono::milliseconds grace,
                      std::function<void()> timeUp, QObject *parent = nullptr);
    ~TerminationSignal() override;

signals:
    void requested();
    void insisted();

private:
    void watch();

    int m_fds[2] = {-1, -1};
    std::function<void()> m_insist;
    std::chrono::milliseconds m_grace{0};
    std::function<void()> m_timeUp;
    std::jthread m_watcher;
};
