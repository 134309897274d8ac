#pragma once
// The longest gap between the event loop's turns while it runs: how long the window was held.
// Beside it, how the window's thread spent that gap, from the kernel's account of it
// (/proc/thread-self/schedstat): running (its own CPU time), ready to run but waiting for a
// processor (what a loaded machine adds), and the rest, waiting on something (a lock, the disk).
//
// With PLINTOR_BENCH_HOLDS set (to a number of milliseconds, 20 when empty), a TracedApplication
// also prints each event the window's thread took at least that long over, with its receiver,
// in wall and CPU time, and when it began on the system's monotonic clock (what
// `perf sched record -k CLOCK_MONOTONIC` stamps its events with): where a hold comes from, and
// which threads had the processors meanwhile. A bench pauses (BenchHolds::pause) before each
// action it measures, as a user's hand does.

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QEventLoop>
#include <QObject>
#include <QTimer>

#include <algorithm>
#include <cstdio>

#include <fcntl.h>
#include <time.h>
#include <unistd.h>

namespace BenchHolds {

inline double monotonicS()
{
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return double(now.tv_sec) + now.tv_nsec / 1e9;
}

inline qint64 threadCpuNs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
}

// The calling thread's time spent waiting for a processor while ready to run, in ns; 0 where
// the kernel does not keep it. `fd` is /proc/thread-self/schedstat opened by that thread.
inline qint64 runDelayNs(int fd)
{
    char text[128];
    const ssize_t n = fd < 0 ? -1 : pread(fd, text, sizeof text - 1, 0);
    if (n <= 0)
        return 0;
    text[n] = 0;
    unsigned long long running = 0, waiting = 0;
    return sscanf(text, "%llu %llu", &running, &waiting) == 2 ? qint64(waiting) : 0;
}

// Lets the window's thread wait for events for `ms` milliseconds, as it does between a user's
// actions. A measured action comes after such a pause, not straight after the bench's own checks
// on the same thread: the kernel's scheduler serves a thread that has just run for long (the
// checks) after the others on a busy processor, which no user's click meets.
inline void pause(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    loop.exec();
}

} // namespace BenchHolds

class StallMeter final : public QObject {
public:
    StallMeter()
        : m_schedstat(open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC))
    {
        m_timer.setInterval(1);
        connect(&m_timer, &QTimer::timeout, this, [this] { turn(); });
    }
    ~StallMeter() override
    {
        if (m_schedstat >= 0)
            close(m_schedstat);
    }
    void start()
    {
        m_longest = 0;
        m_longestCpu = 0;
        m_longestRunDelay = 0;
        m_clock.start();
        m_last = 0;
        m_lastCpu = BenchHolds::threadCpuNs();
        m_lastRunDelay = BenchHolds::runDelayNs(m_schedstat);
        m_timer.start();
    }
    // Ends the measure; the longest gap in milliseconds.
    double stopMs()
    {
        m_timer.stop();
        turn();
        return double(m_longest) / 1e6;
    }
    // The window thread's CPU time in the longest gap, in milliseconds (after stopMs).
    double cpuOfLongestMs() const { return double(m_longestCpu) / 1e6; }
    // The time in the longest gap the window's thread was ready to run and waited for a
    // processor, in milliseconds (after stopMs; 0 where the kernel does not say).
    double runDelayOfLongestMs() const { return double(m_longestRunDelay) / 1e6; }

private:
    void turn()
    {
        const qint64 now = m_clock.nsecsElapsed();
        const qint64 cpu = BenchHolds::threadCpuNs();
        const qint64 runDelay = BenchHolds::runDelayNs(m_schedstat);
        if (now - m_last > m_longest) {
            m_longest = now - m_last;
            m_longestCpu = cpu - m_lastCpu;
            m_longestRunDelay = runDelay - m_lastRunDelay;
        }
        m_last = now;
        m_lastCpu = cpu;
        m_lastRunDelay = runDelay;
    }

    int m_schedstat = -1;
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_lastCpu = 0;
    qint64 m_lastRunDelay = 0;
    qint64 m_longest = 0;
    qint64 m_longestCpu = 0;
    qint64 m_longestRunDelay = 0;
};

// A QApplication that, with PLINTOR_BENCH_HOLDS set, prints every event its thread took long
// over while `tracing` is on.
class TracedApplication final : public QApplication {
public:
    TracedApplication(int &argc, char **argv)
        : QApplication(argc, argv)
    {
        if (qEnvironmentVariableIsSet("PLINTOR_BENCH_HOLDS")) {
            bool ok = false;
            const int ms = qEnvironmentVariableIntValue("PLINTOR_BENCH_HOLDS", &ok);
            m_thresholdNs = qint64(ok ? ms : 20) * 1000000;
        }
        m_clock.start();
        m_schedstat = open("/proc/thread-self/schedstat", O_RDONLY | O_CLOEXEC);
    }
    ~TracedApplication() override
    {
        if (m_schedstat >= 0)
            close(m_schedstat);
    }
    bool tracing = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (m_thresholdNs <= 0 || !tracing || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        const int type = int(event->type()); // the event may be gone after delivery
        const QByteArray what =
            QByteArray(receiver->metaObject()->className()) + " \"" + receiver->objectName().toUtf8() + '"';
        const qint64 start = m_clock.nsecsElapsed();
        const double monotonic = BenchHolds::monotonicS();
        const qint64 cpu = BenchHolds::threadCpuNs();
        const qint64 runDelay = BenchHolds::runDelayNs(m_schedstat);
        const bool result = QApplication::notify(receiver, event);
        const qint64 wall = m_clock.nsecsElapsed() - start;
        --m_depth;
        if (wall >= m_thresholdNs)
            fprintf(
                stderr,
                "  [hold] %8.1f ms wall, %7.1f ms CPU, %7.1f ms waiting for a CPU at %.3f s (monotonic %.6f, "
                "thread %d): event %d to %s\n",
                wall / 1e6, (BenchHolds::threadCpuNs() - cpu) / 1e6,
                (BenchHolds::runDelayNs(m_schedstat) - runDelay) / 1e6, start / 1e9, monotonic, int(gettid()),
                type, what.constData());
        return result;
    }

private:
    qint64 m_thresholdNs = 0;
    int m_schedstat = -1;
    int m_depth = 0;
    QElapsedTimer m_clock;
};
