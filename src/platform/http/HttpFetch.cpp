#include "platform/http/HttpFetch.h"

#include "platform/http/CurlLibrary.h"
#include "platform/http/HostSchedule.h"
#include "platform/http/NameLookup.h"
#include "platform/http/ProxyChoice.h"

#include <QUrl>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>

#include <curl/curl.h>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <sys/socket.h>

namespace platform::http {
namespace {

struct CurlHandle {
    const curl::Library &lib;
    CURL *curl = lib.easyInit();
    ~CurlHandle()
    {
        if (curl)
            lib.easyCleanup(curl);
    }
};

struct CurlList {
    const curl::Library &lib;
    curl_slist *list = nullptr;
    ~CurlList() { lib.slistFreeAll(list); }
};

// Collects the body of a 200 answer only, counting the bytes as they arrive decoded, since the
// length on the wire says nothing about what an encoded body grows to.
struct Sink {
    CURL *curl = nullptr;
    QByteArray *body = nullptr;
    int64_t maxBytes = 0;
    bool tooLarge = false;
    bool badStatus = false;
};

size_t writeBody(char *data, size_t size, size_t count, void *userData)
{
    auto *sink = static_cast<Sink *>(userData);
    const size_t bytes = size * count;
    long status = 0;
    curl::lib().easyGetinfo(sink->curl, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 300 && status < 400)
        return bytes; // a redirect's own body is of no use
    if (status != 200) {
        sink->badStatus = true;
        return 0; // stops the transfer: the body of a failed answer is never read
    }
    if (sink->body->size() + int64_t(bytes) > sink->maxBytes) {
        sink->tooLarge = true;
        return 0;
    }
    sink->body->append(data, qsizetype(bytes));
    return bytes;
}

QString schemeOf(const QString &url)
{
    return QUrl(url).scheme().toLower();
}

int abortProgress(void *flag, curl_off_t, curl_off_t, curl_off_t, curl_off_t)
{
    return static_cast<const std::atomic<bool> *>(flag)->load() ? 1 : 0;
}

bool isLocalIpv4(uint32_t a)
{
    const auto in = [a](uint32_t net, int bits) { return (a >> (32 - bits)) == (net >> (32 - bits)); };
    return in(0x00000000, 8)     // "this network", 0.0.0.0
           || in(0x0A000000, 8)  // 10/8
           || in(0x64400000, 10) // 100.64/10, carrier-grade NAT
           || in(0x7F000000, 8)  // loopback
           || in(0xA9FE0000, 16) // link-local, cloud metadata
           || in(0xAC100000, 12) // 172.16/12
           || in(0xC0000000, 24) // IETF protocol assignments
           || in(0xC0000200, 24) // documentation, 192.0.2/24
           || in(0xC0A80000, 16) // 192.168/16
           || in(0xC6120000, 15) // benchmarking
           || in(0xC6336400, 24) // documentation, 198.51.100/24
           || in(0xCB007100, 24) // documentation, 203.0.113/24
           || in(0xE0000000, 4)  // multicast
           || in(0xF0000000, 4); // reserved and broadcast
}

// Whether an address a request would reach counts as local: on this computer or its networks.
bool countsAsLocal(const sockaddr *address)
{
    if (address->sa_family != AF_INET && address->sa_family != AF_INET6)
        return true;
    const int testPort = g_publicPortForTest.load();
    return isLocalAddress(address) &&
           !(testPort != 0 && address->sa_family == AF_INET &&
             ntohs(reinterpret_cast<const sockaddr_in *>(address)->sin_port) == testPort);
}

QString addressText(const sockaddr *address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address->sa_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in *>(address)->sin_addr, text, sizeof text);
    else if (address->sa_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6 *>(address)->sin6_addr, text, sizeof text);
    return QString::fromLatin1(text);
}

// An address as the spacing of requests counts it: an IPv4-mapped IPv6 address is its IPv4 one.
QString addressKey(const char *text)
{
    in6_addr v6{};
    if (inet_pton(AF_INET6, text, &v6) == 1 && IN6_IS_ADDR_V4MAPPED(&v6)) {
        char v4[INET_ADDRSTRLEN] = {};
        inet_ntop(AF_INET, v6.s6_addr + 12, v4, sizeof v4);
        return QString::fromLatin1(v4);
    }
    return QString::fromLatin1(text);
}

// An address as libcurl takes it in a host list: IPv6 in brackets.
QByteArray addressForCurl(const sockaddr_storage &address)
{
    const QByteArray text = addressText(reinterpret_cast<const sockaddr *>(&address)).toLatin1();
    return address.ss_family == AF_INET6 ? '[' + text + ']' : text;
}

// Judges every connection a request opens, after name resolution and for each redirect. Through
// a proxy the connection goes to the proxy, which the user chose: there the request's target is
// judged before the request instead (judgeTarget).
struct ReachGuard {
    Reach reach = Reach::Anywhere;
    bool viaProxy = false;   // this hop goes through a proxy
    bool wasPublic = false;  // an earlier hop of this request was on a public address
    bool hopPublic = false;  // this hop connected to a public address
    bool hopLocal = false;   // this hop connected to a local address
    bool refused = false;
    QString refusedAddress;

    bool mustStayPublic() const { return reach == Reach::PublicOnly || wasPublic; }
};

curl_socket_t openSocket(void *clientp, curlsocktype purpose, curl_sockaddr *address)
{
    auto *guard = static_cast<ReachGuard *>(clientp);
    if (guard->reach != Reach::Anywhere && !guard->viaProxy && purpose == CURLSOCKTYPE_IPCXN) {
        if (address->family != AF_INET && address->family != AF_INET6) {
            guard->refused = true;
            return CURL_SOCKET_BAD;
        }
        const auto *connected = reinterpret_cast<const sockaddr *>(&address->addr);
        const bool local = countsAsLocal(connected);
        if (local && guard->mustStayPublic()) {
            guard->refused = true;
            guard->refusedAddress = addressText(connected);
            return CURL_SOCKET_BAD;
        }
        (local ? guard->hopLocal : guard->hopPublic) = true;
    }
    return socket(address->family, address->socktype, address->protocol);
}

// Tells the caller when a request goes out on its ready connection and when its answer begins.
// The address is the one connected to; through a proxy, the one the request was pinned to (empty
// where only the proxy knows it).
struct SendHook {
    const HttpOptions *options = nullptr;
    QString host;
    QString address;
    bool viaProxy = false;
    bool sent = false;
    bool answered = false;

    void answer()
    {
        if (sent && !answered && options->answerBegan) {
            answered = true;
            options->answerBegan(host, address);
        }
    }
};

int beforeRequest(void *data, char *connectedTo, char *, int, int)
{
    auto *hook = static_cast<SendHook *>(data);
    hook->sent = true;
    if (!hook->viaProxy && connectedTo && *connectedTo)
        hook->address = addressKey(connectedTo);
    if (hook->options->beforeSend)
        hook->options->beforeSend(hook->host, hook->address);
    return CURL_PREREQFUNC_OK;
}

// A proxy's answer to CONNECT comes before the request goes out: only later lines count.
size_t answerLine(char *, size_t size, size_t count, void *data)
{
    static_cast<SendHook *>(data)->answer();
    return size * count;
}

// Where a script's request goes, settled before libcurl starts: its host is looked up once, here,
// within the request's own time; the request is judged by those addresses and pinned to them, so
// that neither libcurl nor a proxy looks the name up again and finds another answer (a name
// server that answers public first and private next). A name that does not resolve here goes to
// a proxy by name (only the proxy knows where it leads) and never makes a hop local.
struct HopTarget {
    QByteArray host; // as libcurl names it: IPv6 without brackets
    int port = 0;
    bool literal = false; // the host is an address
    bool resolved = false;
    std::vector<sockaddr_storage> addresses;
    bool anyLocal = false;
    bool allLocal = false; // resolved, and every address is local
    QString localAddress;  // the first local one
};

bool parseAddress(const QByteArray &host, int port, sockaddr_storage *address)
{
    auto *v4 = reinterpret_cast<sockaddr_in *>(address);
    auto *v6 = reinterpret_cast<sockaddr_in6 *>(address);
    if (inet_pton(AF_INET, host.constData(), &v4->sin_addr) == 1) {
        v4->sin_family = AF_INET;
        v4->sin_port = htons(uint16_t(port));
        return true;
    }
    if (inet_pton(AF_INET6, host.constData(), &v6->sin6_addr) == 1) {
        v6->sin6_family = AF_INET6;
        v6->sin6_port = htons(uint16_t(port));
        return true;
    }
    return false;
}

NameLookup::Outcome settleTarget(const QUrl &url, std::chrono::steady_clock::time_point deadline,
                                 const std::atomic<bool> *abort, HopTarget *target)
{
    target->host = url.host(QUrl::FullyEncoded).toLatin1();
    target->port = url.port(url.scheme().toLower() == u"https" ? 443 : 80);
    sockaddr_storage literal{};
    if (parseAddress(target->host, target->port, &literal)) {
        target->literal = true;
        target->addresses = {literal};
    } else {
        NameLookup looked = lookUpName(target->host, target->port, deadline, abort);
        if (looked.outcome != NameLookup::Outcome::Found)
            return looked.outcome;
        target->addresses = std::move(looked.addresses);
    }
    target->resolved = true;
    bool everyOneLocal = true;
    for (const sockaddr_storage &address : target->addresses) {
        const auto *any = reinterpret_cast<const sockaddr *>(&address);
        const bool local = countsAsLocal(any);
        if (local && !target->anyLocal)
            target->localAddress = addressText(any);
        target->anyLocal = target->anyLocal || local;
        everyOneLocal = everyOneLocal && local;
    }
    target->allLocal = everyOneLocal;
    return NameLookup::Outcome::Found;
}

// The one address a request through a proxy is sent to: proxies reach IPv4 more surely.
const sockaddr_storage &addressForProxy(const HopTarget &target)
{
    for (const sockaddr_storage &address : target.addresses)
        if (address.ss_family == AF_INET)
            return address;
    return target.addresses.front();
}

// An HTTP proxy (not SOCKS): it forwards a plain http request itself, by the name in its address.
bool isHttpProxy(const QByteArray &proxy)
{
    const qsizetype separator = proxy.indexOf("://");
    return separator < 0 || !proxy.left(separator).toLower().startsWith("socks");
}

QString localRefusal(const QString &address)
{
    return QStringLiteral("%1 is on this computer or its local network")
        .arg(address.isEmpty() ? QStringLiteral("the address") : address);
}

FetchResult &refuse(FetchResult &result, const QString &url, const QString &why, bool local = false)
{
    result.outcome = FetchOutcome::RefusedTarget;
    result.refusedLocal = local;
    result.refusal = why;
    result.error = QStringLiteral("cannot fetch '%1': %2").arg(url, why);
    return result;
}

FetchResult &refuseUnresolved(FetchResult &result, const QString &url)
{
    refuse(result, url,
           QStringLiteral("its host name does not resolve here, so it may lead to this computer or its "
                          "local network"));
    result.refusedUnresolved = true;
    return result;
}

// The address as a script's request sends it: without a user name and password.
QString withoutUserInfo(const QString &url)
{
    QUrl parsed(url);
    if (parsed.userInfo().isEmpty())
        return url;
    parsed.setUserInfo(QString());
    return parsed.toString(QUrl::FullyEncoded);
}

FetchResult &failHop(FetchResult &result, const QString &url, NameLookup::Outcome outcome)
{
    switch (outcome) {
    case NameLookup::Outcome::TimedOut:
        result.outcome = FetchOutcome::TimedOut;
        result.error = QStringLiteral("cannot fetch '%1': its host name did not resolve in time").arg(url);
        break;
    case NameLookup::Outcome::Aborted:
        result.outcome = FetchOutcome::Aborted;
        result.error = QStringLiteral("cannot fetch '%1': abandoned").arg(url);
        break;
    case NameLookup::Outcome::Busy:
        result.outcome = FetchOutcome::NetworkError;
        result.error =
            QStringLiteral("cannot fetch '%1': too many name look-ups are still waiting for an answer")
                .arg(url);
        break;
    default:
        result.outcome = FetchOutcome::NetworkError;
        result.error = QStringLiteral("cannot fetch '%1': its host name does not resolve").arg(url);
        break;
    }
    return result;
}

// Hands libcurl the judged addresses of a host name. Without a proxy it connects to them as it
// would to its own look-up's (each connection judged again); through a proxy it asks the proxy
// for the one chosen address in place of the name (SOCKS with an address; HTTP with a CONNECT
// tunnel, also for plain http, which a proxy would otherwise fetch by the name) while the server
// is still asked, and its certificate checked, by name.
void pinTarget(const curl::Library &lib, CURL *curl, const HopTarget &target, const QByteArray *proxy,
               const QString &scheme, CurlList *pins, SendHook *hook)
{
    if (!target.resolved)
        return;
    if (!proxy) {
        if (target.literal)
            return;
        QByteArray entry = target.host + ':' + QByteArray::number(target.port) + ':';
        for (const sockaddr_storage &address : target.addresses)
            entry += addressForCurl(address) + ',';
        entry.chop(1);
        pins->list = lib.slistAppend(pins->list, entry.constData());
        lib.easySetopt(curl, CURLOPT_RESOLVE, pins->list);
        return;
    }
    const sockaddr_storage &chosen = addressForProxy(target);
    // Keyed as the direct path keys it: [::ffff:a.b.c.d] is a.b.c.d.
    hook->address =
        addressKey(addressText(reinterpret_cast<const sockaddr *>(&chosen)).toLatin1().constData());
    if (target.literal)
        return;
    // For any host and port ("::"), not the host as written here: libcurl may spell a name
    // otherwise (a trailing dot, a number for an address), and must never fall back to it. Each
    // perform makes one request, so the pin is for this hop only.
    const QByteArray entry = "::" + addressForCurl(chosen) + ':' + QByteArray::number(target.port);
    pins->list = lib.slistAppend(pins->list, entry.constData());
    lib.easySetopt(curl, CURLOPT_CONNECT_TO, pins->list);
    if (isHttpProxy(*proxy) && scheme == u"http")
        lib.easySetopt(curl, CURLOPT_HTTPPROXYTUNNEL, 1L);
}

} // namespace

bool isLocalAddress(const void *sockaddr)
{
    const auto *any = static_cast<const struct sockaddr *>(sockaddr);
    if (any->sa_family == AF_INET)
        return isLocalIpv4(ntohl(static_cast<const sockaddr_in *>(sockaddr)->sin_addr.s_addr));
    if (any->sa_family != AF_INET6)
        return true;
    const uint8_t *b = static_cast<const sockaddr_in6 *>(sockaddr)->sin6_addr.s6_addr;
    // The IPv4 address made of the four bytes at these positions.
    const auto v4 = [b](int i, int j, int k, int l) {
        return uint32_t(b[i]) << 24 | uint32_t(b[j]) << 16 | uint32_t(b[k]) << 8 | b[l];
    };
    const auto zeros = [b](int from, int to) {
        return std::all_of(b + from, b + to, [](uint8_t x) { return x == 0; });
    };
    // Addresses that carry an IPv4 address are sent on to it (by this computer, a translator on
    // the user's network or a 6to4 relay), so they are judged by the address they carry.
    if (zeros(0, 10) && ((b[10] == 0xFF && b[11] == 0xFF) || (b[10] == 0 && b[11] == 0)))
        return isLocalIpv4(v4(12, 13, 14, 15)); // IPv4-mapped, IPv4-compatible (::, ::1 too)
    if (zeros(0, 8) && b[8] == 0xFF && b[9] == 0xFF && b[10] == 0 && b[11] == 0)
        return isLocalIpv4(v4(12, 13, 14, 15)); // IPv4-translated, ::ffff:0:0/96
    if (b[0] == 0x00 && b[1] == 0x64 && b[2] == 0xFF && b[3] == 0x9B) {
        if (zeros(4, 12))
            return isLocalIpv4(v4(12, 13, 14, 15)); // 64:ff9b::/96, the well-known NAT64 prefix
        if (b[4] == 0x00 && b[5] == 0x01) {
            // 64:ff9b:1::/48, NAT64 prefixes of the user's own network. Their length (48 to 96
            // bits) is the translator's, unknown here, and so is where the IPv4 address sits: it
            // is local when it is local in any of those places. Where a prefix of another length
            // leaves zeros, they read as 0.x.x.x, which no translator sends anything to.
            const uint32_t carried[] = {v4(6, 7, 9, 10), v4(7, 9, 10, 11), v4(9, 10, 11, 12),
                                        v4(12, 13, 14, 15)};
            return std::any_of(std::begin(carried), std::end(carried),
                               [](uint32_t a) { return (a >> 24) != 0 && isLocalIpv4(a); });
        }
    }
    if (b[0] == 0x20 && b[1] == 0x02)
        return isLocalIpv4(v4(2, 3, 4, 5)); // 2002::/16, 6to4
    // Ranges no public service is on: documentation, benchmarking, discard, and Teredo, whose
    // tunnel ends at an address of its own choosing.
    if (b[0] == 0x20 && b[1] == 0x01 &&
        ((b[2] == 0x0D && b[3] == 0xB8)                              // 2001:db8::/32
         || (b[2] == 0x00 && b[3] == 0x02 && b[4] == 0 && b[5] == 0) // 2001:2::/48
         || (b[2] == 0x00 && b[3] == 0x00)))                         // 2001::/32, Teredo
        return true;
    if (b[0] == 0x01 && zeros(1, 8))
        return true;                                  // 100::/64, discard
    return (b[0] & 0xFE) == 0xFC                      // unique-local fc00::/7
           || (b[0] == 0xFE && (b[1] & 0x80) == 0x80) // link-local fe80::/10 and site-local fec0::/10
           || b[0] == 0xFF;                           // multicast
}

bool isBlockedPort(int port)
{
    // The "bad ports" of the web's fetch rules.
    static constexpr int kBlocked[] = {
        0,    1,    7,    9,    11,   13,   15,   17,   19,   20,   21,   22,   23,   25,   37,   42,
        43,   53,   69,   77,   79,   87,   95,   101,  102,  103,  104,  109,  110,  111,  113,  115,
        117,  119,  123,  135,  137,  139,  143,  161,  179,  389,  427,  465,  512,  513,  514,  515,
        526,  530,  531,  532,  540,  548,  554,  556,  563,  587,  601,  636,  989,  990,  993,  995,
        1719, 1720, 1723, 2049, 3659, 4045, 4190, 5060, 5061, 6000, 6566, 6665, 6666, 6667, 6668, 6669,
        6679, 6697, 10080,
    };
    return std::find(std::begin(kBlocked), std::end(kBlocked), port) != std::end(kBlocked);
}

std::atomic<int> g_publicPortForTest{0};

bool isWebUrl(const QString &url)
{
    const QUrl parsed(url, QUrl::StrictMode);
    if (!parsed.isValid() || parsed.isRelative() || parsed.host().isEmpty())
        return false;
    const QString scheme = parsed.scheme().toLower();
    return scheme == u"http" || scheme == u"https";
}

FetchResult fetchUrl(const FetchRequest &request)
{
    FetchResult result;
    result.finalUrl = request.url;
    if (!isWebUrl(request.url)) {
        result.outcome = FetchOutcome::BadUrl;
        result.error =
            QStringLiteral("cannot fetch '%1': only http and https addresses are allowed").arg(request.url);
        return result;
    }
    const curl::Library &lib = curl::lib();
    if (!lib.loaded) {
        result.outcome = FetchOutcome::NetworkError;
        result.error = QStringLiteral("cannot fetch '%1': %2").arg(request.url, lib.error);
        return result;
    }
    CurlHandle handle{lib};
    if (!handle.curl) {
        result.error = QStringLiteral("cannot fetch '%1': libcurl did not start").arg(request.url);
        return result;
    }
    CURL *curl = handle.curl;
    const HttpOptions &options = request.options;
    const QByteArray agent = request.agent.toUtf8();
    const bool scripted = options.reach != Reach::Anywhere;
    const QByteArray referer = (scripted ? withoutUserInfo(request.referer) : request.referer).toUtf8();
    const QByteArray caFile = options.caFile.toLocal8Bit();
    CurlList headers{lib};
    for (const QByteArray &line : request.extraHeaders)
        headers.list = lib.slistAppend(headers.list, line.constData());

    Sink sink{curl, &result.body, options.maxBytes, false, false};
    char errorText[CURL_ERROR_SIZE] = {};
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(options.totalTimeoutMs);

    ReachGuard guard;
    guard.reach = options.reach;
    QString url = scripted ? withoutUserInfo(request.url) : request.url;
    for (int hop = 0;; ++hop) {
        if (scripted) {
            const QUrl parsed(url);
            const int port = parsed.port(parsed.scheme().toLower() == u"https" ? 443 : 80);
            if (isBlockedPort(port))
                return refuse(result, url, QStringLiteral("port %1 is not for web pages").arg(port));
        }
        guard.hopLocal = guard.hopPublic = false;
        const QUrl target(url);
        const QByteArray urlBytes = target.toEncoded();
        // A script's request goes through the proxy the environment names, handed to libcurl
        // explicitly ("" for none), so this is certain to be the way it takes.
        const QByteArray proxy = scripted ? proxyFor(target).toUtf8() : QByteArray();
        guard.viaProxy = !proxy.isEmpty();
        HopTarget hopTarget;
        if (scripted) {
            const NameLookup::Outcome settled = settleTarget(target, deadline, options.abort, &hopTarget);
            if (settled != NameLookup::Outcome::Found &&
                (settled != NameLookup::Outcome::NotFound || !guard.viaProxy))
                return failHop(result, url, settled);
        }
        if (guard.viaProxy) {
            if (guard.mustStayPublic() && (!hopTarget.resolved || hopTarget.anyLocal)) {
                return hopTarget.resolved
                           ? refuse(result, url, localRefusal(hopTarget.localAddress), true)
                           : refuseUnresolved(result, url);
            }
            // Only a target whose every address is local makes the hop a local one, for the
            // redirects after it; the proxy's own address never does.
            (hopTarget.allLocal ? guard.hopLocal : guard.hopPublic) = true;
        }
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            result.outcome = FetchOutcome::TimedOut;
            result.error = QStringLiteral("cannot fetch '%1': timed out").arg(url);
            return result;
        }
        lib.easyReset(curl);
        lib.easySetopt(curl, CURLOPT_URL, urlBytes.constData());
        lib.easySetopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
        lib.easySetopt(curl, CURLOPT_NOSIGNAL, 1L);
        // A look-up libcurl makes itself (the proxy's name, the program's own requests) ends with
        // the request: its resolver thread is left to finish on its own, not waited for.
        lib.easySetopt(curl, CURLOPT_QUICK_EXIT, 1L);
        lib.easySetopt(curl, CURLOPT_FOLLOWLOCATION, 0L); // we follow, to judge every hop
        lib.easySetopt(curl, CURLOPT_CONNECTTIMEOUT_MS, long(options.connectTimeoutMs));
        lib.easySetopt(curl, CURLOPT_TIMEOUT_MS, long(left.count()));
        lib.easySetopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
        lib.easySetopt(curl, CURLOPT_LOW_SPEED_TIME, long(options.lowSpeedSeconds));
        lib.easySetopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
        lib.easySetopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
        if (!caFile.isEmpty())
            lib.easySetopt(curl, CURLOPT_CAINFO, caFile.constData());
        if (!agent.isEmpty())
            lib.easySetopt(curl, CURLOPT_USERAGENT, agent.constData());
        if (!referer.isEmpty())
            lib.easySetopt(curl, CURLOPT_REFERER, referer.constData());
        if (headers.list)
            lib.easySetopt(curl, CURLOPT_HTTPHEADER, headers.list);
        // Compressed answers are welcome (the services ask for it); the size limit counts the
        // decoded bytes, so a small compressed body cannot grow past it.
        lib.easySetopt(curl, CURLOPT_ACCEPT_ENCODING, "");
        lib.easySetopt(curl, CURLOPT_WRITEFUNCTION, &writeBody);
        lib.easySetopt(curl, CURLOPT_WRITEDATA, &sink);
        if (options.abort) {
            lib.easySetopt(curl, CURLOPT_XFERINFOFUNCTION, &abortProgress);
            lib.easySetopt(curl, CURLOPT_XFERINFODATA, const_cast<std::atomic<bool> *>(options.abort));
            lib.easySetopt(curl, CURLOPT_NOPROGRESS, 0L);
        }
        SendHook sendHook{&options, hostOfUrl(url), QString(), guard.viaProxy};
        CurlList pins{lib};
        if (scripted) {
            lib.easySetopt(curl, CURLOPT_OPENSOCKETFUNCTION, &openSocket);
            lib.easySetopt(curl, CURLOPT_OPENSOCKETDATA, &guard);
            lib.easySetopt(curl, CURLOPT_PROXY, proxy.constData());
            if (guard.viaProxy)
                lib.easySetopt(curl, CURLOPT_NOPROXY, ""); // no_proxy was applied already
            pinTarget(lib, curl, hopTarget, guard.viaProxy ? &proxy : nullptr, schemeOf(url), &pins,
                      &sendHook);
        }
        if (options.beforeSend || options.answerBegan) {
            lib.easySetopt(curl, CURLOPT_PREREQDATA, &sendHook);
            lib.easySetopt(curl, CURLOPT_HEADERFUNCTION, &answerLine);
            lib.easySetopt(curl, CURLOPT_HEADERDATA, &sendHook);
            // A libcurl without the call (before 7.80) is held before it connects instead.
            if (lib.easySetopt(curl, CURLOPT_PREREQFUNCTION, &beforeRequest) != CURLE_OK)
                beforeRequest(&sendHook, nullptr, nullptr, 0, 0);
        }
        lib.easySetopt(curl, CURLOPT_ERRORBUFFER, errorText);
        result.body.clear();
        errorText[0] = 0;

        const CURLcode code = lib.easyPerform(curl);
        sendHook.answer(); // a request that went out and ended without an answer
        lib.easyGetinfo(curl, CURLINFO_RESPONSE_CODE, &result.status);
        char *contentType = nullptr;
        lib.easyGetinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
        result.contentType = contentType ? QByteArray(contentType) : QByteArray();
        result.finalUrl = url;
        // Through a proxy the page came from wherever the proxy found its address: never a local
        // page of this computer's.
        if (guard.hopLocal || guard.hopPublic)
            result.reachedLocal = guard.hopLocal && !guard.hopPublic && !guard.viaProxy;
        guard.wasPublic = guard.wasPublic || guard.hopPublic;

        if (guard.refused && code != CURLE_OK) {
            result.body.clear();
            return refuse(result, url, localRefusal(guard.refusedAddress), true);
        }
        if (sink.tooLarge) {
            result.body.clear();
            result.outcome = FetchOutcome::TooLarge;
            result.error = QStringLiteral("cannot fetch '%1': the answer is larger than %2 bytes")
                               .arg(url)
                               .arg(options.maxBytes);
            return result;
        }
        if (sink.badStatus ||
            (code == CURLE_OK && result.status != 200 && (result.status < 300 || result.status >= 400))) {
            result.body.clear();
            result.outcome = FetchOutcome::BadStatus;
            result.error =
                QStringLiteral("cannot fetch '%1': the server answered %2").arg(url).arg(result.status);
            return result;
        }
        if (code == CURLE_ABORTED_BY_CALLBACK) {
            result.body.clear();
            result.outcome = FetchOutcome::Aborted;
            result.error = QStringLiteral("cannot fetch '%1': abandoned").arg(url);
            return result;
        }
        if (code != CURLE_OK) {
            result.body.clear();
            if (guard.viaProxy) {
                long tunnel = 0;
                lib.easyGetinfo(curl, CURLINFO_HTTP_CONNECTCODE, &tunnel);
                result.proxyRefused = code == CURLE_PROXY || tunnel >= 300;
            }
            result.outcome =
                code == CURLE_OPERATION_TIMEDOUT ? FetchOutcome::TimedOut : FetchOutcome::NetworkError;
            result.error =
                QStringLiteral("cannot fetch '%1': %2")
                    .arg(url, QString::fromUtf8(errorText[0] ? errorText : lib.easyStrerror(code)));
            return result;
        }
        if (result.status == 200) {
            result.outcome = FetchOutcome::Ok;
            return result;
        }
        // A redirect: the next address must stay on the web, and https never steps down to http.
        char *location = nullptr;
        lib.easyGetinfo(curl, CURLINFO_REDIRECT_URL, &location);
        const QString next = location ? QString::fromUtf8(location) : QString();
        if (next.isEmpty()) {
            result.outcome = FetchOutcome::BadStatus;
            result.error = QStringLiteral("cannot fetch '%1': the server answered %2 without a new address")
                               .arg(url)
                               .arg(result.status);
            return result;
        }
        if (!isWebUrl(next) || (schemeOf(url) == u"https" && schemeOf(next) != u"https")) {
            result.outcome = FetchOutcome::RefusedRedirect;
            result.error = QStringLiteral("cannot fetch '%1': refused its redirect to '%2'").arg(url, next);
            return result;
        }
        if (hop + 1 > options.maxRedirects) {
            result.outcome = FetchOutcome::TooManyRedirects;
            result.error = QStringLiteral("cannot fetch '%1': more than %2 redirects")
                               .arg(request.url)
                               .arg(options.maxRedirects);
            return result;
        }
        url = scripted ? withoutUserInfo(next) : next;
    }
}

} // namespace platform::http
