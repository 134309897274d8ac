#include "PictureCache.h"

#include "media/MediaFile.h"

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
    std::unordered_map<const CMediaFile *, Entry> kept;
    std::vector<CMediaFile *> missing;
    for (CMediaFile *file : files) {
        const uint32_t generation = file->pictureGeneration();
        if (!file->HasFlag(CMediaFile::FlagHasPicture)) {
            out.emplace_back();
            continue;
        }
        auto it = m_entries.find(file);
        if (it != m_entries.end() && it->second.generation == generation) {
            out.push_back(it->second.picture);
            kept.emplace(file, it->second);
        } else {
            missing.push_back(file);
        }
    }
    // Entries hold a pin: a key never outlives its file (no address reuse can match).
    for (auto &[file, entry] : m_entries)
        if (!kept.count(file))
            const_cast<CMediaFile *>(file)->Unpin();
    m_entries.swap(kept);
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
    m_job.start(
        missing,
        [results](size_t index, CMediaFile *file) {
            // The generation is taken first: a picture set during the read leaves the entry stale.
            (*results)[index].generation = file->pictureGeneration();
            (*results)[index].picture = file->GetPicture();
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
