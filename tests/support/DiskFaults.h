#pragma once

// Plans faults for the disk gate every save goes through, so that a test can make any single
// step of a save fail, or the process die at it.
#include "platform/save/DiskWrites.h"

#include <functional>
#include <utility>

namespace DiskFaults {

// On the calling thread, the `n`-th gated call from now (counting from 1) fails with `error`;
// a failing write or copy first does half of its bytes. 0 turns the plan off. The count of
// calls starts again either way.
inline void failCall(int n, int error)
{
    DiskWrites::t_faultPlan = DiskWrites::FaultPlan{n, error, 0, 0, {}};
}

// On the calling thread, runs `what` just before the `n`-th gated call from now (counting from 1),
// which then goes on as planned: another program at work on the file at that step. The count of
// calls starts again.
inline void runAtCall(int n, std::function<void()> what)
{
    DiskWrites::t_faultPlan = DiskWrites::FaultPlan{};
    DiskWrites::t_faultPlan.runAt = n;
    DiskWrites::t_faultPlan.run = std::move(what);
}

// Gated calls made on the calling thread since the last failCall.
inline int calls()
{
    return DiskWrites::t_faultPlan.calls;
}

// The process kills itself (SIGKILL) just before its `n`-th gated call from now on any thread,
// as a crash at that point of a save would. 0 turns it off.
inline void killAtCall(int n)
{
    DiskWrites::g_killCountdown.store(n);
}

} // namespace DiskFaults
