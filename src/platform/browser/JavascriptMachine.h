#pragma once

#include "platform/browser/wire/EngineLimits.h"
#include "platform/http/HostSchedule.h"
#include "platform/http/HttpFetch.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

namespace platform::browser {
struct EngineOp;
struct EngineOutcome;
class EngineProcess;
struct MachineSettings;
class ScriptNetwork;
} // namespace platform::browser

// The page machine that runs lookup scripts: it fetches a page (http or https only), parses it
// into our small DOM, and runs the machine's own script texts and calls in a fresh script heap
// per page; the page's own scripts never run. Calls answer through the body attributes
// _returnCode and _returnText; code 1 navigates and calls again, carrying _data across.
// A machine belongs to the thread that made it; it takes no locks. Its engine works in a process
// of its own (the page engine, see PageEngine.h) that keeps the page and its heap across the
// machine's calls, while the machine makes the engine's downloads (the reach rule, the agents and
// the spacing of requests stay here). Every operation ends within its time plus kAbandonMarginMs
// whatever the script makes the engine do: past that the operation answers as timed out, the
// engine is killed and waited for (its processor time and memory are back at once), and the
// machine goes on with a new engine that has its settings and its remembered script (the page and
// _data are lost). An engine that cannot start makes the operation answer kNotReady, with the
// reason as the last error.
class CJavascriptMachine {
public:
    // Result codes the machine sets itself.
    static constexpr int kScriptError = platform::browser::ResultCode::kScriptError;
    static constexpr int kNoResultCode = platform::browser::ResultCode::kNoResultCode;
    static constexpr int kNavigationFailed = platform::browser::ResultCode::kNavigationFailed;
    static constexpr int kNotReady = platform::browser::ResultCode::kNotReady;
    static constexpr int kTooManyNavigations = platform::browser::ResultCode::kTooManyNavigations;

    using Limits = ScriptMachineLimits;
    using Timings = ScriptMachineTimings;

    // How long past its own time an operation may take at most: its caller stops waiting then.
    static constexpr int kAbandonMarginMs = 2000;

    // `clock` times the host spacing of downloads (tests pass a fake one); it outlives the
    // machine and any work the machine left to end alone.
    explicit CJavascriptMachine(const Limits &limits = Limits(),
                                platform::http::Clock &clock = platform::http::steadyClock());
    ~CJavascriptMachine();
    CJavascriptMachine(const CJavascriptMachine &) = delete;
    CJavascriptMachine &operator=(const CJavascriptMachine &) = delete;

    // Remembers `text` for every page and runs it now; an empty text forgets it.
    bool LoadScript(const QString &text);
    // Runs a call and answers its code; `answer` receives the text of a code of 2 or above.
    int Eval(const QString &call, QString *answer = nullptr, int depth = 0);

    // One time-out for the operations of one lookup (the script's set-up, its GetAgent and the
    // lookup's call): while the outermost LookupTime lives, every operation ends by the script
    // time-out counted from its start, as one call would; one started past it answers as timed
    // out at once.
    class LookupTime {
    public:
        explicit LookupTime(CJavascriptMachine &machine);
        ~LookupTime();
        LookupTime(const LookupTime &) = delete;
        LookupTime &operator=(const LookupTime &) = delete;

    private:
        CJavascriptMachine &m_machine;
        bool m_outermost;
    };

    // Takes a script's GetAgent answer: a text without a line feed is the machine's agent as a
    // whole; otherwise each "pattern:agent" line sets the agent for addresses holding the pattern
    // (a repeated pattern replaces its earlier agent) and any other line is the machine's agent.
    void SetAgents(const QString &text);

    // After an operation past its time: "-30 Script Error: "timed out"", as for a script that
    // ran out of time.
    const QString &lastError() const { return m_lastError; }
    // Whether the last operation found no engine to run on: none could start (the program
    // installed without it, or one that cannot run); lastError() says why. The next operation
    // tries to start one again.
    bool engineDidNotStart() const { return m_noEngine; }
    // The address of a download the last call asked for and was refused because it leads to this
    // computer or its networks (the scripts' reach); empty when there was none.
    QString refusedLocalTarget() const { return m_refusedLocal; }

    void setHttpOptions(const platform::http::HttpOptions &options);
    // A flag another thread raises when nobody waits for this machine's work any more: transfers
    // are aborted, and the running operation answers as timed out at once, its engine ended. It
    // outlives the machine.
    void setStopFlag(const std::atomic<bool> *stop);
    // Whether the scripts may reach this computer and the user's own networks (a setting; tests
    // set it for their local server). Without it they may only when their first page is there.
    void setLocalTargetsAllowed(bool allowed);
    // Where the scripts' requests may go now.
    platform::http::Reach scriptReach() const;

    // Where the time of the page loads and calls went, added up (for the bench).
    Timings timings;

private:
    // The tests' own page loads and looks into the machine (tests/support/ScriptMachineHand.h).
    friend struct ScriptMachineHand;

    // Runs `op` on the engine and waits for it at most `budgetMs` (less within a lookup's time)
    // plus the margin; false when the wait ended first (the engine is then ended), when the
    // lookup's time was up, or when no engine could start: m_failure tells which.
    bool runBounded(int budgetMs, platform::browser::EngineOp op, platform::browser::EngineOutcome *outcome);
    void giveUpEngine(bool timedOutNow);
    void timedOut();

    Limits m_limits;
    platform::http::Clock &m_clock;
    const std::atomic<bool> *m_stop = nullptr;
    // What a new engine takes over; kept up to date after every operation.
    std::unique_ptr<platform::browser::MachineSettings> m_settings;
    std::unique_ptr<platform::browser::ScriptNetwork> m_network; // uses m_settings
    std::unique_ptr<platform::browser::EngineProcess> m_engine;  // none before the first operation
    QString m_lastError;
    QString m_refusedLocal;
    int m_failure = kScriptError; // the code of the last operation runBounded did not run through
    bool m_noEngine = false;      // see engineDidNotStart
    int64_t m_lookupEndMs = 0;    // on the steady clock, while a LookupTime lives; 0 otherwise
    Timings m_givenUp;            // what engines given up had added up
};

// A script string literal of `text` for a call: a backslash before every backslash, double
// quote and single quote, and line breaks written as escapes, all in double quotes.
QString MakeScriptStringLiteral(const QString &text);
