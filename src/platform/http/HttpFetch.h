#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>

namespace platform::http {

// Limits of one request. The defaults keep a stalled or hostile server from holding a worker or
// the UI thread for long and from filling memory; tests shorten them.
// Where a request may go. Lookup scripts are downloaded code: they must not reach the user's own
// machine or network (a router's admin page, a cloud metadata address) and carry what they read
// elsewhere. Local means loopback, private, link-local, unique-local and the like (isLocalAddress),
// judged on the address actually connected to, after name resolution. Through a proxy (from the
// environment, as libcurl takes it) the target is judged instead: every address its name resolves
// to here; the proxy's own address neither refuses a request nor makes one local. A name is looked
// up once, within the request's time, and the request goes to the addresses judged, through any
// proxy (README: what the rule relies on there).
enum class Reach {
    Anywhere,   // the program's own requests: no checks
    PublicOnly, // a script's: public addresses only
    LocalToo,   // a script's whose own first page is local, or the user allows local ones: any
                // address, but once a request was on a public one, its redirects stay public
};

struct HttpOptions {
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 60000;          // the whole request, redirects included
    int lowSpeedSeconds = 20;            // abort when fewer than one byte a second arrives for this long
    int64_t maxBytes = 16 * 1024 * 1024; // pages and pictures are far smaller
    int maxRedirects = 10;
    QString caFile; // an extra trust anchor file (tests); verification itself is never switched off
    // Turning true ends the request early (the program is closing); it then fails as Aborted.
    const std::atomic<bool> *abort = nullptr;
    // A script's requests (any value but Anywhere) also lose a user name and password written in
    // the address and never go to the ports browsers refuse.
    Reach reach = Reach::Anywhere;
    // Called with the host of each request (redirects included) and the address it goes to
    // (through a proxy the one judged; empty where only the proxy knows it) once its connection
    // is ready, just before the request goes out (it may hold the request back: spacing per host
    // and per address), and when the first bytes of its answer come or, without any, when it ends.
    std::function<void(const QString &host, const QString &address)> beforeSend;
    std::function<void(const QString &host, const QString &address)> answerBegan;
};

struct FetchRequest {
    QString url;
    QString agent;                  // empty: no User-Agent header at all
    QString referer;                // empty: none
    QList<QByteArray> extraHeaders; // "Name: value"
    HttpOptions options;
};

enum class FetchOutcome {
    Ok,              // status 200, body complete
    BadUrl,          // not an absolute http or https address
    RefusedRedirect, // a redirect to another scheme, or from https to http
    RefusedTarget,   // an address or port the request's reach does not allow
    TooManyRedirects,
    BadStatus, // any status but 200; the body is not kept
    TooLarge,  // the body passed options.maxBytes
    TimedOut,
    NetworkError, // connection, TLS or protocol failure
    Aborted,      // options.abort was set
};

struct FetchResult {
    FetchOutcome outcome = FetchOutcome::NetworkError;
    long status = 0;
    QByteArray body;
    QByteArray contentType;    // of the final response
    QString finalUrl;          // after redirects
    QString error;             // says what failed, naming the address
    QString refusal;           // for RefusedTarget: why, without the address asked for
    bool refusedLocal = false; // refused because it leads to this computer or its networks
    // Refused because its host name does not resolve here, so it may lead there (through a proxy)
    bool refusedUnresolved = false;
    bool proxyRefused = false; // NetworkError: the proxy refused to take the request on (a
                               // tunnel it keeps to other ports, a SOCKS refusal)
    // The last hop went to a local address this computer connected to itself; never through a
    // proxy, which fetches from wherever the address leads on its side.
    bool reachedLocal = false;

    bool isOk() const { return outcome == FetchOutcome::Ok; }
};

// True for an absolute http or https address with a host: the only ones we ever fetch.
bool isWebUrl(const QString &url);

// True for addresses of this machine or the user's own networks, and for those no public
// service is on: unspecified, loopback, private (10/8, 172.16/12, 192.168/16, 100.64/10),
// link-local, unique-local, site-local, multicast, reserved and broadcast, documentation,
// benchmarking and discard ranges, and Teredo (2001::/32). IPv6 addresses that carry an IPv4
// address (IPv4-mapped, -compatible and -translated, NAT64 in 64:ff9b::/96 and 64:ff9b:1::/48,
// 6to4 in 2002::/16) are judged by the one they carry. `address` is a sockaddr_in or sockaddr_in6.
bool isLocalAddress(const void *sockaddr);

// True for the ports browsers never fetch from (mail, shell, file sharing and other services a
// web request could be smuggled into).
bool isBlockedPort(int port);

// Connections to this port of 127.0.0.1 count as public ones (0, as the program leaves it: none):
// tests have only 127.0.0.1 to put a public service on. Read at every connection.
extern std::atomic<int> g_publicPortForTest;

// One GET over libcurl, synchronous, on the calling thread. Redirects stay on http and https and
// never step down from https to http; TLS peers are always verified; no cookies are kept.
FetchResult fetchUrl(const FetchRequest &request);

} // namespace platform::http
