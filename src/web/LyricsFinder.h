#pragma once

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>

class CJavascriptMachine;
namespace platform::http {
class Clock;
}

namespace WebFinder {

// Finds the lyrics of one song through the lyrics script. Each thread that asks gets a machine of
// its own; the finder itself is shared by every queue worker.
class CLyricsFinder {
public:
    // How long the finder stays quiet after the service said it is overloaded.
    static constexpr int64_t kOverloadPauseMs = 600000;
    static constexpr int kOverloadMessage = 210;
    // The script's code for a service that did not answer at all (no connection, a timeout, an
    // error status).
    static constexpr int kUnreachableCode = -102;

    struct Hooks {
        platform::http::Clock *clock = nullptr;   // the steady clock when null
        std::function<void(int stringId)> report; // the overload message
    };

    CLyricsFinder();
    explicit CLyricsFinder(Hooks hooks);
    ~CLyricsFinder();

    // The lyrics for `query` (artist and title), empty when none were found or nothing was
    // asked. A non-zero `fresh` asks for the next song of the last query when `query` is that
    // query again (Try Next), round to the first; 0 starts at the first song. `serviceUnreachable`,
    // when given, tells whether the service did not answer at all.
    QString FindLyrics(QString query, int fresh, bool *serviceUnreachable = nullptr);
    // Deletes the calling thread's machine (a queue worker ends).
    void ReleaseThreadMachine();

    // True during the pause after an overload answer.
    bool isBackingOff() const;

private:
    // Loads the lyrics script and takes its agent; false when no script loads.
    bool setUpMachine(CJavascriptMachine &machine);
    // The song of the last query to ask for: 0 for a fresh search.
    int songNumber(const QString &query, int fresh);
    int64_t nowMs() const;

    Hooks m_hooks;
    std::atomic<int64_t> m_overloadTime{0}; // 0: the last answer was no overload
    std::mutex m_queryLock;
    QString m_lastQuery;
    int m_repeats = 0;
    // The scripts made from this (BuiltInScripts::ThreadMachine::script) did not load: not tried
    // again until the settings they come from change or a worker's machine goes.
    QString m_brokenScript;
    bool m_broken = false;
};

} // namespace WebFinder
