#include "platform/http/HttpFetch.h"

#include "HttpTestServer.h"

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
        {"127.0.0.1", true},      {"127.255.0.9", true},   {"0.0.0.0", true},         {"10.1.2.3", true},
        {"172.16.0.1", true},     {"172.31.255.1", true},  {"172.32.0.1", false},     {"192.168.1.1", true},
        {"169.254.169.254", true}, {"100.64.0.1", true},   {"224.0.0.251", true},     {"255.255.255.255", true},
        {"8.8.8.8", false},       {"93.184.216.34", false}, {"192.169.0.1", false},   {"::1", true},
        {"::", true},             {"fe80::1", true},       {"fd12:3456::1", true},    {"fc00::1", true},
        {"fec0::1", true},        {"ff02::1", true},       {"::ffff:127.0.0.1", true}, {"::ffff:10.0.0.1", true},
        {"::ffff:8.8.8.8", false}, {"64:ff9b::a9fe:a9fe", true}, {"64:ff9b::808:808", false},
        {"2001:4860:4860::8888", false}, {"2a00:1450::1", false},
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
