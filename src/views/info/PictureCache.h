#pragma once

#include "FileReadJob.h"
#include "platform/memory/SmartBuffer.h"

#include <QObject>

#include <unordered_map>
#include <vector>

class CMediaFile;

// The pictures of the files the Picture page shows, read off the UI thread (each read parses a
// file) and kept per file until the file's picture changes. A file without the picture flag
// holds none and is not read. UI thread.
class PictureCache final : public QObject {
    Q_OBJECT
public:
    // A slice of the look at a large selection may take `sliceBudgetNs` (at least one stride of
    // files); the default leaves the UI thread free well within 50 ms.
    explicit PictureCache(QObject *parent = nullptr, int64_t sliceBudgetNs = 8'000'000);
    ~PictureCache() override;

    // The picture every file holds (empty when they differ or hold none, two pictures being one
    // as PicturePage::isSamePicture says); pictures not known yet are read on a worker. Asked
    // again for the same files while no picture changed, it answers at once. A large selection
    // is looked over a slice per pass of the event loop (one look at 100,000 files would hold
    // the UI thread too long): false meanwhile, `ready` following with the answer. Entries of
    // other files are dropped once they outnumber these.
    bool commonPicture(const std::vector<CMediaFile *> &files, CSmartBuffer &out);

signals:
    void ready();

private:
    struct Entry {
        uint32_t generation = 0;
        CSmartBuffer picture;
    };
    std::unordered_map<const CMediaFile *, Entry> m_entries;
    FileReadJob m_job;
    FileReadJob::Files m_reading; // the files the running job reads
    // A look over the files for commonPicture(), a slice at a time. Its files stay pinned until
    // it ends, so none goes away between two slices.
    struct Scan {
        bool active = false;
        bool scheduled = false;
        FileReadJob::Files files; // shared with m_lastFiles: no copy per look
        uint32_t epoch = 0;
        size_t next = 0;
        std::vector<CMediaFile *> missing;
        CSmartBuffer first;
        bool differs = false;
    };
    Scan m_scan;
    const int64_t m_sliceBudgetNs;
    void startScan(const FileReadJob::Files &files, uint32_t epoch);
    // Looks at files until the budget is spent; true when the scan has ended.
    bool continueScan();
    void endScan();
    void scheduleScan();
    void dropOtherEntries(const std::vector<CMediaFile *> &files);
    void readMissing(std::vector<CMediaFile *> missing);
    // The last commonPicture() answer and what it was for.
    FileReadJob::Files m_lastFiles;
    uint32_t m_lastEpoch = 0;
    bool m_lastKnown = false;
    CSmartBuffer m_lastCommon;
};
