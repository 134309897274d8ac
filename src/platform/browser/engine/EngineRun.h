#pragma once

// The page engine's program: what its main() runs. The program starts it for a script machine and
// ends it when the machine goes or a call runs past its time. It runs the machine's scripts on its
// pages and has nothing else: no descriptor but its socket to the program (which loads its pages
// and makes its downloads), no environment, no new file, socket or process (a system-call filter,
// see EngineSandbox.h), and a bound on its memory.

#include "platform/browser/engine/NativeMethods.h"

// `trace` is what Plintor.trace does (see PlintorJavascriptNativeMethods::TraceHook): null in
// the program's engine.
int runPageEngine(int argc, char **argv, PlintorJavascriptNativeMethods::TraceHook trace);
