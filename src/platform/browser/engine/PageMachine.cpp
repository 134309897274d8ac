#include "platform/browser/engine/PageMachine.h"

#include "platform/browser/engine/NativeMethods.h"
#include "platform/browser/engine/PageScope.h"
#include "platform/http/WebText.h"

#include <algorithm>
#include <chrono>
#include <cmath>

using platform::http::decodeWebText;
using platform::http::SniffMeta;

namespace platform::browser {
namespace {

using namespace ResultCode;

// Installed on every page before the remembered script: any uncaught error leaves code -30 and
// a text naming the message and the line on the body.
constexpr const char *kErrorTrap =
    R"js(var bHideScriptErrors = true; { window.onerror = function(sMsg,sUrl,sLine) { document.body._returnCode=-30; document.body._returnText='Script Error: \"' + sMsg + '\" at line ' + sLine; return bHideScriptErrors; }; })js";

constexpr const char *kBlankPage = "<html><head></head><body></body></html>";

// Time the machine gives itself to report an error or read a result after a script's own time
// ran out; a getter a script planted on the body is bounded by it too.
constexpr int kGraceMs = 1000;

int64_t nowNs()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ResultRead {
    bool isInteger = false;
    int code = 0;
    QString text;
};

duk_ret_t readBodyResult(duk_context *ctx, void *udata)
{
    auto *result = static_cast<ResultRead *>(udata);
    const HtmlNode body = ScriptHeap::stateOf(ctx).page->document->body();
    pushNode(ctx, body);
    pushAttribute(ctx, -1, "_returnCode");
    if (duk_is_number(ctx, -1)) {
        const double value = duk_get_number(ctx, -1);
        // Only a whole number that fits 32 bits is a code: 3.5, "3", true and 2^31 are not.
        if (std::isfinite(value) && value == std::floor(value) && value >= -2147483648.0 &&
            value <= 2147483647.0) {
            result->isInteger = true;
            result->code = int(value);
        }
    }
    duk_pop(ctx);
    pushAttribute(ctx, -1, "_returnText");
    if (!duk_is_null_or_undefined(ctx, -1))
        result->text = textAt(ctx, -1);
    duk_pop_2(ctx);
    return 0;
}

duk_ret_t readBodyData(duk_context *ctx, void *udata)
{
    auto *value = static_cast<QVariant *>(udata);
    pushNode(ctx, ScriptHeap::stateOf(ctx).page->document->body());
    pushAttribute(ctx, -1, "_data");
    // Only plain values outlive the heap; an object would be a dead reference on the next page.
    if (duk_is_string(ctx, -1))
        *value = textAt(ctx, -1);
    else if (duk_is_number(ctx, -1))
        *value = duk_get_number(ctx, -1);
    else if (duk_is_boolean(ctx, -1))
        *value = bool(duk_get_boolean(ctx, -1));
    duk_pop_2(ctx);
    return 0;
}

void pushVariant(duk_context *ctx, const QVariant &value)
{
    switch (value.typeId()) {
    case QMetaType::QString:
        pushText(ctx, value.toString());
        break;
    case QMetaType::Bool:
        duk_push_boolean(ctx, value.toBool());
        break;
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Double:
        duk_push_number(ctx, value.toDouble());
        break;
    default:
        duk_push_null(ctx);
    }
}

// An attribute of the page's body.
struct PutValue {
    const char *name;
    const QVariant *value;
};

duk_ret_t putValue(duk_context *ctx, void *udata)
{
    const auto *put = static_cast<const PutValue *>(udata);
    pushNode(ctx, ScriptHeap::stateOf(ctx).page->document->body());
    pushVariant(ctx, *put->value);
    duk_put_prop_string(ctx, -2, put->name);
    duk_pop(ctx);
    return 0;
}

duk_ret_t bindNatives(duk_context *ctx, void *)
{
    duk_push_global_object(ctx);
    pushNatives(ctx);
    duk_put_prop_string(ctx, -2, "Plintor");
    duk_pop(ctx);
    return 0;
}

struct ScriptText {
    const QString *text;
    const char *fileName;
};

// Protected as a whole: even pushing the text allocates, and the heap may be full or the call's
// time gone (a page change can use it up), where an error outside every protected call ends the
// process.
duk_ret_t compileAndRun(duk_context *ctx, void *udata)
{
    const auto *script = static_cast<const ScriptText *>(udata);
    pushText(ctx, *script->text);
    duk_push_string(ctx, script->fileName);
    duk_compile(ctx, 0);
    duk_call(ctx, 0);
    return 1;
}

// What the error trap is handed: the message and the line of the error value at the stack top.
struct ErrorReport {
    QString message;
    int line = 0;
};

ErrorReport describeError(duk_context *ctx)
{
    ErrorReport report;
    if (duk_is_error(ctx, -1)) {
        duk_get_prop_string(ctx, -1, "message");
        report.message = textAt(ctx, -1);
        duk_pop(ctx);
        duk_get_prop_string(ctx, -1, "lineNumber");
        report.line = duk_is_number(ctx, -1) ? duk_get_int(ctx, -1) : 0;
        duk_pop(ctx);
    } else {
        report.message = textAt(ctx, -1);
    }
    return report;
}

// Reads the message and line of the error at the stack top. Runs protected: a thrown object's
// getters are script code too.
duk_ret_t readError(duk_context *ctx, void *udata)
{
    *static_cast<ErrorReport *>(udata) = describeError(ctx);
    return 0;
}

} // namespace

class PageMachine::CallScope {
public:
    CallScope(PageMachine &machine, int budgetMs)
        : m_machine(machine)
        , m_outermost(machine.m_callDeadlineMs == 0)
    {
        if (m_outermost) {
            const int64_t end = steadyNowMs() + budgetMs;
            machine.m_callDeadlineMs =
                machine.m_operationEndMs != 0 ? std::min(end, machine.m_operationEndMs) : end;
        }
    }
    ~CallScope()
    {
        if (m_outermost)
            m_machine.m_callDeadlineMs = 0;
    }
    CallScope(const CallScope &) = delete;
    CallScope &operator=(const CallScope &) = delete;

private:
    PageMachine &m_machine;
    bool m_outermost;
};

PageMachine::PageMachine(const Limits &limits, const QString &script, PageNetwork &network,
                         const QString &agent, PlintorJavascriptNativeMethods::TraceHook trace)
    : m_script(script)
    , m_limits(limits)
    , m_network(network)
    , m_agent(agent)
    , m_trace(trace)
{}

PageMachine::~PageMachine() = default;

bool PageMachine::Create()
{
    const CallScope call(*this, m_limits.scriptTimeoutMs);
    m_created = true;
    m_ready = false;
    // A machine made again after its engine was given up has a script already: it runs once the
    // blank page is there, and its failure does not leave the machine unready for good.
    const QString script = std::exchange(m_script, QString());
    m_ready = LoadPage(QStringLiteral("about:blank"));
    m_script = script;
    if (m_ready && !script.isEmpty())
        (void)RunScript(script);
    return m_ready;
}

QVariant PageMachine::readKeptData()
{
    QVariant value;
    duk_context *ctx = m_page->heap.ctx();
    m_page->heap.setDeadline(graceDeadline());
    if (duk_safe_call(ctx, &readBodyData, &value, 0, 1) != DUK_EXEC_SUCCESS)
        value = QVariant();
    duk_pop(ctx);
    m_page->heap.setDeadline(0);
    return value;
}

bool PageMachine::fetchPage(const QString &url, QByteArray *bytes, QByteArray *contentType, QString *finalUrl,
                            QString *agent)
{
    if (url == u"about:blank") {
        *bytes = kBlankPage;
        *contentType = "text/html; charset=utf-8";
        *finalUrl = url;
        *agent = m_agent;
        return true;
    }
    PageFetch fetched = m_network.fetchPage(url, deadlineFromNow(m_limits.pageTimeoutMs));
    if (!fetched.ok) {
        m_lastError = fetched.error;
        return false;
    }
    *bytes = std::move(fetched.bytes);
    *contentType = fetched.contentType;
    *finalUrl = fetched.finalUrl;
    *agent = fetched.agent;
    return true;
}

bool PageMachine::LoadPage(const QString &url)
{
    // The page's load, then the remembered script's run.
    const CallScope call(*this, m_limits.pageTimeoutMs + m_limits.scriptTimeoutMs);
    if (!m_created && !Create())
        return false;
    if (m_page)
        m_keptData = readKeptData();

    const int64_t fetchStart = nowNs();
    // The page must be ready, fetched and parsed, within its time from just before the request.
    const int64_t pageDeadline = deadlineFromNow(m_limits.pageTimeoutMs);
    QByteArray bytes;
    QByteArray contentType;
    QString finalUrl;
    QString agent;
    if (!fetchPage(url, &bytes, &contentType, &finalUrl, &agent))
        return false;
    const int64_t parseStart = nowNs();
    timings.fetchNs += parseStart - fetchStart;

    auto page = std::make_unique<PageScope>(m_limits.heapCapBytes, m_limits.heapCapBlocks);
    page->heap.state().page = page.get();
    std::string text = decodeWebText(bytes, contentType, SniffMeta::Yes).toStdString();
    bytes.clear();
    const ParseBudget budget = ParseBudget::forPage(text.size(), pageDeadline);
    std::string tooMuch;
    page->document = HtmlDocument::parse(std::move(text), budget, &tooMuch);
    if (!page->document) {
        m_lastError = QStringLiteral("%1 cannot use '%2': %3\n")
                          .arg(kNavigationFailed)
                          .arg(url, QString::fromStdString(tooMuch));
        return false;
    }
    page->url = finalUrl;
    page->agent = agent;
    if (!m_natives) {
        m_natives = std::make_unique<PlintorJavascriptNativeMethods>(m_network, m_trace);
    }
    page->natives = m_natives.get();
    QString whyNot;
    if (page->document->body().isNull()) {
        m_lastError =
            QStringLiteral("%1 cannot use '%2': the page has no body\n").arg(kNavigationFailed).arg(url);
        return false;
    }
    if (!installPage(*page, &whyNot)) {
        m_lastError = QStringLiteral("%1 %2\n").arg(kNavigationFailed).arg(whyNot);
        return false;
    }
    m_page = std::move(page); // the old page's heap and tree go here
    duk_context *ctx = m_page->heap.ctx();
    if (m_keptData.isValid()) {
        const PutValue put{"_data", &m_keptData};
        if (duk_safe_call(ctx, &putValue, const_cast<PutValue *>(&put), 0, 1) != DUK_EXEC_SUCCESS) {
            duk_pop(ctx);
            return false;
        }
        duk_pop(ctx);
    }
    duk_safe_call(ctx, &bindNatives, nullptr, 0, 1);
    duk_pop(ctx);
    ++timings.navigations;
    timings.parseNs += nowNs() - parseStart;

    (void)RunScript(QString::fromLatin1(kErrorTrap));
    return m_script.isEmpty() ? true : RunScript(m_script);
}

bool PageMachine::LoadScript(const QString &text)
{
    if (text.isEmpty()) {
        m_script.clear();
        return true;
    }
    const CallScope call(*this, m_limits.scriptTimeoutMs);
    // Create first and remember after, so a first load does not run the script twice; a script
    // remembered before is replaced, so it does not run at all.
    if (!m_created) {
        m_script.clear();
        Create();
    }
    if (!m_ready)
        return false;
    m_script = text;
    return RunScript(text);
}

int64_t PageMachine::deadlineFromNow(int ms) const
{
    const int64_t own = steadyNowMs() + ms;
    return m_callDeadlineMs != 0 ? std::min(own, m_callDeadlineMs) : own;
}

int64_t PageMachine::graceDeadline() const
{
    const int64_t own = steadyNowMs() + kGraceMs;
    return m_callDeadlineMs != 0 ? std::min(own, m_callDeadlineMs + kGraceMs) : own;
}

bool PageMachine::runText(const QString &text, const char *fileName, QString *failure)
{
    if (!m_page)
        return false;
    const int64_t start = nowNs();
    ScriptHeap &heap = m_page->heap;
    duk_context *ctx = heap.ctx();
    heap.clearTimedOut();
    heap.setDeadline(deadlineFromNow(m_limits.scriptTimeoutMs));
    ScriptText script{&text, fileName};
    const bool ok = duk_safe_call(ctx, &compileAndRun, &script, 0, 1) == DUK_EXEC_SUCCESS;
    if (!ok) {
        // The machine reports the failure itself: the page's window.onerror and body are the
        // script's to change, so neither can hide an error or put an older result in its place.
        ErrorReport report;
        const bool timedOut = heap.timedOut();
        if (!timedOut) {
            heap.setDeadline(graceDeadline());
            if (duk_safe_call(ctx, &readError, &report, 1, 1) != DUK_EXEC_SUCCESS)
                report = ErrorReport{QStringLiteral("the error cannot be read"), 0};
        }
        *failure =
            timedOut ? QStringLiteral("Script Error: \"timed out\"")
                     : QStringLiteral("Script Error: \"%1\" at line %2").arg(report.message).arg(report.line);
        // What a later call that sets nothing reads, as after the error trap.
        heap.setDeadline(graceDeadline());
        const QVariant code(kScriptError);
        const QVariant message(*failure);
        const PutValue putCode{"_returnCode", &code};
        const PutValue putText{"_returnText", &message};
        duk_safe_call(ctx, &putValue, const_cast<PutValue *>(&putCode), 0, 1);
        duk_pop(ctx);
        duk_safe_call(ctx, &putValue, const_cast<PutValue *>(&putText), 0, 1);
        duk_pop(ctx);
    }
    duk_pop(ctx);
    heap.setDeadline(0);
    timings.scriptNs += nowNs() - start;
    timings.heapPeakBytes = std::max(timings.heapPeakBytes, heap.state().peakAllocated);
    timings.heapPeakBlocks = std::max(timings.heapPeakBlocks, heap.state().peakBlocks);
    return ok;
}

bool PageMachine::readResult(int *code, QString *text)
{
    ResultRead result;
    ScriptHeap &heap = m_page->heap;
    duk_context *ctx = heap.ctx();
    heap.setDeadline(graceDeadline());
    const bool read = duk_safe_call(ctx, &readBodyResult, &result, 0, 1) == DUK_EXEC_SUCCESS;
    duk_pop(ctx);
    heap.setDeadline(0);
    *code = result.code;
    *text = result.text;
    return read && result.isInteger;
}

PageMachine::Ran PageMachine::runAndRead(const QString &text, const char *fileName, int *code,
                                         QString *resultText)
{
    QString failure;
    if (!runText(text, fileName, &failure)) {
        setLastError(kScriptError, failure);
        return Ran::Failed;
    }
    return readResult(code, resultText) ? Ran::Read : Ran::NoCode;
}

void PageMachine::setLastError(int code, const QString &text)
{
    m_lastError = QStringLiteral("%1 %2\n").arg(code).arg(text);
}

bool PageMachine::RunScript(const QString &text)
{
    if (!m_page)
        return false;
    const CallScope call(*this, m_limits.scriptTimeoutMs);
    // A failure an earlier call left on the body is not this text's: a text that runs cleanly and
    // leaves the result as it found it has succeeded.
    int before = 0;
    QString beforeText;
    const bool hadCode = readResult(&before, &beforeText);
    int code = 0;
    QString resultText;
    const Ran ran = runAndRead(text, "script", &code, &resultText);
    if (ran == Ran::Failed)
        return false;
    if (ran == Ran::NoCode || code > 0)
        return true;
    if (hadCode && code == before && resultText == beforeText)
        return true;
    setLastError(code, resultText);
    return false;
}

int PageMachine::Eval(const QString &call, QString *answer, int depth)
{
    m_lastError.clear();
    // One budget for the whole call: its page changes and reruns take from the same time, and so
    // does the creation with a remembered script.
    const CallScope scope(*this, m_limits.scriptTimeoutMs);
    if (!m_created)
        Create();
    if (!m_ready || !m_page)
        return kNotReady;
    return evalStep(call, answer, depth);
}

int PageMachine::evalStep(const QString &call, QString *answer, int depth)
{
    int code = 0;
    QString text;
    const Ran ran = runAndRead(call, "call", &code, &text);
    if (ran == Ran::Failed)
        return kScriptError;
    if (ran == Ran::NoCode)
        return kNoResultCode;
    if (code <= 0) {
        setLastError(code, text);
        return code;
    }
    if (code == 1) {
        if (depth >= m_limits.maxNavigations) {
            setLastError(
                kTooManyNavigations,
                QStringLiteral("the call asked for more than %1 page changes").arg(m_limits.maxNavigations));
            return kTooManyNavigations;
        }
        if (text.isEmpty()) {
            setLastError(kNavigationFailed,
                         QStringLiteral("the call asked for a page change without an address"));
            return kNavigationFailed;
        }
        if (text.size() > kMaxUrlChars) {
            setLastError(kNavigationFailed, QStringLiteral("the call asked for a page change to an address "
                                                           "longer than %1 characters")
                                                .arg(kMaxUrlChars));
            return kNavigationFailed;
        }
        if (!LoadPage(text)) {
            if (m_lastError.isEmpty())
                setLastError(kNavigationFailed, QStringLiteral("cannot load '%1'").arg(text));
            return kNavigationFailed;
        }
        return evalStep(call, answer, depth + 1);
    }
    if (text.size() > kMaxAnswerChars) {
        setLastError(
            kScriptError,
            QStringLiteral("Script Error: \"the answer is longer than %1 characters\"").arg(kMaxAnswerChars));
        return kScriptError;
    }
    if (answer)
        *answer = text;
    return code;
}

} // namespace platform::browser
