#pragma once

#include "platform/threads/FileJobs.h"
#include "platform/threads/HandOff.h"

#include <QThreadPool>

#include <utility>

namespace platform {

// How far below the window's thread the program's workers run, as a nice value. Inside the
// program a busy worker then leaves the window's thread the processor it is ready for; Linux
// also shares a processor between sessions by their tasks' weights, so the program's own busy
// workers no longer shrink the window's part beside other programs' work.
inline constexpr int kBackgroundNice = 10;

// Puts the calling thread below the window's thread for the processor, for good: each worker of
// the program (the action queue's, a save's, a pooled job's, a folder scan's, the work behind a
// progress dialog) calls it as it starts. Linux keeps a nice value per thread, which threads the
// worker starts inherit; lowering it needs no privilege. The level is the window's (the process's
// first thread) plus kBackgroundNice, at most 19; a thread already that low stays as it is.
// On the window's thread it does nothing.
void runBelowTheWindow();

// Starts `job` on the program's own pool (fileJobs(), never Qt's shared pool, whose threads draw
// parts of the window's paint while the window's thread waits for them), on a thread put below
// the window's (see above).
template <typename F> void startPooled(F &&job)
{
    fileJobs()->start(handOff([job = std::forward<F>(job)]() mutable {
        runBelowTheWindow();
        job();
    }));
}

} // namespace platform
