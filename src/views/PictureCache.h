#pragma once

#include "FileReadJob.h"
#include "platform/SmartBuffer.h"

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
    explicit PictureCache(QObject *parent = nullptr);
    ~PictureCache() override;

    // The files' pictures, in order, when every one is known; otherwise false, and the missing
    // ones are read on a worker, `ready` following when they are in. Entries of other files are
    // dropped once they outnumber these.
    bool pictures(const std::vector<CMediaFile *> &files, std::vector<CSmartBuffer> &out);
    // The picture every file holds (empty when they differ or hold none), as pictures() finds
    // it; asked again for the same files while no picture changed, it answers at once.
    bool commonPicture(const std::vector<CMediaFile *> &files, CSmartBuffer &out);
    bool isReading() const { return m_job.isRunning(); }

signals:
    void ready();

private:
    struct Entry {
        uint32_t generation = 0;
        CSmartBuffer picture;
    };
    std::unordered_map<const CMediaFile *, Entry> m_entries;
    FileReadJob m_job;
    std::vector<CMediaFile *> m_reading;
    // The last commonPicture() answer and what it was for.
    std::vector<CMediaFile *> m_lastFiles;
    uint32_t m_lastEpoch = 0;
    bool m_lastKnown = false;
    CSmartBuffer m_lastCommon;
};
