/*
 * Watches folders through a non-blocking inotify descriptor; a socket notifier turns its readiness
 * into calls of readEvents on the owner's thread. Two hashes map each watch descriptor to its
 * folder text and back. watchFolder, unwatchFolder and setFolders keep them in step, and
 * readEvents drops a pair when the kernel reports the watch gone. readEvents turns kernel events
 * into `changed` signals, holding the first half of a move in m_pending until its cookie's second
 * half arrives, and reporting it as a delete when anything else comes first or the queue runs dry.
 */
#include "ChangeWatcher.h"

#include <QFile>
#include <QSet>
#include <QSocketNotifier>
#include <QTimer>

#include <cerrno>
#include <cstring>
#include <sys/inotify.h>
#include <unistd.h>

namespace {

// IN_ONLYDIR makes adding a watch on anything but a folder fail; IN_EXCL_UNLINK stops events from
// children that are already unlinked.
constexpr uint32_t kWatchMask = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_CLOSE_WRITE |
                                IN_ATTRIB | IN_DELETE_SELF | IN_ONLYDIR | IN_EXCL_UNLINK;

// Names come as raw bytes, decoded as local file names; a folder text that already ends in "/"
// gets no second one.
QString childPath(const QString &folder, const char *name)
{
    const QString child = QFile::decodeName(name);
    return folder.endsWith(QLatin1Char('/')) ? folder + child : folder + QLatin1Char('/') + child;
}

} // namespace

ChangeWatcher::ChangeWatcher(QObject *parent)
    : QObject(parent)
    , m_fd(inotify_init1(IN_NONBLOCK | IN_CLOEXEC))
{
    // Without an inotify descriptor the watcher stays inert: it has no notifier, and watchFolder
    // returns false.
    if (m_fd < 0)
        return;
    m_notifier = new QSocketNotifier(m_fd, QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &ChangeWatcher::readEvents);
}

ChangeWatcher::~ChangeWatcher()
{
    delete m_notifier;
    if (m_fd >= 0)
        ::close(m_fd);
}

void ChangeWatcher::setFolders(const QStringList &folders)
{
    // Folders no longer wanted are dropped first; watchFolder then skips those already watched.
    const QSet<QString> wanted(folders.begin(), folders.end());
    const QStringList watched = m_byPath.keys();
    for (const QString &folder : watched) {
        if (!wanted.contains(folder))
            unwatchFolder(folder);
    }
    for (const QString &folder : folders)
        watchFolder(folder);
}

bool ChangeWatcher::watchFolder(const QString &folder)
{
    if (m_fd < 0 || folder.isEmpty())
        return false;
    if (m_byPath.contains(folder))
        return true;
    const int wd = inotify_add_watch(m_fd, QFile::encodeName(folder).constData(), kWatchMask);
    if (wd < 0) {
        // ENOSPC means the user's watch limit is reached; the signal comes at most once per
        // watcher.
        if (errno == ENOSPC && !m_limitHit) {
            m_limitHit = true;
            emit watchLimitReached();
        }
        return false;
    }
    // Two texts of one folder (a link) share the watch: the later text wins.
    if (const QString old = m_byWatch.value(wd); !old.isEmpty())
        m_byPath.remove(old);
    m_byWatch.insert(wd, folder);
    m_byPath.insert(folder, wd);
    return true;
}

void ChangeWatcher::unwatchFolder(const QString &folder)
{
    const auto it = m_byPath.find(folder);
    if (it == m_byPath.end())
        return;
    // The kernel then queues IN_IGNORED for this watch; readEvents no longer knows its descriptor
    // and skips it.
    inotify_rm_watch(m_fd, it.value());
    m_byWatch.remove(it.value());
    m_byPath.erase(it);
}

void ChangeWatcher::emitEvent(uint32_t event, const QString &path1, const QString &path2)
{
    emit changed(event, path1, path2);
}

void ChangeWatcher::folderMoved(const QString &from, const QString &to)
{
    // Watches follow their folders: the folder and the watched folders inside it have new texts.
    const QString prefix = from + QLatin1Char('/');
    // E.g. a move from "/a" to "/b" turns "/a/x" into "/b/x" but leaves "/ab" untouched, since the
    // prefix is "/a/".
    for (auto it = m_byWatch.begin(); it != m_byWatch.end(); ++it) {
        QString &path = it.value();
        if (path != from && !path.startsWith(prefix))
            continue;
        m_byPath.remove(path);
        path = to + path.mid(from.size());
        m_byPath.insert(path, it.key());
    }
}

void ChangeWatcher::readEvents()
{
    // Aligned for the event structures; large enough that the two halves of a move, which the
    // kernel queues together, are read in one go.
    alignas(struct inotify_event) char buffer[64 * 1024];
    // A member, so the first half of a move survives between calls.
    PendingMove &pending = m_pending;
    const auto flushPending = [&] {
        if (pending.cookie == 0)
            return;
        emitEvent(pending.isFolder ? ChangeRemoveFolder : ChangeDelete, pending.path);
        pending = PendingMove();
    };
    // A few reads a turn: a flood of changes must not hold up the window; the notifier calls
    // again for the rest.
    bool drained = false;
    // After four full reads the rest is left to a zero-delay timer call, which keeps the held move
    // half.
    for (int reads = 0; reads < 4; ++reads) {
        const ssize_t got = ::read(m_fd, buffer, sizeof buffer);
        if (got <= 0) {
            drained = true;
            break;
        }
        for (ssize_t at = 0; at < got;) {
            const auto *event = reinterpret_cast<const struct inotify_event *>(buffer + at);
            at += ssize_t(sizeof(struct inotify_event) + event->len);
            // An overflow carries no watch; a held move half is reported first, as a delete.
            if (event->mask & IN_Q_OVERFLOW) {
                flushPending();
                emit overflowed();
                continue;
            }
            const QString folder = m_byWatch.value(event->wd);
            // The kernel dropped the watch (it was removed, or its folder is gone), so the maps
            // forget it.
            if (event->mask & IN_IGNORED) {
                if (!folder.isEmpty()) {
                    m_byPath.remove(folder);
                    m_byWatch.remove(event->wd);
                }
                continue;
            }
            if (folder.isEmpty())
                continue;
            const bool isFolder = event->mask & IN_ISDIR;
            if (event->mask & IN_DELETE_SELF) {
                flushPending();
                emitEvent(ChangeRemoveFolder, folder);
                continue;
            }
            // No name: the event is about the watched folder itself.
            const QString path = event->len > 0 ? childPath(folder, event->name) : folder;
            // The second half of the held move becomes one rename from its old path; for a moved
            // folder, the watched texts inside it are updated too.
            if (event->mask & IN_MOVED_TO && pending.cookie != 0 && pending.cookie == event->cookie) {
                const QString from = pending.path;
                pending = PendingMove();
                if (isFolder)
                    folderMoved(from, path);
                emitEvent(isFolder ? ChangeRenameFolder : ChangeRenameItem, from, path);
                continue;
            }
            // Any other event ends a held move as a delete, so only adjacent halves pair.
            flushPending();
            // IN_MOVED_TO without a matching held half is a move in from outside and is reported
            // as a create; a folder's attribute or write changes are not reported.
            if (event->mask & IN_MOVED_FROM)
                pending = {event->cookie, path, isFolder};
            else if (event->mask & (IN_MOVED_TO | IN_CREATE))
                emitEvent(isFolder ? ChangeMakeFolder : ChangeCreate, path);
            else if (event->mask & IN_DELETE)
                emitEvent(isFolder ? ChangeRemoveFolder : ChangeDelete, path);
            else if (event->mask & (IN_CLOSE_WRITE | IN_ATTRIB) && !isFolder)
                emitEvent(ChangeUpdateItem, path);
        }
    }
    // A move whose other half is not in a watched folder: gone from here. (The kernel queues
    // both halves together, so with events still unread the other half may follow.)
    if (drained)
        flushPending();
    else
        QTimer::singleShot(0, this, &ChangeWatcher::readEvents);
}
