/*
 * Tests the channel through which a second start of the program passes a command to the one
 * already running, over a local socket. A listener, made with a handler and optionally a user id,
 * binds a path with listen(). Clients call the static handOver(), which returns Accepted, Refused
 * or NoInstance, from a thread of their own, because the listener answers only while this thread's
 * event loop runs. The file-local helpers open raw POSIX connections that never send anything.
 * They check the socket's folder and permissions, stale and live sockets, oversized commands,
 * foreign users and the limit on idle connections.
 */
#include "app/InstanceChannel.h"

#include "UserFolders.h"
#include "app/AppPlintor.h"
#include "app/BrowseCommand.h"
#include "uikit/FolderBrowser.h"
#include "settings/VarMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLocalSocket>
#include <QTest>
#include <QtEndian>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <future>
#include <vector>

#include <sys/inotify.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

// The client side runs on a thread of its own: it blocks until the answer comes, and the
// listener answers on this thread's event loop.
InstanceChannel::HandOver handOverFromAnotherThread(const QString &path, const QString &command)
{
    // std::launch::async forces a new thread. qWaitFor keeps this thread's event loop running so
    // the listener can reply. If the 20 s wait fails, get() still blocks until handOver returns.
    auto result = std::async(std::launch::async, [=] { return InstanceChannel::handOver(path, command); });
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return result.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    return result.get();
}

// A client connection that sends nothing, made from a thread of its own (the listener accepts on
// this thread's event loop); -1 when it cannot connect.
int idleConnection(const QString &path)
{
    const int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const QByteArray name = QFile::encodeName(path);
    // At most sizeof sun_path minus 1 bytes are copied, so the zero-initialised address keeps a
    // terminating NUL. A longer path is cut short.
    std::memcpy(address.sun_path, name.constData(),
                std::min(size_t(name.size()), sizeof address.sun_path - 1));
    if (::connect(fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the other end has closed the connection (nothing is ever sent on these).
bool isClosedByPeer(int fd)
{
    char byte;
    // MSG_PEEK leaves any byte unread. MSG_DONTWAIT makes an open, idle connection return -1
    // (EAGAIN) at once, so only an orderly close, which reads 0, counts. A reset also gives -1 and
    // counts as open.
    return ::recv(fd, &byte, 1, MSG_DONTWAIT | MSG_PEEK) == 0;
}

// Installed through FolderBrowser::setInstance, it records each folder passed to browseFolder and
// reports success. browseLocation succeeds without recording anything.
class RecordingBrowser final : public FolderBrowser {
public:
    bool browseFolder(const QString &folder, Depth, ListMode) override
    {
        folders << folder;
        return true;
    }
    bool browseLocation(const QString &, ListMode) override { return true; }
    QStringList folders;
};

} // namespace

TEST(InstanceChannel, SocketLivesInAFolderOnlyThisUserCanEnter)
{
    UserFolders folders;
    const QString path = InstanceChannel::socketPath();
    EXPECT_EQ(QFileInfo(path).absolutePath(), folders.runtime());

    // A runtime folder others may enter is not used: a private one under the settings is.
    QFile::setPermissions(folders.runtime(), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                                 QFile::ReadOther | QFile::ExeOther);
    // Once the runtime folder has read and search bits for others, socketPath() no longer uses it
    // and falls back to "run" under the settings folder.
    const QString fallback = InstanceChannel::socketPath();
    EXPECT_EQ(QFileInfo(fallback).absolutePath(), folders.settingsFolder() + QStringLiteral("run"));
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(QFileInfo(fallback).absolutePath()).constData(), &info), 0);
    // 077 masks the group and other permission bits, so zero means only the owner can reach the
    // folder.
    EXPECT_EQ(info.st_mode & 077, 0u);

    InstanceChannel channel([](const QString &) { return true; });
    ASSERT_TRUE(channel.listen(fallback));
    ASSERT_EQ(::stat(QFile::encodeName(fallback).constData(), &info), 0);
    EXPECT_TRUE(S_ISSOCK(info.st_mode));
    // The socket itself must also carry no group or other bits, not just its folder.
    EXPECT_EQ(info.st_mode & 077, 0u);
}

TEST(InstanceChannel, RunningProgramCarriesOutCommandsFromASecondStart)
{
    UserFolders folders;
    RecordingBrowser browser;
    FolderBrowser::setInstance(&browser);
    const QString folder = folders.root() + QStringLiteral("/Music \"Live\"");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        // InitInstance is expected to start listening at socketPath(), which the stat below
        // confirms.
        CAppPlintor app(Settings::RootPtr(new Settings::CVarMap));
        ASSERT_TRUE(app.InitInstance());
        const QString path = InstanceChannel::socketPath();
        struct stat info {};
        ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0) << "the program does not listen";
        ASSERT_TRUE(S_ISSOCK(info.st_mode));

        struct Case {
            const char *name;
            QString command;
            InstanceChannel::HandOver expected;
        };
        // "malformed" stops after the opening quote. "missing folder" names a folder that was
        // never created. "too long" puts kMaxCommandBytes characters inside the command's own
        // syntax, so the formatted command is over the limit.
        const Case cases[] = {
            {"a folder", BrowseCommand::format(folder), InstanceChannel::HandOver::Accepted},
            {"malformed", QStringLiteral("[Browse(\"") + folder, InstanceChannel::HandOver::Refused},
            {"missing folder", BrowseCommand::format(folder + QStringLiteral("x")),
             InstanceChannel::HandOver::Refused},
            {"too long", BrowseCommand::format(QString(InstanceChannel::kMaxCommandBytes, QLatin1Char('a'))),
             InstanceChannel::HandOver::Refused},
        };
        for (const Case &c : cases) {
            SCOPED_TRACE(c.name);
            browser.folders.clear();
            EXPECT_EQ(handOverFromAnotherThread(path, c.command), c.expected);
            // The browser records a folder only for an accepted command. A refused command must
            // leave it empty.
            EXPECT_EQ(browser.folders, c.expected == InstanceChannel::HandOver::Accepted ? QStringList{folder}
                                                                                         : QStringList{});
        }
        // ExitInstance removes the socket file, so a later handOver finds nobody and reports
        // NoInstance instead of Refused.
        app.ExitInstance();
        EXPECT_FALSE(QFileInfo::exists(path)); // a later start becomes the running program
        EXPECT_EQ(InstanceChannel::handOver(path, BrowseCommand::format(folder)),
                  InstanceChannel::HandOver::NoInstance);
    }
    FolderBrowser::setInstance(nullptr);
}

TEST(InstanceChannel, RefusesOtherUsersAndOversizedCommands)
{
    UserFolders folders;
    int handled = 0;
    const auto handler = [&handled](const QString &) {
        ++handled;
        return true;
    };
    const QString path = folders.runtime() + QStringLiteral("/channel.socket");
    const QString command = BrowseCommand::format(folders.root());
    {
        // The expected user id is the real one plus 1, so the connecting peer never matches and
        // the handler must not run.
        InstanceChannel foreign(handler, ::getuid() + 1); // as if this test ran as another user
        ASSERT_TRUE(foreign.listen(path));
        EXPECT_EQ(handOverFromAnotherThread(path, command), InstanceChannel::HandOver::Refused);
        EXPECT_EQ(handled, 0);
    }

    InstanceChannel channel(handler);
    ASSERT_TRUE(channel.listen(path));
    // A client that announces more than the limit gets a refusal, whatever it sends next.
    auto answer = std::async(std::launch::async, [&] {
        QLocalSocket socket;
        socket.connectToServer(path);
        if (!socket.waitForConnected(5000))
            return QByteArray("no connection");
        char header[4];
        // A 4-byte big-endian length of 64 MiB, well over the limit, followed by only 1024 bytes.
        // The refusal must come without waiting for the announced bytes.
        qToBigEndian(quint32(64 * 1024 * 1024), header);
        socket.write(header, 4);
        socket.write(QByteArray(1024, 'a'));
        socket.waitForBytesWritten(5000);
        // Waits until at least one byte arrives or a 10 s wait fails, then returns whatever came
        // in. The expected refusal is a single zero byte.
        while (socket.bytesAvailable() < 1 && socket.waitForReadyRead(10000)) {
        }
        return socket.readAll();
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 20000));
    EXPECT_EQ(answer.get(), QByteArray(1, '\0'));
    EXPECT_EQ(handled, 0);

    // After the refusal the same listener still accepts a well-formed command.
    EXPECT_EQ(handOverFromAnotherThread(path, command), InstanceChannel::HandOver::Accepted);
    EXPECT_EQ(handled, 1);
}

TEST(InstanceChannel, ReplacesASocketLeftBehindButNotALiveOne)
{
    UserFolders folders;
    const QString path = folders.runtime() + QStringLiteral("/channel.socket");
    {
        // A program that ended without removing its socket.
        const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
        ASSERT_GE(fd, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        const QByteArray name = QFile::encodeName(path);
        ASSERT_LT(size_t(name.size()), sizeof address.sun_path);
        std::memcpy(address.sun_path, name.constData(), size_t(name.size()));
        // Binding creates the socket file. Closing without unlink leaves a file at the path that
        // nobody listens on.
        ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr *>(&address), sizeof address), 0);
        ::close(fd);
        ASSERT_TRUE(QFileInfo::exists(path));
    }
    InstanceChannel first([](const QString &) { return true; });
    // listen() must take over the stale file. The second listen() fails because a live listener
    // now holds the path, and the first keeps listening.
    EXPECT_TRUE(first.listen(path));
    InstanceChannel second([](const QString &) { return true; });
    EXPECT_FALSE(second.listen(path));
    EXPECT_TRUE(first.isListening());
    EXPECT_EQ(handOverFromAnotherThread(path, BrowseCommand::format(folders.root())),
              InstanceChannel::HandOver::Accepted);
}

// A second start that finds the socket must find the program listening there: one that found it
// not yet listening would take it for a socket left behind, replace it and run as a second
// program. Each time the name appears, a thread connects at once, while this one may still be
// inside listen().
TEST(InstanceChannel, TheSocketAppearsOnlyOnceItListens)
{
    UserFolders folders;
    const QString path = folders.runtime() + QStringLiteral("/channel.socket");
    // IN_MOVED_TO also reports a name that appears by rename, not only by creation.
    const int watch = ::inotify_init1(IN_CLOEXEC);
    ASSERT_GE(watch, 0);
    ASSERT_GE(::inotify_add_watch(watch, QFile::encodeName(folders.runtime()).constData(),
                                  IN_CREATE | IN_MOVED_TO),
              0);
    constexpr int kRounds = 40;
    std::atomic<int> tried = 0;
    auto connecting = std::async(std::launch::async, [&] {
        std::vector<int> errors;
        // Aligned so the buffer can be read as inotify_event records.
        alignas(inotify_event) char buffer[4096];
        while (tried < kRounds) {
            const ssize_t got = ::read(watch, buffer, sizeof buffer);
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const inotify_event *>(buffer + at);
                // Each record is a fixed header followed by len name bytes, so the next record
                // starts after both.
                at += ssize_t(sizeof(inotify_event) + event->len);
                // Events with no name, or for other files in the folder, do not count as a round.
                if (event->len == 0 || std::strcmp(event->name, "channel.socket") != 0)
                    continue;
                const int fd = idleConnection(path);
                // A 0 means the connection was made. Otherwise errno from socket or connect is
                // kept for the report below.
                errors.push_back(fd >= 0 ? 0 : errno);
                if (fd >= 0)
                    ::close(fd);
                ++tried;
            }
        }
        return errors;
    });
    // The channel is destroyed at the end of each round, removing its socket, so the next listen()
    // makes the name appear again. The final directory check relies on this.
    for (int round = 0; round < kRounds; ++round) {
        InstanceChannel channel([](const QString &) { return true; });
        ASSERT_TRUE(channel.listen(path));
        ASSERT_TRUE(QTest::qWaitFor([&] { return tried > round; }, 10000));
    }
    const std::vector<int> errors = connecting.get();
    ::close(watch);
    ASSERT_EQ(errors.size(), size_t(kRounds));
    for (size_t i = 0; i < errors.size(); ++i)
        EXPECT_EQ(errors[i], 0) << "round " << i << ": " << std::strerror(errors[i]);
    // System lists socket files and Hidden lists dot-files, so neither type of leftover escapes
    // the check.
    EXPECT_EQ(QDir(folders.runtime()).entryList(QDir::System | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList()) << "nothing is left behind";
}

// Connections that never send their command are held up to a limit; past it the oldest go
// first, and a start that does send its command is still carried out.
TEST(InstanceChannel, HoldsAFewIdleConnectionsDroppingTheOldestFirst)
{
    UserFolders folders;
    const QString path = folders.runtime() + QStringLiteral("/channel.socket");
    int handled = 0;
    // Counts each call and always accepts, since the incremented count is above 0.
    InstanceChannel channel([&handled](const QString &) { return ++handled > 0; });
    ASSERT_TRUE(channel.listen(path));

    constexpr int kExtra = 8;
    // kExtra connections over the limit. One thread connects them in order, so fds runs from
    // oldest to newest.
    const int count = int(InstanceChannel::kMaxConnections) + kExtra;
    auto connecting = std::async(std::launch::async, [&] {
        std::vector<int> fds;
        for (int i = 0; i < count; ++i)
            fds.push_back(idleConnection(path));
        return fds;
    });
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return connecting.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }, 10000));
    const std::vector<int> fds = connecting.get();
    ASSERT_EQ(std::count(fds.begin(), fds.end(), -1), 0);
    // The kExtra oldest must be closed by the listener, and the kMaxConnections newest must stay
    // open.
    ASSERT_TRUE(QTest::qWaitFor(
        [&] { return std::all_of(fds.begin(), fds.begin() + kExtra, isClosedByPeer); }, 5000));
    for (int i = kExtra; i < count; ++i)
        EXPECT_FALSE(isClosedByPeer(fds[size_t(i)])) << "connection " << i;

    // With the idle connections at the limit, a start that sends its command must still be carried
    // out and leave the channel listening.
    EXPECT_EQ(handOverFromAnotherThread(path, BrowseCommand::format(folders.root())),
              InstanceChannel::HandOver::Accepted);
    EXPECT_EQ(handled, 1);
    EXPECT_TRUE(channel.isListening());
    for (int fd : fds)
        ::close(fd);
}
