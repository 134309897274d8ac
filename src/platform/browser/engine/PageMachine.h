#pragma once

// The engine's side of CJavascriptMachine, run in the page engine's process.

#include "platform/browser/engine/NativeMethods.h"
#include "platform/browser/wire/EngineWire.h"

#include <QString>
#include <QVariant>

#include <cstdint>
#include <memory>

class PlintorJavascriptNativeMethods;

namespace platform::browser {

class PageScope;

// Where the engine's pages and downloads come from: the program, over the engine's socket.
class PageNetwork {
public:
    virtual ~PageNetwork() = default;
    // A page other than about:blank, ready by `deadlineMs` (steady clock) at the latest.
    virtual PageFetch fetchPage(const QString &url, int64_t deadlineMs) = 0;
    virtual DownloadAnswer download(const QString &url, int64_t deadlineMs) = 0;
};

// One engine: the current page, its heap and the calls run there, all on one thread. Every
// operation is bounded by the time of the call it belongs to.
class PageMachine {
public:
    using Limits = ScriptMachineLimits;

    // `script` is the one remembered for every page; `network` outlives the machine; `trace` is
    // what Plintor.trace does (nothing when null).
    PageMachine(const Limits &limits, const QString &script, PageNetwork &network, const QString &agent,
                PlintorJavascriptNativeMethods::TraceHook trace = nullptr);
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

    const QString &script() const { return m_script; }
    const QString &lastError() const { return m_lastError; }

    ScriptMachineTimings timings;

private:
    // Sets the call's end for an operation that is not part of one already, and clears it after.
    class CallScope;

    bool fetchPage(const QString &url, QByteArray *bytes, QByteArray *contentType, QString *finalUrl,
                   QString *agent);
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
    QString m_script; // remembered for every page
    Limits m_limits;
    PageNetwork &m_network;
    QString m_agent; // the program's default agent
    PlintorJavascriptNativeMethods::TraceHook m_trace;
    bool m_ready = false;
    bool m_created = false;
};

} // namespace platform::browser
