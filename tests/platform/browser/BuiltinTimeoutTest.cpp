#include "platform/browser/JavascriptMachine.h"
#include "platform/browser/PageEngine.h"

#include "ChildRun.h"
#include "FaultEngine.h"
#include "HttpTestServer.h"
#include "ScriptMachineHand.h"
#include "ToolSlowdown.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <signal.h>

// The engine's own functions (string search, regular expressions, sorting) run long without a
// script instruction between their steps: a call that spends its time inside one of them must
// still end with its time-out, and the machine answer the next call.

namespace {

// How long past its time-out a call may take at most.
constexpr int kMarginMs = 2000;
// The time-out of calls that build a test's input: far more than any takes, whatever the load.
constexpr int kSetUpMs = 60000;
// A set-up step that loads a page of 300,000 elements (fewer under the sanitizers, see
// DISABLED_CallChild) instead of running a call.
constexpr const char *kPage = "page of 300,000 elements";
// A call the fault plan makes a native step that never returns and keeps its processor busy.
constexpr const char *kHang = "Plintor.trace('spin forever');";

// Processor time this process has used.
std::chrono::milliseconds processCpu()
{
    timespec used{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &used);
    return std::chrono::milliseconds(int64_t(used.tv_sec) * 1000 + used.tv_nsec / 1000000);
}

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
// each with the machine's time-out of a minute (a tenth of a second to two seconds, idle; a
// loaded machine under a sanitizer takes many times that); only the call itself has the short
// time, as a call in a lookup whose time is nearly up has. The child's limit only catches a call
// that ran on: the times are the hostile bench's.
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
        // Steps the countdown charges as one unit whatever they go through, and one that never
        // returns: the engine's end does not depend on them (see kPage and kHang).
        {"a 16 MB string turned into a number in a loop", {"s = '0'.repeat(16 << 20);"}, "for (;;) x = +s;"},
        {"a 16 MB string compared with a number in a loop",
         {"s = '0'.repeat(16 << 20);"},
         "for (;;) x = s < 1;"},
        {"a String object's search of 16 MB in a loop",
         {"o = new String('a'.repeat(16 << 20));"},
         "for (;;) o.indexOf('Z');"},
        {"Math.max.apply over 1,024 strings of 16 MB in a loop",
         {"s = '0'.repeat(16 << 20); a = []; for (var i = 0; i < 1024; i++) a.push(s);"},
         "for (;;) Math.max.apply(null, a);"},
        {"document.title of a page of 300,000 elements in a loop", {kPage}, "for (;;) x = document.title;"},
        {"a native step that never returns", {"x = 0;"}, kHang},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QStringList arguments{QString::fromLatin1(c.call)};
        for (const char *setup : c.setup)
            arguments << QString::fromLatin1(setup);
        const ChildOutcome outcome =
            runChildTest(kSetUpMs * 3 + 20000 * kToolSlowdown, "BuiltinTimeout.DISABLED_CallChild", arguments);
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
    limits.scriptTimeoutMs = kSetUpMs;
    const int timeoutMs = 2000 * kToolSlowdown;
    const FaultEngine faults;
    HttpTestServer server;
    // The engine parses the page within the program's budget, which grows with its size at the
    // speed of a plain build; the sanitizers' instrumented parse and walk of each element take
    // several times as long, so their page has that many times fewer elements.
    QByteArray page = "<html><head><title>t</title></head><body>";
    for (int i = 0; i < 300000 / kToolSlowdown; ++i)
        page += "<i></i>";
    server.setPage("/large", page + "</body></html>");
    CJavascriptMachine machine(limits);
    if (!machine.LoadScript(QString::fromLatin1(kHelpers)))
        answerParent("no script");
    std::string said = "ready;";
    for (const QString &setup : arguments.mid(1)) {
        if (setup == QLatin1String(kPage)) {
            if (!ScriptMachineHand::loadPage(machine, server.url(QStringLiteral("/large"))))
                said = "no page: " + machine.lastError().toStdString() + ";";
        } else if (machine.Eval(setup + QStringLiteral(" Ret(2, 'ready');")) != 2) {
            said = "not ready: " + machine.lastError().toStdString() + ";";
        }
    }
    const pid_t engine = ScriptMachineHand::engine(machine);
    const auto start = std::chrono::steady_clock::now();
    said += std::to_string(ScriptMachineHand::evalWithin(machine, arguments[0], timeoutMs)) + ";";
    const auto took = std::chrono::steady_clock::now() - start;
    said += machine.lastError() == u"-30 Script Error: \"timed out\"\n" ? "timed out;" : "other;";
    // The engine stopped the work itself: the machine did not have to give it up.
    if (engine != 0 && ScriptMachineHand::engine(machine) != engine) {
        // One given up must be gone soon after, not burn a core for hours: neither its process
        // nor any work of it in this one.
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (kill(engine, 0) == 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (kill(engine, 0) == 0)
            said += "engine still running 2 s after;";
        const auto cpuBefore = processCpu();
        std::this_thread::sleep_for(std::chrono::seconds(1));
        const auto burnt = processCpu() - cpuBefore;
        if (burnt > std::chrono::milliseconds(300))
            said += "still burning " + std::to_string(burnt.count()) + " ms a second;";
    }
    if (took > std::chrono::milliseconds(timeoutMs + kMarginMs))
        said += "over the bound by " +
                std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(took).count() -
                               timeoutMs - kMarginMs) +
                " ms;";
    answerParent(said + std::to_string(machine.Eval(QStringLiteral("Ret(2, 'next');"))));
}

// A step that never returns does not hold its caller: past its time plus the margin the call
// answers as timed out, or at once after its caller raised the stop flag; its engine is ended
// (its process gone, nothing of it burning here), and the next call gets a new engine that runs
// the remembered script again.
TEST(BuiltinTimeout, WorkTheEngineCannotStopEndsWithItsEngineAndTheNextCallGetsANewOne)
{
    const struct {
        const char *name;
        bool stopped;
        int boundMs; // from the call's start; a loaded machine may take a little longer to wake us
    } cases[] = {
        {"the call's time runs out", false, 2000 + kMarginMs + 1000},
        {"the caller stops waiting", true, 500 + 1000}, // raised half a second in
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome outcome =
            runChildTest(10000, "BuiltinTimeout.DISABLED_EndedChild",
                         {c.stopped ? QStringLiteral("stopped") : QString(), QString::number(c.boundMs)});
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.output, "-30;timed out;ended;2;next");
    }
}

// One case of WorkTheEngineCannotStopEndsWithItsEngineAndTheNextCallGetsANewOne, in a child:
// whether the caller stops waiting, and the bound.
TEST(BuiltinTimeout, DISABLED_EndedChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 2)
        GTEST_SKIP() << "run by WorkTheEngineCannotStopEndsWithItsEngineAndTheNextCallGetsANewOne";
    const FaultEngine faults;
    std::atomic<bool> stop = false;
    CJavascriptMachine::Limits limits;
    limits.scriptTimeoutMs = 2000;
    CJavascriptMachine machine(limits);
    machine.setStopFlag(&stop);
    if (!machine.LoadScript(QString::fromLatin1(kHelpers)))
        answerParent("no script");
    const pid_t engine = ScriptMachineHand::engine(machine);
    std::thread caller;
    if (!arguments[0].isEmpty())
        caller = std::thread([&stop] {
            std::this_thread::sleep_for(std::chrono::milliseconds(500));
            stop = true;
        });
    const auto start = std::chrono::steady_clock::now();
    const int code = machine.Eval(QString::fromLatin1(kHang) + QStringLiteral(" Ret(2, 'done');"));
    const auto took = std::chrono::steady_clock::now() - start;
    if (caller.joinable())
        caller.join();
    std::string said = std::to_string(code) + ";";
    said += machine.lastError() == u"-30 Script Error: \"timed out\"\n" ? "timed out;" : "other;";
    if (took > std::chrono::milliseconds(arguments[1].toInt()))
        said += "too late;";
    said += engine != 0 && ScriptMachineHand::engine(machine) != engine && kill(engine, 0) != 0
                ? "ended;"
                : "not ended;";
    stop = false;
    QString answer;
    said += std::to_string(machine.Eval(QStringLiteral("Ret(2, 'next');"), &answer)) + ";";
    answerParent(said + answer.toStdString());
}

// Engines ended at their time leave nothing that holds later lookups: after ten of them in a row
// a machine made next, and the one whose engines were ended, answer at once.
TEST(BuiltinTimeout, EnginesEndedInARowLeaveTheNextMachineToRunAtOnce)
{
    const ChildOutcome outcome =
        runChildTest(40000 * kToolSlowdown, "BuiltinTimeout.DISABLED_InARowChild", {QStringLiteral("run")});
    EXPECT_TRUE(outcome.finished);
    EXPECT_EQ(outcome.output, "-30 -30 -30 -30 -30 -30 -30 -30 -30 -30 ;2 at once;2 at once");
}

// The test of engines ended in a row, in a child.
TEST(BuiltinTimeout, DISABLED_InARowChild)
{
    if (childArguments().isEmpty())
        GTEST_SKIP() << "run by EnginesEndedInARowLeaveTheNextMachineToRunAtOnce";
    const FaultEngine faults;
    CJavascriptMachine::Limits limits;
    limits.scriptTimeoutMs = 1000;
    CJavascriptMachine machine(limits);
    if (!machine.LoadScript(QString::fromLatin1(kHelpers)))
        answerParent("no script");
    std::string said;
    for (int i = 0; i < 10; ++i)
        said += std::to_string(machine.Eval(QString::fromLatin1(kHang))) + " ";
    said += ";";
    const auto atOnce = [](CJavascriptMachine &m, bool load) {
        const auto start = std::chrono::steady_clock::now();
        if (load && !m.LoadScript(QString::fromLatin1(kHelpers)))
            return std::string("not loaded: ") + m.lastError().toStdString();
        const int code = m.Eval(QStringLiteral("Ret(2, 'next');"));
        const bool quick =
            std::chrono::steady_clock::now() - start < std::chrono::milliseconds(1000 * kToolSlowdown);
        return std::to_string(code) + (quick ? " at once" : " late");
    };
    CJavascriptMachine another(limits);
    said += atOnce(another, true) + ";";
    answerParent(said + atOnce(machine, false));
}
