#pragma once

#include <QByteArray>

#include <atomic>
#include <chrono>
#include <vector>

#include <sys/socket.h>

namespace platform::http {

struct NameLookup {
    enum class Outcome {
        Found,
        NotFound, // the name servers answered that it has no address, or failed
        TimedOut, // no answer before the deadline
        Aborted,  // the caller's abort flag turned true first
        Busy,     // too many earlier look-ups are still waiting for their name servers
    };
    Outcome outcome = Outcome::NotFound;
    std::vector<sockaddr_storage> addresses; // in the resolver's order, the port filled in
};

// Looks `host` up for TCP `port` with the C library's resolver, as libcurl would, but waits no
// longer than `deadline`, nor past `abort` turning true. The resolver cannot be stopped: a
// look-up the caller gave up on goes on in its own thread until the name servers answer or the
// resolver's own time-outs pass, and is then forgotten. Any thread.
NameLookup lookUpName(const QByteArray &host, int port, std::chrono::steady_clock::time_point deadline,
                      const std::atomic<bool> *abort);

} // namespace platform::http
