/*
 * Checks that proxyFor picks, for a URL, the same proxy value from the environment that libcurl
 * picks. For each case it sets the environment, asks proxyFor, then runs a real libcurl transfer
 * and reads libcurl's verbose account of the variable it used. keepText gathers that account, and
 * refuseSocket records the port libcurl tries to open and then refuses the socket, so nothing is
 * ever connected. The recorded port must agree with the account: the proxy's port when one was
 * chosen, or the target's default port when none was.
 */
#include "platform/http/ProxyChoice.h"

#include "ProxyEnvironment.h"
#include "platform/http/CurlLibrary.h"

#include <QByteArrayList>
#include <QRegularExpression>
#include <QUrl>

#include <gtest/gtest.h>

#include <arpa/inet.h>
#include <netinet/in.h>

using namespace platform::http;

// A script's requests take the proxy libcurl would take from the environment, chosen by us so
// the reach rule knows whether a proxy is in the way. Each case is also run through libcurl
// itself, so the two cannot drift apart.

namespace {

// Each proxy value has its own port (3101 to 3104), so the port libcurl tries to open tells which
// variable's value it took.
constexpr char kSchemeProxy[] = "http://127.0.0.1:3101";
constexpr char kUpperProxy[] = "http://127.0.0.1:3102";
constexpr char kAllProxy[] = "socks5h://127.0.0.1:3103";
constexpr char kUpperAllProxy[] = "http://127.0.0.1:3104";

// What libcurl makes of the environment for a request to `url`, sent as fetchUrl sends it: the
// value of the proxy variable it takes (empty for none), from its own account of the choice, and
// the port it then connects to. Nothing is connected: every socket is refused.
struct CurlChoice {
    // The value of the variable libcurl reports using, left empty when it reports none (no_proxy
    // lines are not counted).
    QString proxy;
    // Stays -1 when libcurl never tries to open a socket, for example when easyInit fails.
    int port = -1;
};

// A libcurl debug callback that keeps only informational text lines, with whitespace trimmed, in
// the QByteArrayList passed as its user pointer. Returning 0 lets the transfer go on.
int keepText(CURL *, curl_infotype type, char *data, size_t size, void *lines)
{
    if (type == CURLINFO_TEXT)
        static_cast<QByteArrayList *>(lines)->append(QByteArray(data, qsizetype(size)).trimmed());
    return 0;
}

// A libcurl open-socket callback: it stores the destination port, read from the IPv6 or IPv4
// address layout as the family says and converted to host order, into the int passed as its user
// pointer. It then returns CURL_SOCKET_BAD, so the transfer fails before any connection is made.
curl_socket_t refuseSocket(void *port, curlsocktype, curl_sockaddr *address)
{
    const auto *any = reinterpret_cast<const sockaddr *>(&address->addr);
    *static_cast<int *>(port) =
        ntohs(any->sa_family == AF_INET6 ? reinterpret_cast<const sockaddr_in6 *>(any)->sin6_port
                                         : reinterpret_cast<const sockaddr_in *>(any)->sin_port);
    return CURL_SOCKET_BAD;
}

// Runs one libcurl transfer for url with verbose output and both callbacks set. It returns the
// last proxy variable's value found in the trace and the port the refused socket was for.
CurlChoice libcurlChoice(const QUrl &url)
{
    const curl::Library &lib = curl::lib();
    CurlChoice choice;
    CURL *curl = lib.easyInit();
    // Without a handle, the result is an empty proxy and port -1, which the caller then compares
    // as is.
    if (!curl)
        return choice;
    const QByteArray address = url.toEncoded();
    // A name leads to a documentation address, so no case waits for a name server. (An IPv6
    // address, which needs no resolving, cannot be written there.)
    const QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    const QByteArray resolve =
        host + ':' + QByteArray::number(url.port(url.scheme() == u"https" ? 443 : 80)) + ":192.0.2.1";
    // A host with ':' is an IPv6 literal, which cannot be written in this form and needs no
    // resolving, so no list is made; nullptr is then passed as the resolve list.
    curl_slist *pinned = host.contains(':') ? nullptr : lib.slistAppend(nullptr, resolve.constData());
    QByteArrayList lines;
    lib.easySetopt(curl, CURLOPT_URL, address.constData());
    lib.easySetopt(curl, CURLOPT_RESOLVE, pinned);
    lib.easySetopt(curl, CURLOPT_VERBOSE, 1L);
    lib.easySetopt(curl, CURLOPT_DEBUGFUNCTION, &keepText);
    lib.easySetopt(curl, CURLOPT_DEBUGDATA, &lines);
    lib.easySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, &refuseSocket);
    lib.easySetopt(curl, CURLOPT_OPENSOCKETDATA, &choice.port);
    // Bounds the transfer if the socket refusal is somehow not reached.
    lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 2000L);
    lib.easyPerform(curl);
    lib.easyCleanup(curl);
    // The resolve list is freed only after the transfer and cleanup, because the handle refers to
    // it while it runs.
    lib.slistFreeAll(pinned);
    // Matches libcurl's line naming the environment variable and value it used. The value may
    // carry blanks, so it is captured as written. A later match overwrites an earlier one.
    static const QRegularExpression uses(QStringLiteral("^Uses proxy env variable (\\S+) == '(.*)'$"));
    for (const QByteArray &line : std::as_const(lines)) {
        const QRegularExpressionMatch match = uses.match(QString::fromLocal8Bit(line));
        if (match.hasMatch() && match.captured(1).toLower() != u"no_proxy")
            choice.proxy = match.captured(2);
    }
    return choice;
}

} // namespace

TEST(ProxyChoice, ChoosesAsLibcurlDoes)
{
    // Every case needs the real library for comparison, so the test stops here if it could not be
    // loaded.
    ASSERT_TRUE(curl::lib().loaded) << curl::lib().error.toStdString();
    struct Case {
        const char *name;
        QList<QPair<const char *, QByteArray>> environment;
        const char *url;
        const char *proxy;
    };
    // Kept as a QByteArray so that " " + scheme + " " builds a padded value; two plain char arrays
    // could not be joined with +.
    const QByteArray scheme = kSchemeProxy;
    const Case cases[] = {
        {"none set", {}, "http://example.com/", ""},
        {"http_proxy for http", {{"http_proxy", scheme}}, "http://example.com/", kSchemeProxy},
        {"http_proxy not for https", {{"http_proxy", scheme}}, "https://example.com/", ""},
        {"HTTP_PROXY is never read", {{"HTTP_PROXY", kUpperProxy}}, "http://example.com/", ""},
        {"HTTPS_PROXY for https", {{"HTTPS_PROXY", kUpperProxy}}, "https://example.com/", kUpperProxy},
        {"lower case first",
         {{"https_proxy", scheme}, {"HTTPS_PROXY", kUpperProxy}},
         "https://example.com/",
         kSchemeProxy},
        {"all_proxy when none for the scheme", {{"all_proxy", kAllProxy}}, "https://example.com/", kAllProxy},
        {"ALL_PROXY", {{"ALL_PROXY", kUpperAllProxy}}, "http://example.com/", kUpperAllProxy},
        {"an empty variable counts as unset",
         {{"http_proxy", ""}, {"all_proxy", kAllProxy}},
         "http://x.org/",
         kAllProxy},
        {"an empty all_proxy too",
         {{"all_proxy", ""}, {"ALL_PROXY", kUpperAllProxy}},
         "http://x.org/",
         kUpperAllProxy},
        {"a proxy is taken with its blanks",
         {{"http_proxy", " " + scheme + " "}},
         "http://x.org/",
         " http://127.0.0.1:3101 "},
        {"a blank proxy is no empty one",
         {{"http_proxy", " "}, {"all_proxy", kAllProxy}},
         "http://x.org/",
         " "},
        {"no_proxy names the host",
         {{"http_proxy", scheme}, {"no_proxy", "example.com"}},
         "http://example.com/",
         ""},
        {"no_proxy names its domain",
         {{"http_proxy", scheme}, {"no_proxy", "other.org, .example.com"}},
         "http://www.Example.com/",
         ""},
        {"a longer name is another host",
         {{"http_proxy", scheme}, {"no_proxy", "example.com"}},
         "http://notexample.com/",
         kSchemeProxy},
        {"a name's last dot does not count",
         {{"http_proxy", scheme}, {"no_proxy", "example.com."}},
         "http://example.com./",
         ""},
        {"entries apart by blanks only",
         {{"http_proxy", scheme}, {"no_proxy", "a.org\tb.org c.org"}},
         "http://c.org/",
         ""},
        {"runs of commas", {{"http_proxy", scheme}, {"no_proxy", ",,a.org,,,b.org,"}}, "http://b.org/", ""},
        {"a line break is no separator",
         {{"http_proxy", scheme}, {"no_proxy", "a.org\nb.org"}},
         "http://b.org/",
         kSchemeProxy},
        {"NO_PROXY when no_proxy is not set",
         {{"http_proxy", scheme}, {"NO_PROXY", "*"}},
         "http://example.com/",
         ""},
        {"NO_PROXY when no_proxy is empty",
         {{"http_proxy", scheme}, {"no_proxy", ""}, {"NO_PROXY", "*"}},
         "http://example.com/",
         ""},
        {"* with blanks is no wildcard",
         {{"http_proxy", scheme}, {"no_proxy", " * "}},
         "http://example.com/",
         kSchemeProxy},
        {"* in a list is no wildcard",
         {{"http_proxy", scheme}, {"no_proxy", "*,other.org"}},
         "http://example.com/",
         kSchemeProxy},
        {"a network in no_proxy",
         {{"http_proxy", scheme}, {"no_proxy", "10.0.0.0/8"}},
         "http://10.1.2.3/",
         ""},
        {"outside the network",
         {{"http_proxy", scheme}, {"no_proxy", "10.0.0.0/8"}},
         "http://11.0.0.1/",
         kSchemeProxy},
        {"a network of 0 bits is the address",
         {{"http_proxy", scheme}, {"no_proxy", "10.0.0.0/0"}},
         "http://11.0.0.1/",
         kSchemeProxy},
        {"bits that are no number",
         {{"http_proxy", scheme}, {"no_proxy", "10.1.2.3/x"}},
         "http://10.1.2.3/",
         ""},
        {"more than 32 bits",
         {{"http_proxy", scheme}, {"no_proxy", "10.0.0.0/33"}},
         "http://10.1.2.3/",
         kSchemeProxy},
        {"an IPv4 address is no domain",
         {{"http_proxy", scheme}, {"no_proxy", "2.3"}},
         "http://10.1.2.3/",
         kSchemeProxy},
        {"a short IPv4 form", {{"http_proxy", scheme}, {"no_proxy", "127.0.0.1"}}, "http://127.1/", ""},
        {"an IPv6 address in no_proxy",
         {{"http_proxy", scheme}, {"no_proxy", "::1"}},
         "http://[::1]:8080/",
         ""},
        {"an IPv6 address written otherwise",
         {{"http_proxy", scheme}, {"no_proxy", "2606:2800:220:1::"}},
         "http://[2606:2800:0220:1:0:0:0:0]/",
         ""},
        {"a bracketed IPv6 entry",
         {{"http_proxy", scheme}, {"no_proxy", "[2606:2800:220:1::]"}},
         "http://[2606:2800:220:1::]/",
         kSchemeProxy},
        {"an IPv6 network",
         {{"http_proxy", scheme}, {"no_proxy", "2606:2800::/32"}},
         "http://[2606:2800:220:1::]/",
         kSchemeProxy},
        {"an IPv4-mapped address",
         {{"http_proxy", scheme}, {"no_proxy", "::ffff:127.0.0.1"}},
         "http://[::ffff:7f00:1]/",
         ""},
        {"an international name as sent",
         {{"http_proxy", scheme}, {"no_proxy", "xn--bcher-kva.example"}},
         "http://b\xc3\xbc"
         "cher.example/",
         ""},
        {"an international entry",
         {{"http_proxy", scheme},
          {"no_proxy", "b\xc3\xbc"
                       "cher.example"}},
         "http://b\xc3\xbc"
         "cher.example/",
         kSchemeProxy},
        {"a parent domain named without its dot",
         {{"http_proxy", scheme}, {"no_proxy", "example.com"}},
         "http://a.b.example.com/",
         ""},
        {"a domain's first dot names the domain itself too",
         {{"http_proxy", scheme}, {"no_proxy", ".example.com"}},
         "http://example.com/",
         ""},
        {"the host's last dot does not count",
         {{"http_proxy", scheme}, {"no_proxy", "example.com"}},
         "http://example.com./",
         ""},
        {"the end of a name is no domain",
         {{"http_proxy", scheme}, {"no_proxy", "ample.com"}},
         "http://example.com/",
         kSchemeProxy},
        {"an IPv6 address in other case",
         {{"http_proxy", scheme}, {"no_proxy", "FD00::5"}},
         "http://[fd00::5]/",
         ""},
        {"a name is not matched by its address",
         {{"http_proxy", scheme}, {"no_proxy", "127.0.0.1"}},
         "http://localhost/",
         kSchemeProxy},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ProxyEnvironment environment;
        for (const auto &[name, value] : c.environment)
            environment.set(name, value);
        const QUrl url(QString::fromUtf8(c.url));
        // Our choice must equal the case's expected value and also libcurl's, so a case that
        // passes against a wrong expectation still fails against libcurl.
        const QString ours = proxyFor(url);
        EXPECT_EQ(ours, QString::fromLatin1(c.proxy));
        const CurlChoice curls = libcurlChoice(url);
        EXPECT_EQ(ours, curls.proxy) << "libcurl chose otherwise";
        // libcurl's account matches where it went: the proxy's port, or the target's.
        const QRegularExpressionMatch proxyPort =
            QRegularExpression(QStringLiteral("^\\w+://127\\.0\\.0\\.1:(\\d+)$")).match(curls.proxy);
        if (curls.proxy.isEmpty()) {
            EXPECT_EQ(curls.port, url.port(url.scheme() == u"https" ? 443 : 80));
        } else if (proxyPort.hasMatch()) {
            EXPECT_EQ(curls.port, proxyPort.captured(1).toInt());
        }
    }
}
