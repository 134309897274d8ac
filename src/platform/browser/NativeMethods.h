#pragma once

#include "platform/browser/EngineWire.h"

#include <QString>

#include <cstdint>

namespace platform::browser {
class PageNetwork;
}

// What scripts reach as window.Plintor: "download" and "trace". Owned by its machine, kept for
// the machine's life; the engine's thread only. Downloads go to the program, which makes them.
class PlintorJavascriptNativeMethods {
public:
    PlintorJavascriptNativeMethods(platform::browser::PageNetwork &network, const QString &hangOnTrace)
        : m_network(network)
        , m_hangOnTrace(hangOnTrace)
    {}

    using Answer = platform::browser::DownloadAnswer;
    // Fetches `url` for a script (see ScriptNetwork::download); `deadlineMs` (steady clock, 0 for
    // none) bounds the wait for the host's turn and the transfer.
    Answer download(const QString &url, int64_t deadlineMs);
    // Does nothing; scripts call it to leave marks while they are written. (A test's fault plan
    // can make one text hang here: see PageEngine::FaultPlan.)
    void trace(const QString &text);
    // Why the last download answered undefined, as scripts read it. Empty after a download that
    // came, an empty page included.
    const QString &lastError() const { return m_lastError; }

private:
    platform::browser::PageNetwork &m_network;
    QString m_hangOnTrace;
    QString m_lastError;
};
