#pragma once

#include "platform/http/HostSchedule.h"
#include "platform/http/HttpFetch.h"

#include <QString>

#include <cstdint>

namespace platform::browser {
class PageMachine;
}

// What scripts reach as window.Plintor: "download" and "trace". Owned by its machine, kept for
// the machine's life (so the host schedule outlives page changes); the machine's thread only.
class PlintorJavascriptNativeMethods {
public:
    explicit PlintorJavascriptNativeMethods(platform::browser::PageMachine *owner)
        : m_owner(owner)
    {}

    struct Answer {
        enum class Kind { Text, Undefined, OutOfTime } kind = Kind::Undefined;
        QString text;
    };
    // Fetches `url` for a script: http and https only, spaced per host, with the agent the
    // machine chooses for the address and the address itself as referer. The body reaches the
    // script up to its first zero byte, decoded by its charset. `deadlineMs` (steady clock, 0 for
    // none) bounds the wait for the host's turn and the transfer.
    Answer download(const QString &url, int64_t deadlineMs);
    // Does nothing; scripts call it to leave marks while they are written.
    void trace(const QString &) {}
    // Why the last download answered undefined, as scripts read it: the kind of failure (a
    // refusal by the reach rule, by the proxy, a status, a time-out...), never an address the
    // user's side resolved. Empty after a download that came, an empty page included.
    const QString &lastError() const { return m_lastError; }

    platform::http::HostSchedule &schedule() { return m_schedule; }
    // The address of the last download refused for leading to this computer or its networks,
    // since forgetRefusals(): a failed call can say why it got nothing.
    const QString &refusedLocal() const { return m_refusedLocal; }
    void forgetRefusals() { m_refusedLocal.clear(); }

private:
    platform::browser::PageMachine *m_owner;
    QString m_refusedLocal;
    QString m_lastError;
    platform::http::HostSchedule m_schedule;
};
