#include "platform/http/HttpFetch.h"

#include "HttpTestServer.h"
#include "NameStub.h"
#include "ProxyEnvironment.h"
#include "PublicPort.h"
#include "TempDir.h"
#include "TestProxy.h"

#include <gtest/gtest.h>

#include <chrono>
#include <memory>

using namespace platform::http;

// A script's request goes where its address was judged to lead, and a name that never resolves
// ends with the request's time-out: whatever the proxy, this computer resolves a name once.

namespace {

struct NamePathPublicPort {
    explicit NamePathPublicPort(int port) { setPublicPortForTest(port); }
    ~NamePathPublicPort() { setPublicPortForTest(0); }
};

FetchResult namePathFetch(const QString &url, Reach reach, int timeoutMs = 3000, const QString &caFile = QString())
{
    FetchRequest request;
    request.url = url;
    request.options.connectTimeoutMs = timeoutMs;
    request.options.totalTimeoutMs = timeoutMs;
    request.options.reach = reach;
    request.options.caFile = caFile;
    return fetchUrl(request);
}

// The ways out a request may take: none, or a proxy of each kind as the environment names it.
struct Way {
    const char *name;
    TestProxy::Kind kind;
    const char *scheme; // empty: no proxy
};

const Way kWays[] = {
    {"no proxy", TestProxy::Kind::Http, ""},       {"http proxy", TestProxy::Kind::Http, "http"},
    {"socks4", TestProxy::Kind::Socks4, "socks4"}, {"socks4a", TestProxy::Kind::Socks4, "socks4a"},
    {"socks5", TestProxy::Kind::Socks5, "socks5"}, {"socks5h", TestProxy::Kind::Socks5, "socks5h"},
};

bool isPrivate(const QByteArray &address)
{
    return !address.isEmpty() && address != "127.0.0.1";
}

} // namespace

TEST(NamePath, ASilentNameServerEndsTheRequestWithItsTimeOut)
{
    constexpr int kTimeoutMs = 1000;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/page", "<body>after</body>");
    for (const Way &way : kWays) {
        for (const char *name : {"silent-1.lab.test", "silent-3.lab.test"}) {
            for (const Reach reach : {Reach::PublicOnly, Reach::Anywhere}) {
                SCOPED_TRACE(std::string(way.name) + ", " + name + (reach == Reach::Anywhere ? ", own" : ""));
                ProxyEnvironment environment;
                TestProxy proxy(way.kind);
                if (*way.scheme)
                    environment.set("http_proxy", proxy.url(way.scheme));
                // Made after the proxy, so it lets the proxy's own held look-up go before the
                // proxy is stopped.
                NameStub names;
                names.silence(name, name[7] == '3' ? 3 : 1);
                const auto start = std::chrono::steady_clock::now();
                const FetchResult result =
                    namePathFetch(QStringLiteral("http://%1/x").arg(QLatin1String(name)), reach, kTimeoutMs);
                const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(
                    std::chrono::steady_clock::now() - start);
                EXPECT_FALSE(result.isOk());
                EXPECT_LE(took.count(), kTimeoutMs + 2000) << result.error.toStdString();
                // The next request is not held up by the one still asking.
                environment.set("no_proxy", "127.0.0.1");
                EXPECT_TRUE(namePathFetch(server.url("/page"), Reach::LocalToo).isOk());
            }
        }
    }
}

// A name answers a public address first and a private one afterwards (a rebinding name server
// with a time to live of 0). Judged public, the request must go to that address: not to where
// libcurl or the proxy would find the name leads a moment later.
TEST(NamePath, ARequestGoesOnlyToTheAddressJudged)
{
    HttpTestServer outside;
    ASSERT_TRUE(outside.startError().isEmpty());
    outside.setPage("/page", "<body>public</body>");
    NamePathPublicPort publicOne(outside.port());
    const QByteArray privateOnes[] = {"10.0.0.1", "169.254.169.254", "127.0.0.2"};
    int n = 0;
    for (const Way &way : kWays) {
        for (const QByteArray &inside : privateOnes) {
            SCOPED_TRACE(std::string(way.name) + " then " + inside.toStdString());
            NameStub names;
            const QByteArray name = "rebind-" + QByteArray::number(++n) + ".lab.test";
            names.answer(name, {{"127.0.0.1"}, {inside}});
            ProxyEnvironment environment;
            TestProxy proxy(way.kind);
            if (*way.scheme)
                environment.set("http_proxy", proxy.url(way.scheme));
            const FetchResult result =
                namePathFetch(QStringLiteral("http://%1:%2/page").arg(QLatin1String(name)).arg(outside.port()),
                      Reach::PublicOnly);
            for (const TestProxy::Destination &to : proxy.destinations())
                EXPECT_FALSE(isPrivate(to.address)) << "the proxy was sent to " << to.address.toStdString();
            EXPECT_TRUE(result.isOk()) << result.error.toStdString();
            EXPECT_EQ(result.body, QByteArray("<body>public</body>"));
            EXPECT_FALSE(result.reachedLocal);
            EXPECT_EQ(names.lookups(name), 1) << "resolved again after it was judged";
        }
    }
}

// The same over https through a CONNECT proxy: the tunnel goes to the judged address while the
// server is still asked, and its certificate checked, by name.
TEST(NamePath, AnHttpsRequestThroughAProxyGoesToTheAddressJudged)
{
    TempDir dir;
    TestCertificates certs;
    QString whyNot;
    ASSERT_TRUE(makeTestCertificates(dir.path(), &certs, &whyNot)) << whyNot.toStdString();
    HttpTestServer outside(HttpTestServer::Tls{certs.serverCert, certs.serverKey});
    ASSERT_TRUE(outside.startError().isEmpty());
    outside.setPage("/page", "<body>public</body>");
    NamePathPublicPort publicOne(outside.port());
    for (const Way &way : kWays) {
        SCOPED_TRACE(way.name);
        NameStub names;
        names.answer("secure.lab.test", {{"127.0.0.1"}, {"10.0.0.1"}});
        ProxyEnvironment environment;
        TestProxy proxy(way.kind);
        if (*way.scheme)
            environment.set("https_proxy", proxy.url(way.scheme));
        const FetchResult result =
            namePathFetch(QStringLiteral("https://secure.lab.test:%1/page").arg(outside.port()), Reach::PublicOnly,
                  3000, certs.caFile);
        for (const TestProxy::Destination &to : proxy.destinations())
            EXPECT_FALSE(isPrivate(to.address)) << "the proxy was sent to " << to.address.toStdString();
        EXPECT_TRUE(result.isOk()) << result.error.toStdString();
        EXPECT_EQ(result.body, QByteArray("<body>public</body>"));
        ASSERT_FALSE(outside.requests().isEmpty());
        EXPECT_EQ(outside.requests().back().header("Host"),
                  QByteArray("secure.lab.test:") + QByteArray::number(outside.port()));
    }
}

// The reverse: a name that leads to this computer here says nothing about where a proxy fetches
// it from, so a page fetched through a proxy never counts as a local one, whatever its address.
TEST(NamePath, ThroughAProxyAPageIsNeverLocal)
{
    HttpTestServer home;
    ASSERT_TRUE(home.startError().isEmpty());
    home.setPage("/first", "<body>first</body>");
    NameStub names;
    names.answer("home.lab.test", {{"127.0.0.1"}});
    for (const Way &way : kWays) {
        SCOPED_TRACE(way.name);
        ProxyEnvironment environment;
        TestProxy proxy(way.kind);
        if (*way.scheme)
            environment.set("http_proxy", proxy.url(way.scheme));
        for (const QString &url : {QStringLiteral("http://home.lab.test:%1/first").arg(home.port()),
                                   QStringLiteral("http://127.0.0.1:%1/first").arg(home.port())}) {
            SCOPED_TRACE(url.toStdString());
            const FetchResult first = namePathFetch(url, Reach::LocalToo);
            ASSERT_TRUE(first.isOk()) << first.error.toStdString();
            EXPECT_EQ(first.reachedLocal, !*way.scheme)
                << "only a page this computer fetched itself is local";
        }
    }
}
