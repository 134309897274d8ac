#pragma once

// Where the page engine's program is, and the faults tests plan for the engines started after.
// Lookup scripts run in a process of their own (plintor-page-engine, installed beside the program):
// a step the engine's countdown does not charge, or one that never returns, ends with the process
// at its call's deadline, whatever it is doing.

#include <QString>

namespace PageEngine {

// The program sets it at start-up to the engine installed beside it; tests to the one built.
void setProgram(const QString &path);
// Empty until set: then no engine can start, and lookups say so.
QString program();
// The program named, or why it cannot start an engine (empty when it can).
QString programProblem();

// What the engines started from now on do besides the script's own work. The program leaves it
// empty; tests fill it (tests/support/EngineFaults.h) to reach a step no script can make.
struct FaultPlan {
    // A call of Plintor.trace with this text never returns and keeps its processor busy: a
    // native step the countdown cannot end. Empty: trace does nothing.
    QString hangOnTrace;
};
void setFaultPlan(const FaultPlan &plan);
FaultPlan faultPlan();

} // namespace PageEngine
