#pragma once

#include "ChangeLooks.h"
#include "ShellEventQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QElapsedTimer>
#include <QHash>
#include <QSet>
#include <QThreadPool>

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

class CMediaFile;
class CViewFiles;
class QTimer;
class ChangeWatcher;

// Keeps the file list in step with the disk: watches the opened folders, queues what changed
// behind the program's back and applies it once the changes pause. Our own writes are left out
// through the program-wide suppression list, which this class also offers the media layer's
// writers. The disk is asked on a worker of its own (a look at a file on a slow disk or a far share
// may take seconds) before each change is applied, in order. UI thread only.
class FileListChanges final : public QObject {
    Q_OBJECT
public:
    explicit FileListChanges(CViewFiles &list);
    ~FileListChanges() override;

    // A change the watcher reported; suppressed paths are dropped at once.
    void OnShellNotify(uint32_t event, const QString &path1, const QString &path2);
    void HandleShellEvent(const ShellEvent &event);
    // Reads the folder again: listed files still there re-check their time, vanished ones leave
    // the list (files with unsaved changes stay, marked not found), new ones are listed with
    // `addNew`. False when the folder could not be read, and then nothing left.
    bool ResyncFolder(const QString &folder, bool addNew);
    // Has every opened folder read again (after lost notifications), behind the changes queued.
    void resyncAll();

signals:
    // For the folder tree: a folder appeared or changed (refresh it), was renamed or removed
    // (`to` empty).
    void folderChanged(const QString &folder);
    void folderRenamed(const QString &from, const QString &to);
    // A folder went away: whatever plays from inside it must stop.
    void folderRemoved(const QString &folder);
    // A medium was inserted in a drive whose files are not listed.
    void mediaInserted(const QString &root);
    void statusText(const QString &text);
    // A file it cannot list, a line each saying why; the window says them.
    void pathProblems(const QString &lines);

private:
    // Reading every opened folder again, a few at a time: the listed paths of each folder as
    // they were when it began (each is looked up again when its folder is read).
    struct ResyncAllJob {
        QStringList folders;
        QHash<QString, QStringList> listed;
        int nextRow = 0;               // the next row whose path is taken
        bool scanned = false;          // every row's path is taken
        std::vector<FolderRead> reads; // every folder, as the disk worker read them
        bool reading = false;          // the disk worker reads them
        qsizetype next = 0;            // the next folder applied
        bool running = false;
    };
    // A listed file whose state on disk is looked at on the disk worker: its time, or (a file
    // just listed) its details and then its tags. Pinned meanwhile.
    struct DiskCheck {
        CMediaFile *file = nullptr;
        int64_t time = 0;
        bool listedNow = false;
    };

    void followOpenedFolders();
    void listMadeFolder(const QString &folder);
    // Opened, or made inside a folder listed with its sub-folders and about to be listed.
    bool isListedFolder(const QString &folder) const;
    // A queued change: applied once the disk was asked what it needs, in order.
    void onQueued(const ShellEvent &event);
    bool takenWithoutLook(const ShellEvent &event);
    void apply(const ShellEvent &event, const DiskLook &look);
    // The changes from `first` on (it was the queue's head) are looked at on the disk worker;
    // the queue holds them until the answers are in.
    void lookAhead(const ShellEvent &first);
    void looked(uint64_t round, std::deque<std::pair<ShellEvent, DiskLook>> answers);
    void readAllFolders();
    void allFoldersRead(uint64_t round, std::vector<FolderRead> reads);
    // Applies a folder's read to the rows listed in it, as their paths were when it was read. An
    // own writer's paths are neither gone nor new: its file follows itself.
    bool applyFolderRead(const QStringList &listedPaths, const FolderRead &read, bool addNew);
    QStringList listedIn(const QString &folder) const;
    // A file the disk says is there: listed (its details and tags read on the disk worker).
    CMediaFile *listFound(const QString &path);
    void checkLater(CMediaFile *file, int64_t time, bool listedNow = false);
    void startChecks();
    void continueResyncAll(const ShellEvent &event);
    QHash<QString, QStringList> listedByFolder() const;
    // Removal of a file that left the disk waits for the run of events to end, so that many go
    // in one removal; an event about the same path makes them go first.
    void removeLater(CMediaFile *file);
    void removeWaiting();
    void removeGone(const std::vector<CMediaFile *> &files);
    bool touchesWaitingRemoval(const ShellEvent &event) const;
    void fileDeleted(const QString &path, const DiskLook &look);
    // `look` is the disk's answer for a removal; none for an unmount (the mount point stays).
    void folderDeleted(const QString &folder, const std::optional<DiskLook> &look);
    void folderRenamedOnDisk(const QString &from, const QString &to);
    void markVanished(CMediaFile *file);
    // A change of a path our own writer held: looked at again once the hold is over, so that
    // another program's change meanwhile (a removal just after our rename) is not lost.
    void holdBack(const ShellEvent &event);
    void lookAgainAtHeldBack();
    void lookAgainAt(const QString &path);

    CViewFiles &m_list;
    ChangeWatcher *m_watcher = nullptr;
    ShellEventQueue *m_queue = nullptr;
    bool m_followPosted = false;
    bool m_resyncAllQueued = false;
    ResyncAllJob m_resyncAll;
    std::vector<CMediaFile *> m_doomed; // pinned until removed
    QSet<QString> m_doomedPaths;
    QElapsedTimer m_doomedClock; // since the first waiting removal
    QSet<QString> m_heldBack;    // paths whose changes were taken for our own
    QTimer *m_heldBackTimer = nullptr;
    bool m_heldBackOverflowed = false; // more than were noted: every opened folder is read again
    QSet<QString> m_madeFolders;       // made inside a listing with sub-folders, not listed yet
    // The disk's answers for the changes at the head of the queue, in the queue's order.
    std::deque<std::pair<ShellEvent, DiskLook>> m_looked;
    uint64_t m_lookRound = 0; // an answer of an earlier round is stale
    std::vector<DiskCheck> m_checks;
    std::shared_ptr<std::atomic<bool>> m_stopping = std::make_shared<std::atomic<bool>>(false);
    QThreadPool m_disk; // one thread: looks and checks in the order they were asked
};
