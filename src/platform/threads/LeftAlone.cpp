/*
 * One atomic counter tracks the tickets: each constructor adds one, each destructor removes one,
 * and leftAloneRunning reads it.
 */
#include "LeftAlone.h"

#include <atomic>

namespace platform {

namespace {

std::atomic<int> g_running{0};

} // namespace

LeftAloneTicket::LeftAloneTicket()
{
    g_running.fetch_add(1);
}

LeftAloneTicket::~LeftAloneTicket()
{
    g_running.fetch_sub(1);
}

int leftAloneRunning()
{
    return g_running.load();
}

} // namespace platform
