#pragma once

// Milestones of a run (the window painted, a list filled), written to standard error when the
// environment variable PLINTOR_TRACE is set, so that a program driving Plintor (a bench, a
// script) can tell when it got there. Nothing is written otherwise. Any thread.
namespace platform {

bool traceEnabled();
// Writes "plintor: <text>" as one line.
void trace(const char *text);

} // namespace platform
