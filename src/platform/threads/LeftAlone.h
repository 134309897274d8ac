#pragma once

namespace platform {

// Threads the window no longer waits for (a lookup given up when the program quits, the scan of
// an Options page that closed) hold a ticket while they run. Such a thread may still use the
// program's static objects: while one runs, the program ends without destroying them.
class LeftAloneTicket {
public:
    LeftAloneTicket();
    ~LeftAloneTicket();
    LeftAloneTicket(const LeftAloneTicket &) = delete;
    LeftAloneTicket &operator=(const LeftAloneTicket &) = delete;
};

// How many tickets are held now.
int leftAloneRunning();

} // namespace platform
