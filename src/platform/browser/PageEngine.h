#pragma once

// Where the page engine's program is. Lookup scripts run in a process of their own (plintor-page-engine,
// installed beside the program): a step the engine's countdown does not charge, or one that never returns,
// ends with the process at its call's deadline, whatever it is doing.

#include <QString>

namespace PageEngine {

// The program sets it at start-up to the engine installed beside it; tests to the one built.
void setProgram(const QString &path);
// Empty until set: then no engine can start, and lookups say so.
QString program();
// Why no engine can start, for a user: none set, the program missing, or there but not one this
// user may run. Empty when it can start as far as the file tells.
QString programProblem();

// Starts engines ahead (two: a dialog's scan of a user's lookup script and its first lookup), unless
// they wait already, so that the next lookups find them loaded; each engine a lookup takes is
// replaced. An engine started ahead waits idle and confined, and ends with the program however
// it ends. Returns at once; nothing when no engine can start.
void prepare();

} // namespace PageEngine
