#include "platform/browser/JavascriptMachine.h"

#include "platform/LeftAlone.h"
#include "platform/browser/PageMachine.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

using namespace platform::browser;

namespace {

// How often a waiting machine passes its caller's stop flag on to the engine: the flag may be gone
// once the caller stopped waiting, so the engine only ever reads its own.
constexpr int kStopPollMs = 20;
// How long a stopped operation may take to end: nobody waits for its answer any more.
constexpr int kStoppedEndMs = 1000;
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

namespace platform::browser {

std::atomic<int> &enginesEnding()
{
    static std::atomic<int> count{0};
    return count;
}

// The thread one engine works on and what it shares with its machine. The machine hands it one
// operation at a time and waits; a machine that stops waiting gives the whole object up to the
// thread, which ends the operation, frees the engine and ends. The engine is used only on the
// thread, or by the machine while no operation runs.
class EngineThread {
public:
    using Work = std::function<void(PageMachine &, EngineOutcome &)>;

    static std::shared_ptr<EngineThread> start(const ScriptMachineLimits &limits,
                                               platform::http::Clock &clock, const MachineSettings &settings)
    {
        auto engine = std::shared_ptr<EngineThread>(new EngineThread(limits, clock, settings));
        // The thread holds the object too: given up, it outlives its machine, and counts as ending
        // until the engine and its heap are freed.
        engine->m_thread = std::thread([engine]() mutable {
            const bool givenUp = engine->loop();
            engine.reset();
            if (givenUp)
                enginesEnding().fetch_sub(1);
        });
        return engine;
    }

    ~EngineThread() = default;
    EngineThread(const EngineThread &) = delete;
    EngineThread &operator=(const EngineThread &) = delete;

    // Runs `work` and waits for it until `untilMs` at most; false when the time came first.
    // `callerStop` is passed on while waiting.
    bool run(Work work, int64_t untilMs, const std::atomic<bool> *callerStop, EngineOutcome *outcome)
    {
        std::unique_lock lock(m_mutex);
        m_outcome = EngineOutcome();
        m_stop = false;
        m_work = std::move(work);
        m_busy = true;
        m_wake.notify_all();
        bool stopped = false;
        while (m_busy) {
            if (!stopped && callerStop && callerStop->load()) {
                stopped = true;
                m_stop = true;
                untilMs = std::min(untilMs, nowMs() + kStoppedEndMs);
            }
            const int64_t left = untilMs - nowMs();
            if (left <= 0)
                return false;
            m_done.wait_for(lock, std::chrono::milliseconds(std::min<int64_t>(left, kStopPollMs)));
        }
        *outcome = m_outcome;
        return true;
    }

    // After a run that returned false: the operation ends alone and takes the engine with it.
    void giveUp()
    {
        enginesEnding().fetch_add(1);
        {
            std::lock_guard lock(m_mutex);
            m_givenUp = true;
            m_stop = true;
            // Held until the engine is freed, so that a program ending meanwhile does not destroy
            // what the engine still uses.
            m_ticket = std::make_unique<platform::LeftAloneTicket>();
        }
        m_wake.notify_all();
        m_thread.detach();
    }

    // Ends the idle thread; the object goes with its machine's last reference.
    void finish()
    {
        {
            std::lock_guard lock(m_mutex);
            m_quit = true;
        }
        m_wake.notify_all();
        m_thread.join();
    }

    PageMachine &machine() { return m_machine; }

private:
    EngineThread(const ScriptMachineLimits &limits, platform::http::Clock &clock,
                 const MachineSettings &settings)
        : m_machine(limits, clock, settings, &m_stop)
    {}

    // Whether the engine was given up.
    bool loop()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_wake.wait(lock, [this] { return bool(m_work) || m_quit || m_givenUp; });
            if (m_work) {
                Work work = std::exchange(m_work, {});
                lock.unlock();
                work(m_machine, m_outcome);
                lock.lock();
                m_busy = false;
                m_done.notify_all();
            }
            if (m_quit || m_givenUp)
                return m_givenUp;
        }
    }

    std::unique_ptr<platform::LeftAloneTicket> m_ticket; // first: the last member destroyed
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    Work m_work;                     // guarded by m_mutex
    EngineOutcome m_outcome;         // the thread's while busy; published by clearing m_busy
    bool m_busy = false;             // guarded: an operation was handed over and has not ended
    bool m_quit = false;             // guarded
    bool m_givenUp = false;          // guarded
    std::atomic<bool> m_stop{false}; // the engine's only stop flag
    PageMachine m_machine;
    std::thread m_thread;
};

} // namespace platform::browser

CJavascriptMachine::CJavascriptMachine(const Limits &limits, platform::http::Clock &clock)
    : m_limits(limits)
    , m_clock(clock)
    , m_settings(std::make_unique<MachineSettings>())
{}

CJavascriptMachine::~CJavascriptMachine()
{
    if (m_engine)
        m_engine->finish();
}

bool CJavascriptMachine::runBounded(int budgetMs, const Work &work, EngineOutcome *outcome)
{
    const int64_t start = nowMs();
    m_refusedBusy = false;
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
        // Engines given up still hold their heaps and may still work: past the cap no new one
        // starts until some of them have ended.
        if (enginesEnding().load() >= m_limits.maxEnginesEnding) {
            m_lastError = QStringLiteral("%1 too many lookup scripts that ran out of time are still being "
                                         "stopped; try again in a moment\n")
                              .arg(kNotReady);
            m_refusedLocal.clear();
            m_failure = kNotReady;
            m_refusedBusy = true;
            return false;
        }
        m_engine = EngineThread::start(m_limits, m_clock, *m_settings);
    }
    const int64_t until = start + budgetMs + kAbandonMarginMs - kWakeMs;
    // The engine ends the operation itself by the same time as its caller's.
    const int64_t engineEnd = start + budgetMs;
    const Work bounded = [work, engineEnd](PageMachine &machine, EngineOutcome &out) {
        machine.setOperationEnd(engineEnd);
        work(machine, out);
        machine.setOperationEnd(0);
    };
    if (!m_engine->run(bounded, until, m_stop, outcome)) {
        giveUpEngine();
        return false;
    }
    const PageMachine &machine = m_engine->machine();
    *m_settings = machine.settings();
    m_lastError = machine.lastError();
    m_refusedLocal = machine.refusedLocalTarget();
    timings = m_givenUp + machine.timings;
    return true;
}

void CJavascriptMachine::giveUpEngine()
{
    m_engine->giveUp();
    m_engine.reset();
    m_givenUp = timings;
    timedOut();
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

void CJavascriptMachine::pushSettings()
{
    if (m_engine)
        m_engine->machine().settings() = *m_settings;
}

bool CJavascriptMachine::LoadScript(const QString &text)
{
    if (text.isEmpty()) {
        m_settings->script.clear();
        pushSettings();
        return true;
    }
    EngineOutcome outcome;
    if (runBounded(
            m_limits.scriptTimeoutMs,
            [text](PageMachine &machine, EngineOutcome &out) { out.ok = machine.LoadScript(text); },
            &outcome))
        return outcome.ok;
    // It was being run, so it was remembered: the next engine runs it first.
    m_settings->script = text;
    return false;
}

int CJavascriptMachine::Eval(const QString &call, QString *answer, int depth)
{
    EngineOutcome outcome;
    const bool wantsAnswer = answer != nullptr;
    const auto work = [call, depth, wantsAnswer](PageMachine &machine, EngineOutcome &out) {
        out.code = machine.Eval(call, wantsAnswer ? &out.answer : nullptr, depth);
    };
    if (!runBounded(m_limits.scriptTimeoutMs, work, &outcome))
        return m_failure;
    if (answer && outcome.code > 1)
        *answer = outcome.answer;
    return outcome.code;
}

void CJavascriptMachine::SetAgents(const QString &text)
{
    m_settings->setAgents(text);
    pushSettings();
}

void CJavascriptMachine::setHttpOptions(const platform::http::HttpOptions &options)
{
    m_settings->http = options;
    m_settings->http.abort = m_stop;
    pushSettings();
}

void CJavascriptMachine::setStopFlag(const std::atomic<bool> *stop)
{
    m_stop = stop;
    m_settings->http.abort = stop;
    pushSettings();
}

void CJavascriptMachine::setLocalTargetsAllowed(bool allowed)
{
    m_settings->localAllowed = allowed;
    pushSettings();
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
