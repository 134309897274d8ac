#pragma once

#include "FolderScan.h"

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>

#include <deque>
#include <memory>
#include <mutex>
#include <vector>

class CMediaFile;
class CQueueThread;
class FileListModel;
class OpenedFolders;
class QEventLoop;
class QWidget;

// Fills the file list: folder scans, single files, the tracks of an audio CD. A scan runs on a
// worker thread (FolderScan); its first batch is listed as it arrives, later ones gathered into
// one insertion at most every tenth of a second; meanwhile the caller waits in a local event
// loop, so the window keeps painting, rows appear at once, and Esc aborts. User input other than
// Esc is thrown away while a scan runs, so that no other command starts in the middle of it, and
// a request to close a window ends the scan and is made again afterwards. The action queue takes
// no new work while a scan runs; new files have their tags read by the queue afterwards, or by
// the scan itself. An aborted scan leaves the files found so far listed, and nothing of it
// outlives the scan. No widgets; UI thread only.
class FileListFiller final : public QObject {
    Q_OBJECT
public:
    enum class TagReading {
        Queue,      // the action queue reads new files once the scan is done
        ScanThread, // the scan reads each batch's new files before handing it over
    };
    enum class AddMode { ReadTags, SkipReading };

    FileListFiller(FileListModel &model, OpenedFolders &folders, QObject *parent = nullptr);
    ~FileListFiller() override;

    void setQueue(CQueueThread *queue) { m_queue = queue; }
    CQueueThread *queue() const { return m_queue; }
    void setTagReading(TagReading reading) { m_tagReading = reading; }
    // Batch size and the number of batches handed over at once (the list passes the scan's
    // own; tests make them small).
    void setBatching(int batchSize, int batchesInFlight);

    // Lists the folders, in order (a folder that is a CD drive with audio tracks lists its
    // tracks). Returns false when the scan was aborted. A call while a scan runs lists nothing.
    bool OpenFolders(const QStringList &folders, bool recursive);
    // The single way one path enters the list; a path already listed keeps its row. Position -1
    // is the end.
    CMediaFile *AddFile(const QString &path, int position = -1, AddMode mode = AddMode::ReadTags);
    // Lists a registered file at the position; returns its row.
    int InsertFileItem(CMediaFile *file, int position = -1);
    // True when `root` is a CD drive with audio tracks and its tracks were listed.
    bool ListAudioCD(const QString &root);

    bool isScanning() const { return m_scanning; }
    void abortScan();
    // The root of the last audio CD listed; empty when none.
    const QString &cdRoot() const { return m_cdRoot; }
    void clearCdRoot() { m_cdRoot.clear(); }

signals:
    void statusText(const QString &text);
    // Sent by the scan's thread when it left batches in the inbox (queued to this object).
    void scanDelivered();
    // Folders were added to the opened folders.
    void openedFoldersChanged();
    // A scan ended; the opened folders (and so the title) may have changed.
    void scanFinished(bool completed);
    // What a scan could not list, and why, one line each (sent before scanFinished).
    void listingProblems(const QString &text);

private:
    class InputGuard;

    bool scanFolders(const QStringList &folders, bool recursive);
    // A batch arrived: takes the inbox now, or once the insertion interval has passed.
    void drainInbox();
    // Takes the batches the scan left in the inbox; ends the wait when the last has come.
    void takeInbox();
    void takeBatches(const std::vector<std::unique_ptr<ScanBatch>> &batches);
    // AddFile's rule for a file just registered or already registered.
    void afterListing(CMediaFile *file, bool created);
    void checkRelisted(CMediaFile *file);
    void showProgress(bool force);
    void closeWindowLater(QWidget *window);

    FileListModel &m_model;
    OpenedFolders &m_folders;
    CQueueThread *m_queue = nullptr;
    // Measured with 100,000 MP3 files (bench/views): the scan's readers fill the list in about
    // 1.2 times the time of a bare TagLib loop on as many threads, the queue in 1.7 to 2.3 times,
    // and the queue's bookkeeping for that many waiting reads adds about 900 bytes a file.
    TagReading m_tagReading = TagReading::ScanThread;
    FolderScan::Options m_options;
    FolderScan m_scan;
    // The scan's thread hands batches over through the inbox; a null batch marks its end.
    std::mutex m_inboxLock;
    std::deque<std::unique_ptr<ScanBatch>> m_inbox;
    bool m_scanEnded = false; // the end was taken from the inbox (UI thread)
    QEventLoop *m_waiting = nullptr;
    bool m_scanning = false;
    bool m_recursive = false; // the running scan lists sub-folders
    bool m_aborted = false;
    int m_found = 0;        // files found by the current open
    QStringList m_problems; // what the current open could not list
    QElapsedTimer m_sinceProgress;
    QElapsedTimer m_sinceInsert; // since rows were last inserted by the current scan
    QTimer m_insertTimer;        // takes the inbox once the interval has passed
    QString m_cdRoot;
    QPointer<QWidget> m_closeAfterScan;
};
