#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <memory>

// A proxy on 127.0.0.1 for the web code's tests, resolving names as real proxies do (with
// getaddrinfo, which a test's NameStub may answer): HTTP (forwarded requests and CONNECT tunnels),
// SOCKS4 with 4a and SOCKS5 with names. It records every destination it was asked for and the
// address that came to; it connects only to 127.0.0.1, where the tests' servers are, and refuses
// every other address (the private ones a test must never reach) after recording it.
class TestProxy {
public:
    enum class Kind { Http, Socks4, Socks5 };

    struct Destination {
        QByteArray asked;   // as the client sent it: a name or an address
        QByteArray address; // where it led (the proxy's own resolution); empty when it did not resolve
        int port = 0;
    };

    explicit TestProxy(Kind kind);
    ~TestProxy();
    TestProxy(const TestProxy &) = delete;
    TestProxy &operator=(const TestProxy &) = delete;

    int port() const;
    // The proxy's address as the environment names it: "socks5h://127.0.0.1:<port>" and so on.
    QByteArray url(const char *scheme) const;
    QList<Destination> destinations() const;

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};
