#pragma once

#include "platform/http/HostSchedule.h"
#include "platform/http/HttpFetch.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <atomic>
#include <cstdint>
#include <memory>

class PlintorJavascriptNativeMethods;
namespace platform::browser {
class PageScope;
}

// Limits of one page machine; the defaults are the program's.
struct ScriptMachineLimits {
    // One call with everything it leads to (its page changes, their loads and the reruns)
    // and any other script run.
    int scriptTimeoutMs = 30000;
    int pageTimeoutMs = 30000; // one page load, from just before the request
    int maxNavigations = 10;   // within one call
    int hostSpacingMs = 1000;  // between one machine's downloads from one host
    // What one page's scripts may allocate: far above what a lookup script needs, far below
    // what would hurt the machine.
    size_t heapCapBytes = size_t(256) * 1024 * 1024;
    // How many allocations may be live at once. A collection visits each of them and cannot
    // stop half-way, so this keeps the worst one (a heap full of one deep chain) to a few
    // hundred milliseconds; a script holding a 4 MB JSON answer parsed stays well below it.
    size_t heapCapBlocks = 500000;
};

// The page machine that runs lookup scripts: it fetches a page (http or https only), parses it
// into our small DOM, and runs the machine's own script texts and calls in a fresh script heap
// per page; the page's own scripts never run. Calls answer through the body attributes
// _returnCode and _returnText; code 1 navigates and calls again, carrying _data across.
// A machine belongs to the thread that made it; it takes no locks.
class CJavascriptMachine {
public:
    // Result codes the machine sets itself.
    static constexpr int kScriptError = -30;      // set by the error trap
    static constexpr int kNoResultCode = -31;     // the page left no 32-bit integer code
    static constexpr int kNavigationFailed = -33; // code 1 without an address, or the load failed
    static constexpr int kNotReady = -34;
    static constexpr int kTooManyNavigations = -35;

    using Limits = ScriptMachineLimits;

    struct Timings {
        int64_t fetchNs = 0;
        int64_t parseNs = 0;  // decoding, parsing and setting up the page's heap
        int64_t scriptNs = 0; // the machine's own scripts and calls
        int navigations = 0;
        size_t heapPeakBytes = 0; // the most any page's heap held
        size_t heapPeakBlocks = 0;
    };

    // `clock` times the host spacing of downloads (tests pass a fake one); it outlives the machine.
    explicit CJavascriptMachine(const Limits &limits = Limits(),
                                platform::http::Clock &clock = platform::http::steadyClock());
    ~CJavascriptMachine();
    CJavascriptMachine(const CJavascriptMachine &) = delete;
    CJavascriptMachine &operator=(const CJavascriptMachine &) = delete;

    // Creates the engine and shows "about:blank". Tried once: a failed creation leaves the
    // machine not ready for good.
    bool Create();
    // Shows `url` (http, https or about:blank): the script text is inserted again and _data
    // carried over. False when the load fails or the remembered script reports an error; the
    // last complete page stays then.
    bool LoadPage(const QString &url);
    // Remembers `text` for every page and runs it now; an empty text forgets it.
    bool LoadScript(const QString &text);
    // Runs `text` once in the current page; false when it leaves a code of 0 or below.
    bool RunScript(const QString &text);
    // Runs a call and answers its code; `answer` receives the text of a code of 2 or above.
    int Eval(const QString &call, QString *answer = nullptr, int depth = 0);

    // The agent for a script's download from `url`: the first pattern (in the order given) that
    // occurs in it, else the machine's agent; a null text means the default agent.
    QString GetAgentForUrl(const QString &url) const;
    // Takes a script's GetAgent answer: a text without a line feed is the machine's agent as a
    // whole; otherwise each "pattern:agent" line sets the agent for addresses holding the pattern
    // (a repeated pattern replaces its earlier agent) and any other line is the machine's agent.
    void SetAgents(const QString &text);

    const QString &lastError() const { return m_lastError; }
    // The address of a download the last call asked for and was refused because it leads to this
    // computer or its networks (the scripts' reach); empty when there was none.
    QString refusedLocalTarget() const;

    void setHttpOptions(const platform::http::HttpOptions &options);
    // A flag another thread raises when nobody waits for this machine's work any more: the
    // running script ends as at its time-out, and transfers are aborted. It outlives the machine.
    void setStopFlag(const std::atomic<bool> *stop);
    // Whether the scripts may reach this computer and the user's own networks (a setting; tests
    // set it for their local server). Without it they may only when their first page is there.
    void setLocalTargetsAllowed(bool allowed) { m_localAllowed = allowed; }
    // Where the scripts' requests may go now.
    platform::http::Reach scriptReach() const;
    const platform::http::HttpOptions &httpOptions() const { return m_http; }
    platform::http::Clock &clock() const { return m_clock; }

    // Where the time of the page loads and calls went, added up (for the bench).
    Timings timings;

private:
    bool fetchPage(const QString &url, QByteArray *bytes, QByteArray *contentType, QString *finalUrl);
    // Runs `text` in the current page; on failure the reason goes to `*failure` and the page
    // holds code -30 with it too.
    bool runText(const QString &text, const char *fileName, QString *failure);
    int64_t deadlineFromNow(int ms) const;
    int evalStep(const QString &call, QString *answer, int depth);
    bool readResult(int *code, QString *text);
    QVariant readKeptData();
    void setLastError(int code, const QString &text);

    // The natives come first so they go last: a page's heap may hold on to them until it goes.
    std::unique_ptr<PlintorJavascriptNativeMethods> m_natives;
    std::unique_ptr<platform::browser::PageScope> m_page;
    int64_t m_evalDeadlineMs = 0; // the running call's end on the steady clock; 0 outside calls
    QVariant m_keptData;
    QString m_script;
    QString m_lastError;
    QString m_agent = QStringLiteral("*");
    QList<QPair<QString, QString>> m_agentsByUrl;
    Limits m_limits;
    platform::http::HttpOptions m_http;
    platform::http::Clock &m_clock;
    const std::atomic<bool> *m_stop = nullptr;
    bool m_ready = false;
    bool m_created = false;
    bool m_localAllowed = false;
    bool m_firstPageLoaded = false; // a web page was loaded (the script's first page decides)
    bool m_firstPageLocal = false;
};

// A script string literal of `text` for a call: a backslash before every backslash, double
// quote and single quote, and line breaks written as escapes, all in double quotes.
QString MakeScriptStringLiteral(const QString &text);
