#include "MediaFileMap.h"

#include "MediaFile.h"
#include "MediaServices.h"

#include <QDir>

#include <algorithm>
#include <vector>

namespace {
// Sweeps a file held by the registry alone survives before it is dropped.
constexpr uint8_t kMaxRegistryAge = 4;

QString keyOf(const QString &path)
{
    return QDir::cleanPath(path);
}
} // namespace

CMediaFileMap &CMediaFileMap::instance()
{
    // Never destroyed: files may still be released by exit-time code.
    static CMediaFileMap *map = new CMediaFileMap;
    return *map;
}

CMediaFile *CMediaFileMap::GetOrCreate(const QString &path, bool *created, bool reload)
{
    if (created)
        *created = false;
    const QString key = keyOf(path);
    if (reload) {
        CMediaFile *old = Find(key);
        if (old) {
            // Detach the stale object from everyone holding it before it is replaced; the queue
            // waits for a running action so that a save in progress completes first.
            old->Pin(); // alive through the detaching
            if (MediaServices::Views *views = MediaServices::views())
                views->detach(old);
            if (MediaServices::Actions *actions = MediaServices::actions())
                actions->cancel(old, true);
            RemoveFile(old);
            old->Unpin();
        }
    }
    {
        std::lock_guard lock(m_mutex);
        auto it = m_files.constFind(key);
        if (it != m_files.constEnd()) {
            it.value()->m_RegistryAge = 0;
            return it.value();
        }
    }
    // Built outside the registry's lock: the new file makes its tag back-end under its own lock,
    // and a move takes that lock first and the registry's (to re-key) second. Locks are taken in
    // that one order only.
    auto *fresh = new CMediaFile(key);
    fresh->AddHolder(CMediaFile::HolderRegistry);
    CMediaFile *file = fresh;
    {
        std::lock_guard lock(m_mutex);
        auto it = m_files.constFind(key);
        if (it != m_files.constEnd()) {
            // Another thread registered the path meanwhile: everyone shares its object.
            file = it.value();
            file->m_RegistryAge = 0;
        } else {
            m_files.insert(key, fresh); // the cleaned path, as the file itself builds it
        }
    }
    if (file != fresh) {
        fresh->RemoveHolder(CMediaFile::HolderRegistry); // its only holder: it deletes itself
        return file;
    }
    if (created)
        *created = true;
    return file;
}

CMediaFile *CMediaFileMap::Find(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    return m_files.value(keyOf(path), nullptr);
}

CMediaFile *CMediaFileMap::FindPinned(const QString &path) const
{
    std::lock_guard lock(m_mutex);
    CMediaFile *file = m_files.value(keyOf(path), nullptr);
    if (file)
        file->Pin(); // under the lock: no holder can let it go meanwhile
    return file;
}

void CMediaFileMap::RemoveFile(CMediaFile *file)
{
    if (!file)
        return;
    bool registered = false;
    const QString key = file->GetFilePath();
    {
        std::lock_guard lock(m_mutex);
        // Found by its path; a file whose path changed without a re-key is looked for by value.
        auto direct = m_files.find(key);
        if (direct != m_files.end() && direct.value() == file) {
            m_files.erase(direct);
            registered = true;
        }
        // The search by value runs only when the direct look-up missed: walking the whole hash
        // for every removal would make emptying the registry (as at exit) quadratic.
        if (!registered) {
            for (auto it = m_files.begin(); it != m_files.end(); ++it) {
                if (it.value() == file) {
                    m_files.erase(it);
                    registered = true;
                    break;
                }
            }
        }
    }
    if (registered)
        file->RemoveHolder(CMediaFile::HolderRegistry);
}

void CMediaFileMap::RemoveAll()
{
    std::vector<CMediaFile *> files;
    {
        std::lock_guard lock(m_mutex);
        files.reserve(size_t(m_files.size()));
        for (CMediaFile *file : std::as_const(m_files))
            files.push_back(file);
        m_files.clear();
    }
    // Outside the lock: a file deletes itself when the registry was its last holder. In the
    // order of their addresses, which is about the order they were made in: their memory is then
    // walked, and given back, in order instead of in the hash's random one, which at exit with
    // many files listed halves the time.
    std::sort(files.begin(), files.end());
    for (CMediaFile *file : files)
        file->RemoveHolder(CMediaFile::HolderRegistry);
}

void CMediaFileMap::Rekey(CMediaFile *file, const QString &oldPath)
{
    CMediaFile *displaced = nullptr;
    {
        std::lock_guard lock(m_mutex);
        const QString oldKey = keyOf(oldPath);
        if (m_files.value(oldKey) == file)
            m_files.remove(oldKey);
        CMediaFile *&entry = m_files[file->GetFilePath()];
        if (entry != file)
            displaced = entry;
        entry = file;
    }
    // The registry may still keep a file under the new path (one gone from the disk since: a move
    // replaces no file). The registry lets go of it as RemoveFile would, outside the lock, since
    // that may delete it; its other holders keep it until they let go too.
    if (displaced)
        displaced->RemoveHolder(CMediaFile::HolderRegistry);
}

void CMediaFileMap::PurgeUnused()
{
    std::vector<CMediaFile *> expired;
    {
        std::lock_guard lock(m_mutex);
        for (auto it = m_files.begin(); it != m_files.end();) {
            CMediaFile *file = it.value();
            if (file->holders() == CMediaFile::HolderRegistry && ++file->m_RegistryAge > kMaxRegistryAge) {
                expired.push_back(file);
                it = m_files.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (CMediaFile *file : expired)
        file->RemoveHolder(CMediaFile::HolderRegistry);
}

void CMediaFileMap::OnFolderRenamed(const QString &from, const QString &to)
{
    const QString inside = from.endsWith(QLatin1Char('/')) ? from : from + QLatin1Char('/');
    // Renaming re-keys the file in the map: not while its lock is held.
    forEach([&](CMediaFile *file) {
        const QString path = file->GetFilePath();
        if (path.startsWith(inside))
            file->Rename(to + path.mid(from.size()));
    });
}

void CMediaFileMap::forEach(const std::function<void(CMediaFile *)> &fn)
{
    std::vector<CMediaFile *> files;
    {
        std::lock_guard lock(m_mutex);
        files.reserve(m_files.size());
        for (CMediaFile *file : std::as_const(m_files)) {
            file->Pin();
            files.push_back(file);
        }
    }
    for (CMediaFile *file : files) {
        fn(file);
        file->Unpin();
    }
}
