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
    // error status), and what the user is told then.
    static constexpr int kUnreachableCode = -102;
    static constexpr int kUnreachableMessage = 227;

    struct Hooks {
        platform::http::Clock *clock = nullptr;   // the steady clock when null
        std::function<void(int stringId)> report; // the overload message
    };

    CLyricsFinder();
    explicit CLyricsFinder(Hooks hooks);
    ~CLyricsFinder();

    // The lyrics for `query` (artist and title), empty when none were found or nothing was
    // asked. A non-zero `fresh` counts repeats of the same query, so the script can offer the
    // next candidate.
    QString FindLyrics(QString query, int fresh);
    // Deletes the calling thread's machine (a queue worker ends).
    void ReleaseThreadMachine();

    // True during the pause after an overload answer.
    bool isBackingOff() const;

private:
    // Loads the lyrics script and takes its agent; false when no script loads.
    bool setUpMachine(CJavascriptMachine &machine);
    int64_t nowMs() const;

    Hooks m_hooks;
    std::atomic<bool> m_ready{true};
    std::atomic<int64_t> m_overloadTime{0}; // 0: the last answer was no overload
    std::mutex m_queryLock;
    QString m_lastQuery;
    int m_repeats = 0;
};

} // namespace WebFinder
