#include "platform/browser/JavascriptMachine.h"

#include "HttpTestServer.h"
#include "NameStub.h"
#include "ProxyEnvironment.h"
#include "PublicPort.h"
#include "ScriptMachineHand.h"
#include "TestProxy.h"

#include <gtest/gtest.h>

#include <chrono>

using namespace platform::http;

// Where a script's pages and downloads go: to the address judged, through every kind of proxy,
// spaced per service however its address is spelt.

namespace {

struct PublicPortForTest {
    explicit PublicPortForTest(int port) { setPublicPortForTest(port); }
    ~PublicPortForTest() { setPublicPortForTest(0); }
};

CJavascriptMachine::Limits pathLimits(int spacingMs = 0)
{
    CJavascriptMachine::Limits limits;
    limits.hostSpacingMs = spacingMs;
    limits.scriptTimeoutMs = 10000;
    limits.pageTimeoutMs = 3000;
    return limits;
}

constexpr char kPathRet[] =
    "function Ret(code, text) { document.body._returnCode = code; document.body._returnText = text; }";

QString downloadCall(const QString &url)
{
    return QStringLiteral("var t = Plintor.download(%1); Ret(2, typeof t === 'string' ? t : 'refused');")
        .arg(MakeScriptStringLiteral(url));
}

struct Way {
    const char *name;
    TestProxy::Kind kind;
    const char *scheme;
};

const Way kProxies[] = {
    {"http proxy", TestProxy::Kind::Http, "http"},   {"socks4", TestProxy::Kind::Socks4, "socks4"},
    {"socks4a", TestProxy::Kind::Socks4, "socks4a"}, {"socks5", TestProxy::Kind::Socks5, "socks5"},
    {"socks5h", TestProxy::Kind::Socks5, "socks5h"},
};

} // namespace

// A first page whose name leads to this computer here, fetched through a proxy (which fetches it
// from wherever the name leads there), gives the script no reach into this computer's networks.
TEST(ScriptPath, AFirstPageThroughAProxyGivesNoLocalReach)
{
    HttpTestServer home;
    HttpTestServer inside;
    ASSERT_TRUE(home.startError().isEmpty());
    ASSERT_TRUE(inside.startError().isEmpty());
    home.setPage("/first", "<body>first</body>");
    inside.setPage("/secret", "<body>secret</body>");
    NameStub names;
    names.answer("home.lab.test", {{"127.0.0.1"}});
    for (const Way &way : kProxies) {
        SCOPED_TRACE(way.name);
        ProxyEnvironment environment;
        TestProxy proxy(way.kind);
        environment.set("http_proxy", proxy.url(way.scheme));
        CJavascriptMachine machine(pathLimits());
        ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kPathRet)));
        ASSERT_TRUE(ScriptMachineHand::loadPage(
            machine, QStringLiteral("http://home.lab.test:%1/first").arg(home.port())))
            << machine.lastError().toStdString();
        EXPECT_EQ(machine.scriptReach(), Reach::PublicOnly);
        QString answer;
        EXPECT_EQ(machine.Eval(downloadCall(inside.url("/secret")), &answer), 2);
        EXPECT_EQ(answer, QStringLiteral("refused"));
    }
    EXPECT_EQ(inside.hits("/secret"), 0);
}

// A script's download of a name that answers public, then private (a rebinding name server),
// goes to the public address it was judged by, through every kind of proxy.
TEST(ScriptPath, ADownloadGoesOnlyToTheAddressJudged)
{
    HttpTestServer outside;
    ASSERT_TRUE(outside.startError().isEmpty());
    outside.setPage("/data", "public data");
    PublicPortForTest publicOne(outside.port());
    int n = 0;
    for (const Way &way : kProxies) {
        SCOPED_TRACE(way.name);
        NameStub names;
        const QByteArray name = "data-" + QByteArray::number(++n) + ".lab.test";
        names.answer(name, {{"127.0.0.1"}, {"10.0.0.1"}});
        ProxyEnvironment environment;
        TestProxy proxy(way.kind);
        environment.set("http_proxy", proxy.url(way.scheme));
        CJavascriptMachine machine(pathLimits());
        ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kPathRet)));
        QString answer;
        EXPECT_EQ(machine.Eval(
                      downloadCall(
                          QStringLiteral("http://%1:%2/data").arg(QLatin1String(name)).arg(outside.port())),
                      &answer),
                  2);
        EXPECT_EQ(answer, QStringLiteral("public data"));
        for (const TestProxy::Destination &to : proxy.destinations())
            EXPECT_EQ(to.address, QByteArray("127.0.0.1")) << "asked for " << to.asked.toStdString();
    }
}

// One service under four spellings (two names, its address and that address as one number) is
// still one service: its requests keep the spacing.
TEST(ScriptPath, RequestsToOneAddressKeepTheSpacingUnderEverySpelling)
{
    constexpr int kSpacingMs = 300;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/a", "a");
    PublicPortForTest publicOne(server.port());
    NameStub names;
    names.answer("public.lab.test", {{"127.0.0.1"}});
    names.answer("www.public.lab.test", {{"127.0.0.1"}});
    ProxyEnvironment environment;
    CJavascriptMachine machine(pathLimits(kSpacingMs));
    ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kPathRet)));
    const QString port = QString::number(server.port());
    QString call = QStringLiteral("var got = [];");
    for (const QString &host : {QStringLiteral("public.lab.test"), QStringLiteral("www.public.lab.test"),
                                QStringLiteral("127.0.0.1"), QStringLiteral("2130706433")})
        call += QStringLiteral(" got.push(Plintor.download('http://%1:%2/a'));").arg(host, port);
    call += QStringLiteral(" Ret(2, got.join(''));");
    QString answer;
    ASSERT_EQ(machine.Eval(call, &answer), 2) << machine.lastError().toStdString();
    EXPECT_EQ(answer, QStringLiteral("aaaa"));
    const QList<LoggedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    for (qsizetype i = 1; i < requests.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests[i].arrived -
                                                                               requests[i - 1].arrived);
        EXPECT_GE(gap.count(), kSpacingMs) << "requests " << i - 1 << " and " << i;
    }
}

// Through a proxy too, an address written as IPv4-mapped IPv6 is its IPv4 address: requests to
// both spellings keep the spacing.
TEST(ScriptPath, ThroughAProxyAMappedAddressKeepsTheSpacingOfItsIPv4Spelling)
{
    constexpr int kSpacingMs = 600;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/a", "a");
    ProxyEnvironment environment;
    TestProxy proxy(TestProxy::Kind::Http);
    environment.set("http_proxy", proxy.url("http"));
    CJavascriptMachine machine(pathLimits(kSpacingMs));
    machine.setLocalTargetsAllowed(true); // the server is on 127.0.0.1
    ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kPathRet)));
    const QString port = QString::number(server.port());
    const QString call = QStringLiteral("Plintor.download('http://[::ffff:127.0.0.1]:%1/a');"
                                        " Plintor.download('http://127.0.0.1:%1/a'); Ret(2, 'done');")
                             .arg(port);
    const auto began = std::chrono::steady_clock::now();
    QString answer;
    ASSERT_EQ(machine.Eval(call, &answer), 2) << machine.lastError().toStdString();
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - began);
    EXPECT_GE(took.count(), kSpacingMs) << "the second request did not wait for the first one's turn";
    EXPECT_EQ(proxy.destinations().size(), 2);
}

// A failed download answers undefined, and Plintor.lastError() says why: a proxy that keeps its
// tunnels to other ports is not the reach rule, nor a server's status. Never an address resolved here,
// nor whether a name resolves here at all.
TEST(ScriptPath, AScriptTellsWhyADownloadFailed)
{
    HttpTestServer server;  // the public service
    HttpTestServer tunnels; // a proxy that refuses every tunnel (it knows no CONNECT target)
    ASSERT_TRUE(server.startError().isEmpty());
    ASSERT_TRUE(tunnels.startError().isEmpty());
    server.setPage("/page", "page");
    PublicPortForTest publicOne(server.port());
    NameStub names;
    names.answer("service.lab.test", {{"127.0.0.1"}});
    names.answer("home.lab.test", {{"10.0.0.1"}});
    names.answer("nowhere.lab.test", {{}});
    const QString port = QString::number(server.port());
    const struct {
        const char *proxy; // nullptr: none
        QString url;
        const char *expected;
    } cases[] = {
        {nullptr, QStringLiteral("http://service.lab.test:%1/page").arg(port), "page|"},
        {nullptr, QStringLiteral("http://service.lab.test:%1/gone").arg(port),
         "undefined|the server answered 404"},
        {nullptr, QStringLiteral("file:///etc/hostname"), "undefined|not a web address"},
        // A name that leads here reads as one that leads nowhere: else a script could try likely
        // names of the user's network and tell which exist.
        {nullptr, QStringLiteral("http://home.lab.test/admin"), "undefined|the server could not be reached"},
        {nullptr, QStringLiteral("http://nowhere.lab.test/admin"), "undefined|the server could not be reached"},
        {"tunnels", QStringLiteral("http://service.lab.test:%1/page").arg(port),
         "undefined|the proxy refused the request"},
        {"tunnels", QStringLiteral("http://home.lab.test/admin"), "undefined|the server could not be reached"},
        {"tunnels", QStringLiteral("http://nowhere.lab.test/admin"),
         "undefined|the server could not be reached"},
        {nullptr, QStringLiteral("http://service.lab.test:%1/page").arg(port), "page|"},
    };
    CJavascriptMachine machine(pathLimits());
    ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kPathRet)));
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString() + (c.proxy ? " through the proxy" : ""));
        ProxyEnvironment environment;
        if (c.proxy)
            environment.set("http_proxy", tunnels.url(QString()).toUtf8());
        QString answer;
        ASSERT_EQ(
            machine.Eval(
                QStringLiteral("var t = Plintor.download(%1);"
                               " Ret(2, (t === undefined ? 'undefined' : t) + '|' + Plintor.LastError());")
                    .arg(MakeScriptStringLiteral(c.url)),
                &answer),
            2)
            << machine.lastError().toStdString();
        EXPECT_EQ(answer.toStdString(), c.expected);
        EXPECT_FALSE(answer.contains(QStringLiteral("10.0.0.1")));
    }
    EXPECT_EQ(tunnels.requests().size(), 1);
    EXPECT_EQ(tunnels.requests().value(0).method, QByteArray("CONNECT"));
}
