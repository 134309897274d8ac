#include "platform/browser/JavascriptMachine.h"

#include "ChildRun.h"
#include "HttpTestServer.h"
#include "ProxyEnvironment.h"
#include "ScriptMachineHand.h"
#include "ToolSlowdown.h"

#include <gtest/gtest.h>

#include <netdb.h>
#include <sys/socket.h>

// Lookup scripts are downloaded code: whatever they do, the machine answers, stays bounded and
// goes on.

namespace {

CJavascriptMachine::Limits hostileLimits(int scriptTimeoutMs = 30000)
{
    CJavascriptMachine::Limits limits;
    limits.hostSpacingMs = 0;
    limits.scriptTimeoutMs = scriptTimeoutMs;
    limits.pageTimeoutMs = 3000;
    return limits;
}

// Whether this computer can resolve `name` itself.
bool resolvesHere(const char *name)
{
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo *found = nullptr;
    if (getaddrinfo(name, "80", &hints, &found) != 0)
        return false;
    freeaddrinfo(found);
    return true;
}

constexpr const char *kRet =
    "function Ret(c, t) { document.body._returnCode = c; document.body._returnText = t; }\n";

} // namespace

TEST(HostileScript, AFinalizerNeitherHangsNorCrashesThePageChangeOrTheMachinesEnd)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/data", "<body>data</body>");
    const QString loop = QStringLiteral("function () { for (;;) {} }");
    const QString download =
        QStringLiteral("function () { Plintor.download(%1); }").arg(MakeScriptStringLiteral(server.url("/data")));
    const struct {
        const char *name;
        QString finalizer;
        bool changePage;
    } cases[] = {
        {"endless loop, page change", loop, true},
        {"endless loop, machine end", loop, false},
        {"download, page change", download, true},
        {"download, machine end", download, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString script = QStringLiteral("var kept = {}; window.held = kept;\n"
                                              "Duktape.fin(kept, %1);\n"
                                              "Duktape.fin(Object.prototype, %1);\n")
                                   .arg(c.finalizer);
        const ChildOutcome outcome =
            runChildTest(10000 * kToolSlowdown, "HostileScript.DISABLED_FinalizerChild",
                         {script, c.changePage ? QStringLiteral("change page") : QString()});
        EXPECT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.exitedNormally) << "signal " << outcome.status;
        // Setting a finalizer is no part of what a lookup script may do: the script fails, on the
        // next page too, where it runs again.
        EXPECT_EQ(outcome.output, c.changePage ? "refused;not changed;2;ended" : "refused;2;ended");
    }
    EXPECT_EQ(server.hits("/data"), 0);
}

// The finalizer test's machine, in a child: the script, and whether to change the page.
TEST(HostileScript, DISABLED_FinalizerChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 2)
        GTEST_SKIP() << "run by AFinalizerNeitherHangsNorCrashesThePageChangeOrTheMachinesEnd";
    std::string said;
    {
        CJavascriptMachine machine(hostileLimits(1000 * kToolSlowdown));
        said += machine.LoadScript(arguments[0]) ? "loaded;" : "refused;";
        if (!arguments[1].isEmpty())
            said += ScriptMachineHand::loadPage(machine, QStringLiteral("about:blank")) ? "changed;"
                                                                                        : "not changed;";
        said += std::to_string(machine.Eval(QStringLiteral("document.body._returnCode = 2;"))) + ";";
    }
    answerParent(said + "ended");
}

TEST(HostileScript, AFailedCallAnswersMinus30WhateverThePageHolds)
{
    const struct {
        const char *name;
        const char *setup; // a call that succeeds and may tamper with the page
        const char *failing;
    } cases[] = {
        {"the document is gone", "Ret(5, 'stale'); window.document = null;", "Ret(2, 'x');"},
        {"the trap is replaced",
         "Ret(5, 'stale'); window.onerror = function () { Ret(6, 'mine'); return true; };",
         "throw new Error('boom');"},
        {"the trap is removed", "Ret(5, 'stale'); window.onerror = null;", "throw new Error('boom');"},
        {"the code is a getter",
         "Object.defineProperty(document.body, '_returnCode', { get: function () { return 5; } });"
         "document.body._returnText = 'stale';",
         "throw new Error('boom');"},
        {"a thrown value that throws when read", "Ret(5, 'stale');",
         "throw { get message() { throw 1; }, toString: function () { for (;;) {} } };"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        CJavascriptMachine machine(hostileLimits(2000 * kToolSlowdown));
        ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kRet)));
        QString answer;
        EXPECT_EQ(machine.Eval(QString::fromUtf8(c.setup), &answer), 5);
        answer = QStringLiteral("untouched");
        EXPECT_EQ(machine.Eval(QString::fromUtf8(c.failing), &answer), CJavascriptMachine::kScriptError);
        EXPECT_EQ(answer, QStringLiteral("untouched"));
        EXPECT_TRUE(machine.lastError().startsWith(QStringLiteral("-30 Script Error: \""))) << qPrintable(machine.lastError());
    }
}

TEST(HostileScript, ATimeOutIsReportedAsOne)
{
    const char *calls[] = {
        "while (true) {}",
        "var s = 'x'; for (;;) { try { s = s + s; } catch (e) {} }",
        "for (;;) { try { for (;;) {} } catch (e) {} }",
    };
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        CJavascriptMachine machine(hostileLimits(300));
        EXPECT_EQ(machine.Eval(QString::fromUtf8(call)), CJavascriptMachine::kScriptError);
        EXPECT_EQ(machine.lastError(), QStringLiteral("-30 Script Error: \"timed out\"\n"));
    }
}

// A collection cannot be cut short, so a heap full of one deep structure once kept a call in the
// collector for minutes. The child's limit only catches a hang; the times are the bench's.
TEST(HostileScript, DeepStructuresEndTheCallAndTheMachineGoesOn)
{
    const char *chain = "function chain(n) { var o = {}, c = o;"
                        " for (var i = 0; i < n; i++) { c.x = {}; c = c.x; } return o; }\n";
    const struct {
        const char *name;
        const char *call;
    } cases[] = {
        {"deep chain", "window.keep = chain(1e6); Ret(2, 'built');"},
        {"deep prototypes",
         "var p = {}; for (var i = 0; i < 1e6; i++) p = Object.create(p); window.keep = p; Ret(2, 'built');"},
        {"deep arrays of arrays",
         "var a = [], c = a; for (var i = 0; i < 1e6; i++) { var n = []; c.push(n); c = n; }"
         " window.keep = a; Ret(2, String(a));"},
        {"deep toString",
         "var o = {}, c = o; for (var i = 0; i < 1e6; i++) {"
         " c.x = {toString: function () { return '[' + this.x + ']'; }}; c = c.x; } Ret(2, String(o.x));"},
        {"chain of closures",
         "var f = function () { return 0; };"
         " for (var i = 0; i < 1e6; i++) f = (function (g) { return function () { return g(); }; })(f);"
         " window.keep = f; Ret(2, 'built');"},
        {"the heap filled and kept", "window.keep = []; for (;;) window.keep.push({});"},
        {"deep chains kept, errors caught",
         "var kept = []; for (;;) { try { kept.push(chain(1e6)); } catch (e) {} }"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const ChildOutcome outcome =
            runChildTest(60000 * kToolSlowdown, "HostileScript.DISABLED_DeepStructureChild",
                         {QString::fromLatin1(chain), QString::fromUtf8(c.call)});
        EXPECT_TRUE(outcome.finished);
        EXPECT_EQ(outcome.output, "-30;reported;answered;changed;2");
    }
}

// A deep structure's call, in a child: the script that builds it, and the call.
TEST(HostileScript, DISABLED_DeepStructureChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 2)
        GTEST_SKIP() << "run by DeepStructuresEndTheCallAndTheMachineGoesOn";
    CJavascriptMachine machine(hostileLimits(1000 * kToolSlowdown));
    if (!machine.LoadScript(QString::fromLatin1(kRet) + arguments[0]))
        answerParent("no script");
    std::string said = std::to_string(machine.Eval(arguments[1])) + ";";
    said +=
        machine.lastError().startsWith(QStringLiteral("-30 Script Error: \"")) ? "reported;" : "unreported;";
    // The page's heap may still be full: a call there fails or succeeds, but it answers.
    const int again = machine.Eval(QStringLiteral("Ret(2, 'again');"));
    said += again == 2 || again == CJavascriptMachine::kScriptError ? "answered;" : "not answered;";
    // The page change frees the full heap; the next call has a fresh one.
    said += ScriptMachineHand::loadPage(machine, QStringLiteral("about:blank")) ? "changed;" : "not changed;";
    answerParent(said + std::to_string(machine.Eval(QStringLiteral("Ret(2, 'fresh');"))));
}

// Freeing a full heap at a page change can use up what is left of the call's time, so the new
// page's first script starts out of time: the call ends with its time-out and the process goes on.
TEST(HostileScript, APageChangeThatUsesUpTheCallsTimeEndsTheCall)
{
    const ChildOutcome outcome =
        runChildTest(60000 * kToolSlowdown, "HostileScript.DISABLED_PageChangeChild", {QString()});
    EXPECT_TRUE(outcome.finished);
    EXPECT_TRUE(outcome.exitedNormally) << "signal " << outcome.status;
    EXPECT_EQ(outcome.output, "ended;timed out;2");
}

// The page change that uses up the call's time, in a child.
TEST(HostileScript, DISABLED_PageChangeChild)
{
    if (childArguments().isEmpty())
        GTEST_SKIP() << "run by APageChangeThatUsesUpTheCallsTimeEndsTheCall";
    const int budgetMs = 1000 * kToolSlowdown;
    CJavascriptMachine machine(hostileLimits(budgetMs));
    // The page's heap holds a deep chain; the call asks for a page change 20 ms before its end.
    const QString script =
        QString::fromLatin1(kRet) +
        QStringLiteral("function Go(start) {"
                       " if (document.body._data === 'again') { Ret(2, 'in time'); return; }"
                       " var o = {}, c = o; for (var i = 0; i < 1e5; i++) { c.x = {}; c = c.x; }"
                       " window.keep = o; document.body._data = 'again';"
                       " while (Date.now() < start + %1) {} Ret(1, 'about:blank'); }")
            .arg(budgetMs - 20);
    if (!machine.LoadScript(script))
        answerParent("no script");
    const int code = machine.Eval(QStringLiteral("Go(Date.now());"));
    std::string said =
        code == CJavascriptMachine::kScriptError || code == CJavascriptMachine::kNavigationFailed
            ? "ended;"
            : std::to_string(code) + ";";
    said += machine.lastError() == u"-30 Script Error: \"timed out\"\n" ? "timed out;" : "other;";
    // The new page stays, without the script that had no time to run there.
    answerParent(said + std::to_string(machine.Eval(QStringLiteral("document.body._returnCode = 2;"))));
}

TEST(HostileScript, OneCallHasOneTimeBudgetForAllItsPageChanges)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/step", "<body>step</body>");
    CJavascriptMachine machine(hostileLimits(1500 * kToolSlowdown));
    // Each step keeps well inside the budget on its own and asks for another page.
    ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kRet) +
                                   QStringLiteral("function Step(url) {"
                                                  " var end = Date.now() + %1; while (Date.now() < end) {}"
                                                  " Ret(1, url); }")
                                       .arg(400 * kToolSlowdown)));
    const int code =
        machine.Eval(QStringLiteral("Step(%1);").arg(MakeScriptStringLiteral(server.url("/step"))));
    EXPECT_TRUE(code == CJavascriptMachine::kScriptError || code == CJavascriptMachine::kNavigationFailed)
        << code << " " << machine.lastError().toStdString();
    // 1.5 s hold at most four steps of 0.4 s; one budget a step would have gone on to the limit
    // of ten page changes.
    EXPECT_LE(server.hits("/step"), 4);
    // The next call has its own budget again. It uses nothing of the script: where the time ran out
    // in a page change, after the new page came and before the script ran there (a slow build's
    // page changes take a good part of the budget), the page stays without it, as
    // APageChangeThatUsesUpTheCallsTimeEndsTheCall shows.
    EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 2;")), 2)
        << machine.lastError().toStdString();
}

TEST(HostileScript, ScriptsReachTheUsersOwnNetworkOnlyFromAPageThereOrWhenAllowed)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/admin", "<body>router admin</body>");
    server.setPage("/home", "<body>the script's own page</body>");
    const QString grab = QStringLiteral("var t = Plintor.download(%1); Ret(2, typeof t === 'string' ? t : 'refused');")
                             .arg(MakeScriptStringLiteral(server.url("/admin")));
    const struct {
        const char *name;
        bool allowed;
        const char *firstPage; // null: none, the machine still shows about:blank
        const char *expected;
    } cases[] = {
        {"no page yet", false, nullptr, "refused"},
        {"allowed by the setting", true, nullptr, "<body>router admin</body>"},
        {"its first page is there", false, "/home", "<body>router admin</body>"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        server.clearLog();
        CJavascriptMachine machine(hostileLimits());
        machine.setLocalTargetsAllowed(c.allowed);
        ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kRet)));
        if (c.firstPage) {
            ASSERT_TRUE(ScriptMachineHand::loadPage(machine, server.url(QString::fromLatin1(c.firstPage))));
        }
        QString answer;
        EXPECT_EQ(machine.Eval(grab, &answer), 2);
        EXPECT_EQ(answer, QString::fromLatin1(c.expected));
        EXPECT_EQ(server.hits("/admin"), QString::fromLatin1(c.expected) == u"refused" ? 0 : 1);
    }
}

// The common proxy runs on this computer (127.0.0.1:3128): a first page fetched through it is as
// public as its own address, and what the script asks for next is judged by its own address.
TEST(HostileScript, AFirstPageThroughALocalProxyGivesNoLocalReach)
{
    // Where only the proxy knows a name (the usual office network), the first page's host
    // resolves nowhere here: that proves nothing about where it is.
    ASSERT_FALSE(resolvesHere("musicbrainz.invalid"));
    HttpTestServer proxy;
    ASSERT_TRUE(proxy.startError().isEmpty());
    proxy.setPage("http://93.184.216.34/first", "<body>a public page</body>");
    proxy.setPage("http://musicbrainz.invalid/first.html", "<body>a page only the proxy finds</body>");
    proxy.setPage("http://10.0.0.1/home", "<body>a page at home</body>");
    const char *const privateTargets[] = {"http://10.0.0.1/secret",
                                          "http://169.254.169.254/latest/meta-data/", "http://192.168.1.1/",
                                          "http://127.0.0.1/"};
    QString grab = QStringLiteral("var got = [];");
    for (const char *target : privateTargets) {
        proxy.setPage(target, "<body>secret</body>");
        grab +=
            QStringLiteral(" got.push(typeof Plintor.download('%1') === 'string' ? 'reached' : 'refused');")
                .arg(QLatin1String(target));
    }
    grab += QStringLiteral(" Ret(2, got.join(' '));");
    ProxyEnvironment environment;
    environment.set("http_proxy", proxy.url(QString()).toUtf8());
    const struct {
        const char *firstPage;
        platform::http::Reach reach;
        const char *expected;
    } cases[] = {
        {"http://93.184.216.34/first", platform::http::Reach::PublicOnly, "refused refused refused refused"},
        {"http://musicbrainz.invalid/first.html", platform::http::Reach::PublicOnly,
         "refused refused refused refused"},
        // Fetched by the proxy from wherever 10.0.0.1 is on its side: no proof of a page at home.
        {"http://10.0.0.1/home", platform::http::Reach::PublicOnly, "refused refused refused refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.firstPage);
        proxy.clearLog();
        CJavascriptMachine machine(hostileLimits());
        ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kRet)));
        ASSERT_TRUE(ScriptMachineHand::loadPage(machine, QString::fromLatin1(c.firstPage)))
            << machine.lastError().toStdString();
        EXPECT_EQ(machine.scriptReach(), c.reach);
        QString answer;
        EXPECT_EQ(machine.Eval(grab, &answer), 2);
        EXPECT_EQ(answer, QString::fromLatin1(c.expected));
        for (const char *target : privateTargets)
            EXPECT_EQ(proxy.hits(target), c.reach == platform::http::Reach::LocalToo ? 1 : 0) << target;
    }
}
