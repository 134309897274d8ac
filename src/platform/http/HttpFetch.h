#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <atomic>
#include <cstdint>

namespace platform::http {

// Limits of one request. The defaults keep a stalled or hostile server from holding a worker or
// the UI thread for long and from filling memory; tests shorten them.
struct HttpOptions {
    int connectTimeoutMs = 15000;
    int totalTimeoutMs = 60000;          // the whole request, redirects included
    int lowSpeedSeconds = 20;            // abort when fewer than one byte a second arrives for this long
    int64_t maxBytes = 16 * 1024 * 1024; // pages and pictures are far smaller
    int maxRedirects = 10;
    QString caFile; // an extra trust anchor file (tests); verification itself is never switched off
    // Turning true ends the request early (the program is closing); it then fails as Aborted.
    const std::atomic<bool> *abort = nullptr;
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
    QByteArray contentType; // of the final response
    QString finalUrl;       // after redirects
    QString error;          // says what failed, naming the address

    bool isOk() const { return outcome == FetchOutcome::Ok; }
};

// True for an absolute http or https address with a host: the only ones we ever fetch.
bool isWebUrl(const QString &url);

// One GET over libcurl, synchronous, on the calling thread. Redirects stay on http and https and
// never step down from https to http; TLS peers are always verified; no cookies are kept.
FetchResult fetchUrl(const FetchRequest &request);

} // namespace platform::http
