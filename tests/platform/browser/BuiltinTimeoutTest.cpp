#include "platform/LeftAlone.h"
#include "platform/browser/JavascriptMachine.h"

#include "ChildRun.h"
#include "ScriptMachineHand.h"
#include "ToolSlowdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

// The engine's own functions (string search, regular expressions, sorting) run long without a
// script instruction between their steps: a call that spends its time inside one of them must
// still end with its time-out, and the machine answer the next call.

namespace {

// How long past its time-out a call may take at most.
constexpr int kMarginMs = 2000;

constexpr const char *kHelpers = R"js(
function Ret(c, t) { document.body._returnCode = c; document.body._returnText = t; }
// 'aaa...ab': every place of a run of 'a' matches all but the needle's last letter.
function needle(length) { return 'a'.repeat(length - 1) + 'b'; }
function words(count, distinct) {
    var w = [], a = [];
    for (var i = 0; i < distinct; i++) w.push('word' + i);
    for (var j = 0; j < count; j++) a[j] = w[(j * 7919) % distinct];
    return a;
}
)js";

} // namespace

// Each call, left alone, runs on for ten seconds or more (hours for the loops); with a time-out of
// two seconds (more under the sanitizers, see ToolSlowdown.h) it must end within the bound the
// program keeps, two seconds past its time-out. Its input is built by calls of its own before,
// each well within its time on a loaded machine (a tenth of it, idle; under ThreadSanitizer up to
// two seconds of the eight it gets). The child's limit only catches a call that ran on: the times
// are the hostile bench's.
TEST(BuiltinTimeout, ACallInsideABuiltInEndsWithItsTimeOutAndTheMachineGoesOn)
{
    const struct {
        const char *name;
        std::vector<const char *> setup; // calls that build the input in globals
        const char *call;
    } cases[] = {
        {"indexOf, 4 MB string, 256 KB needle",
         {"s = 'a'.repeat(4 << 20); n = needle(256 << 10);"},
         "s.indexOf(n);"},
        {"lastIndexOf, 4 MB string, 256 KB needle",
         {"s = 'a'.repeat(4 << 20); n = needle(256 << 10);"},
         "s.lastIndexOf(n);"},
        {"split, 4 MB string, 256 KB separator",
         {"s = 'a'.repeat(4 << 20); n = needle(256 << 10);"},
         "s.split(n);"},
        {"replace, 4 MB string, 256 KB pattern",
         {"s = 'a'.repeat(4 << 20); n = needle(256 << 10);"},
         "s.replace(n, '');"},
        {"regular expression without groups", {"s = 'a'.repeat(30);"}, "/^(?:a+)+b$/.test(s);"},
        {"default sort of long strings that differ at their ends",
         {"var p = 'a'.repeat(1 << 20); x = p + 'x'; y = p + 'y'; a = [];",
          "for (var i = 0; i < 5e4; i++) a[i] = i % 2 ? x : y;",
          "for (var i = 5e4; i < 1e5; i++) a[i] = i % 2 ? x : y;",
          "for (var i = 1e5; i < 15e4; i++) a[i] = i % 2 ? x : y;",
          "for (var i = 15e4; i < 2e5; i++) a[i] = i % 2 ? x : y;"},
         "a.sort();"},
        {"string search in a loop",
         {"s = 'a'.repeat(1 << 20); n = needle(32 << 10);"},
         "for (;;) { try { s.indexOf(n); s.lastIndexOf(n); } catch (e) {} }"},
        {"regular expression in a loop",
         {"s = 'a'.repeat(30);"},
         "for (;;) { try { /^(?:a+)+b$/.test(s); } catch (e) {} }"},
        {"sort in a loop", {"a = words(2e4, 1000);"}, "for (;;) { try { a.sort(); } catch (e) {} }"},
        {"trim of a blank 4 MB string in a loop", {"s = ' '.repeat(4 << 20);"}, "for (;;) s.trim();"},
        {"comparison of two 16 MB strings in a loop",
         {"x = 'a'.repeat(4 << 20);", "x = x + x;", "x = x + x;", "y = x + 'y';"},
         "var n = 0; for (;;) if (x < y) n++;"},
        // Work the engine did as one unit, whatever its size: a loop of such steps, or one step
        // whose work grows with the square of its input.
        {"typed array copy of 8 M elements in a loop",
         {"a = new Uint8Array(8 << 20); b = new Uint8Array(8 << 20);"},
         "for (;;) a.set(b);"},
        {"typed array conversion of 8 M elements in a loop",
         {"a = new Float64Array(8 << 20); b = new Int16Array(8 << 20);"},
         "for (;;) { try { a.set(b); } catch (e) {} }"},
        {"collection of 200,000 objects in a loop",
         {"keep = []; for (var i = 0; i < 2e5; i++) keep.push({});"},
         "for (;;) { try { Duktape.gc(); } catch (e) {} }"},
        {"sparse array's length lowered in a loop",
         {"a = []; for (var i = 0; i < 1e5; i++) a[1e9 - i] = i;",
          "for (var i = 1e5; i < 2e5; i++) a[1e9 - i] = i;"},
         "for (;;) { a.length = 2e9; a.length = 2e9 - 1; }"},
        {"dense array's length lowered in a loop",
         {"a = []; function fill(from) { for (var i = from; i < from + 125000; i++) a[i] = i; } fill(0);",
          "fill(125000);", "fill(250000);", "fill(375000);"},
         "for (;;) { a.length = 5e5; a.length = 0; }"},
        {"keys of 200,000 index keys inserted in reverse",
         {"o = {}; for (var i = 2e5; i > 1e5; i--) o[i] = 0;", "for (var i = 1e5; i > 0; i--) o[i] = 0;"},
         "Object.keys(o);"},
        {"misses through 9,990 prototypes in a loop",
         {"p = {}; for (var i = 0; i < 9990; i++) p = Object.create(p);"},
         "(function (l) { for (;;) { l.a; l.a; l.a; l.a; 'b' in l; 'b' in l; 'b' in l; 'b' in l; } })(p);"},
        {"9,990 prototypes searched by the engine's own loop",
         {"p = {}; for (var i = 0; i < 9990; i++) p = Object.create(p);"},
         "(function (l) { for (;;) l.__lookupGetter__('a'); })(p);"},
        {"isFrozen of 300,000 properties in a loop",
         {"o = {}; for (var i = 0; i < 1e5; i++) o['k' + i] = i;",
          "for (var i = 1e5; i < 2e5; i++) o['k' + i] = i;",
          "for (var i = 2e5; i < 3e5; i++) o['k' + i] = i;", "Object.freeze(o);"},
         "var f = Object.isFrozen, g = Object.isSealed; for (;;) { f(o); g(o); f(o); g(o); f(o); g(o); }"},
        // Each alternative moves the whole program compiled so far; a long first one keeps the
        // program's buffer from growing (and so allocating) while it happens.
        {"regular expression of 200,000 alternatives after a long one",
         {"s = 'x'.repeat(4 << 20) + '|a'.repeat(2e5);"},
         "new RegExp(s);"},
        // A character class is matched in one step whatever its number of ranges, a back-reference
        // in one whatever its length; the trim of a 4 MB string before uses up the countdown, so
        // the clock was read right before the match and then not for minutes.
        {"class of a million ranges over 240,000 characters after a refill",
         {"r = new RegExp('[' + 'a-b'.repeat(1e6) + ']'); t = 'c'.repeat(240000); f = ' '.repeat(4 << 20);"},
         "f.trim(); r.test(t);"},
        {"back-reference to a capture of up to 4 M characters",
         {"t = 'a'.repeat(4 << 20); f = ' '.repeat(4 << 20);"},
         "f.trim(); /^(a*)\\1b/.test(t);"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments{QString::fromLatin1(c.call)};
        for (const char *setup : c.setup)
            arguments << QString::fromLatin1(setup);
        const ChildOutcome outcome =
            runChildTest(10000 * kToolSlowdown, "BuiltinTimeout.DISABLED_CallChild", arguments);
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.output, "ready;-30;timed out;2");
    }
}

// One call of ACallInsideABuiltInEndsWithItsTimeOutAndTheMachineGoesOn, in a child: the call, then
// the calls that build its input.
TEST(BuiltinTimeout, DISABLED_CallChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() < 2)
        GTEST_SKIP() << "run by ACallInsideABuiltInEndsWithItsTimeOutAndTheMachineGoesOn";
    CJavascriptMachine::Limits limits;
    limits.hostSpacingMs = 0;
    limits.scriptTimeoutMs = 2000 * kToolSlowdown;
    CJavascriptMachine machine(limits);
    if (!machine.LoadScript(QString::fromLatin1(kHelpers)))
        answerParent("no script");
    std::string said = "ready;";
    for (const QString &setup : arguments.mid(1))
        if (machine.Eval(setup + QStringLiteral(" Ret(2, 'ready');")) != 2)
            said = "not ready: " + machine.lastError().toStdString() + ";";
    const void *engine = ScriptMachineHand::engine(machine);
    const int leftAlone = platform::leftAloneRunning();
    const auto start = std::chrono::steady_clock::now();
    said += std::to_string(machine.Eval(arguments[0])) + ";";
    const auto took = std::chrono::steady_clock::now() - start;
    said += machine.lastError() == u"-30 Script Error: \"timed out\"\n" ? "timed out;" : "other;";
    // The engine stopped the work itself: the machine did not have to give it up.
    if (ScriptMachineHand::engine(machine) != engine) {
        said += "given up;";
        // One given up must still stop soon after, not burn a core for minutes.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (platform::leftAloneRunning() > leftAlone && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (platform::leftAloneRunning() > leftAlone)
            said += "still running 2 s after;";
    }
    if (took > std::chrono::milliseconds(limits.scriptTimeoutMs + kMarginMs))
        said += "over the bound by " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() -
                               limits.scriptTimeoutMs - kMarginMs) +
                " ms;";
    answerParent(said + std::to_string(machine.Eval(QStringLiteral("Ret(2, 'next');"))));
}

namespace {

// A clock whose wait for a host's turn outlasts any time-out: a step of the engine's own that reads
// no countdown at all, as the machine's native methods could have one.
class StallingClock final : public platform::http::Clock {
public:
    int64_t nowMs() override { return platform::http::steadyClock().nowMs(); }
    void sleepMs(int64_t) override
    {
        {
            std::lock_guard lock(m_mutex);
            m_stalled = true;
        }
        m_changed.notify_all();
        std::this_thread::sleep_for(std::chrono::seconds(60));
    }
    void waitForStall()
    {
        std::unique_lock lock(m_mutex);
        m_changed.wait(lock, [this] { return m_stalled; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_stalled = false;
};

} // namespace

// Whatever still escapes the countdown does not hold its caller: past its time plus the margin the
// call answers as timed out, or a second after its caller raised the stop flag; its work is left to
// end alone (a join would wait the whole minute, past the child's limit), and the next call gets a
// new engine that runs the remembered script again.
TEST(BuiltinTimeout, WorkTheEngineCannotStopIsLeftAloneAndTheNextCallGetsANewEngine)
{
    const struct {
        const char *name;
        bool stopped;
        int boundMs; // from the call's start; a loaded machine may take a little longer to wake us
    } cases[] = {
        {"the call's time runs out", false, 2000 + kMarginMs + 1000},
        {"the caller stops waiting", true, 2000 + 1000}, // the stall comes at once
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome outcome =
            runChildTest(10000, "BuiltinTimeout.DISABLED_LeftAloneChild",
                         {c.stopped ? QStringLiteral("stopped") : QString(), QString::number(c.boundMs)});
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.output, "-30;timed out;left alone;2;next");
    }
}

// One case of WorkTheEngineCannotStopIsLeftAloneAndTheNextCallGetsANewEngine, in a child: whether
// the caller stops waiting, and the bound.
TEST(BuiltinTimeout, DISABLED_LeftAloneChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 2)
        GTEST_SKIP() << "run by WorkTheEngineCannotStopIsLeftAloneAndTheNextCallGetsANewEngine";
    // Static: the work left alone goes on using it after the machine has gone.
    static StallingClock clock;
    static std::atomic<bool> stop = false;
    CJavascriptMachine::Limits limits;
    limits.scriptTimeoutMs = 2000;
    CJavascriptMachine machine(limits, clock);
    machine.setStopFlag(&stop);
    if (!machine.LoadScript(QString::fromLatin1(kHelpers)))
        answerParent("no script");
    const void *engine = ScriptMachineHand::engine(machine);
    const int leftAlone = platform::leftAloneRunning();
    // The caller stops waiting once the engine is stuck.
    std::thread caller;
    if (!arguments[0].isEmpty())
        caller = std::thread([] {
            clock.waitForStall();
            stop = true;
        });
    // The second download from one host waits for its turn on the clock.
    const auto start = std::chrono::steady_clock::now();
    const int code =
        machine.Eval(QStringLiteral("Plintor.download('http://127.0.0.1:9/');"
                                    " Plintor.download('http://127.0.0.1:9/'); Ret(2, 'done');"));
    const auto took = std::chrono::steady_clock::now() - start;
    if (caller.joinable())
        caller.join();
    std::string said = std::to_string(code) + ";";
    said += machine.lastError() == u"-30 Script Error: \"timed out\"\n" ? "timed out;" : "other;";
    if (took > std::chrono::milliseconds(arguments[1].toInt()))
        said += "too late;";
    // Given up (the next call gets a new engine) while it still works, holding its ticket.
    said += ScriptMachineHand::engine(machine) != engine && platform::leftAloneRunning() == leftAlone + 1
                ? "left alone;"
                : "not left;";
    stop = false;
    QString answer;
    said += std::to_string(machine.Eval(QStringLiteral("Ret(2, 'next');"), &answer)) + ";";
    answerParent(said + answer.toStdString());
}

// Engines given up that have not ended (here each stalled for a minute) are capped for the whole
// process: past the cap a machine that needs a new engine is refused at once with the reason,
// and one whose engine still works goes on.
TEST(BuiltinTimeout, PastTheCapOfEnginesStillEndingANewEngineIsRefusedWithTheReason)
{
    const ChildOutcome outcome = runChildTest(20000, "BuiltinTimeout.DISABLED_CapChild", {QStringLiteral("run")});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.output, "-30;-30;refused -34 at once;refused -34;2");
}

// The cap's test, in a child.
TEST(BuiltinTimeout, DISABLED_CapChild)
{
    if (childArguments().isEmpty())
        GTEST_SKIP() << "run by PastTheCapOfEnginesStillEndingANewEngineIsRefusedWithTheReason";
    static StallingClock clock;
    CJavascriptMachine::Limits limits;
    limits.scriptTimeoutMs = 2000; // more than the spacing the second download waits for
    limits.maxEnginesEnding = 2;
    const QString stall = QStringLiteral("Plintor.download('http://127.0.0.1:9/');"
                                         " Plintor.download('http://127.0.0.1:9/'); Ret(2, 'done');");
    // Made before the cap is reached: its engine stays its own.
    CJavascriptMachine working(limits, clock);
    if (!working.LoadScript(QString::fromLatin1(kHelpers)))
        answerParent("no script");
    CJavascriptMachine machine(limits, clock);
    if (!machine.LoadScript(QString::fromLatin1(kHelpers)))
        answerParent("no script");
    std::string said;
    for (int i = 0; i < 2; ++i) // each engine given up, stalled
        said += std::to_string(machine.Eval(stall)) + ";";
    const auto start = std::chrono::steady_clock::now();
    const int refused = machine.Eval(QStringLiteral("Ret(2, 'next');"));
    const bool atOnce = std::chrono::steady_clock::now() - start < std::chrono::milliseconds(500);
    const bool saysWhy = machine.lastError().startsWith(QStringLiteral("-34 too many lookup scripts"));
    said += (saysWhy ? "refused " : "other ") + std::to_string(refused) + (atOnce ? " at once;" : " late;");
    CJavascriptMachine another(limits, clock);
    said += another.LoadScript(QString::fromLatin1(kHelpers)) ? "loaded " : "refused ";
    said += another.lastError().startsWith(QStringLiteral("-34 ")) ? "-34;" : "other;";
    answerParent(said + std::to_string(working.Eval(QStringLiteral("Ret(2, 'still here');"))));
}
