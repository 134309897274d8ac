/*
 * Serves scripts' Plintor calls: download refuses over-long addresses itself, or else passes the
 * fetch to the page network and keeps its error for lastError; trace forwards its text to the
 * hook.
 */
#include "platform/browser/engine/NativeMethods.h"

#include "platform/browser/engine/PageMachine.h"

PlintorJavascriptNativeMethods::Answer PlintorJavascriptNativeMethods::download(const QString &url,
                                                                                int64_t deadlineMs)
{
    if (url.size() > platform::browser::kMaxUrlChars) {
        // Refused here, before it costs the program anything to take apart.
        m_lastError =
            QStringLiteral("the address is longer than %1 characters").arg(platform::browser::kMaxUrlChars);
        return Answer{};
    }
    Answer answer = m_network.download(url, deadlineMs);
    // Copied on each answered download, so it replaces any older error.
    m_lastError = answer.lastError;
    return answer;
}

QString PlintorJavascriptNativeMethods::trace(const QString &text)
{
    return m_trace ? m_trace(text) : QString();
}
