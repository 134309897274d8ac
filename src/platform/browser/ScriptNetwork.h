#pragma once

// The program's side of the page machine: the downloads of one machine's scripts, made by the program for
// its page engine. The reach rule, the agents and the spacing of requests per host live here, in
// the program, whatever the engine asks.

#include "platform/browser/wire/EngineWire.h"
#include "platform/http/HostSchedule.h"
#include "platform/http/HttpFetch.h"

#include <QString>

#include <atomic>
#include <cstdint>

namespace platform::browser {

struct MachineSettings;

class ScriptNetwork {
public:
    // `settings` (the machine's: agents, transfer options, reach) and `clock` outlive it.
    ScriptNetwork(int hostSpacingMs, platform::http::Clock &clock, MachineSettings &settings);

    void setStop(const std::atomic<bool> *stop) { m_stop = stop; }

    // A page a call changes to (http or https only), by `deadlineMs` at the latest. The machine's
    // first page decides whether later requests may stay on this computer's networks.
    PageFetch fetchPage(const QString &url, int64_t deadlineMs, int pageTimeoutMs);
    // A script's download: http and https only, spaced per host, with the agent the machine
    // chooses for the address and the address itself as referer. The body reaches the script up
    // to its first zero byte, decoded by its charset. `deadlineMs` (steady clock, 0 for none)
    // bounds the wait for the host's turn and the transfer. The failure's kind goes to lastError:
    // a refusal by the reach rule, by the proxy, a status, a time-out..., never an address the
    // user's side resolved.
    DownloadAnswer download(const QString &url, int64_t deadlineMs);

    // The address of the last download refused for leading to this computer or its networks,
    // since forgetRefusals(): a failed call can say why it got nothing.
    const QString &refusedLocal() const { return m_refusedLocal; }
    void forgetRefusals() { m_refusedLocal.clear(); }

private:
    platform::http::HttpOptions httpOptions() const;

    platform::http::Clock &m_clock;
    MachineSettings &m_settings;
    const std::atomic<bool> *m_stop = nullptr;
    platform::http::HostSchedule m_schedule;
    QString m_refusedLocal;
};

} // namespace platform::browser
