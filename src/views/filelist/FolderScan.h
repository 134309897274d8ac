#pragma once

#include <QString>
#include <QStringList>

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <stop_token>
#include <thread>
#include <vector>

class CMediaFile;

// What a folder scan found since its last batch: the folders it entered, in order, and the files
// it registered. Each file is pinned (kept alive) until the batch is destroyed, so a batch never
// hands over a file that someone deleted on the way.
struct ScanBatch {
    struct Item {
        CMediaFile *file = nullptr;
        bool created = false; // registered by this scan (its file information is fresh)
    };
    std::vector<QString> folders;
    std::vector<Item> files;
    // What the scan could not list, each with why ("cannot list '…': permission denied").
    std::vector<QString> problems;

    ScanBatch() = default;
    ~ScanBatch();
    ScanBatch(const ScanBatch &) = delete;
    ScanBatch &operator=(const ScanBatch &) = delete;
};

// Enumerates folders on a worker thread, registers every listable file in the media-file
// registry with its file information, and hands the files over in batches of a few hundred.
// When asked, a few reader threads, living as long as the scan, read the tags of the files never
// read, as the action queue's workers would, while the scan goes on; a batch is handed over once
// all its files are read, batches in the order they were found. At most a few batches wait for the receiver at any time, so a receiver
// that is slow to take them holds the scan back instead of piling them up. Folders are taken in
// name order, each entered once (a symbolic link back up the tree is not followed again); a
// file or folder it would list whose name is not valid UTF-8 is left out, since no path text
// could name it, and said among the batch's problems, as is a folder that cannot be read.
// The stop request ends the scan after the entry at hand; what it found is still delivered.
// One scan per object; destruction stops and joins it.
class FolderScan {
public:
    struct Options {
        bool recursive = false;
        bool readTags = false;   // read the tags of files never read before handing them over
        int readers = 4;         // threads sharing a batch's tag reading
        int batchSize = 256;     // files per batch
        // Batches handed over and not yet taken: the receiver takes them at most every tenth
        // of a second, and the scan should not wait meanwhile.
        int batchesInFlight = 64;
    };
    // Called on the worker with each batch and once at the end with a null batch (after the
    // last one); the receiver posts them to its own thread and calls batchTaken() for each.
    using Delivery = std::function<void(std::unique_ptr<ScanBatch> batch)>;

    FolderScan() = default;
    ~FolderScan();
    FolderScan(const FolderScan &) = delete;
    FolderScan &operator=(const FolderScan &) = delete;

    void start(const QStringList &folders, const Options &options, Delivery delivery);
    void requestStop();
    // The receiver took a batch off the scan's hands.
    void batchTaken();
    // Waits for the worker to end.
    void join();

    // Whether the file at `path` is one the list shows: a type a tag back-end knows, or any
    // file when the "open any file type" setting is on.
    static bool isListableFile(const QString &path);

private:
    class Worker;

    std::jthread m_thread;
    std::mutex m_mutex;
    std::condition_variable_any m_taken;
    int m_inFlight = 0; // guarded by m_mutex
};
