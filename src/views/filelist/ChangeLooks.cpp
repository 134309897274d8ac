/*
 * Answers, off the window's thread, what the disk says about file-system changes, and works out
 * what a folder read again means for the list. needsLook picks the events that wait for the disk,
 * lookAt asks by event kind, and readFolder lists a folder with its stat times and checks again
 * the listed paths it missed. ResyncPlan::make then matches that listing against the listed files
 * by path.
 */
#include "ChangeLooks.h"

#include "FolderScan.h"
#include "platform/watch/ChangeWatcher.h"
#include "views/shared/ListPaths.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>

#include <algorithm>

#include <sys/stat.h>

ResyncPlan ResyncPlan::make(const std::vector<Listed> &listed, const std::vector<Entry> &entries,
                            bool complete, bool addNew, int64_t cutoff)
{
    ResyncPlan plan;
    // Each found entry is taken out of this map, so after the entry loop it holds only the listed
    // files the listing did not find; those are the vanished ones when the listing is complete.
    QHash<QString, CMediaFile *> byPath;
    byPath.reserve(qsizetype(listed.size()));
    for (const Listed &file : listed)
        byPath.insert(file.path, file.file);
    for (const Entry &entry : entries) {
        if (CMediaFile *file = byPath.take(entry.path)) {
            plan.still.emplace_back(file, entry.modified);
            continue;
        }
        // Last access times are not kept up to date on most mounts: a file counts as new when
        // it was written or created lately.
        if (addNew && std::max(entry.modified, entry.changed) > cutoff)
            plan.added.append(entry.path);
    }
    if (complete) {
        for (const Listed &file : listed) {
            if (byPath.contains(file.path))
                plan.vanished.push_back(file.file);
        }
    }
    return plan;
}

namespace ChangeLooks {

bool needsLook(const ShellEvent &event)
{
    switch (event.event) {
    case ChangeCreate:
        // A created path needs a look only when the list would show that file. Removals, updates
        // and looks again need only a non-empty path.
        return FolderScan::isListableFile(event.item1);
    case ChangeDelete:
    case ChangeRemoveFolder:
    case ChangeUpdateFolder:
    case kLookAgain:
        return !event.item1.isEmpty();
    default:
        return false;
    }
}

DiskLook lookAt(const ShellEvent &event, const QStringList &listed, const std::atomic<bool> &stop)
{
    DiskLook look;
    switch (event.event) {
    case ChangeCreate:
    case ChangeDelete:
        look.there = QFileInfo::exists(event.item1);
        break;
    case kLookAgain: {
        struct stat st {};
        // lstat does not follow links, so a symbolic link counts as there even when its target is
        // gone.
        look.there = ::lstat(QFile::encodeName(event.item1).constData(), &st) == 0;
        break;
    }
    case ChangeRemoveFolder:
        look.there = QFileInfo(WithoutTrailingSlashes(event.item1)).isDir();
        // The folder is read again only while it is still a directory. For an update it is always
        // read, and readFolder reports an unreadable folder as incomplete.
        if (look.there)
            look.folder = readFolder(WithoutTrailingSlashes(event.item1), listed, stop);
        break;
    case ChangeUpdateFolder:
        look.folder = readFolder(WithoutTrailingSlashes(event.item1), listed, stop);
        break;
    default:
        break;
    }
    return look;
}

FolderRead readFolder(const QString &folder, const QStringList &listed, const std::atomic<bool> &stop)
{
    FolderRead read;
    // A path that is not a readable directory yields no entries and stays incomplete, but the
    // listed paths are still checked below.
    read.complete = QFileInfo(folder).isDir() && QDir(folder).isReadable();
    QSet<QString> found;
    if (read.complete) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            if (stop) {
                read.complete = false; // a listing cut short proves nothing gone
                return read;
            }
            const QString path = it.next();
            struct stat st {};
            // Entries that cannot be stat'ed, or are not regular files, are skipped. stat follows
            // links, so a link to a regular file is kept.
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            read.entries.push_back({path, int64_t(st.st_mtim.tv_sec), int64_t(st.st_ctim.tv_sec)});
            found.insert(path);
        }
    }
    // A listed file the listing missed has gone only if it is not there now either: it may
    // have moved back meanwhile.
    for (const QString &path : listed) {
        if (stop)
            break;
        struct stat st {};
        if (!found.contains(path) && ::lstat(QFile::encodeName(path).constData(), &st) != 0)
            read.gone.insert(path);
    }
    return read;
}

} // namespace ChangeLooks
