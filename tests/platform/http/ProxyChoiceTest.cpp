#include "platform/http/ProxyChoice.h"

#include "ProxyEnvironment.h"

#include <QUrl>

#include <gtest/gtest.h>

using namespace platform::http;

// A script's requests take the proxy libcurl would take from the environment, chosen by us so
// the reach rule knows whether a proxy is in the way.

TEST(ProxyChoice, FollowsTheEnvironmentAsLibcurlDoes)
{
    struct Case {
        const char *name;
        QList<QPair<const char *, QByteArray>> environment;
        const char *url;
        const char *proxy;
    };
    const Case cases[] = {
        {"none set", {}, "http://example.com/", ""},
        {"http_proxy for http", {{"http_proxy", "http://p:3128"}}, "http://example.com/", "http://p:3128"},
        {"http_proxy not for https", {{"http_proxy", "http://p:3128"}}, "https://example.com/", ""},
        {"HTTP_PROXY is never read", {{"HTTP_PROXY", "http://evil:1"}}, "http://example.com/", ""},
        {"HTTPS_PROXY for https", {{"HTTPS_PROXY", "http://p:2"}}, "https://example.com/", "http://p:2"},
        {"lower case first",
         {{"https_proxy", "http://low:1"}, {"HTTPS_PROXY", "http://up:1"}},
         "https://example.com/",
         "http://low:1"},
        {"all_proxy when none for the scheme",
         {{"all_proxy", "socks5h://s:1080"}},
         "https://example.com/",
         "socks5h://s:1080"},
        {"ALL_PROXY", {{"ALL_PROXY", "http://a:8080"}}, "http://example.com/", "http://a:8080"},
        {"an empty scheme proxy means none",
         {{"http_proxy", ""}, {"all_proxy", "http://a:1"}},
         "http://x.org/",
         ""},
        {"no_proxy names the host",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "example.com"}},
         "http://example.com/",
         ""},
        {"no_proxy names its domain",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "other.org, .example.com"}},
         "http://www.Example.com/",
         ""},
        {"a longer name is another host",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "example.com"}},
         "http://notexample.com/",
         "http://p:1"},
        {"NO_PROXY when no_proxy is not set",
         {{"http_proxy", "http://p:1"}, {"NO_PROXY", "*"}},
         "http://example.com/",
         ""},
        {"a network in no_proxy",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}},
         "http://10.1.2.3/",
         ""},
        {"outside the network",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "10.0.0.0/8"}},
         "http://11.0.0.1/",
         "http://p:1"},
        {"an IPv6 address in no_proxy",
         {{"http_proxy", "http://p:1"}, {"no_proxy", "::1"}},
         "http://[::1]:8080/",
         ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProxyEnvironment environment;
        for (const auto &[name, value] : c.environment)
            environment.set(name, value);
        EXPECT_EQ(proxyFor(QUrl(QString::fromLatin1(c.url))), QString::fromLatin1(c.proxy));
    }
}

TEST(ProxyChoice, NoProxyEntries)
{
    const struct {
        const char *host;
        const char *list;
        bool bypasses;
    } cases[] = {
        {"example.com", "", false},
        {"example.com", "*", true},
        {"example.com.", "example.com", true},
        {"a.b.example.com", "example.com", true},
        {"example.com", ".example.com", true},
        {"example.com", "ample.com", false},
        {"192.168.1.5", "192.168.0.0/16", true},
        {"192.169.1.5", "192.168.0.0/16", false},
        {"192.168.1.5", "192.168.1.5", true},
        {"192.168.1.5", "192.168.1.0/33", false},
        {"[fd00::5]", "fd00::/8", true},
        {"fe80::1", "fd00::/8", false},
        {"localhost", "127.0.0.1", false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.host) + " in " + c.list);
        EXPECT_EQ(bypassesProxy(QString::fromLatin1(c.host), QString::fromLatin1(c.list)), c.bypasses);
    }
}
