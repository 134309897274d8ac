/*
 * An HTTP/1.1 server inside the test process. The constructor optionally loads a TLS certificate
 * and key, binds a listening socket on a free port and starts an acceptor thread; acceptLoop polls
 * the socket and a wake pipe and starts one worker thread per connection, which runs serve: an
 * optional handshake delay, the TLS handshake, reading the request head, logging it, looking up
 * its route and writing one answer before closing. Routes, log, handshake delays, the worker list
 * and the stopping flag are shared under Impl::lock. The destructor sets stopping, wakes waiting
 * workers and the acceptor, then joins them all. makeTestCertificates runs the openssl tool to
 * make a CA, a server certificate it signs, and a self-signed one.
 */
#include "HttpTestServer.h"

#include "ProgramRun.h"

#include <QFile>
#include <QStandardPaths>

#include <atomic>
#include <condition_variable>
#include <ctime>
#include <mutex>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

// Turns a CPU-time clock into nanoseconds: 2 s and 500 ns give 2000000500.
int64_t threadCpuNs(clockid_t clock)
{
    timespec now{};
    clock_gettime(clock, &now);
    return int64_t(now.tv_sec) * 1000000000 + now.tv_nsec;
}

struct SslCtxDeleter {
    void operator()(SSL_CTX *ctx) const { SSL_CTX_free(ctx); }
};

// One accepted connection, plain or TLS.
class Connection {
public:
    // Takes ownership of the socket and of the TLS session, which is null on a plain connection.
    Connection(int fd, SSL *ssl)
        : m_fd(fd)
        , m_ssl(ssl)
    {}
    ~Connection()
    {
        // SSL_shutdown sends the TLS close notice before the session is freed; the socket is
        // closed either way.
        if (m_ssl) {
            SSL_shutdown(m_ssl);
            SSL_free(m_ssl);
        }
        ::close(m_fd);
    }
    long read(char *buffer, int size)
    {
        // Returns the bytes read, or zero or less at the end, on an error or after the 5 s receive
        // time-out that serve sets; serve stops on any of these.
        return m_ssl ? SSL_read(m_ssl, buffer, size) : ::recv(m_fd, buffer, size_t(size), 0);
    }
    // Loops because a send may take fewer bytes than asked; MSG_NOSIGNAL turns a closed peer into
    // a failed send instead of a SIGPIPE. False on the first failure.
    bool write(const QByteArray &bytes)
    {
        qsizetype done = 0;
        while (done < bytes.size()) {
            const long n =
                m_ssl ? SSL_write(m_ssl, bytes.constData() + done, int(bytes.size() - done))
                      : ::send(m_fd, bytes.constData() + done, size_t(bytes.size() - done), MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            done += n;
        }
        return true;
    }

private:
    int m_fd;
    SSL *m_ssl;
};

// Unlisted statuses get a generic phrase: 418 gives "HTTP/1.1 418 Status".
QByteArray reasonOf(int status)
{
    switch (status) {
    case 200:
        return "OK";
    case 301:
        return "Moved Permanently";
    case 302:
        return "Found";
    case 404:
        return "Not Found";
    case 500:
        return "Internal Server Error";
    default:
        return "Status";
    }
}

} // namespace

struct HttpTestServer::Impl {
    bool tls = false;
    std::unique_ptr<SSL_CTX, SslCtxDeleter> ctx;
    int listenFd = -1;
    int wakePipe[2] = {-1, -1};
    int port = 0;
    QString startError;

    mutable std::mutex lock;
    // Notified when the destructor sets stopping, ending every waitOrStop early.
    std::condition_variable stopped;
    bool stopping = false;
    QMap<QByteArray, TestRoute> routes;
    QList<LoggedRequest> log;
    // Consumed one per accepted connection, front first; 0 once empty.
    QList<int> handshakeDelays;
    // Kept until the destructor joins them, one per connection served.
    std::vector<std::thread> workers;
    std::thread acceptor;
    // Atomic because workers add to it as they end, outside the lock.
    std::atomic<int64_t> endedCpuNs{0}; // the ended workers'

    void acceptLoop();
    void serve(int fd, int handshakeDelayMs);
    // Waits `ms` (or for ever when negative) unless the server stops first; true when stopped.
    bool waitOrStop(int ms)
    {
        // Returns the predicate: true when stopping was seen, false when the time ran out.
        std::unique_lock guard(lock);
        if (ms < 0) {
            stopped.wait(guard, [this] { return stopping; });
            return true;
        }
        return stopped.wait_for(guard, std::chrono::milliseconds(ms), [this] { return stopping; });
    }
};

HttpTestServer::HttpTestServer()
    : HttpTestServer(Tls{})
{}

HttpTestServer::HttpTestServer(const Tls &tls, const char *listenAddress)
    : m_impl(std::make_unique<Impl>())
{
    Impl &d = *m_impl;
    // An empty certFile, as with Tls{}, gives plain HTTP.
    if (!tls.certFile.isEmpty()) {
        d.tls = true;
        d.ctx.reset(SSL_CTX_new(TLS_server_method()));
        if (!d.ctx ||
            SSL_CTX_use_certificate_chain_file(d.ctx.get(), tls.certFile.toLocal8Bit().constData()) != 1 ||
            SSL_CTX_use_PrivateKey_file(d.ctx.get(), tls.keyFile.toLocal8Bit().constData(),
                                        SSL_FILETYPE_PEM) != 1) {
            // The constructor returns without listening: startError is set, port stays 0 and no
            // acceptor runs.
            d.startError = QStringLiteral("cannot load the test certificate '%1'").arg(tls.certFile);
            return;
        }
    }
    // Port 0 lets the kernel pick a free port, read back with getsockname below.
    d.listenFd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    inet_pton(AF_INET, listenAddress, &address.sin_addr);
    address.sin_port = 0;
    socklen_t length = sizeof address;
    if (d.listenFd < 0 || ::bind(d.listenFd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0 ||
        ::listen(d.listenFd, 64) != 0 ||
        ::getsockname(d.listenFd, reinterpret_cast<sockaddr *>(&address), &length) != 0 ||
        ::pipe(d.wakePipe) != 0) {
        d.startError = QStringLiteral("cannot listen on %1").arg(QLatin1String(listenAddress));
        return;
    }
    d.port = ntohs(address.sin_port);
    // Captures the Impl by reference; it outlives the thread because the destructor joins the
    // acceptor before m_impl is released.
    d.acceptor = std::thread([&d] { d.acceptLoop(); });
}

HttpTestServer::~HttpTestServer()
{
    Impl &d = *m_impl;
    {
        // Set under the lock so waitOrStop's predicate cannot miss it between checking and
        // sleeping.
        std::lock_guard guard(d.lock);
        d.stopping = true;
    }
    d.stopped.notify_all();
    if (d.wakePipe[1] >= 0 && ::write(d.wakePipe[1], "x", 1) < 0) {
        // the acceptor also wakes when the listening socket closes below
    }
    // The acceptor is joined first so no worker is added after the list is taken below.
    if (d.acceptor.joinable())
        d.acceptor.join();
    // Workers are taken out under the lock but joined outside it, since a worker in waitOrStop or
    // logging its request needs the same lock.
    std::vector<std::thread> workers;
    {
        std::lock_guard guard(d.lock);
        workers.swap(d.workers);
    }
    for (std::thread &worker : workers)
        worker.join();
    // Closed only after every thread has been joined, so none polls or reads a closed descriptor.
    for (int fd : {d.listenFd, d.wakePipe[0], d.wakePipe[1]})
        if (fd >= 0)
            ::close(fd);
}

void HttpTestServer::Impl::acceptLoop()
{
    for (;;) {
        // Waits without a time-out; any event on the wake pipe means the server is stopping.
        pollfd fds[2] = {{listenFd, POLLIN, 0}, {wakePipe[0], POLLIN, 0}};
        if (::poll(fds, 2, -1) < 0)
            continue;
        if (fds[1].revents)
            return;
        if (!(fds[0].revents & POLLIN))
            continue;
        const int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0)
            continue;
        std::lock_guard guard(lock);
        // Checked under the lock after accepting, so no worker starts once stopping is set.
        if (stopping) {
            ::close(fd);
            return;
        }
        const int delay = handshakeDelays.isEmpty() ? 0 : handshakeDelays.takeFirst();
        // Each worker adds its own thread's CPU time once its answer is done.
        workers.emplace_back([this, fd, delay] {
            serve(fd, delay);
            endedCpuNs += threadCpuNs(CLOCK_THREAD_CPUTIME_ID);
        });
    }
}

void HttpTestServer::Impl::serve(int fd, int handshakeDelayMs)
{
    // A client that never sends (or refuses our certificate silently) must not hold the test up.
    timeval timeout{5, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    SSL *ssl = nullptr;
    if (tls) {
        // A stop during the delay drops the connection before any handshake.
        if (handshakeDelayMs > 0 && waitOrStop(handshakeDelayMs)) {
            ::close(fd);
            return;
        }
        ssl = SSL_new(ctx.get());
        SSL_set_fd(ssl, fd);
        // A failed handshake is neither logged nor answered.
        if (SSL_accept(ssl) != 1) {
            SSL_free(ssl);
            ::close(fd);
            return;
        }
    }
    // From here every return closes the connection through its destructor.
    Connection connection(fd, ssl);
    QByteArray request;
    char buffer[4096];
    // Only the request head is read, up to the blank line or 64 KiB; a head that reaches 64 KiB
    // without one is parsed whole, since indexOf then gives -1 and left keeps everything.
    while (!request.contains("\r\n\r\n") && request.size() < 65536) {
        const long n = connection.read(buffer, sizeof buffer);
        if (n <= 0)
            return;
        request.append(buffer, n);
    }
    LoggedRequest logged;
    logged.arrived = std::chrono::steady_clock::now();
    // Lines split on '\n', with trimmed removing the '\r'. "GET /a?b=1 HTTP/1.1" gives method
    // "GET", target "/a?b=1", path "/a".
    const QList<QByteArray> lines = request.left(request.indexOf("\r\n\r\n")).split('\n');
    const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
    logged.method = requestLine.value(0);
    logged.target = requestLine.value(1);
    logged.path = logged.target.left(logged.target.indexOf('?') < 0 ? logged.target.size()
                                                                    : logged.target.indexOf('?'));
    for (qsizetype i = 1; i < lines.size(); ++i) {
        const QByteArray line = lines[i].trimmed();
        const qsizetype colon = line.indexOf(':');
        // Names are lower-cased; a repeated header keeps its last value.
        if (colon > 0)
            logged.headers.insert(line.left(colon).trimmed().toLower(), line.mid(colon + 1).trimmed());
    }
    TestRoute route;
    bool found = false;
    {
        std::lock_guard guard(lock);
        log.append(logged);
        // The exact target is tried first: a route for "/a" answers "/a?b=1" unless "/a?b=1" has
        // its own.
        for (const QByteArray &key : {logged.target, logged.path}) {
            if (routes.contains(key)) {
                route = routes.value(key);
                found = true;
                break;
            }
        }
    }
    if (!found) {
        route.status = 404;
        route.body = "no such page";
        route.contentType = "text/plain";
    }
    // Holds the connection open without answering until the server stops.
    if (route.stall) {
        waitOrStop(-1);
        return;
    }
    // A stop during the delay ends the connection with no answer.
    if (route.delayMs > 0 && waitOrStop(route.delayMs))
        return;
    QByteArray answer =
        "HTTP/1.1 " + QByteArray::number(route.status) + ' ' + reasonOf(route.status) + "\r\n";
    if (!route.contentType.isEmpty())
        answer += "Content-Type: " + route.contentType + "\r\n";
    for (const auto &header : route.headers)
        answer += header.first + ": " + header.second + "\r\n";
    // Every answer closes its connection, and Content-Length is the body's size even for HEAD.
    answer += "Content-Length: " + QByteArray::number(route.body.size()) + "\r\nConnection: close\r\n\r\n";
    // The first piece goes at once and each later one after trickleMs: a 10-byte body with
    // trickleBytes 4 goes as 4, 4 and 2 bytes with two waits. A stop during a wait ends the
    // answer.
    if (logged.method != "HEAD" && route.trickleBytes > 0) {
        if (!connection.write(answer))
            return;
        for (qsizetype at = 0; at < route.body.size(); at += route.trickleBytes) {
            if ((at > 0 && waitOrStop(route.trickleMs)) ||
                !connection.write(route.body.mid(at, route.trickleBytes)))
                return;
        }
        return;
    }
    // HEAD gets the head only.
    if (logged.method != "HEAD")
        answer += route.body;
    connection.write(answer);
}

QString HttpTestServer::startError() const
{
    return m_impl->startError;
}

int HttpTestServer::port() const
{
    return m_impl->port;
}

QString HttpTestServer::url(const QString &path, const QString &host) const
{
    return QStringLiteral("%1://%2:%3%4")
        .arg(m_impl->tls ? "https" : "http", host)
        .arg(m_impl->port)
        .arg(path);
}

void HttpTestServer::setRoute(const QByteArray &target, const TestRoute &route)
{
    std::lock_guard guard(m_impl->lock);
    // Replaces any route already set for the same target.
    m_impl->routes.insert(target, route);
}

void HttpTestServer::setPage(const QByteArray &target, const QByteArray &html)
{
    TestRoute route;
    route.body = html;
    setRoute(target, route);
}

// A copy, taken under the lock, of the requests since the last clearLog.
QList<LoggedRequest> HttpTestServer::requests() const
{
    std::lock_guard guard(m_impl->lock);
    return m_impl->log;
}

// Matches the path without its query, so "/a?b=1" counts as a hit of "/a".
int HttpTestServer::hits(const QByteArray &path) const
{
    std::lock_guard guard(m_impl->lock);
    int count = 0;
    for (const LoggedRequest &request : m_impl->log)
        count += request.path == path ? 1 : 0;
    return count;
}

int64_t HttpTestServer::cpuNs() const
{
    // The acceptor's so far, and the workers' that ended (one still answering is counted when it
    // ends).
    int64_t total = m_impl->endedCpuNs;
    // The acceptor's own clock, read while it still runs.
    clockid_t clock;
    if (m_impl->acceptor.joinable() && pthread_getcpuclockid(m_impl->acceptor.native_handle(), &clock) == 0)
        total += threadCpuNs(clock);
    return total;
}

void HttpTestServer::setHandshakeDelays(const QList<int> &ms)
{
    std::lock_guard guard(m_impl->lock);
    // Replaces any delays not yet used.
    m_impl->handshakeDelays = ms;
}

void HttpTestServer::clearLog()
{
    std::lock_guard guard(m_impl->lock);
    m_impl->log.clear();
}

namespace {

// Runs openssl in `folder`.
bool runOpenssl(const QString &folder, const QStringList &arguments, QString *whyNot)
{
    // Merged output puts openssl's error text into the reason.
    ProgramOptions options;
    options.workingFolder = folder;
    options.output = ProgramOptions::Output::Merged;
    const ProgramResult run = runProgram(QStringLiteral("openssl"), arguments, options);
    if (!run.succeeded()) {
        *whyNot = QStringLiteral("openssl %1 failed: %2")
                      .arg(arguments.value(0), QString::fromLocal8Bit(run.out) + run.whyNotStarted);
        return false;
    }
    return true;
}

} // namespace

bool makeTestCertificates(const QString &folder, TestCertificates *out, QString *whyNot)
{
    if (QStandardPaths::findExecutable(QStringLiteral("openssl")).isEmpty()) {
        *whyNot = QStringLiteral("the openssl tool is not installed");
        return false;
    }
    const QStringList newKey = {QStringLiteral("-newkey"), QStringLiteral("ec"), QStringLiteral("-pkeyopt"),
                                QStringLiteral("ec_paramgen_curve:prime256v1"), QStringLiteral("-nodes")};
    const QString names = QStringLiteral("subjectAltName=IP:127.0.0.1,DNS:localhost,DNS:*.lab.test");
    // Extensions for signing the server certificate: its names and that it is no CA.
    QFile extensions(folder + QStringLiteral("/server.ext"));
    if (!extensions.open(QIODevice::WriteOnly) ||
        extensions.write(names.toLatin1() + "\nbasicConstraints=CA:FALSE\n") < 0) {
        *whyNot = QStringLiteral("cannot write '%1'").arg(extensions.fileName());
        return false;
    }
    extensions.close();
    // Chained with && so the first failure stops the rest and keeps its reason; the CA must exist
    // before it signs, and the request before the x509 step. -nodes leaves the keys unencrypted so
    // the server loads them without a passphrase.
    const bool made =
        runOpenssl(folder,
                   QStringList{"req", "-x509"} + newKey +
                       QStringList{"-keyout", "ca.key", "-out", "ca.pem", "-days", "2", "-subj",
                                   "/CN=Plintor Test CA", "-addext", "basicConstraints=critical,CA:TRUE",
                                   "-addext", "keyUsage=critical,keyCertSign,cRLSign"},
                   whyNot) &&
        runOpenssl(folder,
                   QStringList{"req"} + newKey +
                       QStringList{"-keyout", "server.key", "-out", "server.csr", "-subj", "/CN=127.0.0.1"},
                   whyNot) &&
        runOpenssl(folder,
                   {"x509", "-req", "-in", "server.csr", "-CA", "ca.pem", "-CAkey", "ca.key",
                    "-CAcreateserial", "-out", "server.pem", "-days", "2", "-extfile", "server.ext"},
                   whyNot) &&
        runOpenssl(folder,
                   QStringList{"req", "-x509"} + newKey +
                       QStringList{"-keyout", "self.key", "-out", "self.pem", "-days", "2", "-subj",
                                   "/CN=127.0.0.1", "-addext", names},
                   whyNot);
    if (!made)
        return false;
    // The paths are filled in only when every step succeeded.
    out->caFile = folder + QStringLiteral("/ca.pem");
    out->serverCert = folder + QStringLiteral("/server.pem");
    out->serverKey = folder + QStringLiteral("/server.key");
    out->selfSignedCert = folder + QStringLiteral("/self.pem");
    out->selfSignedKey = folder + QStringLiteral("/self.key");
    return true;
}
