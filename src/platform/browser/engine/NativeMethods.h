#pragma once

// The engine's side: what scripts reach as window.Plintor.

#include "platform/browser/wire/EngineWire.h"

#include <QString>

#include <cstdint>

namespace platform::browser {
class PageNetwork;
}

// What scripts reach as window.Plintor: "download" and "trace". Owned by its machine, kept for
// the machine's life; the engine's thread only. Downloads go to the program, which makes them.
class PlintorJavascriptNativeMethods {
public:
    // What Plintor.trace does besides nothing, and what it answers (undefined for a null text).
    // The program's engine has none; the tests' engine (tests/support/FaultEngineMain.cpp) makes a
    // native step there that no script could make.
    using TraceHook = QString (*)(const QString &text);

    PlintorJavascriptNativeMethods(platform::browser::PageNetwork &network, TraceHook trace)
        : m_network(network)
        , m_trace(trace)
    {}

    using Answer = platform::browser::DownloadAnswer;
    // Fetches `url` for a script (see ScriptNetwork::download); `deadlineMs` (steady clock, 0 for
    // none) bounds the wait for the host's turn and the transfer.
    Answer download(const QString &url, int64_t deadlineMs);
    // Does nothing; scripts call it to leave marks while they are written. A null text answers
    // undefined.
    QString trace(const QString &text);
    // Why the last download answered undefined, as scripts read it. Empty after a download that
    // came, an empty page included.
    const QString &lastError() const { return m_lastError; }

private:
    platform::browser::PageNetwork &m_network;
    TraceHook m_trace;
    QString m_lastError;
};
