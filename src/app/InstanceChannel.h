#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <QTimer>

#include <functional>

#include <sys/types.h>
#include <unistd.h>

class QLocalSocket;
class QSocketNotifier;

// The single-instance channel: the running program listens on a local socket in a folder only
// this user can enter, and a second start hands its command text ("[Browse(\"FOLDER\")]", or an
// empty text that asks for the window only) over and ends. The listener takes commands only from processes of its own user (checked on every
// connection), reads at most kMaxCommandBytes, and answers each with one byte: accepted or
// refused. It holds at most kMaxConnections connections that have not sent their command,
// dropping the oldest for a new one, and it keeps listening when the process runs out of
// descriptors: a flood of idle connections can neither end the channel nor let a second program
// start on the same settings. UI thread only.
//
// On the wire: the command's length in UTF-8 bytes (4 bytes, big-endian), the bytes, and the
// one-byte answer back.
class InstanceChannel final : public QObject {
    Q_OBJECT
public:
    // Takes one command; true when it was carried out.
    using Handler = std::function<bool(const QString &command)>;
    enum class HandOver { NoInstance, Accepted, Refused };

    // A folder path is at most 4096 bytes; the markers and some slack fit easily beside it.
    static constexpr int kMaxCommandBytes = 16 * 1024;
    // Far more than the starts a user makes at once; each costs a descriptor while it waits.
    static constexpr qsizetype kMaxConnections = 32;

    // The socket of this user's program for the current settings folder: in the user's runtime
    // folder, or else in a private folder under the settings folder. Empty when neither is
    // available.
    static QString socketPath();
    // Sends `command` to the program listening at `path` and waits (a few seconds at most) for
    // its answer.
    static HandOver handOver(const QString &path, const QString &command);

    explicit InstanceChannel(Handler handler, uid_t allowedUser = ::getuid(), QObject *parent = nullptr);
    ~InstanceChannel() override;

    // Listens at `path`. A socket that a program left behind when it ended is replaced; one that
    // still answers is not (false then).
    bool listen(const QString &path);
    bool isListening() const { return m_listener >= 0; }

private:
    bool openListener();
    void closeListener();
    void acceptConnections();
    void take(int descriptor);
    void dropOldest();
    void forget(QLocalSocket *socket);
    void readCommand(QLocalSocket *socket);

    Handler m_handler;
    uid_t m_allowedUser;
    QString m_path;
    int m_listener = -1;
    dev_t m_device = 0; // the socket file we made, so that we remove only that one
    ino_t m_inode = 0;
    QSocketNotifier *m_notifier = nullptr;
    QList<QLocalSocket *> m_waiting; // connections whose command has not come, oldest first
    QTimer m_retry;                  // accepting again after the process ran out of descriptors
};
