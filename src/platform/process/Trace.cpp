/*
 * Writes milestone lines to standard error only when PLINTOR_TRACE is set; the variable is read
 * once, on the first call.
 */
#include "Trace.h"

#include <QtGlobal>

#include <cstdio>

namespace platform {

bool traceEnabled()
{
    static const bool enabled = !qEnvironmentVariableIsEmpty("PLINTOR_TRACE");
    return enabled;
}

void trace(const char *text)
{
    if (!traceEnabled())
        return;
    std::fprintf(stderr, "plintor: %s\n", text);
    std::fflush(stderr);
}

} // namespace platform
