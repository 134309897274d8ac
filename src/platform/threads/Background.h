#pragma once

namespace platform {

// How far below the window's thread the program's workers run, as a nice value. Inside the
// program a busy worker then leaves the window's thread the processor it is ready for; Linux
// also shares a processor between sessions by their tasks' weights, so the program's own busy
// workers no longer shrink the window's part beside other programs' work.
inline constexpr int kBackgroundNice = 10;

// Puts the calling thread below the window's thread for the processor, for good: each thread the
// program starts for bulk work (the action queue's workers and a batch's save threads, the work
// behind a progress dialog, a folder scan, the converter) calls it as it starts. Linux keeps a nice
// value per thread, which threads the worker starts inherit; lowering it needs no privilege, and
// an unprivileged thread cannot raise it again. The level is the window's (the process's first
// thread) plus kBackgroundNice, at most 19; a thread already that low stays as it is. On the
// window's thread it does nothing.
//
// Not for Qt's shared pool: the raster engine paints parts of a window there while the window's
// thread waits for them, pooled jobs take locks the window takes, and a pooled thread once lowered
// stays so; the window then slept until a lowered thread got a processor. Nor for a thread the
// window waits for through a lock it holds long.
void runBelowTheWindow();

} // namespace platform
