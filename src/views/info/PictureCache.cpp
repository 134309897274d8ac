#include "PictureCache.h"

#include "PicturePage.h"
#include "media/MediaFile.h"

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QHash>
#include <QTimer>

#include <algorithm>
#include <cstring>
#include <memory>
#include <unordered_set>

PictureCache::PictureCache(QObject *parent, int64_t sliceBudgetNs)
    : QObject(parent)
    , m_job(this)
    , m_sliceBudgetNs(sliceBudgetNs)
{}

PictureCache::~PictureCache()
{
    m_job.cancel();
    if (m_scan.active)
        for (CMediaFile *file : *m_scan.files)
            file->Unpin();
    for (auto &[file, entry] : m_entries)
        const_cast<CMediaFile *>(file)->Unpin();
}

void PictureCache::dropOtherEntries(const std::vector<CMediaFile *> &files)
{
    // Entries of files no longer shown go once they outnumber the shown ones, which bounds the
    // memory without rebuilding the map on every refresh.
    if (m_entries.size() <= 2 * files.size() + 64)
        return;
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

void PictureCache::readMissing(std::vector<CMediaFile *> missing)
{
    // Already being read: let that job finish.
    if (m_job.isRunning() && m_reading && missing == *m_reading)
        return;
    const FileReadJob::Files files = std::make_shared<const std::vector<CMediaFile *>>(std::move(missing));
    m_reading = files;
    // The results are made on the worker at its first file (its steps run in order from the
    // first): for 100,000 files they take megabytes, whose first touch would hold the UI thread.
    auto results = std::make_shared<std::vector<Entry>>();
    // Equal pictures (an album's files) share one buffer: less memory, and the page compares
    // them by address. Only the worker touches this map.
    auto seen = std::make_shared<std::unordered_multimap<size_t, CSmartBuffer>>();
    m_job.start(
        files,
        [results, seen, count = files->size()](size_t index, CMediaFile *file) {
            if (index == 0)
                results->resize(count);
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
        [this, results, files](size_t from, size_t to, bool done) {
            for (size_t i = from; i < to; ++i) {
                // Moved, not shared: no count to raise now and drop again when the results go.
                auto [it, added] = m_entries.insert_or_assign((*files)[i], std::move((*results)[i]));
                if (added)
                    (*files)[i]->Pin(); // still pinned by the job here
            }
            if (done) {
                m_reading.reset();
                emit ready();
            }
        });
}

bool PictureCache::commonPicture(const std::vector<CMediaFile *> &files, CSmartBuffer &out)
{
    const uint32_t epoch = CMediaFile::picturesEpoch();
    if (epoch == m_lastEpoch && m_lastFiles && files == *m_lastFiles) {
        if (m_lastKnown) {
            out = m_lastCommon;
            return true;
        }
        // A look or a read is under way: its end brings `ready`.
        if (m_job.isRunning() || m_scan.active)
            return false;
    }
    m_lastFiles = std::make_shared<const std::vector<CMediaFile *>>(files);
    m_lastEpoch = epoch;
    m_lastKnown = false;
    m_lastCommon = CSmartBuffer();
    startScan(m_lastFiles, epoch);
    if (!continueScan()) {
        scheduleScan();
        return false;
    }
    out = m_lastCommon;
    return m_lastKnown;
}

void PictureCache::startScan(const FileReadJob::Files &files, uint32_t epoch)
{
    for (CMediaFile *file : *files)
        file->Pin();
    if (m_scan.active)
        for (CMediaFile *file : *m_scan.files)
            file->Unpin();
    const bool scheduled = m_scan.scheduled;
    m_scan = Scan();
    m_scan.scheduled = scheduled;
    m_scan.active = true;
    m_scan.files = files;
    m_scan.epoch = epoch;
}

bool PictureCache::continueScan()
{
    // A picture changed under the look: it starts again over what is true now.
    if (CMediaFile::picturesEpoch() != m_scan.epoch) {
        m_scan.epoch = CMediaFile::picturesEpoch();
        m_lastEpoch = m_scan.epoch;
        m_scan.next = 0;
        m_scan.missing.clear();
        m_scan.first = CSmartBuffer();
        m_scan.differs = false;
    }
    // The clock is read once a stride: reading it per file would cost as much as the look.
    constexpr size_t kStride = 256;
    QElapsedTimer clock;
    clock.start();
    const std::vector<CMediaFile *> &files = *m_scan.files;
    while (m_scan.next < files.size()) {
        const size_t end = std::min(files.size(), m_scan.next + kStride);
        for (; m_scan.next < end; ++m_scan.next) {
            CMediaFile *file = files[m_scan.next];
            CSmartBuffer picture;
            if (file->HasFlag(CMediaFile::FlagHasPicture)) {
                const auto it = m_entries.find(file);
                if (it == m_entries.end() || it->second.generation != file->pictureGeneration()) {
                    m_scan.missing.push_back(file);
                    continue;
                }
                picture = it->second.picture;
            }
            // With pictures still to read the answer waits for them.
            if (!m_scan.missing.empty() || m_scan.differs)
                continue;
            if (m_scan.next == 0)
                m_scan.first = picture;
            else if (!PicturePage::isSamePicture(picture, m_scan.first))
                m_scan.differs = true;
        }
        if (m_scan.next < files.size() && clock.nsecsElapsed() >= m_sliceBudgetNs)
            return false;
    }
    endScan();
    return true;
}

void PictureCache::endScan()
{
    Scan scan = std::move(m_scan);
    m_scan = Scan();
    m_scan.scheduled = scan.scheduled;
    dropOtherEntries(*scan.files);
    if (scan.missing.empty()) {
        m_job.cancel();
        m_reading.reset();
        m_lastKnown = true;
        m_lastCommon = scan.differs ? CSmartBuffer() : scan.first;
    } else {
        readMissing(std::move(scan.missing));
    }
    for (CMediaFile *file : *scan.files)
        file->Unpin();
}

void PictureCache::scheduleScan()
{
    if (m_scan.scheduled)
        return;
    m_scan.scheduled = true;
    QTimer::singleShot(0, this, [this] {
        m_scan.scheduled = false;
        if (!m_scan.active)
            return;
        if (!continueScan())
            scheduleScan();
        else if (m_lastKnown)
            emit ready();
    });
}
