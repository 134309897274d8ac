#include "platform/browser/JavascriptMachine.h"

#include "ChildRun.h"

#include <gtest/gtest.h>

#include <vector>

// The engine's own functions (string search, regular expressions, sorting) run long without a
// script instruction between their steps: a call that spends its time inside one of them must
// still end with its time-out, and the machine answer the next call.

namespace {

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
// two seconds it must end at about that time. Its input is built by calls of its own before, each
// well within its time, with the sanitizers too and on a loaded machine (a tenth of it, idle). The child's limit only catches a call that ran
// on: the times are the hostile bench's.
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
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome outcome = runInChild(10000, [&] {
            CJavascriptMachine::Limits limits;
            limits.hostSpacingMs = 0;
            limits.scriptTimeoutMs = 2000;
            CJavascriptMachine machine(limits);
            if (!machine.LoadScript(QString::fromLatin1(kHelpers)))
                return std::string("no script");
            std::string said = "ready;";
            for (const char *setup : c.setup)
                if (machine.Eval(QString::fromLatin1(setup) + QStringLiteral(" Ret(2, 'ready');")) != 2)
                    said = "not ready: " + machine.lastError().toStdString() + ";";
            said += std::to_string(machine.Eval(QString::fromLatin1(c.call))) + ";";
            said += machine.lastError() == u"-30 Script Error: \"timed out\"\n" ? "timed out;" : "other;";
            return said + std::to_string(machine.Eval(QStringLiteral("Ret(2, 'next');")));
        });
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.output, "ready;-30;timed out;2");
    }
}
