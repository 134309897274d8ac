#include "InstanceChannel.h"

#include "platform/files/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QLocalSocket>
#include <QSocketNotifier>
#include <QTimer>
#include <QtEndian>

#include <cerrno>
#include <cstring>
#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int kHeaderBytes = 4;
constexpr char kAccepted = 1;
constexpr char kRefused = 0;
// A connection that has not sent its command by then is dropped, so no half-open client keeps
// a socket of ours.
constexpr int kReadTimeoutMs = 5000;
constexpr int kConnectTimeoutMs = 2000;
// The running program may be busy for a moment before it reads the command.
constexpr int kAnswerTimeoutMs = 10000;
// Starts that arrive together wait in the kernel's queue until they are taken.
constexpr int kListenBacklog = 16;
// With no descriptor left and no connection of ours to let go of, accepting waits this long
// before it tries again (the connections wait in the kernel's queue meanwhile).
constexpr int kRetryMs = 500;

// A folder only this user can enter: the user's runtime folder normally is one.
bool isPrivateFolder(const QString &path)
{
    if (path.isEmpty() || !QDir::isAbsolutePath(path))
        return false;
    struct stat info {};
    if (::stat(QFile::encodeName(path).constData(), &info) != 0)
        return false;
    return S_ISDIR(info.st_mode) && info.st_uid == ::getuid() && (info.st_mode & 077) == 0;
}

QString privateRuntimeFolder()
{
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (isPrivateFolder(runtime))
        return QDir::cleanPath(runtime);
    const QString settings = platform::settingsFolder();
    if (settings.isEmpty())
        return {};
    const QString run = settings + QStringLiteral("run");
    if (!QDir().mkpath(run))
        return {};
    ::chmod(QFile::encodeName(run).constData(), 0700);
    return isPrivateFolder(run) ? run : QString();
}

std::optional<uid_t> peerUser(qintptr descriptor)
{
    ucred credentials{};
    socklen_t length = sizeof credentials;
    if (::getsockopt(int(descriptor), SOL_SOCKET, SO_PEERCRED, &credentials, &length) != 0 ||
        length != sizeof credentials)
        return std::nullopt;
    return credentials.uid;
}

void answer(QLocalSocket *socket, bool accepted)
{
    socket->write(accepted ? &kAccepted : &kRefused, 1);
    socket->disconnectFromServer(); // sends what is buffered first
}

} // namespace

QString InstanceChannel::socketPath()
{
    const QString folder = privateRuntimeFolder();
    if (folder.isEmpty())
        return {};
    // One program per settings folder: two programs would overwrite each other's settings file.
    const QByteArray key =
        QCryptographicHash::hash(platform::settingsFolder().toUtf8(), QCryptographicHash::Sha1);
    return folder + QStringLiteral("/plintor-") + QString::fromLatin1(key.toHex().left(16)) +
           QStringLiteral(".socket");
}

InstanceChannel::HandOver InstanceChannel::handOver(const QString &path, const QString &command)
{
    if (path.isEmpty())
        return HandOver::NoInstance;
    QLocalSocket socket;
    socket.connectToServer(path);
    if (!socket.waitForConnected(kConnectTimeoutMs))
        return HandOver::NoInstance;
    const QByteArray bytes = command.toUtf8();
    if (bytes.size() > kMaxCommandBytes)
        return HandOver::Refused;
    char header[kHeaderBytes];
    qToBigEndian(quint32(bytes.size()), header);
    socket.write(header, kHeaderBytes);
    socket.write(bytes);
    while (socket.bytesToWrite() > 0) {
        if (!socket.waitForBytesWritten(kAnswerTimeoutMs))
            return HandOver::Refused;
    }
    while (socket.bytesAvailable() < 1) {
        if (!socket.waitForReadyRead(kAnswerTimeoutMs))
            return HandOver::Refused;
    }
    char reply = kRefused;
    socket.read(&reply, 1);
    return reply == kAccepted ? HandOver::Accepted : HandOver::Refused;
}

InstanceChannel::InstanceChannel(Handler handler, uid_t allowedUser, QObject *parent)
    : QObject(parent)
    , m_handler(std::move(handler))
    , m_allowedUser(allowedUser)
{
    m_retry.setSingleShot(true);
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [this] {
        if (m_notifier) {
            m_notifier->setEnabled(true);
            acceptConnections();
        } else if (!openListener()) {
            m_retry.start();
        }
    });
}

InstanceChannel::~InstanceChannel()
{
    closeListener(); // the connections, its children, go with it
}

bool InstanceChannel::listen(const QString &path)
{
    if (path.isEmpty() || isListening())
        return false;
    // Listening replaces whatever socket is at the path, so a program that still answers there
    // must be found first; a socket left behind by a program that ended is simply replaced.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        probe.abort();
        return false;
    }
    const QByteArray name = QFile::encodeName(path);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(name.constData());
    m_path = path;
    return openListener();
}

// Our own listening socket rather than QLocalServer's: that one closes itself and removes its
// socket file on the first failed accept, which running out of descriptors causes.
// The socket is made under a name of its own and linked to the path once it listens: a second
// start that finds the path must find a program that answers, or it would take the socket for
// one left behind, replace it and run beside us on the same settings.
bool InstanceChannel::openListener()
{
    const QByteArray name = QFile::encodeName(m_path);
    const QByteArray making = QFile::encodeName(QFileInfo(m_path).absolutePath()) + "/.plintor-" +
                              QByteArray::number(::getpid());
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    if (name.isEmpty() || size_t(name.size()) >= sizeof address.sun_path ||
        size_t(making.size()) >= sizeof address.sun_path)
        return false;
    std::memcpy(address.sun_path, making.constData(), size_t(making.size()));
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    if (fd < 0)
        return false;
    struct stat info {};
    // One of ours left by a start that was cut short in here.
    if (::lstat(making.constData(), &info) == 0 && S_ISSOCK(info.st_mode))
        ::unlink(making.constData());
    // The folder is this user's alone; the socket file is made so too. The link fails when
    // another program has put its socket at the path meanwhile: that one stays.
    const bool made = ::bind(fd, reinterpret_cast<const sockaddr *>(&address), sizeof address) == 0;
    if (!made || ::chmod(making.constData(), 0600) != 0 || ::listen(fd, kListenBacklog) != 0 ||
        ::link(making.constData(), name.constData()) != 0 || ::lstat(name.constData(), &info) != 0) {
        const int error = errno;
        ::close(fd);
        if (made)
            ::unlink(making.constData());
        qWarning("cannot listen at %s: %s", name.constData(), std::strerror(error));
        return false;
    }
    ::unlink(making.constData());
    m_listener = fd;
    m_device = info.st_dev;
    m_inode = info.st_ino;
    m_notifier = new QSocketNotifier(fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &InstanceChannel::acceptConnections);
    return true;
}

// Closing removes the socket file, unless another program has put its own at the path since.
void InstanceChannel::closeListener()
{
    if (m_listener < 0)
        return;
    delete m_notifier;
    m_notifier = nullptr;
    ::close(m_listener);
    m_listener = -1;
    const QByteArray name = QFile::encodeName(m_path);
    struct stat info {};
    if (::lstat(name.constData(), &info) == 0 && info.st_dev == m_device && info.st_ino == m_inode)
        ::unlink(name.constData());
}

void InstanceChannel::acceptConnections()
{
    while (m_listener >= 0) {
        const int fd = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (fd >= 0) {
            take(fd);
            continue;
        }
        switch (errno) {
        case EAGAIN:
#if EWOULDBLOCK != EAGAIN
        case EWOULDBLOCK:
#endif
            return;
        case EINTR:
        case ECONNABORTED:
        case EPROTO:
            continue; // that one connection is gone; the others still wait
        case EMFILE:
        case ENFILE:
        case ENOBUFS:
        case ENOMEM:
            // Out of descriptors or memory: an idle connection of ours makes room; without one,
            // accepting pauses (the notifier would fire again at once) and starts again soon.
            if (!m_waiting.isEmpty()) {
                dropOldest();
                continue;
            }
            m_notifier->setEnabled(false);
            m_retry.start();
            return;
        default:
            // The listening socket itself failed: listen anew at the same path.
            qWarning("the single-instance channel failed (%s); it listens again", std::strerror(errno));
            closeListener();
            if (!openListener())
                m_retry.start();
            return;
        }
    }
}

void InstanceChannel::take(int descriptor)
{
    const std::optional<uid_t> user = peerUser(descriptor);
    if (!user || *user != m_allowedUser) {
        qWarning("refused a command from another user");
        ::close(descriptor);
        return;
    }
    if (m_waiting.size() >= kMaxConnections)
        dropOldest();
    auto *socket = new QLocalSocket(this);
    if (!socket->setSocketDescriptor(descriptor, QLocalSocket::ConnectedState, QIODevice::ReadWrite)) {
        ::close(descriptor);
        delete socket;
        return;
    }
    m_waiting.append(socket);
    connect(socket, &QLocalSocket::disconnected, this, [this, socket] {
        forget(socket);
        socket->deleteLater();
    });
    QTimer::singleShot(kReadTimeoutMs, socket, [this, socket] {
        forget(socket);
        socket->abort();
        socket->deleteLater();
    });
    connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
    if (socket->bytesAvailable() > 0)
        readCommand(socket);
}

// Frees its descriptor at once: the room is needed now.
void InstanceChannel::dropOldest()
{
    QLocalSocket *oldest = m_waiting.takeFirst();
    oldest->disconnect(this);
    oldest->abort();
    oldest->deleteLater();
}

void InstanceChannel::forget(QLocalSocket *socket)
{
    m_waiting.removeOne(socket);
}

void InstanceChannel::readCommand(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    socket->peek(header, kHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length > quint32(kMaxCommandBytes)) {
        disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
        forget(socket);
        answer(socket, false);
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length))
        return;
    socket->skip(kHeaderBytes);
    const QByteArray bytes = socket->read(length);
    // Only the first command of a connection counts; an answered one waits no more.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    forget(socket);
    const QString command = QString::fromUtf8(bytes);
    const bool accepted = m_handler && command.toUtf8() == bytes && m_handler(command);
    answer(socket, accepted);
}
