#include "ChangeWatcher.h"
#include "platform/threads/HandOff.h"
#include "platform/threads/JobPool.h"

#include <QCoreApplication>
#include <QPointer>
#include <QThreadPool>

#include <QFile>
#include <QSet>

#include <algorithm>
#include <iterator>
#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

QString childPath(const QString &folder, const char *name)
{
    const QString child = QFile::decodeName(name);
    return folder.endsWith(QLatin1Char('/')) ? folder + child : folder + QLatin1Char('/') + child;
}

// The device and inode of the folder at the path; false when there is no folder. A watch
// follows links, as inotify does; an entry of a folder is taken as it is.
enum class Links { Follow, Keep };
bool folderIdentity(const QString &path, Links links, uint64_t *device, uint64_t *inode)
{
    struct stat st {};
    const QByteArray name = QFile::encodeName(path);
    if ((links == Links::Follow ? ::stat(name.constData(), &st) : ::lstat(name.constData(), &st)) != 0 ||
        !S_ISDIR(st.st_mode))
        return false;
    *device = uint64_t(st.st_dev);
    *inode = uint64_t(st.st_ino);
    return true;
}

// A watched folder (at `path`, with this identity) moved by itself: where it went within its
// parent, empty when elsewhere. Any thread.
QString foundInParent(const QString &path, uint64_t device, uint64_t inode)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    if (slash < 0 || inode == 0)
        return {};
    const QString parent = slash == 0 ? QStringLiteral("/") : path.left(slash);
    DIR *dir = ::opendir(QFile::encodeName(parent).constData());
    if (!dir)
        return {};
    // The entries' inode numbers pick the candidates without a look-up of each name.
    QString found;
    while (const struct dirent *entry = ::readdir(dir)) {
        if (uint64_t(entry->d_ino) != inode || (entry->d_type != DT_DIR && entry->d_type != DT_UNKNOWN) ||
            std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0)
            continue;
        const QString candidate = childPath(parent, entry->d_name);
        uint64_t candidateDevice = 0;
        uint64_t candidateInode = 0;
        if (folderIdentity(candidate, Links::Keep, &candidateDevice, &candidateInode) &&
            candidateDevice == device && candidateInode == inode) {
            found = candidate;
            break;
        }
    }
    ::closedir(dir);
    return found;
}

} // namespace

ChangeWatcher::ChangeWatcher(QObject *parent)
    : QObject(parent)
    , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    if (m_fd < 0)
        return;
    m_wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (m_wakeFd < 0) {
        qWarning("cannot follow changes on disk: %s", std::strerror(errno));
        ::close(m_fd);
        m_fd = -1;
        return;
    }
    m_reader = std::jthread([this](std::stop_token stop) { readLoop(stop); });
}

ChangeWatcher::~ChangeWatcher()
{
    if (m_reader.joinable()) {
        m_reader.request_stop();
        const uint64_t one = 1;
        if (::write(m_wakeFd, &one, sizeof one) < 0)
            qWarning("cannot wake the change reader: %s", std::strerror(errno));
        m_reader.join();
    }
    if (m_wakeFd >= 0)
        ::close(m_wakeFd);
    if (m_fd >= 0)
        ::close(m_fd);
}

void ChangeWatcher::setFolders(const QStringList &folders)
{
    const QSet<QString> wanted(folders.begin(), folders.end());
    const QStringList watched = m_byPath.keys();
    for (const QString &folder : watched) {
        if (!wanted.contains(folder))
            unwatchFolder(folder);
    }
    for (const QString &folder : folders) {
        if (!m_byPath.contains(folder))
            watchFolder(folder);
    }
}

bool ChangeWatcher::watchFolder(const QString &folder)
{
    if (m_fd < 0 || folder.isEmpty())
        return false;
    // Asked of the kernel even for a watched path: the folder there may be a new one made in the
    // place of the watched one, whose removal is still on its way (its inode number may even be
    // the old one's again). The kernel knows: the same folder keeps its watch, a new one gets
    // one of its own.
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kWatchMask);
    if (wd < 0) {
        if (errno == ENOSPC && !m_limitHit) {
            m_limitHit = true;
            emit watchLimitReached();
        }
        return false;
    }
    if (m_byPath.value(folder, -1) == wd)
        return true;
    uint64_t device = 0;
    uint64_t inode = 0;
    folderIdentity(folder, Links::Follow, &device, &inode);
    // Two texts of one folder (a link) share the watch: the later text wins.
    if (const auto old = m_byWatch.constFind(wd);
        old != m_byWatch.cend() && m_byPath.value(old->path, -1) == wd)
        m_byPath.remove(old->path);
    m_byWatch.insert(wd, {folder, device, inode});
    m_byPath.insert(folder, wd);
    return true;
}

void ChangeWatcher::unwatchFolder(const QString &folder)
{
    const auto it = m_byPath.find(folder);
    if (it == m_byPath.end())
        return;
    inotify_rm_watch(m_fd, it.value());
    m_byWatch.remove(it.value());
    m_byPath.erase(it);
}

void ChangeWatcher::dropWatch(int wd)
{
    const auto it = m_byWatch.find(wd);
    if (it == m_byWatch.end())
        return;
    // The path may have a watch of a folder made again there.
    if (m_byPath.value(it->path, -1) == wd)
        m_byPath.remove(it->path);
    m_byWatch.erase(it);
}

void ChangeWatcher::forgetFolder(int wd)
{
    // Watches follow their folders wherever they went, where their events would be reported
    // under paths that are no longer theirs.
    const QString from = m_byWatch.value(wd).path;
    const QString prefix = from + QLatin1Char('/');
    std::vector<int> gone;
    for (auto it = m_byWatch.cbegin(); it != m_byWatch.cend(); ++it) {
        if (it->path == from || it->path.startsWith(prefix))
            gone.push_back(it.key());
    }
    for (const int each : gone) {
        inotify_rm_watch(m_fd, each);
        dropWatch(each);
    }
}

void ChangeWatcher::emitEvent(uint32_t event, const QString &path1, const QString &path2)
{
    emit changed(event, path1, path2);
}

void ChangeWatcher::folderMoved(const QString &from, const QString &to)
{
    // Watches follow their folders: the folder and the watched folders inside it have new texts.
    const QString prefix = from + QLatin1Char('/');
    for (auto it = m_byWatch.begin(); it != m_byWatch.end(); ++it) {
        QString &path = it->path;
        if (path != from && !path.startsWith(prefix))
            continue;
        const bool current = m_byPath.value(path, -1) == it.key();
        if (current)
            m_byPath.remove(path);
        path = to + path.mid(from.size());
        if (current)
            m_byPath.insert(path, it.key());
    }
}

void ChangeWatcher::readLoop(std::stop_token stop)
{
    // A read takes what fits of the kernel's queue at once; words keep the events aligned.
    constexpr size_t kBufferSize = 256 * 1024;
    std::vector<uint32_t> storage(kBufferSize / sizeof(uint32_t));
    char *buffer = reinterpret_cast<char *>(storage.data());
    std::vector<RawEvent> batch;
    const auto handOver = [&](bool drained) {
        std::lock_guard lock(m_inboxMutex);
        for (RawEvent &event : batch) {
            // A window that never catches up must not make us hold the whole disk's history:
            // past the cap the events are dropped and the owner reads the folders again.
            if (m_inbox.size() >= kMaxHeldEvents) {
                if (!m_overflowHeld)
                    m_inbox.push_back({-1, IN_Q_OVERFLOW, 0, {}});
                m_overflowHeld = true;
                break;
            }
            m_inbox.push_back(std::move(event));
        }
        batch.clear();
        m_inboxDrained = drained;
        if (!m_takePosted) {
            m_takePosted = true;
            QMetaObject::invokeMethod(this, platform::handOff([this] { takeEvents(); }),
                                      Qt::QueuedConnection);
        }
    };
    bool lastWasMovedFrom = false;
    while (!stop.stop_requested()) {
        // The other half of a move follows its first at once: wait briefly for it before telling
        // the owner the queue is empty (a lone half is a move out of the watched folders).
        const int timeout = lastWasMovedFrom ? 5 : -1;
        struct pollfd fds[2] = {{m_fd, POLLIN, 0}, {m_wakeFd, POLLIN, 0}};
        const int ready = ::poll(fds, 2, timeout);
        if (ready < 0) {
            if (errno == EINTR)
                continue;
            qWarning("cannot wait for changes on disk: %s", std::strerror(errno));
            return;
        }
        if (fds[1].revents != 0)
            return;
        if (fds[0].revents & (POLLERR | POLLNVAL)) {
            qWarning("cannot read changes on disk any longer");
            return;
        }
        if (ready == 0) {
            lastWasMovedFrom = false;
            handOver(true);
            continue;
        }
        for (;;) {
            const ssize_t got = ::read(m_fd, buffer, kBufferSize);
            if (got < 0 && errno == EINTR)
                continue;
            if (got <= 0)
                break;
            for (ssize_t at = 0; at < got;) {
                const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
                at += ssize_t(sizeof(struct inotify_event) + event->len);
                batch.push_back({event->wd, event->mask, event->cookie,
                                 event->len > 0 ? QByteArray(event->name) : QByteArray()});
            }
            lastWasMovedFrom = !batch.empty() && (batch.back().mask & IN_MOVED_FROM);
            handOver(false);
        }
        if (!lastWasMovedFrom)
            handOver(true);
    }
}

void ChangeWatcher::takeEvents()
{
    // About a few milliseconds' work a turn; the rest in the next.
    constexpr size_t kPerTurn = 1000;
    std::vector<RawEvent> events;
    bool drained = false;
    {
        std::lock_guard lock(m_inboxMutex);
        if (m_looking) {
            // The events wait behind a moved folder's look, which takes them on when it ends.
            m_takePosted = false;
            return;
        }
        const size_t n = std::min(kPerTurn, m_inbox.size());
        events.reserve(n);
        for (size_t i = 0; i < n; ++i) {
            events.push_back(std::move(m_inbox.front()));
            m_inbox.pop_front();
        }
        if (m_inbox.empty()) {
            drained = m_inboxDrained;
            m_takePosted = false;
        } else {
            QMetaObject::invokeMethod(this, &ChangeWatcher::takeEvents, Qt::QueuedConnection);
        }
        if (std::any_of(events.begin(), events.end(),
                        [](const RawEvent &e) { return e.mask & IN_Q_OVERFLOW; }))
            m_overflowHeld = false;
    }
    handleBatch(std::move(events), drained);
}

void ChangeWatcher::startMoveLook(std::vector<RawEvent> events, bool drained)
{
    const Watch watch = m_byWatch.value(events.front().wd);
    m_looking = true;
    m_held = std::move(events);
    m_heldDrained = drained;
    m_lookedPath = watch.path;
    const uint64_t round = ++m_lookRound;
    const QPointer<ChangeWatcher> self(this);
    platform::jobPool()->start(platform::handOff([self, round, watch] {
        MoveLook look;
        uint64_t device = 0;
        uint64_t inode = 0;
        look.stillThere = folderIdentity(watch.path, Links::Follow, &device, &inode) &&
                          device == watch.device && inode == watch.inode;
        if (!look.stillThere)
            look.foundAt = foundInParent(watch.path, watch.device, watch.inode);
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([self, round, look] {
                                      if (self)
                                          self->moveLooked(round, look);
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void ChangeWatcher::moveLooked(uint64_t round, const MoveLook &look)
{
    if (round != m_lookRound || !m_looking)
        return;
    m_looking = false;
    std::vector<RawEvent> events = std::move(m_held);
    m_held.clear();
    // The folder watched under that watch may have changed meanwhile (no longer watched, or
    // watched again at another path): then the disk is asked again for what it is now.
    const bool asked = m_byWatch.value(events.front().wd).path == m_lookedPath;
    handleBatch(std::move(events), m_heldDrained, asked ? &look : nullptr);
    if (!m_looking)
        takeEvents();
}

void ChangeWatcher::handleBatch(std::vector<RawEvent> events, bool drained, const MoveLook *look)
{
    PendingMove &pending = m_pending;
    const auto flushPending = [&] {
        if (pending.cookie == 0)
            return;
        emitEvent(pending.isFolder ? ChangeRemoveFolder : ChangeDelete, pending.path);
        pending = PendingMove();
    };
    for (size_t index = 0; index < events.size(); ++index) {
        const RawEvent &event = events[index];
        if (event.mask & IN_Q_OVERFLOW) {
            flushPending();
            emit overflowed();
            continue;
        }
        const QString folder = m_byWatch.value(event.wd).path;
        if (event.mask & IN_IGNORED) {
            dropWatch(event.wd);
            continue;
        }
        if (folder.isEmpty())
            continue;
        const bool isFolder = event.mask & IN_ISDIR;
        if (event.mask & IN_DELETE_SELF) {
            flushPending();
            // Its end follows; a folder made at its place meanwhile is another one.
            dropWatch(event.wd);
            emitEvent(ChangeRemoveFolder, folder);
            continue;
        }
        if (event.mask & IN_MOVE_SELF) {
            if (index != 0 || !look) {
                // The disk may be slow: it is asked on a worker, and this event and those after
                // it are reported once it has answered.
                startMoveLook(std::vector<RawEvent>(std::make_move_iterator(events.begin() + qsizetype(index)),
                                                    std::make_move_iterator(events.end())),
                              drained);
                return;
            }
            // Renamed already, by the two halves of its move in a watched parent (or moved back).
            if (look->stillThere)
                continue;
            // The first half of this very move, from a watched parent, is told here.
            if (pending.cookie != 0 && pending.path == folder)
                pending = PendingMove();
            flushPending();
            if (!look->foundAt.isEmpty()) {
                folderMoved(folder, look->foundAt);
                emitEvent(ChangeRenameFolder, folder, look->foundAt);
            } else {
                forgetFolder(event.wd);
                emitEvent(ChangeRemoveFolder, folder);
            }
            continue;
        }
        const QString path = event.name.isEmpty() ? folder : childPath(folder, event.name.constData());
        if (event.mask & IN_MOVED_TO && pending.cookie != 0 && pending.cookie == event.cookie) {
            const QString from = pending.path;
            pending = PendingMove();
            if (isFolder)
                folderMoved(from, path);
            emitEvent(isFolder ? ChangeRenameFolder : ChangeRenameItem, from, path);
            continue;
        }
        flushPending();
        if (event.mask & IN_MOVED_FROM)
            pending = {event.cookie, path, isFolder};
        else if (event.mask & (IN_MOVED_TO | IN_CREATE))
            emitEvent(isFolder ? ChangeMakeFolder : ChangeCreate, path);
        else if (event.mask & IN_DELETE)
            emitEvent(isFolder ? ChangeRemoveFolder : ChangeDelete, path);
        else if (event.mask & (IN_CLOSE_WRITE | IN_ATTRIB) && !isFolder)
            emitEvent(ChangeUpdateItem, path);
    }
    // A move whose other half is not in a watched folder: gone from here. (Until the reader
    // found the kernel's queue empty, the other half may still follow.)
    if (drained)
        flushPending();
}
