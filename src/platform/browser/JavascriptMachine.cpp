#include "platform/browser/JavascriptMachine.h"

#include "platform/browser/EngineProcess.h"
#include "platform/browser/MachineSettings.h"
#include "platform/browser/PageEngine.h"
#include "platform/browser/ScriptNetwork.h"
#include "platform/http/UserAgents.h"

#include <algorithm>
#include <chrono>

using namespace platform::browser;

namespace {

// The wait for an operation ends this much before its bound, so that a busy computer still wakes
// the caller by then: at a load of six times the cores a wait's end came up to 600 ms late.
constexpr int kWakeMs = 750;

int64_t nowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

ScriptMachineTimings operator+(const ScriptMachineTimings &a, const ScriptMachineTimings &b)
{
    ScriptMachineTimings sum;
    sum.fetchNs = a.fetchNs + b.fetchNs;
    sum.parseNs = a.parseNs + b.parseNs;
    sum.scriptNs = a.scriptNs + b.scriptNs;
    sum.navigations = a.navigations + b.navigations;
    sum.heapPeakBytes = std::max(a.heapPeakBytes, b.heapPeakBytes);
    sum.heapPeakBlocks = std::max(a.heapPeakBlocks, b.heapPeakBlocks);
    return sum;
}

} // namespace

CJavascriptMachine::CJavascriptMachine(const Limits &limits, platform::http::Clock &clock)
    : m_limits(limits)
    , m_clock(clock)
    , m_settings(std::make_unique<MachineSettings>())
    , m_network(std::make_unique<ScriptNetwork>(limits.hostSpacingMs, clock, *m_settings))
{}

CJavascriptMachine::~CJavascriptMachine() = default;

bool CJavascriptMachine::runBounded(int budgetMs, EngineOp op, EngineOutcome *outcome)
{
    int64_t start = nowMs();
    m_noEngine = false;
    if (m_lookupEndMs != 0) {
        const int64_t left = m_lookupEndMs - start;
        if (left <= 0) {
            // The lookup's time is used up: nothing runs, and the engine stays as it is.
            timedOut();
            return false;
        }
        budgetMs = int(std::min<int64_t>(budgetMs, left));
    }
    if (!m_engine) {
        EngineStart engineStart;
        engineStart.limits = m_limits;
        engineStart.script = m_settings->script;
        engineStart.agent = platform::http::defaultAgent();
        QString whyNot;
        m_engine = EngineProcess::start(engineStart, m_stop, &whyNot);
        // The engine's loading is the computer's, not the script's: it is no part of the
        // operation's or the lookup's time.
        const int64_t loaded = nowMs();
        if (m_lookupEndMs != 0)
            m_lookupEndMs += loaded - start;
        start = loaded;
        if (!m_engine) {
            m_lastError = QStringLiteral("%1 %2\n").arg(kNotReady).arg(whyNot);
            m_refusedLocal.clear();
            m_failure = kNotReady;
            m_noEngine = true;
            return false;
        }
    }
    const int64_t until = start + budgetMs + kAbandonMarginMs - kWakeMs;
    // The engine ends the operation itself by the same time as its caller's; past the margin it
    // is ended from here.
    op.operationEndMs = start + budgetMs;
    if (op.kind == WireKind::Eval)
        m_network->forgetRefusals();
    m_network->setStop(m_stop);
    const EngineProcess::Ran ran =
        m_engine->run(op, until, m_stop, *m_network, m_limits.pageTimeoutMs, outcome);
    if (ran != EngineProcess::Ran::Done) {
        giveUpEngine(ran == EngineProcess::Ran::TimedOut);
        return false;
    }
    if (outcome->script == EngineOutcome::Script::Forgotten)
        m_settings->script.clear();
    else if (outcome->script == EngineOutcome::Script::OpText && op.kind == WireKind::LoadScript)
        m_settings->script = op.text;
    m_lastError = outcome->lastError;
    m_refusedLocal = m_network->refusedLocal();
    timings = m_givenUp + outcome->timings;
    return true;
}

void CJavascriptMachine::giveUpEngine(bool timedOutNow)
{
    m_engine.reset(); // killed and waited for
    m_givenUp = timings;
    timedOut();
    if (!timedOutNow)
        m_lastError =
            QStringLiteral("%1 Script Error: \"the page engine ended unexpectedly\"\n").arg(kScriptError);
}

void CJavascriptMachine::timedOut()
{
    m_failure = kScriptError;
    m_lastError = QStringLiteral("%1 Script Error: \"timed out\"\n").arg(kScriptError);
    m_refusedLocal.clear();
}

CJavascriptMachine::LookupTime::LookupTime(CJavascriptMachine &machine)
    : m_machine(machine)
    , m_outermost(machine.m_lookupEndMs == 0)
{
    if (m_outermost)
        machine.m_lookupEndMs = nowMs() + machine.m_limits.scriptTimeoutMs;
}

CJavascriptMachine::LookupTime::~LookupTime()
{
    if (m_outermost)
        m_machine.m_lookupEndMs = 0;
}

bool CJavascriptMachine::LoadScript(const QString &text)
{
    if (text.isEmpty() && !m_engine) {
        m_settings->script.clear();
        return true;
    }
    EngineOp op;
    op.kind = WireKind::LoadScript;
    op.text = text;
    EngineOutcome outcome;
    if (runBounded(m_limits.scriptTimeoutMs, op, &outcome))
        return outcome.ok;
    // It was being run, so it was remembered: the next engine runs it first.
    m_settings->script = text;
    return text.isEmpty();
}

int CJavascriptMachine::Eval(const QString &call, QString *answer, int depth)
{
    EngineOp op;
    op.kind = WireKind::Eval;
    op.text = call;
    op.depth = depth;
    op.wantsAnswer = answer != nullptr;
    EngineOutcome outcome;
    if (!runBounded(m_limits.scriptTimeoutMs, op, &outcome))
        return m_failure;
    if (answer && outcome.code > 1)
        *answer = outcome.answer;
    return outcome.code;
}

void CJavascriptMachine::SetAgents(const QString &text)
{
    m_settings->setAgents(text);
}

void CJavascriptMachine::setHttpOptions(const platform::http::HttpOptions &options)
{
    m_settings->http = options;
    m_settings->http.abort = m_stop;
}

void CJavascriptMachine::setStopFlag(const std::atomic<bool> *stop)
{
    m_stop = stop;
    m_settings->http.abort = stop;
    m_network->setStop(stop);
}

void CJavascriptMachine::setLocalTargetsAllowed(bool allowed)
{
    m_settings->localAllowed = allowed;
}

platform::http::Reach CJavascriptMachine::scriptReach() const
{
    return m_settings->reach();
}

QString MakeScriptStringLiteral(const QString &text)
{
    QString literal;
    literal.reserve(text.size() + 8);
    literal += u'"';
    for (const QChar c : text) {
        switch (c.unicode()) {
        case u'\\':
        case u'"':
        case u'\'':
            literal += u'\\';
            literal += c;
            break;
        // A raw line break would end the literal and turn the call into a syntax error.
        case u'\n':
            literal += QStringLiteral("\\n");
            break;
        case u'\r':
            literal += QStringLiteral("\\r");
            break;
        case 0x2028:
            literal += QStringLiteral("\\u2028");
            break;
        case 0x2029:
            literal += QStringLiteral("\\u2029");
            break;
        default:
            literal += c;
        }
    }
    literal += u'"';
    return literal;
}
