#include "PictureCache.h"

#include "PicturePage.h"
#include "media/MediaFile.h"

#include <QByteArrayView>
#include <QHash>

#include <cstring>
#include <memory>
#include <unordered_set>

PictureCache::PictureCache(QObject *parent)
    : QObject(parent)
    , m_job(this)
{}

PictureCache::~PictureCache()
{
    m_job.cancel();
    for (auto &[file, entry] : m_entries)
        const_cast<CMediaFile *>(file)->Unpin();
}

bool PictureCache::pictures(const std::vector<CMediaFile *> &files, std::vector<CSmartBuffer> &out)
{
    out.clear();
    out.reserve(files.size());
    std::vector<CMediaFile *> missing;
    for (CMediaFile *file : files) {
        if (!file->HasFlag(CMediaFile::FlagHasPicture)) {
            out.emplace_back();
            continue;
        }
        auto it = m_entries.find(file);
        if (it != m_entries.end() && it->second.generation == file->pictureGeneration())
            out.push_back(it->second.picture);
        else
            missing.push_back(file);
    }
    // Entries of files no longer shown go once they outnumber the shown ones, which bounds the
    // memory without rebuilding the map on every refresh.
    if (m_entries.size() > 2 * files.size() + 64) {
        const std::unordered_set<const CMediaFile *> shown(files.begin(), files.end());
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            if (shown.count(it->first)) {
                ++it;
                continue;
            }
            const_cast<CMediaFile *>(it->first)->Unpin();
            it = m_entries.erase(it);
        }
    }
    if (missing.empty()) {
        m_job.cancel();
        m_reading.clear();
        return true;
    }
    out.clear();
    // Already being read: let that job finish.
    if (m_job.isRunning() && missing == m_reading)
        return false;
    m_reading = missing;
    auto results = std::make_shared<std::vector<Entry>>(missing.size());
    // Equal pictures (an album's files) share one buffer: less memory, and the page compares
    // them by address. Only the worker touches this map.
    auto seen = std::make_shared<std::unordered_multimap<size_t, CSmartBuffer>>();
    m_job.start(
        missing,
        [results, seen](size_t index, CMediaFile *file) {
            // The generation is taken first: a picture set during the read leaves the entry stale.
            Entry &entry = (*results)[index];
            entry.generation = file->pictureGeneration();
            entry.picture = file->GetPicture();
            if (entry.picture.isEmpty())
                return;
            const size_t key = qHash(QByteArrayView(entry.picture.data(), qsizetype(entry.picture.size())));
            auto [first, last] = seen->equal_range(key);
            for (auto it = first; it != last; ++it) {
                if (it->second.size() == entry.picture.size() &&
                    std::memcmp(it->second.data(), entry.picture.data(), entry.picture.size()) == 0) {
                    entry.picture = it->second;
                    return;
                }
            }
            seen->emplace(key, entry.picture);
        },
        [this, results, files = missing](size_t from, size_t to, bool done) {
            for (size_t i = from; i < to; ++i) {
                auto [it, added] = m_entries.insert_or_assign(files[i], (*results)[i]);
                if (added)
                    files[i]->Pin(); // still pinned by the job here
            }
            if (done) {
                m_reading.clear();
                emit ready();
            }
        });
    return false;
}

bool PictureCache::commonPicture(const std::vector<CMediaFile *> &files, CSmartBuffer &out)
{
    const uint32_t epoch = CMediaFile::picturesEpoch();
    if (epoch == m_lastEpoch && files == m_lastFiles) {
        if (m_lastKnown) {
            out = m_lastCommon;
            return true;
        }
        if (m_job.isRunning())
            return false;
    }
    std::vector<CSmartBuffer> all;
    m_lastKnown = pictures(files, all);
    m_lastCommon = m_lastKnown ? PicturePage::commonPicture(all) : CSmartBuffer();
    m_lastFiles = files;
    m_lastEpoch = epoch;
    out = m_lastCommon;
    return m_lastKnown;
}
