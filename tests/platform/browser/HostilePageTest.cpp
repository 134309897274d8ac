#include "platform/browser/engine/HtmlDocument.h"
#include "platform/browser/JavascriptMachine.h"

#include "ChildRun.h"
#include "HttpTestServer.h"
#include "ToolSlowdown.h"

#include <gtest/gtest.h>

using namespace platform::browser;

namespace {

std::string repeated(const std::string &piece, int times)
{
    std::string text;
    text.reserve(piece.size() * size_t(times));
    for (int i = 0; i < times; ++i)
        text += piece;
    return text;
}

// Formatting elements left open, each different, so the parser reopens every one of them in each
// later block element.
std::string openFormatting(int count)
{
    std::string text;
    for (int i = 0; i < count; ++i)
        text += "<b class=c" + std::to_string(i) + ">";
    return text;
}

// Pages any site can send that make the HTML5 parser clone elements by the million (a thousand
// formatting elements reopened in each paragraph) or walk a stack of open elements hundreds of
// thousands deep for every tag: unbounded, they take gigabytes, minutes or the stack.
struct HostilePage {
    const char *name;
    std::string html;
};

constexpr size_t kChildMemory = size_t(3) << 30;

std::vector<HostilePage> hostilePages()
{
    return {
        {"1,000 open <b>, then 20,000 paragraphs",
         "<body><p>" + openFormatting(1000) + repeated("<p>x", 20000)},
        {"100,000 nested levels", "<body>" + repeated("<div>", 100000)},
        {"400,000 nested levels", "<body>" + repeated("<span><i>", 200000)},
    };
}

// A large page as real sites send it: a table of a few megabytes.
std::string largeRealPage()
{
    std::string html = "<!doctype html><html><head><title>t</title></head><body><table>";
    for (int row = 0; html.size() < 2 * 1024 * 1024; ++row)
        html += "<tr class=r><td>" + std::to_string(row) + "</td><td><a href=\"/album/" + std::to_string(row) +
                "\">Album &amp; title " + std::to_string(row * 7) + "</a></td><td><b>1999</b></td></tr>\n";
    return html + "</table></body></html>";
}

} // namespace

TEST(HostilePage, AParseOverItsBudgetStopsSoonWithAReason)
{
    const std::vector<HostilePage> pages = hostilePages();
    for (size_t i = 0; i < pages.size(); ++i) {
        SCOPED_TRACE(pages[i].name);
        // The budget, not this limit, must end the parse: the limits only keep a runaway parse
        // from holding or swamping a shared machine.
        const ChildOutcome outcome =
            runChildTest(120000, "HostilePage.DISABLED_ParseChild", {QString::number(i)}, kChildMemory);
        EXPECT_TRUE(outcome.finished);
        EXPECT_TRUE(outcome.exitedNormally) << "signal " << outcome.status;
        EXPECT_NE(outcome.output.find("the page "), std::string::npos) << outcome.output;
    }
}

// One hostile page's parse, in a child: the page's place in the list.
TEST(HostilePage, DISABLED_ParseChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 1)
        GTEST_SKIP() << "run by AParseOverItsBudgetStopsSoonWithAReason";
    const HostilePage page = hostilePages().at(arguments[0].toUInt());
    std::string whyNot;
    const auto document = HtmlDocument::parse(page.html, ParseBudget::forPage(page.html.size(), 0), &whyNot);
    answerParent(document ? std::string("parsed") : whyNot);
}

TEST(HostilePage, RealPagesParseWellInsideTheBudget)
{
    const std::string html = largeRealPage();
    std::string whyNot;
    // The budget's processor time is the parse's own, which no load shortens; the sanitizers'
    // instrumented parse takes several times as much.
    ParseBudget budget = ParseBudget::forPage(html.size(), 0);
    budget.cpuMs *= kToolSlowdown;
    const auto document = HtmlDocument::parse(html, budget, &whyNot);
    ASSERT_TRUE(document) << whyNot;
    std::vector<HtmlNode> rows;
    document->body().collectByTagName("tr", &rows);
    EXPECT_GT(rows.size(), 15000u);
    EXPECT_EQ(rows.back().child(0).textContent(), std::to_string(rows.size() - 1));
}

TEST(HostilePage, APageOverTheBudgetFailsItsLoadWithMinus33)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    const std::vector<HostilePage> pages = hostilePages();
    server.setPage("/clones", QByteArray::fromStdString(pages[0].html));
    server.setPage("/deep", QByteArray::fromStdString(pages[2].html));
    server.setPage("/fine", "<body><p id=p>fine</p></body>");
    const ChildOutcome outcome =
        runChildTest(120000, "HostilePage.DISABLED_PageLoadChild", {server.url(QString())}, kChildMemory);
    ASSERT_TRUE(outcome.finished);
    ASSERT_TRUE(outcome.exitedNormally) << "signal " << outcome.status;
    const std::string &said = outcome.output;
    const size_t first = said.find('|');
    const size_t second = said.find('|', first + 1);
    ASSERT_NE(second, std::string::npos) << said;
    for (const std::string &part : {said.substr(0, first), said.substr(first + 1, second - first - 1)}) {
        EXPECT_EQ(part.rfind("-33 -33 cannot use 'http://", 0), 0u) << part;
        EXPECT_NE(part.find("the page "), std::string::npos) << part;
    }
    EXPECT_EQ(said.substr(second + 1), "2 fine|"); // the machine goes on
}

// The machine of APageOverTheBudgetFailsItsLoadWithMinus33, in a child: the server's address.
TEST(HostilePage, DISABLED_PageLoadChild)
{
    const QStringList arguments = childArguments();
    if (arguments.size() != 1)
        GTEST_SKIP() << "run by APageOverTheBudgetFailsItsLoadWithMinus33";
    CJavascriptMachine::Limits limits;
    limits.hostSpacingMs = 0;
    CJavascriptMachine machine(limits);
    std::string said;
    machine.LoadScript(
        QStringLiteral("function Go(u) { var b = document.body; var p = document.getElementById('p');"
                       " if (p) { b._returnCode = 2; b._returnText = p.innerText; }"
                       " else { b._returnCode = 1; b._returnText = u; } }"));
    for (const char *path : {"/clones", "/deep", "/fine"}) {
        QString answer;
        const int code = machine.Eval(
            QStringLiteral("Go(%1);").arg(MakeScriptStringLiteral(arguments[0] + QString::fromLatin1(path))),
            &answer);
        said += std::to_string(code) + " " + (code == 2 ? answer : machine.lastError()).toStdString() + "|";
    }
    answerParent(said);
}
