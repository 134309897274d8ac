/*
 * Passes script downloads on to the page network and keeps each answer's error for lastError.
 * trace hangs only on the text chosen for the fault.
 */
#include "platform/browser/NativeMethods.h"

#include "platform/browser/PageMachine.h"

PlintorJavascriptNativeMethods::Answer PlintorJavascriptNativeMethods::download(const QString &url,
                                                                                int64_t deadlineMs)
{
    Answer answer = m_network.download(url, deadlineMs);
    m_lastError = answer.lastError;
    return answer;
}

void PlintorJavascriptNativeMethods::trace(const QString &text)
{
    // An empty hang text turns the fault off, even for an empty trace text.
    if (m_hangOnTrace.isEmpty() || text != m_hangOnTrace)
        return;
    // The planned fault: a native step that never returns and charges nothing.
    volatile uint64_t spin = 0;
    for (;;)
        spin = spin + 1;
}
