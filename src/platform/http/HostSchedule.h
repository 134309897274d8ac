#pragma once

#include <QHash>
#include <QString>

#include <cstdint>

namespace platform::http {

// Milliseconds on a monotonic clock, and a way to wait; tests put a fake clock in its place.
class Clock {
public:
    virtual ~Clock() = default;
    virtual int64_t nowMs() = 0;
    virtual void sleepMs(int64_t ms) = 0;
};

// The process's steady clock. Any thread.
Clock &steadyClock();

// The host of an address as the download spacing counts it: "http" is assumed when the address
// names no scheme; an address without a readable host, or with one over 256 characters, gives "".
QString hostOfUrl(const QString &url);

// When a machine's next download from each host may start, so one machine's downloads from one
// host start at least `spacing` ms apart while other hosts are not held back. On the real clock a
// slot another schedule reserved is honoured too, so the process as a whole keeps the spacing.
// Entries are never removed. Reservations share one process-wide lock; the wait happens outside.
class HostSchedule {
public:
    explicit HostSchedule(int spacingMs = 1000)
        : m_spacingMs(spacingMs)
    {}
    // Reserves the host's next slot and returns how long to wait for it (0 when it is free); the
    // caller waits, or gives up when its own time runs out first.
    int64_t reserve(const QString &host, Clock &clock);

    // The two ends of a request as the host sees it. waitToSend, when its connection is ready
    // just before it goes out: waits until the host's next request may go, and holds back the one
    // after it for the spacing. answerBegan, when the first bytes of its answer come (or it ends
    // without any): the host had the request by then, so the next one goes out no sooner than the
    // spacing after that. A service counts when each request arrives: spacing only the starts of
    // the downloads lets a slow connection set-up or a slow trip bring two closer together.
    // Both count per host name and, when given, per address the request goes to as well: one
    // service asked under another spelling (a second name, its address) is the same service.
    void waitToSend(const QString &host, Clock &clock, const QString &address = QString());
    void answerBegan(const QString &host, Clock &clock, const QString &address = QString());

private:
    QHash<QString, int64_t> m_nextStart;
    QHash<QString, int64_t> m_nextSend;
    int m_spacingMs;
};

} // namespace platform::http
