/*
 * Tests CJavascriptMachine's contract with a lookup script. Eval runs a call and answers the
 * integer that the page's body holds in _returnCode, with _returnText as the answer for codes of 2
 * and up, and the code and text in lastError for lower codes. Code 1 makes the machine load the
 * page named by _returnText and call again there. Failures come back as negative codes:
 * kScriptError (-30), -31 for a code that is no 32-bit integer, -33 for a failed page load and -35
 * for page changes without end. LoadScript sets the script that runs on each page, and the machine
 * must stay usable after any failure.
 */
#include "platform/browser/JavascriptMachine.h"
#include "ToolSlowdown.h"

#include "AgentsForTest.h"
#include "HttpTestServer.h"
#include "ScriptMachineHand.h"
#include "TempDir.h"
#include "platform/http/UserAgents.h"

#include <QElapsedTimer>

#include <gtest/gtest.h>

namespace {

// A machine whose downloads are not spaced, for tests that do not look at the spacing.
CJavascriptMachine::Limits quick(int scriptTimeoutMs = 30000)
{
    CJavascriptMachine::Limits limits;
    limits.hostSpacingMs = 0;
    limits.scriptTimeoutMs = scriptTimeoutMs;
    // A page load gets 3 s, and a call 30 s unless the test asks for less.
    limits.pageTimeoutMs = 3000;
    return limits;
}

} // namespace

TEST(JavascriptMachine, AnswersTheCodeAndTextTheCallLeavesOnTheBody)
{
    struct Case {
        const char *name;
        const char *call;
        int expected;
        const char *answer;
        const char *lastError;
    };
    // Codes of 0 and below answer nothing and put "code text" and a newline into lastError. -31
    // rejects any code that is not a whole number within 32 bits, even the text '3' or true, and
    // leaves lastError empty. 2147483648 is one past the largest int, so it fails, while
    // -2147483648 is the smallest int and passes through; it is written -2147483647 - 1 because
    // the literal 2147483648 is no int in C++. setAttribute and the expando reach the same slot,
    // and getAttribute reads the number back unconverted.
    const Case cases[] = {
        {"success", "document.body._returnCode = 3; document.body._returnText = 'x';", 3, "x", ""},
        {"failure zero", "document.body._returnCode = 0; document.body._returnText = 'm';", 0, "", "0 m\n"},
        {"failure below zero", "document.body._returnCode = -5; document.body._returnText = 'bad';", -5, "",
         "-5 bad\n"},
        {"fraction", "document.body._returnCode = 3.5;", -31, "", ""},
        {"text of digits", "document.body._returnCode = '3';", -31, "", ""},
        {"truth value", "document.body._returnCode = true;", -31, "", ""},
        {"2^31", "document.body._returnCode = 2147483648;", -31, "", ""},
        {"lowest 32-bit code", "document.body._returnCode = -2147483648;", -2147483647 - 1, "",
         "-2147483648 \n"},
        {"through setAttribute",
         "document.body.setAttribute('_returnCode', 7); document.body._returnText = 5;", 7, "5", ""},
        {"expando read by getAttribute",
         "var b = document.body; b._returnCode = 2;"
         "b._returnText = typeof b.getAttribute('_returnCode');",
         2, "number", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new machine for each case, since a code left on the body by an earlier case would be
        // answered again.
        CJavascriptMachine machine;
        // Filled in beforehand, so the check can tell an answer left alone from one set to empty.
        QString answer = QStringLiteral("untouched");
        EXPECT_EQ(machine.Eval(QString::fromUtf8(c.call), &answer), c.expected);
        EXPECT_EQ(answer, c.expected >= 2 ? QString::fromUtf8(c.answer) : QStringLiteral("untouched"));
        EXPECT_EQ(machine.lastError(), QString::fromUtf8(c.lastError));
    }
}

TEST(JavascriptMachine, ACallThatSetsNothingAnswersWhatThePageHolds)
{
    CJavascriptMachine machine;
    // No code was ever set on this fresh page, so Eval answers kNoResultCode.
    EXPECT_EQ(machine.Eval(QStringLiteral("var nothing = 1;")), CJavascriptMachine::kNoResultCode);
    QString answer;
    EXPECT_EQ(
        machine.Eval(QStringLiteral("document.body._returnCode = 4; document.body._returnText = 'old';")), 4);
    // The body keeps _returnCode and _returnText between calls on one page, so a call that sets
    // neither answers 4 and "old" again.
    EXPECT_EQ(machine.Eval(QStringLiteral("var nothing = 2;"), &answer), 4);
    EXPECT_EQ(answer, QStringLiteral("old"));
}

TEST(JavascriptMachine, AScriptErrorAnswersItsMessageAndLine)
{
    CJavascriptMachine machine;
    ASSERT_TRUE(machine.LoadScript(QStringLiteral("function Fail() {\n"
                                                  "  var a = 1;\n"
                                                  "  throw new Error('boom');\n"
                                                  "}\n")));
    EXPECT_EQ(machine.Eval(QStringLiteral(" Fail(); ")), CJavascriptMachine::kScriptError);
    // The line is that of the throw within the text given to LoadScript, not a line of the Eval
    // call.
    EXPECT_EQ(machine.lastError(), QStringLiteral("-30 Script Error: \"boom\" at line 3\n"));
    EXPECT_EQ(machine.Eval(QStringLiteral(" NoSuchFunction(); ")), CJavascriptMachine::kScriptError);
    EXPECT_TRUE(machine.lastError().startsWith(QStringLiteral("-30 Script Error: \"")));
    EXPECT_TRUE(machine.lastError().endsWith(QStringLiteral("\" at line 1\n")));
}

TEST(JavascriptMachine, ASyntaxErrorFailsTheScriptAndTheMachineGoesOn)
{
    CJavascriptMachine machine;
    // A script that does not compile makes LoadScript return false with a -30 error, and a later
    // LoadScript still works.
    EXPECT_FALSE(machine.LoadScript(QStringLiteral("function Broken( {")));
    EXPECT_TRUE(machine.lastError().startsWith(QStringLiteral("-30 Script Error: ")));
    EXPECT_TRUE(machine.LoadScript(QStringLiteral(
        "function Good(t) { document.body._returnCode = 2; document.body._returnText = t; }")));
    QString answer;
    EXPECT_EQ(machine.Eval(QStringLiteral("Good('fine');"), &answer), 2);
    EXPECT_EQ(answer, QStringLiteral("fine"));
    EXPECT_TRUE(machine.LoadScript(QString())); // forgets it
}

TEST(JavascriptMachine, CodeOneCarriesDataToTheNextPageAndCallsAgain)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/next", "<html><body><p id=where>next page</p></body></html>");
    platform::http::setDefaultAgentForTest(QStringLiteral("Page Agent 3"));
    // The script counts its own runs in a global. On the second page, calls is 1 and window.marker
    // is undefined, so each page starts a fresh global where the script runs anew. _data, set on
    // the old body, arrives on the new one with its type kept (string or number).
    const char *script =
        "var calls = (typeof calls === 'undefined' ? 0 : calls) + 1;\n"
        "function Step(next, data) {\n"
        "  var b = document.body;\n"
        "  if (b.getAttribute('_data') === null) {\n"
        "    b._data = data; window.marker = 'set';\n"
        "    b._returnCode = 1; b._returnText = next; return;\n"
        "  }\n"
        "  b._returnCode = 2;\n"
        "  b._returnText = typeof b._data + ':' + b._data + ':' + typeof window.marker + ':' + calls + ':'\n"
        "    + document.getElementById('where').innerText + ':' + location.pathname;\n"
        "}\n";
    const struct {
        const char *data;
        const char *expected;
    } cases[] = {
        {"'kept'", "string:kept:undefined:1:next page:/next"},
        {"42", "number:42:undefined:1:next page:/next"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.data);
        CJavascriptMachine machine(quick());
        ASSERT_TRUE(machine.LoadScript(QString::fromUtf8(script)));
        QString answer;
        // MakeScriptStringLiteral quotes the address; c.data goes in unquoted as script source,
        // which is why 42 arrives as a number.
        const QString call =
            QStringLiteral("Step(%1, %2);")
                .arg(MakeScriptStringLiteral(server.url(QStringLiteral("/next"))), QString::fromUtf8(c.data));
        EXPECT_EQ(machine.Eval(call, &answer), 2);
        EXPECT_EQ(answer, QString::fromUtf8(c.expected));
    }
    // Two cases, each loading /next once, make two requests. Each request carries the agent set
    // for the test, asks for no cached copy and sends no Cookie header.
    const QList<LoggedRequest> log = server.requests();
    ASSERT_EQ(log.size(), 2);
    EXPECT_EQ(log[0].header("User-Agent"), "Page Agent 3");
    EXPECT_EQ(log[0].header("Pragma"), "no-cache");
    EXPECT_FALSE(log[0].hasHeader("Cookie"));
    platform::http::setDefaultAgentForTest(QString());
}

TEST(JavascriptMachine, NavigationFailuresAnswerMinus33AndEndlessOnesMinus35)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/again", "<body>again</body>");
    TestRoute missing;
    missing.status = 404;
    missing.body = "<body>gone</body>";
    server.setRoute("/missing", missing);
    TestRoute slow;
    slow.delayMs = 2000;
    slow.body = "<body>late</body>";
    server.setRoute("/slow", slow);
    CJavascriptMachine::Limits limits = quick();
    limits.pageTimeoutMs = 300 * kToolSlowdown; // still well short of the slow page's 2 s
    CJavascriptMachine machine(limits);
    // Go asks with code 1 for a page change to the given address, so each case's URL is loaded as
    // the next page.
    ASSERT_TRUE(machine.LoadScript(QStringLiteral(
        "function Go(url) { document.body._returnCode = 1; document.body._returnText = url; }")));
    // An empty address and file: and javascript: addresses fail with -33, as do a 404 and a page
    // slower than pageTimeoutMs. On /again the script asks for yet another page each time, so the
    // machine stops following and answers -35.
    const struct {
        const char *name;
        QString url;
        int expected;
    } cases[] = {
        {"no address", QString(), -33},
        {"a file", QStringLiteral("file:///etc/hostname"), -33},
        {"a script address", QStringLiteral("javascript:alert(1)"), -33},
        {"not found", server.url(QStringLiteral("/missing")), -33},
        {"later than the page time-out", server.url(QStringLiteral("/slow")), -33},
        {"every page asks again", server.url(QStringLiteral("/again")), -35},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(machine.Eval(QStringLiteral("Go(%1);").arg(MakeScriptStringLiteral(c.url))), c.expected);
        EXPECT_TRUE(machine.lastError().startsWith(QString::number(c.expected) + u' '));
        // After each failure the machine still runs a call on whatever page it holds.
        EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 2;")), 2) << "still answers";
    }
    // Ten requests: a call follows at most ten page changes before it answers -35.
    EXPECT_EQ(server.hits("/again"), 10);
    QString answer;
    EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 5; document.body._returnText = "
                                          "document.body.innerText;"),
                           &answer),
              5);
    EXPECT_EQ(answer, QStringLiteral("again")); // the last page that loaded stays
}

TEST(JavascriptMachine, AnEndlessScriptEndsAtItsTimeOut)
{
    // A plain loop, a loop that catches whatever the time-out throws, a loop of host calls, and a
    // string doubled until memory runs out, with each failure caught. Each must end at the 300 ms
    // time-out.
    const char *calls[] = {
        "while (true) {}",
        "for (;;) { try { while (true) {} } catch (e) {} }",
        "for (;;) { Plintor.trace('x'); }",
        "var s = 'x'; for (;;) { try { s = s + s; } catch (e) {} }",
    };
    for (const char *call : calls) {
        SCOPED_TRACE(call);
        CJavascriptMachine machine(quick(300));
        QElapsedTimer timer;
        timer.start();
        EXPECT_EQ(machine.Eval(QString::fromUtf8(call)), CJavascriptMachine::kScriptError);
        // 5 s leaves room for slow machines while still catching a call that ran on well past its
        // time-out.
        EXPECT_LT(timer.elapsed(), 5000);
        // The machine is still of use afterwards.
        EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 2;")), 2);
    }
}

TEST(JavascriptMachine, APagesOwnScriptsNeverRun)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    // A head script, a body script, an onload handler and an image's onerror: any one of them
    // running would leave a code from 96 to 99 on the body or set window.ran.
    server.setPage("/scripted", "<html><head><script>document.body._returnCode = 99;</script></head>"
                                "<body onload=\"document.body._returnCode = 98\">"
                                "<script>window.ran = true; document.body._returnCode = 97;</script>"
                                "<img src=x onerror=\"document.body._returnCode = 96\"></body></html>");
    CJavascriptMachine machine(quick());
    ASSERT_TRUE(ScriptMachineHand::loadPage(machine, server.url(QStringLiteral("/scripted"))));
    // kNoResultCode shows that no handler of the page left a code on the body.
    EXPECT_EQ(machine.Eval(QStringLiteral("var nothing;")), CJavascriptMachine::kNoResultCode);
    QString answer;
    EXPECT_EQ(machine.Eval(
                  QStringLiteral("document.body._returnCode = 2; document.body._returnText = "
                                 "typeof window.ran + ':' + document.getElementsByTagName('script').length;"),
                  &answer),
              2);
    // The two script elements stay in the DOM even though they never ran.
    EXPECT_EQ(answer, QStringLiteral("undefined:2"));
    EXPECT_EQ(server.hits("/x"), 0); // nothing the page names is fetched
}

TEST(JavascriptMachine, ScriptStringLiterals)
{
    // Double quotes, single quotes and backslashes each get a backslash, and newline and carriage
    // return become \n and \r. Each case is double-quoted, and an empty text gives an empty pair
    // of quotes.
    const struct {
        QString text;
        QString literal;
    } cases[] = {
        {QStringLiteral("a\"b'c\\d"), QStringLiteral("\"a\\\"b\\'c\\\\d\"")},
        {QStringLiteral("\\\""), QStringLiteral("\"\\\\\\\"\"")},
        {QString(), QStringLiteral("\"\"")},
        {QStringLiteral("two\nlines\r"), QStringLiteral("\"two\\nlines\\r\"")},
    };
    CJavascriptMachine machine;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(MakeScriptStringLiteral(c.text), c.literal);
        // And the engine reads the literal back as the text.
        QString answer;
        EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 2; document.body._returnText = ") +
                                   MakeScriptStringLiteral(c.text) + u';',
                               &answer),
                  2);
        EXPECT_EQ(answer, c.text);
    }
}

TEST(JavascriptMachine, AFailedCreationIsNeverRetried)
{
    CJavascriptMachine::Limits limits;
    limits.heapCapBytes = 1024; // too small for the engine to start
    CJavascriptMachine machine(limits);
    // kNotReady: the engine never started, so no call can run.
    EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 2;")), CJavascriptMachine::kNotReady);
    EXPECT_FALSE(machine.lastError().isEmpty()) << "the creation says why it failed";
    // Each call clears the last error: a creation tried again would leave its failure there.
    EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 2;")), CJavascriptMachine::kNotReady);
    EXPECT_TRUE(machine.lastError().isEmpty()) << machine.lastError().toStdString();
    // LoadScript fails too on a machine without an engine.
    EXPECT_FALSE(machine.LoadScript(QStringLiteral("var a = 1;")));
    EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 2;")), CJavascriptMachine::kNotReady);
}

TEST(JavascriptMachine, PagesComeOverVerifiedTlsOnly)
{
    TempDir dir;
    TestCertificates certs;
    QString whyNot;
    // The certificates are made at run time; where that fails, the test is skipped rather than
    // failed.
    if (!makeTestCertificates(dir.path(), &certs, &whyNot))
        GTEST_SKIP() << whyNot.toStdString();
    HttpTestServer selfSigned(HttpTestServer::Tls{certs.selfSignedCert, certs.selfSignedKey});
    HttpTestServer signedServer(HttpTestServer::Tls{certs.serverCert, certs.serverKey});
    ASSERT_TRUE(selfSigned.startError().isEmpty());
    ASSERT_TRUE(signedServer.startError().isEmpty());
    selfSigned.setPage("/p", "<body>self</body>");
    signedServer.setPage("/p", "<body>signed</body>");
    CJavascriptMachine machine(quick());
    // The machine trusts the test CA given here, so the signed server's certificate verifies while
    // the self-signed one does not.
    platform::http::HttpOptions options;
    options.caFile = certs.caFile;
    machine.setHttpOptions(options);
    // A certificate that does not verify fails the load with -33, like any other failed page.
    EXPECT_FALSE(ScriptMachineHand::loadPage(machine, selfSigned.url(QStringLiteral("/p"))));
    EXPECT_TRUE(machine.lastError().startsWith(QStringLiteral("-33 ")));
    ASSERT_TRUE(ScriptMachineHand::loadPage(machine, signedServer.url(QStringLiteral("/p"))));
    QString answer;
    EXPECT_EQ(machine.Eval(QStringLiteral("document.body._returnCode = 2; document.body._returnText = "
                                          "document.body.innerText + ' ' + location.protocol;"),
                           &answer),
              2);
    // location.protocol confirms that the page came over https.
    EXPECT_EQ(answer, QStringLiteral("signed https:"));
}
