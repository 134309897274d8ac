#pragma once

#include "actions/QueueThread.h"

#include <chrono>
#include <thread>

// Waits until the queue holds no file and runs no action, as the window's busy count sees it
// (CountBusy: the files waiting plus the workers running one); false when `timeout` passed first.
// For tests and benches, which wait for the work they queued before they look at its result.
inline bool waitForIdleQueue(const CQueueThread &queue, std::chrono::milliseconds timeout)
{
    const auto end = std::chrono::steady_clock::now() + timeout;
    while (queue.CountBusy() > 0) {
        if (std::chrono::steady_clock::now() >= end)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}
