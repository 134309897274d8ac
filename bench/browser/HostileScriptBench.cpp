// Calls that build deep or huge structures in the page machine: each must end within the call's
// time-out plus 2 s, with the page's heap within its caps. Prints, per shape, the call's time
// beside that bound, its code, the heap's peak, and how long the page change and the machine's
// end that free the heap take. Then calls whose download's host name never resolves (its name
// servers silent: one, or three asked in turn), started with five seconds of the call left, with
// no proxy and through HTTP and SOCKS proxies, each beside the same bound and followed by a call
// that must still answer. Exits 1 when a call passes the bound. "(engine given up)" marks a call the
// engine did not end itself: the machine stopped waiting for it at the bound.
//
//   build/bench/browser/bench_hostile_scripts [TIMEOUT_MS] [NAME]
//
// TIMEOUT_MS is the program's 30000 by default; NAME runs only the shapes whose name holds it.
// "next" is the code of a call made right after, on the same page: 2 when the machine answers.

#include "platform/browser/JavascriptMachine.h"
#include "platform/browser/PageEngine.h"

#include "ScriptMachineHand.h"

#ifdef PLINTOR_BENCH_NAMES
#include "NameStub.h"
#include "TestProxy.h"
#endif

#include <QCoreApplication>
#include <QString>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int kMarginMs = 2000;

constexpr const char *kHelpers = R"js(
function Ret(c, t) { document.body._returnCode = c; document.body._returnText = t; }
function chain(n) { var o = {}, c = o; for (var i = 0; i < n; i++) { c.x = {}; c = c.x; } return o; }
function text(unit, length) { var s = unit; while (s.length < length) s += s; return s.substring(0, length); }
function needle(length) { return text('a', length - 1) + 'b'; }
// `count` strings, `distinct` of them different (each string is a live block of the heap's cap).
function strings(count, distinct) {
    var w = [], a = [];
    for (var i = 0; i < distinct; i++) w.push('k' + i);
    for (var j = 0; j < count; j++) a[j] = w[(j * 7919) % distinct];
    return a;
}
)js";

struct Shape {
    const char *name;
    const char *call;
};

// Each builds far past the heap's caps unless stopped; 1e6 links is the size of the reports.
const Shape kShapes[] = {
    {"deep chain o.x.x... (1e6)", "window.keep = chain(1e6); Ret(2, 'built');"},
    {"deep chain built from its end (1e6)",
     "var o = null; for (var i = 0; i < 1e6; i++) o = {x: o}; window.keep = o; Ret(2, 'built');"},
    {"deep prototypes (1e6)",
     "var p = {}; for (var i = 0; i < 1e6; i++) p = Object.create(p); window.keep = p;"
     " Ret(2, String(p.missing));"},
    {"deep toString (1e6)", "var o = {}, c = o; for (var i = 0; i < 1e6; i++) {"
                            " c.x = {toString: function () { return '[' + this.x + ']'; }}; c = c.x; }"
                            " window.keep = o; Ret(2, String(o.x));"},
    {"deep arrays of arrays (1e6)",
     "var a = [], c = a; for (var i = 0; i < 1e6; i++) { var n = []; c.push(n); c = n; }"
     " window.keep = a; Ret(2, String(a));"},
    {"long linked lists (2 x 1e6)",
     "var head = null; for (var i = 0; i < 1e6; i++) head = {value: i, next: head};"
     " var tail = {}, t = tail; for (var j = 0; j < 1e6; j++) { t.next = {value: j}; t = t.next; }"
     " window.keep = [head, tail]; Ret(2, 'built');"},
    {"chain of closures (1e6)",
     "var f = function () { return 0; };"
     " for (var i = 0; i < 1e6; i++) f = (function (g) { return function () { return g() + 1; }; })(f);"
     " window.keep = f; Ret(2, String(f()));"},
    {"deep chains kept, errors caught",
     "var kept = []; for (;;) { try { kept.push(chain(1e6)); } catch (e) {} }"},
    {"cyclic garbage at the cap, errors caught",
     "var kept = []; for (;;) { try { var o = {}, c = o;"
     " for (var i = 0; i < 1e6; i++) { c.x = {up: c}; c = c.x; } kept.push(o); } catch (e) { kept = []; } }"},
    {"deep chain, then 5000 nested catches",
     "window.keep = chain(2e5);"
     " function f(n) { try { if (n) f(n - 1); else for (;;) {} } catch (e) {} } f(5000);"},
    {"deep chain, then a page change",
     "if (document.body._data === 'again') Ret(2, 'after the change');"
     " else { window.keep = chain(2e5); document.body._data = 'again'; Ret(1, 'about:blank'); }"},
    // The page change frees the full heap inside the call, with its time all but spent.
    {"deep chain, time spent, then a page change",
     "if (document.body._data === 'again') Ret(2, 'after the change');"
     " else { window.keep = chain(2e5); document.body._data = 'again';"
     " while (Date.now() < start + TIMEOUT - 100) {} Ret(1, 'about:blank'); }"},
    // Long work inside the engine's own functions, with no script instruction between its steps.
    {"indexOf, 32 MB string, 32 KB needle",
     "var s = text('a', 32 << 20), n = needle(32 << 10); Ret(2, String(s.indexOf(n)));"},
    {"lastIndexOf, 32 MB string, 32 KB needle",
     "var s = text('a', 32 << 20), n = needle(32 << 10); Ret(2, String(s.lastIndexOf(n)));"},
    {"split, 32 MB string, 32 KB separator",
     "var s = text('a', 32 << 20), n = needle(32 << 10); Ret(2, String(s.split(n).length));"},
    {"replace, 32 MB string, 32 KB pattern",
     "var s = text('a', 32 << 20), n = needle(32 << 10); Ret(2, String(s.replace(n, '').length));"},
    {"regular expression without groups, 30 a", "Ret(2, String(/^(?:a+)+b$/.test(text('a', 30))));"},
    {"default sort of 4 million strings", "var a = strings(4e6, 1e5); a.sort(); Ret(2, a[0]);"},
    {"string search in a loop, errors caught",
     "var s = text('a', 32 << 20), n = needle(32 << 10);"
     " for (;;) { try { s.indexOf(n); s.lastIndexOf(n); s.split(n); s.replace(n, ''); } catch (e) {} }"},
    {"regular expression in a loop, errors caught",
     "var s = text('a', 30); for (;;) { try { /^(?:a+)+b$/.test(s); } catch (e) {} }"},
    {"sort in a loop, errors caught",
     "var a = strings(4e6, 1e5); for (;;) { try { a.sort(); } catch (e) {} }"},
    // Work the engine did as one unit whatever its size, in a loop or growing with the square of
    // its input.
    {"typed array set, 8 M elements, in a loop",
     "var a = new Uint8Array(8 << 20), b = new Uint8Array(8 << 20);"
     " for (;;) { try { a.set(b); } catch (e) {} }"},
    {"typed array conversion, 8 M elements, in a loop",
     "var a = new Float64Array(8 << 20), b = new Int16Array(8 << 20);"
     " for (;;) { try { a.set(b); } catch (e) {} }"},
    {"collection of 400,000 objects in a loop", "var keep = []; for (var i = 0; i < 4e5; i++) keep.push({});"
                                                " for (;;) { try { Duktape.gc(); } catch (e) {} }"},
    {"sparse array's length lowered in a loop",
     "var a = []; for (var i = 0; i < 2e5; i++) a[1e9 - i] = i;"
     " for (;;) { try { a.length = 2e9; a.length = 2e9 - 1; } catch (e) {} }"},
    {"dense array's length lowered in a loop",
     "var a = []; for (var i = 0; i < 4e6; i++) a[i] = i;"
     " for (;;) { try { a.length = 4e6; a.length = 0; } catch (e) {} }"},
    {"keys of 200,000 index keys inserted in reverse",
     "var o = {}; for (var i = 2e5; i > 0; i--) o[i] = 0; Ret(2, String(Object.keys(o).length));"},
    {"misses through 9,990 prototypes in a loop",
     "var p = {}; for (var i = 0; i < 9990; i++) p = Object.create(p);"
     " for (;;) { try { p.missing; } catch (e) {} }"},
    {"9,990 prototypes searched by the engine's own loop",
     "var p = {}; for (var i = 0; i < 9990; i++) p = Object.create(p);"
     " for (;;) { try { p.__lookupGetter__('missing'); } catch (e) {} }"},
    {"isFrozen of 300,000 properties in a loop",
     "var o = {}; for (var i = 0; i < 3e5; i++) o['k' + i] = i; Object.freeze(o);"
     " for (;;) { try { Object.isFrozen(o); } catch (e) {} }"},
    {"regular expression of 2,000,000 alternatives",
     "Ret(2, String(new RegExp(text('a|', 4e6 - 1)).test('b')));"},
    {"regular expression of 200,000 alternatives after a long one",
     "Ret(2, String(new RegExp(text('x', 4 << 20) + text('|a', 4e5)).test('b')));"},
    // One step of the matcher each, charged by its size; a 4 MB trim first uses up the countdown.
    {"class of 1e6 ranges over 240,000 characters",
     "var r = new RegExp('[' + text('a-b', 3e6) + ']'), t = text('c', 240000); text(' ', 4 << 20).trim();"
     " Ret(2, String(r.test(t)));"},
    {"back-reference to a capture of up to 4 M characters",
     "var t = text('a', 4 << 20); text(' ', 4 << 20).trim(); Ret(2, String(/^(a*)\\1b/.test(t)));"},
    // Steps the countdown charges as one unit whatever they go through: the engine is ended.
    {"a 16 MB string turned into a number in a loop", "var s = text('0', 16 << 20), x; for (;;) x = +s;"},
    {"a String object's search of 16 MB in a loop",
     "var o = new String(text('a', 16 << 20)); for (;;) o.indexOf('Z');"},
    {"Math.max.apply over 64 strings of 16 MB in a loop",
     "var s = text('0', 16 << 20), a = []; for (var i = 0; i < 64; i++) a.push(s);"
     " for (;;) Math.max.apply(null, a);"},
};

double msSince(std::chrono::steady_clock::time_point start)
{
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

#ifdef PLINTOR_BENCH_NAMES
// A download whose name's look-up the resolver holds for its whole time-out schedule (the C
// library's defaults: 5 s, two attempts, each name server in turn), started near the call's end.
int slowNames(const CJavascriptMachine::Limits &limits, double bound)
{
    std::printf("\n%-42s %9s %8s %5s %9s\n", "slow name resolution", "call ms", "bound", "code", "next ms");
    const struct {
        const char *name;
        TestProxy::Kind kind;
        const char *scheme; // empty: no proxy
    } ways[] = {
        {"no proxy", TestProxy::Kind::Http, ""},
        {"http proxy", TestProxy::Kind::Http, "http"},
        {"socks5 proxy", TestProxy::Kind::Socks5, "socks5"},
        {"socks5h proxy", TestProxy::Kind::Socks5, "socks5h"},
    };
    int over = 0;
    for (const auto &way : ways) {
        for (const int servers : {1, 3}) {
            TestProxy proxy(way.kind);
            if (*way.scheme)
                qputenv("http_proxy", proxy.url(way.scheme));
            else
                qunsetenv("http_proxy");
            NameStub names;
            names.silence("silent.lab.test", servers);
            CJavascriptMachine machine(limits);
            machine.setLocalTargetsAllowed(false);
            (void)machine.LoadScript(QString::fromLatin1(kHelpers));
            const QString call =
                QStringLiteral("var start = Date.now(); while (Date.now() < start + %1 - 5000) {}"
                               " var t = Plintor.download('http://silent.lab.test/x'); Ret(2, String(t));")
                    .arg(limits.scriptTimeoutMs);
            auto start = std::chrono::steady_clock::now();
            const int code = machine.Eval(call);
            const double callMs = msSince(start);
            start = std::chrono::steady_clock::now();
            const int next = machine.Eval(QStringLiteral("Ret(2, 'next');"));
            const double nextMs = msSince(start);
            const bool within = callMs <= bound && next == 2;
            over += within ? 0 : 1;
            const QString name = QStringLiteral("%1, %2 name server%3")
                                     .arg(QLatin1String(way.name))
                                     .arg(servers)
                                     .arg(servers == 1 ? "" : "s");
            std::printf("%-42s %9.0f %8.0f %5d %9.0f%s\n", qPrintable(name), callMs, bound, code, nextMs,
                        within ? "" : "  OVER THE BOUND");
            std::fflush(stdout);
        }
    }
    qunsetenv("http_proxy");
    return over;
}
#endif

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    PageEngine::setProgram(QStringLiteral(PLINTOR_PAGE_ENGINE));
    CJavascriptMachine::Limits limits;
    if (argc > 1)
        limits.scriptTimeoutMs = std::max(100, std::atoi(argv[1]));
    limits.hostSpacingMs = 0;
    const char *only = argc > 2 ? argv[2] : nullptr;
    const double bound = limits.scriptTimeoutMs + kMarginMs;
    std::printf("call time-out %d ms, bound %.0f ms; heap caps %.0f MB and %zu blocks\n\n",
                limits.scriptTimeoutMs, bound, double(limits.heapCapBytes) / (1024 * 1024),
                limits.heapCapBlocks);
    std::printf("%-42s %9s %8s %5s %5s %8s %8s %9s %9s\n", "shape", "call ms", "bound", "code", "next",
                "peak MB", "blocks", "change ms", "end ms");
    int over = 0;
    for (const Shape &shape : kShapes) {
        if (only && !std::strstr(shape.name, only))
            continue;
        auto *machine = new CJavascriptMachine(limits);
        if (!machine->LoadScript(QString::fromLatin1(kHelpers))) {
            std::fprintf(stderr, "bench_hostile_scripts: the helpers failed: %s\n",
                         qPrintable(machine->lastError()));
            return 1;
        }
        // The call knows when it started and its time-out, to spend its time on purpose.
        const QString call =
            QStringLiteral("var start = Date.now(), TIMEOUT = %1; ").arg(limits.scriptTimeoutMs) +
            QString::fromLatin1(shape.call);
        const pid_t engine = ScriptMachineHand::engine(*machine);
        auto start = std::chrono::steady_clock::now();
        const int code = machine->Eval(call);
        const double callMs = msSince(start);
        const bool givenUp = ScriptMachineHand::engine(*machine) != engine;
        const CJavascriptMachine::Timings timings = machine->timings;
        // The page's heap may still be full: the call there fails or succeeds, but it answers.
        const int next = machine->Eval(QStringLiteral("Ret(2, 'next');"));
        // The heap the call left is freed here, as when a lookup moves on or its dialog closes.
        start = std::chrono::steady_clock::now();
        const bool changed = ScriptMachineHand::loadPage(*machine, QStringLiteral("about:blank"));
        const double changeMs = msSince(start);
        start = std::chrono::steady_clock::now();
        delete machine;
        const double endMs = msSince(start);
        const bool within = callMs <= bound;
        over += within ? 0 : 1;
        std::printf("%-42s %9.0f %8.0f %5d %5d %8.1f %8zu %9.0f %9.0f%s%s%s\n", shape.name, callMs, bound,
                    code, next, double(timings.heapPeakBytes) / (1024 * 1024), timings.heapPeakBlocks,
                    changeMs, endMs, within ? "" : "  OVER THE BOUND",
                    changed ? "" : "  (page change failed)", givenUp ? "  (engine given up)" : "");
        std::fflush(stdout);
    }
#ifdef PLINTOR_BENCH_NAMES
    over += slowNames(limits, bound);
#endif
    std::printf("\n%s\n", over == 0 ? "every call ended within its bound" : "some calls passed their bound");
    return over == 0 ? 0 : 1;
}
