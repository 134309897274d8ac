#pragma once
// The page engine with the tests' faults (FaultEngineMain.cpp): machines made while a FaultEngine
// lives run their scripts in it. Its Plintor.trace does, for these texts:
// - kSpinForever: never returns and keeps its processor busy, a native step the engine's countdown
//   cannot end;
// - kTryToEscape: closes its standard descriptors and tries to open a file, make a socket and
//   connect one; answers what each attempt got, as "open: <errno name>; ...";
// - kDescriptors: answers the descriptors it has open, as "3";
// - kEnvironment: answers its environment's variables, one a line, or "(none)";
// - kLeak: loses a block of kLeakBytes (nothing keeps its address), a leak of the engine's own
//   code that LeakSanitizer reports at the engine's end.
// Any other text does nothing, as in the program's engine.

#include "platform/browser/PageEngine.h"

inline constexpr const char *kSpinForever = "spin forever";
inline constexpr const char *kTryToEscape = "try to escape";
inline constexpr const char *kDescriptors = "descriptors";
inline constexpr const char *kEnvironment = "environment";
inline constexpr const char *kLeak = "leak";
inline constexpr int kLeakBytes = 4321;

#ifdef PLINTOR_FAULT_ENGINE
class FaultEngine {
public:
    FaultEngine()
        : m_before(PageEngine::program())
    {
        PageEngine::setProgram(QStringLiteral(PLINTOR_FAULT_ENGINE));
    }
    ~FaultEngine() { PageEngine::setProgram(m_before); }
    FaultEngine(const FaultEngine &) = delete;
    FaultEngine &operator=(const FaultEngine &) = delete;

private:
    QString m_before;
};
#endif
