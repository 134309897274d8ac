#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <mutex>

class CMediaFile;

// The process-wide registry of open media files, by full path, so that every component naming
// the same path shares one object. Paths are case-sensitive, as the file system is. The map
// has its own lock; files are never deleted while it is held.
class CMediaFileMap {
public:
    static CMediaFileMap &instance();

    // The registered file of the path or a new one. With `reload`, a registered file is first
    // detached from everyone holding it and a fresh, unread object is returned.
    CMediaFile *GetOrCreate(const QString &path, bool *created = nullptr, bool reload = false);
    CMediaFile *Find(const QString &path) const;
    // The registered file of the path, pinned (the caller unpins it); null when none.
    CMediaFile *FindPinned(const QString &path) const;
    // Unregisters the file and clears its registry holder bit (which may delete it).
    void RemoveFile(CMediaFile *file);
    // Unregisters every file, as RemoveFile would one by one (at exit).
    void RemoveAll();
    // Registers the file under its current path after it moved from `oldPath`.
    void Rekey(CMediaFile *file, const QString &oldPath);
    // A folder got a new path on disk: every registered file inside it takes its new path.
    void OnFolderRenamed(const QString &from, const QString &to);
    // Files held by the registry alone age by one sweep; the fifth sweep removes them.
    void PurgeUnused();
    // Calls `fn` for each registered file. The files are kept alive for the call (registry bit),
    // but the map's lock is not held, so `fn` may use the registry.
    void forEach(const std::function<void(CMediaFile *)> &fn);

private:
    CMediaFileMap() = default;

    mutable std::mutex m_mutex;
    QHash<QString, CMediaFile *> m_files;
};
