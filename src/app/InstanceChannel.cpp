#include "InstanceChannel.h"

#include "platform/Paths.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLocalSocket>
#include <QTimer>
#include <QtEndian>

#include <optional>

#include <sys/socket.h>
#include <sys/stat.h>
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
    m_server.setSocketOptions(QLocalServer::UserAccessOption);
    connect(&m_server, &QLocalServer::newConnection, this, &InstanceChannel::acceptConnections);
}

InstanceChannel::~InstanceChannel() = default; // closing the server removes its socket file

bool InstanceChannel::listen(const QString &path)
{
    if (path.isEmpty())
        return false;
    // Listening replaces whatever file is at the path, so a program that still answers there
    // must be found first; a socket left behind by a program that ended is simply replaced.
    QLocalSocket probe;
    probe.connectToServer(path);
    if (probe.waitForConnected(kConnectTimeoutMs)) {
        probe.abort();
        return false;
    }
    QLocalServer::removeServer(path);
    return m_server.listen(path);
}

void InstanceChannel::acceptConnections()
{
    while (QLocalSocket *socket = m_server.nextPendingConnection()) {
        connect(socket, &QLocalSocket::disconnected, socket, &QObject::deleteLater);
        const std::optional<uid_t> user = peerUser(socket->socketDescriptor());
        if (!user || *user != m_allowedUser) {
            qWarning("refused a command from another user");
            socket->abort();
            socket->deleteLater();
            continue;
        }
        QTimer::singleShot(kReadTimeoutMs, socket, [socket] { socket->abort(); });
        connect(socket, &QLocalSocket::readyRead, this, [this, socket] { readCommand(socket); });
        if (socket->bytesAvailable() > 0)
            readCommand(socket);
    }
}

void InstanceChannel::readCommand(QLocalSocket *socket)
{
    if (socket->bytesAvailable() < kHeaderBytes)
        return;
    char header[kHeaderBytes];
    socket->peek(header, kHeaderBytes);
    const quint32 length = qFromBigEndian<quint32>(header);
    if (length > quint32(kMaxCommandBytes)) {
        answer(socket, false);
        return;
    }
    if (socket->bytesAvailable() < kHeaderBytes + qint64(length))
        return;
    socket->skip(kHeaderBytes);
    const QByteArray bytes = socket->read(length);
    // Only the first command of a connection counts.
    disconnect(socket, &QLocalSocket::readyRead, this, nullptr);
    const QString command = QString::fromUtf8(bytes);
    const bool accepted = m_handler && command.toUtf8() == bytes && m_handler(command);
    answer(socket, accepted);
}
