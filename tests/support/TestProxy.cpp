/*
 * Runs a loopback proxy whose acceptor thread polls the listening socket and starts one thread per
 * client. Each client thread speaks the handshake of the proxy's kind, resolves the destination
 * through open, then relays bytes both ways until a side closes or the proxy stops. open records
 * every destination under the mutex before it decides, and connects only when the address comes to
 * 127.0.0.1. The destructor raises stopping, joins the acceptor, then joins the connection threads
 * it swaps out under the lock.
 */
#include "TestProxy.h"

#include <QUrl>

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

constexpr int kWaitMs = 5000; // a test client that says nothing for this long is gone

} // namespace

struct TestProxy::Impl {
    Kind kind;
    int listener = -1;
    int port = 0;
    // Read by every polling loop, each of which notices it within its own poll time-out (100 ms,
    // 200 ms or kWaitMs).
    std::atomic<bool> stopping{false};
    std::thread acceptor;
    std::vector<std::thread> connections;
    // Guards destinations and connections, which connection threads, the acceptor and the owner's
    // thread touch at once.
    mutable std::mutex lock;
    QList<Destination> destinations;

    // Reads exactly `size` bytes, or fails.
    bool readExact(int fd, char *into, size_t size)
    {
        size_t done = 0;
        while (done < size) {
            pollfd p{fd, POLLIN, 0};
            if (stopping || ::poll(&p, 1, kWaitMs) <= 0)
                return false;
            const ssize_t n = ::recv(fd, into + done, size - done, 0);
            // recv returning 0 is the peer's close; short reads loop until `size` bytes have come.
            if (n <= 0)
                return false;
            done += size_t(n);
        }
        return true;
    }
    bool readUntilZero(int fd, QByteArray *into)
    {
        char c = 0;
        while (readExact(fd, &c, 1)) {
            if (c == 0)
                return true;
            // Up to 1025 bytes before the NUL are taken; a longer string fails the read.
            if (into->size() > 1024)
                return false;
            into->append(c);
        }
        return false;
    }
    static bool sendAll(int fd, const QByteArray &bytes)
    {
        // MSG_NOSIGNAL keeps a peer's close from raising SIGPIPE in the test program; one send
        // call, and a short send counts as failure.
        return ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL) == ssize_t(bytes.size());
    }

    // Resolves and records the destination; the connected socket to it, or -1.
    int open(const QByteArray &asked, int destinationPort)
    {
        QByteArray address;
        in_addr v4{};
        in6_addr v6{};
        // A literal IPv4 or IPv6 address is recorded as written. A name is resolved and only its
        // first result is kept, as text; a name that does not resolve leaves the address empty.
        if (inet_pton(AF_INET, asked.constData(), &v4) == 1 ||
            inet_pton(AF_INET6, asked.constData(), &v6) == 1) {
            address = asked;
        } else {
            addrinfo hints{};
            hints.ai_family = AF_UNSPEC;
            hints.ai_socktype = SOCK_STREAM;
            addrinfo *found = nullptr;
            if (::getaddrinfo(asked.constData(), nullptr, &hints, &found) == 0 && found) {
                char text[INET6_ADDRSTRLEN] = {};
                if (found->ai_family == AF_INET)
                    inet_ntop(AF_INET, &reinterpret_cast<sockaddr_in *>(found->ai_addr)->sin_addr, text,
                              sizeof text);
                else
                    inet_ntop(AF_INET6, &reinterpret_cast<sockaddr_in6 *>(found->ai_addr)->sin6_addr, text,
                              sizeof text);
                address = text;
                ::freeaddrinfo(found);
            }
        }
        {
            // Recorded before the check below, so tests also see the destinations that were
            // refused.
            std::lock_guard guard(lock);
            destinations.append({asked, address, destinationPort});
        }
        // Only this exact text passes, so an IPv6 loopback such as ::1 is refused too.
        if (address != "127.0.0.1")
            return -1;
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in to{};
        to.sin_family = AF_INET;
        to.sin_port = htons(uint16_t(destinationPort));
        to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (::connect(fd, reinterpret_cast<sockaddr *>(&to), sizeof to) != 0) {
            ::close(fd);
            return -1;
        }
        return fd;
    }

    // Copies whatever either socket has to the other, waking every 200 ms to check stopping. It
    // returns on a poll error, a side's close or a failed send, and leaves closing both sockets to
    // the callers.
    void relay(int a, int b)
    {
        char buffer[16384];
        while (!stopping) {
            pollfd p[2] = {{a, POLLIN, 0}, {b, POLLIN, 0}};
            const int ready = ::poll(p, 2, 200);
            if (ready < 0)
                return;
            for (int i = 0; i < 2; ++i) {
                // Hang-up and error count as readable so that recv reports the close rather than
                // the loop spinning.
                if (!(p[i].revents & (POLLIN | POLLHUP | POLLERR)))
                    continue;
                const ssize_t n = ::recv(p[i].fd, buffer, sizeof buffer, 0);
                if (n <= 0 || !sendAll(i == 0 ? b : a, QByteArray::fromRawData(buffer, n)))
                    return;
            }
        }
    }

    void serveHttp(int client)
    {
        QByteArray head;
        char c = 0;
        // Reads byte by byte up to the blank line, so no byte of a body or of the tunnelled stream
        // is taken into the head; past 64 KiB the client is dropped.
        while (!head.endsWith("\r\n\r\n")) {
            if (head.size() > 65536 || !readExact(client, &c, 1))
                return;
            head.append(c);
        }
        const qsizetype lineEnd = head.indexOf("\r\n");
        const QList<QByteArray> parts = head.left(lineEnd).split(' ');
        if (parts.size() != 3)
            return;
        if (parts[0] == "CONNECT") {
            // The port follows the last colon: "[::1]:8443" gives the host "[::1]", stripped to
            // "::1", and the port 8443.
            const qsizetype colon = parts[1].lastIndexOf(':');
            QByteArray host = parts[1].left(colon);
            if (host.startsWith('[') && host.endsWith(']'))
                host = host.mid(1, host.size() - 2);
            const int target = open(host, parts[1].mid(colon + 1).toInt());
            if (target < 0) {
                sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
                return;
            }
            if (sendAll(client, "HTTP/1.1 200 Connection established\r\n\r\n"))
                relay(client, target);
            ::close(target);
            return;
        }
        const QUrl url(QString::fromLatin1(parts[1]));
        // A forwarded request carries an absolute URL; without a port, 80 is used.
        const int target = open(url.host().toLatin1(), url.port(80));
        if (target < 0) {
            sendAll(client, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
            return;
        }
        const QByteArray path =
            url.path(QUrl::FullyEncoded).toLatin1() +
            (url.hasQuery() ? "?" + url.query(QUrl::FullyEncoded).toLatin1() : QByteArray());
        if (sendAll(target, parts[0] + ' ' + (path.isEmpty() ? QByteArray("/") : path) + ' ' + parts[2] +
                                head.mid(lineEnd)))
            relay(client, target);
        ::close(target);
    }

    void serveSocks4(int client)
    {
        unsigned char request[8];
        // Version 4 and command 1 (connect) only. The port is big-endian in bytes 2 and 3, and the
        // IPv4 address is in bytes 4 to 7.
        if (!readExact(client, reinterpret_cast<char *>(request), 8) || request[0] != 4 || request[1] != 1)
            return;
        QByteArray user;
        if (!readUntilZero(client, &user))
            return;
        const int destinationPort = request[2] << 8 | request[3];
        QByteArray host;
        // SOCKS4a marks a name with an address of 0.0.0.x where x is not 0; the name follows the
        // user id.
        if (request[4] == 0 && request[5] == 0 && request[6] == 0 && request[7] != 0) { // 4a: a name follows
            if (!readUntilZero(client, &host))
                return;
        } else {
            char text[INET_ADDRSTRLEN] = {};
            inet_ntop(AF_INET, request + 4, text, sizeof text);
            host = text;
        }
        const int target = open(host, destinationPort);
        // 0x5A grants the request and 0x5B rejects it. The rest of the reply is zeros.
        const char reply[8] = {0, char(target < 0 ? 0x5B : 0x5A), 0, 0, 0, 0, 0, 0};
        if (sendAll(client, QByteArray(reply, 8)) && target >= 0)
            relay(client, target);
        if (target >= 0)
            ::close(target);
    }

    void serveSocks5(int client)
    {
        unsigned char greeting[2];
        char methods[255];
        // Method 0 (no authentication) is chosen whatever the client listed; the listed methods
        // are read only to consume them.
        if (!readExact(client, reinterpret_cast<char *>(greeting), 2) || greeting[0] != 5 ||
            !readExact(client, methods, greeting[1]) || !sendAll(client, QByteArray("\x05\x00", 2)))
            return;
        unsigned char request[4];
        if (!readExact(client, reinterpret_cast<char *>(request), 4) || request[1] != 1)
            return;
        QByteArray host;
        // Address type 1 is IPv4 and 4 is IPv6; type 3 is a name preceded by its length byte.
        if (request[3] == 1 || request[3] == 4) {
            const size_t size = request[3] == 1 ? 4 : 16;
            unsigned char raw[16];
            char text[INET6_ADDRSTRLEN] = {};
            if (!readExact(client, reinterpret_cast<char *>(raw), size))
                return;
            inet_ntop(request[3] == 1 ? AF_INET : AF_INET6, raw, text, sizeof text);
            host = text;
        } else if (request[3] == 3) {
            unsigned char length = 0;
            if (!readExact(client, reinterpret_cast<char *>(&length), 1))
                return;
            host.resize(length);
            if (!readExact(client, host.data(), length))
                return;
        } else {
            return;
        }
        unsigned char portBytes[2];
        if (!readExact(client, reinterpret_cast<char *>(portBytes), 2))
            return;
        const int target = open(host, portBytes[0] << 8 | portBytes[1]);
        const char reply[10] = {5, char(target < 0 ? 5 : 0), 0, 1, 0, 0, 0, 0, 0, 0};
        if (sendAll(client, QByteArray(reply, 10)) && target >= 0)
            relay(client, target);
        if (target >= 0)
            ::close(target);
    }

    void serve(int client)
    {
        switch (kind) {
        case Kind::Http:
            // Each handler returns with the client still open; the close below covers every kind
            // and every early return.
            serveHttp(client);
            break;
        case Kind::Socks4:
            serveSocks4(client);
            break;
        case Kind::Socks5:
            serveSocks5(client);
            break;
        }
        ::close(client);
    }

    void accept()
    {
        while (!stopping) {
            pollfd p{listener, POLLIN, 0};
            if (::poll(&p, 1, 100) <= 0)
                continue;
            const int client = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            // Taken because the destructor swaps the vector out from another thread.
            std::lock_guard guard(lock);
            connections.emplace_back([this, client] { serve(client); });
        }
    }
};

TestProxy::TestProxy(Kind kind)
    : m_impl(std::make_unique<Impl>())
{
    m_impl->kind = kind;
    m_impl->listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    // Port 0 lets the system pick a free loopback port, which getsockname reads back; if any step
    // fails, port stays 0.
    if (::bind(m_impl->listener, reinterpret_cast<sockaddr *>(&address), sizeof address) == 0 &&
        ::listen(m_impl->listener, 64) == 0 &&
        ::getsockname(m_impl->listener, reinterpret_cast<sockaddr *>(&address), &length) == 0)
        m_impl->port = ntohs(address.sin_port);
    // Started last, once kind and listener are set, since the thread reads them at once.
    m_impl->acceptor = std::thread([this] { m_impl->accept(); });
}

TestProxy::~TestProxy()
{
    m_impl->stopping = true;
    // The acceptor is joined before the swap, so no connection thread can be added after it.
    m_impl->acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard guard(m_impl->lock);
        connections.swap(m_impl->connections);
    }
    for (std::thread &connection : connections)
        connection.join();
    ::close(m_impl->listener);
}

int TestProxy::port() const
{
    return m_impl->port;
}

QByteArray TestProxy::url(const char *scheme) const
{
    return QByteArray(scheme) + "://127.0.0.1:" + QByteArray::number(m_impl->port);
}

QList<TestProxy::Destination> TestProxy::destinations() const
{
    // Returns a copy taken under the lock, since connection threads may still be appending.
    std::lock_guard guard(m_impl->lock);
    return m_impl->destinations;
}
