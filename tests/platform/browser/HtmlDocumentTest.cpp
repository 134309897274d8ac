/*
 * Checks what a lookup script sees through the DOM of a fetched page. Each test serves a page from
 * a local test server, loads it into a CJavascriptMachine with ScriptMachineHand::loadPage, then
 * evaluates one expression per case. Every case wraps its expression so that the call leaves code
 * 2 and the expression's String() on document.body. Eval then answers that text; any other code
 * means the expression threw, and lastError tells why.
 */
#include "platform/browser/JavascriptMachine.h"

#include "AgentsForTest.h"
#include "HttpTestServer.h"
#include "ScriptMachineHand.h"
#include "platform/http/UserAgents.h"

#include <gtest/gtest.h>

// What a scraping script reads from a fetched page through the DOM.
TEST(PageDom, ScriptsReadTheFetchedPage)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    TestRoute page;
    // The header names windows-1252, so the raw bytes of the title and the first cell must be
    // decoded by that charset rather than as UTF-8, as the expected en dash and "Café" show.
    page.contentType = "text/html; charset=windows-1252";
    page.body = "<!doctype html><html><head><title>Album \x96 List</title></head>"
                "<body class=main data-x=7><div id=list class='a tracks'>"
                "<table><tbody><tr><td>1</td><td>Caf\xE9</td></tr><tr><td>2</td><td>B&amp;B<br>two</td></tr>"
                "</tbody></table><a href=\"/next?p=2\">next</a><!-- note --><custom-tag k=v>c</custom-tag>"
                "<script>var hidden = 1;</script></div></body></html>";
    server.setRoute("/album", page);
    // navigator.userAgent must report this agent; the setting is cleared at the end of the test so
    // later tests get the default again.
    platform::http::setDefaultAgentForTest(QStringLiteral("Agent/9 (test)"));
    CJavascriptMachine machine;
    ASSERT_TRUE(ScriptMachineHand::loadPage(machine, server.url(QStringLiteral("/album"))));
    // In div#list the child nodes are the table, the link, the comment, the custom tag and the
    // script: 5 in all. Index 2 is the comment (nodeType 8), and the script's previous sibling is
    // the custom tag (nodeType 1). innerText leaves out the script's text. href answers the
    // attribute as written, not a resolved address, and getAttribute answers the text "7" for an
    // unquoted number.
    const struct {
        const char *expression;
        QString expected;
    } cases[] = {
        {"document.title", QStringLiteral(u"Album – List")},
        {"document.getElementsByTagName('TD').length", QStringLiteral("4")},
        {"document.getElementsByTagName('td')[1].innerText", QStringLiteral(u"Café")},
        {"document.getElementsByTagName('td')[3].innerText", QStringLiteral("B&B\ntwo")},
        {"document.getElementsByTagName('td')[3].innerHTML", QStringLiteral("B&amp;B<br>two")},
        {"document.getElementById('list').className", QStringLiteral("a tracks")},
        {"document.body.getElementsByClassName('tracks')[0].id", QStringLiteral("list")},
        {"document.getElementById('nothing')", QStringLiteral("null")},
        {"document.getElementsByTagName('table')[0].rows[1].cells[0].textContent", QStringLiteral("2")},
        {"document.getElementsByTagName('a')[0].getAttribute('href')", QStringLiteral("/next?p=2")},
        {"document.getElementsByTagName('a')[0].href", QStringLiteral("/next?p=2")},
        {"document.body.getAttribute('data-x') + typeof document.body.getAttribute('data-x')",
         QStringLiteral("7string")},
        {"document.body.getAttribute('missing')", QStringLiteral("null")},
        {"document.getElementsByTagName('custom-tag')[0].tagName", QStringLiteral("CUSTOM-TAG")},
        {"document.getElementById('list').childNodes.length", QStringLiteral("5")},
        {"document.getElementById('list').children[0].parentNode === document.getElementById('list')",
         QStringLiteral("true")},
        {"document.getElementById('list').lastChild.previousSibling.nodeType", QStringLiteral("1")},
        {"document.getElementById('list').childNodes[2].nodeType", QStringLiteral("8")},
        {"document.getElementById('list').innerText.indexOf('hidden')", QStringLiteral("-1")},
        {"document.documentElement.outerHTML.indexOf('<tr><td>1</td><td>Caf') > 0", QStringLiteral("true")},
        {"location.href == document.URL && location.pathname", QStringLiteral("/album")},
        {"navigator.userAgent", QStringLiteral("Agent/9 (test)")},
        {"alert('x') + ':' + confirm('y') + ':' + prompt('z')", QStringLiteral("undefined:false:null")},
        {"typeof XMLHttpRequest + typeof require", QStringLiteral("undefinedundefined")},
        {"window === this && self === window", QStringLiteral("true")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        QString answer;
        // String() turns null, numbers and booleans into their text ("null", "4", "true"). The
        // call sets code 2 itself, so a different code can only come from an expression that
        // threw.
        EXPECT_EQ(machine.Eval(
                      QStringLiteral("document.body._returnCode = 2; document.body._returnText = String(") +
                          QString::fromUtf8(c.expression) + QStringLiteral(");"),
                      &answer),
                  2)
            << machine.lastError().toStdString();
        EXPECT_EQ(answer, c.expected);
    }
    platform::http::setDefaultAgentForTest(QString());
}

// A page with two elements sharing an id and 200,000 unclosed spans; lookups and serialization
// must stay bounded and still answer.
TEST(PageDom, DeepNestingAndRepeatedIdsAreHandled)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    // A hostile page nests 200,000 elements: the walks stop at 512 levels instead of the stack.
    QByteArray deep = "<body><p id=twice>first</p><div id=twice>second</div>";
    for (int i = 0; i < 200000; ++i)
        deep += "<span>";
    deep += "bottom</body>";
    server.setPage("/deep", deep);
    CJavascriptMachine machine;
    ASSERT_TRUE(ScriptMachineHand::loadPage(machine, server.url(QStringLiteral("/deep"))));
    const struct {
        const char *expression;
        QString expected;
    } cases[] = {
        {"document.getElementById('twice').tagName", QStringLiteral("P")},
        {"document.getElementsByTagName('span').length", QStringLiteral("510")}, // html, body, 510 spans
        {"document.body.innerHTML.length > 3000", QStringLiteral("true")},
        {"document.body.innerText", QStringLiteral("firstsecond")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.expression);
        QString answer;
        EXPECT_EQ(machine.Eval(
                      QStringLiteral("document.body._returnCode = 2; document.body._returnText = String(") +
                          QString::fromUtf8(c.expression) + QStringLiteral(");"),
                      &answer),
                  2)
            << machine.lastError().toStdString();
        EXPECT_EQ(answer, c.expected);
    }
}
