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
    void setSpacingMs(int spacingMs) { m_spacingMs = spacingMs; }
    // Reserves the host's next slot and returns how long to wait for it (0 when it is free).
    int64_t reserve(const QString &host, Clock &clock);
    // Reserves, then waits on `clock` for the slot.
    void waitForTurn(const QString &host, Clock &clock);

    // Called when a request's connection is ready, just before the request goes out: waits until
    // the spacing, and a margin, have passed since the host's last request went out, and counts
    // this one as sent. A service sees a request start when it arrives, after that request's own
    // connection and TLS set-up; spacing the starts of the downloads alone lets a slow set-up
    // bring two requests closer together than the spacing.
    void waitToSend(const QString &host, Clock &clock);
    // Covers a later request travelling faster to the service than the one before it.
    static constexpr int kSendMarginMs = 50;

private:
    QHash<QString, int64_t> m_nextStart;
    QHash<QString, int64_t> m_nextSend;
    int m_spacingMs;
};

} // namespace platform::http
