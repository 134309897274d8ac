#pragma once

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>

#include <chrono>
#include <cstdint>
#include <memory>

// One answer of the test server.
struct TestRoute {
    int status = 200;
    QByteArray body;
    QByteArray contentType = "text/html";
    QList<QPair<QByteArray, QByteArray>> headers; // extra ones, e.g. {"Location", "http://..."}
    int delayMs = 0;                              // waits this long before answering
    bool stall = false; // reads the request, then never answers (until the server stops)
    // Sends the headers, then the body in pieces of this many bytes, one every trickleMs (a page
    // still arriving steadily); 0 sends it whole.
    int trickleBytes = 0;
    int trickleMs = 0;
};

// One request as the server saw it.
struct LoggedRequest {
    QByteArray method;
    QByteArray target;                    // as sent: path and query
    QByteArray path;                      // without the query
    QMap<QByteArray, QByteArray> headers; // names in lower case
    std::chrono::steady_clock::time_point arrived;

    QByteArray header(const QByteArray &name) const { return headers.value(name.toLower()); }
    bool hasHeader(const QByteArray &name) const { return headers.contains(name.toLower()); }
};

// An HTTP/1.1 server on 127.0.0.1 at a free port, inside the test process, for the web code's
// tests: a table of routes (recorded pages, statuses, redirects, delays, stalls), a log of every
// request with its headers and arrival time, and optionally TLS from a certificate and key file.
// Each connection gets one answer and is closed. Stops and joins its threads when destroyed.
class HttpTestServer {
public:
    struct Tls {
        QString certFile; // PEM, the chain the server presents
        QString keyFile;
    };

    HttpTestServer();
    // `address`: another loopback address to listen on (127.0.0.2: another machine's service).
    explicit HttpTestServer(const Tls &tls, const char *address = "127.0.0.1");
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer &) = delete;
    HttpTestServer &operator=(const HttpTestServer &) = delete;

    // Empty when the server listens; otherwise why it does not.
    QString startError() const;
    int port() const;
    // "http://127.0.0.1:<port><path>" (https with TLS); `host` may name "localhost" instead.
    QString url(const QString &path, const QString &host = QStringLiteral("127.0.0.1")) const;

    // `target` is matched with its query first, then without it. Unknown targets answer 404.
    void setRoute(const QByteArray &target, const TestRoute &route);
    void setPage(const QByteArray &target, const QByteArray &html);

    // With TLS: the next connections, one value each in the order they come, wait this many ms
    // before their handshake, as a slow name look-up or TLS set-up holds a request back.
    void setHandshakeDelays(const QList<int> &ms);

    QList<LoggedRequest> requests() const;
    // The processor time the server's threads have spent, in ns (a bench leaves it out of its own).
    int64_t cpuNs() const;
    int hits(const QByteArray &path) const;
    void clearLog();

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Test certificates made with the openssl tool: a CA, a server certificate for 127.0.0.1,
// localhost and the names under lab.test (NameStub's) signed by it, and a self-signed one for the same names.
// Files in `folder`.
struct TestCertificates {
    QString caFile;
    QString serverCert, serverKey;
    QString selfSignedCert, selfSignedKey;
};
// False (with the reason) when openssl is missing or fails.
bool makeTestCertificates(const QString &folder, TestCertificates *out, QString *whyNot);
