#include "platform/http/HttpFetch.h"

#include "HttpTestServer.h"
#include "ProxyEnvironment.h"
#include "PublicPort.h"

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace platform::http;

// A lookup script's requests stay off this computer and the user's own networks.

namespace {

FetchResult fetch(const QString &url, Reach reach, const QString &referer = QString())
{
    FetchRequest request;
    request.url = url;
    request.referer = referer;
    request.options.connectTimeoutMs = 2000;
    request.options.totalTimeoutMs = 3000;
    request.options.reach = reach;
    return fetchUrl(request);
}

struct PublicPortForTest {
    explicit PublicPortForTest(int port) { setPublicPortForTest(port); }
    ~PublicPortForTest() { setPublicPortForTest(0); }
};

} // namespace

TEST(FetchReach, LocalAddressesAreKnownInEveryForm)
{
    const struct {
        const char *address;
        bool local;
    } cases[] = {
        {"127.0.0.1", true},
        {"127.255.0.9", true},
        {"0.0.0.0", true},
        {"10.1.2.3", true},
        {"172.16.0.1", true},
        {"172.31.255.1", true},
        {"172.32.0.1", false},
        {"192.168.1.1", true},
        {"169.254.169.254", true},
        {"100.64.0.1", true},
        {"224.0.0.251", true},
        {"255.255.255.255", true},
        {"8.8.8.8", false},
        {"93.184.216.34", false},
        {"192.169.0.1", false},
        {"::1", true},
        {"::", true},
        {"fe80::1", true},
        {"fd12:3456::1", true},
        {"fc00::1", true},
        {"fec0::1", true},
        {"ff02::1", true},
        {"::ffff:127.0.0.1", true},
        {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false},
        {"64:ff9b::a9fe:a9fe", true},
        {"64:ff9b::808:808", false},
        {"2001:4860:4860::8888", false},
        {"2a00:1450::1", false},
        // IPv4-compatible (::/96): by the address carried, :: and ::1 included.
        {"::a00:1", true},
        {"::c0a8:101", true},
        {"::808:808", false},
        // IPv4-translated (::ffff:0:0/96): by the address carried too.
        {"::ffff:0:127.0.0.1", true},
        {"::ffff:0:a00:1", true},
        {"::ffff:0:a9fe:a9fe", true},
        {"::ffff:0:c0a8:101", true},
        {"::ffff:0:8.8.8.8", false},
        {"::ffff:0:5db8:d822", false},
        // Local-use NAT64 (64:ff9b:1::/48): the address in the last 32 bits (a 96-bit prefix) ...
        {"64:ff9b:1::a00:1", true},
        {"64:ff9b:1::a9fe:a9fe", true},
        {"64:ff9b:1::7f00:1", true},
        {"64:ff9b:1::c0a8:101", true},
        {"64:ff9b:1::5db8:d822", false},
        {"64:ff9b:1:ab::808:808", false},
        // ... or where a 64-, 56- or 48-bit prefix puts it (bits 64 to 71 left out).
        {"64:ff9b:1:0:a:0:100:0", true},
        {"64:ff9b:1:a:0:1::", true},
        {"64:ff9b:1:a00:0:100::", true},
        {"64:ff9b:1:0:c0:a801:100:0", true},
        {"64:ff9b:1:0:5d:b8d8:2200:0", false},
        {"64:ff9b:1:5db8:d8:2200::", false},
        // The well-known NAT64 prefix is only a 96-bit one.
        {"64:ff9b::c0a8:101", true},
        {"64:ff9b::5db8:d822", false},
        // 6to4 (2002::/16): the address in bits 16 to 47.
        {"2002:a00:1::1", true},
        {"2002:a9fe:a9fe::", true},
        {"2002:7f00:1:1::5", true},
        {"2002:c0a8:101:0:1:2:3:4", true},
        {"2002:808:808::1", false},
        {"2002:5db8:d822:a00:1::", false},
        // Documentation, benchmarking, discard and Teredo: no public service is there.
        {"192.0.2.1", true},
        {"198.51.100.7", true},
        {"203.0.113.200", true},
        {"198.18.0.1", true},
        {"198.19.255.254", true},
        {"240.0.0.1", true},
        {"192.0.3.1", false},
        {"198.51.101.1", false},
        {"203.0.114.1", false},
        {"198.20.0.1", false},
        {"2001:db8::1", true},
        {"2001:db8:ffff::1", true},
        {"2001:2::1", true},
        {"2001:2:0:ff::1", true},
        {"100::1", true},
        {"100::ffff:ffff:ffff:ffff", true},
        {"2001::1", true},
        {"2001:0:4136:e378:8000:63bf:3fff:fdd2", true},
        {"2001:db9::1", false},
        {"2001:2:1::1", false},
        {"100:0:0:1::1", false},
        {"2001:1::1", false},
        {"2001:4860::1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.address);
        sockaddr_in v4{};
        sockaddr_in6 v6{};
        if (inet_pton(AF_INET, c.address, &v4.sin_addr) == 1) {
            v4.sin_family = AF_INET;
            EXPECT_EQ(isLocalAddress(&v4), c.local);
        } else {
            ASSERT_EQ(inet_pton(AF_INET6, c.address, &v6.sin6_addr), 1);
            v6.sin6_family = AF_INET6;
            EXPECT_EQ(isLocalAddress(&v6), c.local);
        }
    }
}

TEST(FetchReach, AScriptsRequestToThisComputerIsRefusedAfterResolution)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/admin", "<body>router</body>");
    const QString port = QString::number(server.port());
    const QString spellings[] = {
        server.url("/admin"),
        server.url("/admin", QStringLiteral("localhost")),
        QStringLiteral("http://127.1:%1/admin").arg(port),
        QStringLiteral("http://0x7f000001:%1/admin").arg(port),
        QStringLiteral("http://2130706433:%1/admin").arg(port),
        QStringLiteral("http://[::ffff:127.0.0.1]:%1/admin").arg(port),
    };
    for (const QString &url : spellings) {
        SCOPED_TRACE(url.toStdString());
        const FetchResult refused = fetch(url, Reach::PublicOnly);
        EXPECT_EQ(refused.outcome, FetchOutcome::RefusedTarget);
        EXPECT_TRUE(refused.error.contains(QStringLiteral("local network"))) << refused.error.toStdString();
        EXPECT_TRUE(refused.body.isEmpty());
    }
    EXPECT_EQ(server.hits("/admin"), 0);
    // The program's own requests and a script allowed local addresses get there.
    EXPECT_TRUE(fetch(server.url("/admin"), Reach::Anywhere).isOk());
    const FetchResult allowed = fetch(server.url("/admin"), Reach::LocalToo);
    EXPECT_TRUE(allowed.isOk());
    EXPECT_TRUE(allowed.reachedLocal);
}

TEST(FetchReach, ARedirectFromAPublicAddressToALocalOneIsRefused)
{
    HttpTestServer inside;
    HttpTestServer outside;
    ASSERT_TRUE(inside.startError().isEmpty());
    ASSERT_TRUE(outside.startError().isEmpty());
    inside.setPage("/metadata", "<body>keys</body>");
    TestRoute redirect;
    redirect.status = 302;
    redirect.headers = {{"Location", inside.url("/metadata").toUtf8()}};
    outside.setRoute("/jump", redirect);
    outside.setPage("/plain", "<body>public</body>");
    PublicPortForTest publicOne(outside.port());
    for (const Reach reach : {Reach::PublicOnly, Reach::LocalToo}) {
        const FetchResult result = fetch(outside.url("/jump"), reach);
        EXPECT_EQ(result.outcome, FetchOutcome::RefusedTarget);
        EXPECT_TRUE(result.body.isEmpty());
    }
    EXPECT_EQ(inside.hits("/metadata"), 0);
    EXPECT_EQ(outside.hits("/jump"), 2);
    const FetchResult plain = fetch(outside.url("/plain"), Reach::PublicOnly);
    EXPECT_TRUE(plain.isOk());
    EXPECT_FALSE(plain.reachedLocal);
    // A local page may still send the script on to another local one.
    TestRoute along;
    along.status = 302;
    along.headers = {{"Location", inside.url("/metadata").toUtf8()}};
    inside.setRoute("/along", along);
    EXPECT_TRUE(fetch(inside.url("/along"), Reach::LocalToo).isOk());
}

TEST(FetchReach, AScriptsRequestLosesItsUserInfoAndAvoidsBlockedPorts)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/page", "<body>x</body>");
    QString withUser = server.url("/page");
    withUser.replace(QStringLiteral("http://"), QStringLiteral("http://user:secret@"));
    ASSERT_TRUE(fetch(withUser, Reach::LocalToo, withUser).isOk());
    ASSERT_EQ(server.requests().size(), 1);
    const LoggedRequest sent = server.requests().front();
    EXPECT_FALSE(sent.hasHeader("Authorization"));
    EXPECT_FALSE(sent.header("Referer").contains("secret")) << sent.header("Referer").toStdString();
    EXPECT_FALSE(sent.header("Referer").isEmpty());

    for (const char *url : {"http://127.0.0.1:25/", "http://127.0.0.1:22/x", "https://127.0.0.1:6667/",
                            "http://example.invalid:10080/"}) {
        SCOPED_TRACE(url);
        const FetchResult result = fetch(QString::fromLatin1(url), Reach::LocalToo);
        EXPECT_EQ(result.outcome, FetchOutcome::RefusedTarget);
        EXPECT_TRUE(result.error.contains(QStringLiteral("is not for web pages")));
    }
    // The program's own requests keep what their address says.
    ASSERT_TRUE(fetch(withUser, Reach::Anywhere).isOk());
    EXPECT_TRUE(server.requests().back().hasHeader("Authorization"));
}

// Through a proxy the connection goes to the proxy: the request's target is what is judged, and
// the proxy (the test's own server, which records what it is asked) must see nothing refused.
TEST(FetchReach, ThroughAProxyTheTargetIsJudged)
{
    HttpTestServer proxy;
    HttpTestServer inside;
    ASSERT_TRUE(proxy.startError().isEmpty());
    ASSERT_TRUE(inside.startError().isEmpty());
    inside.setPage("/admin", "<body>router</body>");
    proxy.setPage("http://93.184.216.34/page", "<body>public</body>");
    TestRoute jump;
    jump.status = 302;
    jump.headers = {{"Location", "http://169.254.169.254/latest/meta-data/"}};
    proxy.setRoute("http://93.184.216.34/jump", jump);
    ProxyEnvironment environment;
    environment.set("http_proxy", proxy.url(QString()).toUtf8());
    environment.set("https_proxy", proxy.url(QString()).toUtf8());
    // A proxy out on the network: its own address is public.
    PublicPortForTest publicProxy(proxy.port());

    const QString port = QString::number(inside.port());
    const QString targets[] = {
        QStringLiteral("http://10.0.0.1/admin"),
        QStringLiteral("http://169.254.169.254/latest/meta-data/"),
        inside.url("/admin"),
        QStringLiteral("http://[::1]:%1/admin").arg(port),
        inside.url("/admin", QStringLiteral("localhost")),
        QStringLiteral("https://10.0.0.1/admin"),
        QStringLiteral("http://name.invalid/admin"),       // where it leads cannot be known here
        QStringLiteral("http://[64:ff9b:1::a00:1]/admin"), // 10.0.0.1 behind a NAT64 translator
        QStringLiteral("http://[2002:a9fe:a9fe::1]/"),     // 169.254.169.254 over 6to4
        QStringLiteral("http://[::ffff:0:a00:1]/admin"),   // 10.0.0.1, IPv4-translated
    };
    for (const QString &url : targets) {
        SCOPED_TRACE(url.toStdString());
        const FetchResult refused = fetch(url, Reach::PublicOnly);
        EXPECT_EQ(refused.outcome, FetchOutcome::RefusedTarget) << refused.error.toStdString();
        EXPECT_TRUE(refused.error.contains(QStringLiteral("local network"))) << refused.error.toStdString();
        EXPECT_FALSE(refused.refusal.isEmpty());
    }
    EXPECT_TRUE(proxy.requests().isEmpty()) << proxy.requests().front().target.toStdString();
    EXPECT_EQ(inside.hits("/admin"), 0);

    // A public page reached through the proxy may not send the request on to a local one.
    for (const Reach reach : {Reach::PublicOnly, Reach::LocalToo}) {
        const FetchResult redirected = fetch(QStringLiteral("http://93.184.216.34/jump"), reach);
        EXPECT_EQ(redirected.outcome, FetchOutcome::RefusedTarget);
    }
    EXPECT_EQ(proxy.requests().size(), 2);
    EXPECT_EQ(proxy.hits("http://169.254.169.254/latest/meta-data/"), 0);

    const FetchResult page = fetch(QStringLiteral("http://93.184.216.34/page"), Reach::PublicOnly);
    EXPECT_TRUE(page.isOk()) << page.error.toStdString();
    EXPECT_EQ(page.body, QByteArray("<body>public</body>"));
    EXPECT_FALSE(page.reachedLocal);
}

// The usual proxy runs on this computer: it is the way out, not a local target. It neither
// refuses a script's request to a public address nor makes that request, or any other, a local one.
TEST(FetchReach, ALocalProxyNeitherRefusesNorMakesTheTargetLocal)
{
    HttpTestServer proxy;
    HttpTestServer inside;
    ASSERT_TRUE(proxy.startError().isEmpty());
    ASSERT_TRUE(inside.startError().isEmpty());
    proxy.setPage("http://93.184.216.34/page", "<body>public</body>");
    proxy.setPage("http://10.0.0.1/home", "<body>at home</body>");
    inside.setPage("/admin", "<body>router</body>");
    ProxyEnvironment environment;
    environment.set("http_proxy", proxy.url(QString()).toUtf8());

    for (const Reach reach : {Reach::PublicOnly, Reach::LocalToo}) {
        const FetchResult page = fetch(QStringLiteral("http://93.184.216.34/page"), reach);
        EXPECT_TRUE(page.isOk()) << page.error.toStdString();
        EXPECT_FALSE(page.reachedLocal) << "the proxy's address decided";
    }
    // The proxy fetches it from wherever 10.0.0.1 is on its side: never a page this computer
    // itself fetched from its own network.
    const FetchResult home = fetch(QStringLiteral("http://10.0.0.1/home"), Reach::LocalToo);
    EXPECT_TRUE(home.isOk()) << home.error.toStdString();
    EXPECT_FALSE(home.reachedLocal);
    EXPECT_EQ(proxy.hits("http://93.184.216.34/page"), 2);
    EXPECT_EQ(proxy.hits("http://10.0.0.1/home"), 1);

    // A host the proxy is not used for is judged by the address connected to, as without one.
    environment.set("no_proxy", "127.0.0.1");
    EXPECT_EQ(fetch(inside.url("/admin"), Reach::PublicOnly).outcome, FetchOutcome::RefusedTarget);
    EXPECT_EQ(inside.hits("/admin"), 0);
    const FetchResult direct = fetch(inside.url("/admin"), Reach::LocalToo);
    EXPECT_TRUE(direct.isOk()) << direct.error.toStdString();
    EXPECT_TRUE(direct.reachedLocal);
    EXPECT_EQ(proxy.requests().size(), 3);
}

// A name this computer cannot resolve, which only the proxy knows (the usual office network), says
// nothing about where it leads: it never makes a request local, whatever its reach.
TEST(FetchReach, ANameOnlyTheProxyResolvesIsNeverLocal)
{
    HttpTestServer proxy;
    ASSERT_TRUE(proxy.startError().isEmpty());
    proxy.setPage("http://musicbrainz.invalid/first.html", "<body>first</body>");
    TestRoute jump;
    jump.status = 302;
    jump.headers = {{"Location", "http://10.0.0.1/admin"}};
    proxy.setRoute("http://musicbrainz.invalid/jump", jump);
    proxy.setPage("http://10.0.0.1/admin", "<body>router</body>");
    ProxyEnvironment environment;
    environment.set("http_proxy", proxy.url(QString()).toUtf8());

    const FetchResult first = fetch(QStringLiteral("http://musicbrainz.invalid/first.html"), Reach::LocalToo);
    ASSERT_TRUE(first.isOk()) << first.error.toStdString();
    EXPECT_FALSE(first.reachedLocal);
    EXPECT_EQ(fetch(QStringLiteral("http://musicbrainz.invalid/first.html"), Reach::PublicOnly).outcome,
              FetchOutcome::RefusedTarget);
    // Nor may it send a request on to a local address.
    EXPECT_EQ(fetch(QStringLiteral("http://musicbrainz.invalid/jump"), Reach::LocalToo).outcome,
              FetchOutcome::RefusedTarget);
    EXPECT_EQ(proxy.hits("http://10.0.0.1/admin"), 0);
}
