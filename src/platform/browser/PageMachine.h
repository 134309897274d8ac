#pragma once

// Internal to the page machine: the engine side of CJavascriptMachine.

#include "platform/browser/JavascriptMachine.h"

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

// What a machine is told and learns that outlives its engine: an engine made again after one was
// given up starts from these.
struct MachineSettings {
    QString script; // remembered for every page
    QString agent = QStringLiteral("*");
    QList<QPair<QString, QString>> agentsByUrl;
    platform::http::HttpOptions http; // without the abort flag: the engine has its own
    bool localAllowed = false;
    bool firstPageLoaded = false; // a web page was loaded (the script's first page decides)
    bool firstPageLocal = false;

    QString agentForUrl(const QString &url) const;
    void setAgents(const QString &text);
    platform::http::Reach reach() const;
};

// How many engines given up by their machines are still ending, in the whole process.
std::atomic<int> &enginesEnding();

// What an operation on the engine hands back; it lives with the engine, not with the caller, who
// may stop waiting.
struct EngineOutcome {
    bool ok = false;
    int code = 0;
    QString answer;
};

// One engine: the current page, its heap and the calls run there, all on one thread. Every
// operation is bounded by the time of the call it belongs to; `stop` ends it as that time would.
class PageMachine {
public:
    using Limits = ScriptMachineLimits;

    PageMachine(const Limits &limits, platform::http::Clock &clock, const MachineSettings &settings,
                const std::atomic<bool> *stop);
    ~PageMachine();
    PageMachine(const PageMachine &) = delete;
    PageMachine &operator=(const PageMachine &) = delete;

    bool Create();
    bool LoadPage(const QString &url);
    bool LoadScript(const QString &text);
    bool RunScript(const QString &text);
    int Eval(const QString &call, QString *answer, int depth);

    // The latest end (steady clock, 0 for none) of the operations to come, whatever their own
    // time: the end of the lookup they belong to.
    void setOperationEnd(int64_t steadyMs) { m_operationEndMs = steadyMs; }

    const MachineSettings &settings() const { return m_settings; }
    MachineSettings &settings() { return m_settings; }
    const QString &lastError() const { return m_lastError; }
    QString refusedLocalTarget() const;

    // For the natives, on this thread.
    QString GetAgentForUrl(const QString &url) const { return m_settings.agentForUrl(url); }
    platform::http::Reach scriptReach() const { return m_settings.reach(); }
    platform::http::HttpOptions httpOptions() const;
    platform::http::Clock &clock() const { return m_clock; }

    ScriptMachineTimings timings;

private:
    // Sets the call's end for an operation that is not part of one already, and clears it after.
    class CallScope;

    bool fetchPage(const QString &url, QByteArray *bytes, QByteArray *contentType, QString *finalUrl);
    // Runs `text` in the current page; on failure the reason goes to `*failure` and the page
    // holds code -30 with it too.
    bool runText(const QString &text, const char *fileName, QString *failure);
    enum class Ran { Failed, NoCode, Read };
    // Runs `text` and reads the code it left; a failure to run is the last error.
    Ran runAndRead(const QString &text, const char *fileName, int *code, QString *resultText);
    int64_t deadlineFromNow(int ms) const;
    // The end of the short time the machine takes to read or report after a script: never more
    // than that past the call's own end.
    int64_t graceDeadline() const;
    int evalStep(const QString &call, QString *answer, int depth);
    bool readResult(int *code, QString *text);
    QVariant readKeptData();
    void setLastError(int code, const QString &text);

    // The natives come first so they go last: a page's heap may hold on to them until it goes.
    std::unique_ptr<PlintorJavascriptNativeMethods> m_natives;
    std::unique_ptr<PageScope> m_page;
    int64_t m_callDeadlineMs = 0; // the running call's end on the steady clock; 0 outside calls
    int64_t m_operationEndMs = 0; // see setOperationEnd
    QVariant m_keptData;
    QString m_lastError;
    MachineSettings m_settings;
    Limits m_limits;
    platform::http::Clock &m_clock;
    const std::atomic<bool> *m_stop;
    bool m_ready = false;
    bool m_created = false;
};

} // namespace platform::browser
