#pragma once

#include "ShellEventQueue.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <QElapsedTimer>
#include <QHash>
#include <QSet>

#include <cstdint>
#include <vector>

class CMediaFile;
class CViewFiles;
class QTimer;
class ChangeWatcher;

// What re-reading a folder found, worked out without touching the list: which listed files are
// still there (with their modification time on disk), which are gone and which files are new.
struct ResyncPlan {
    struct Listed {
        QString path;
        CMediaFile *file = nullptr;
    };
    struct Entry {
        QString path;
        int64_t modified = 0; // seconds since 1970
        int64_t changed = 0;  // inode change time
    };
    std::vector<std::pair<CMediaFile *, int64_t>> still; // file and its time on disk
    std::vector<CMediaFile *> vanished;
    QStringList added;

    // `complete`: the listing reached its end. A listing that stopped early proves nothing
    // about the files it did not reach, so then nothing counts as vanished. New files are taken
    // only with `addNew`, when written or created after `cutoff`.
    static ResyncPlan make(const std::vector<Listed> &listed, const std::vector<Entry> &entries,
                           bool complete, bool addNew, int64_t cutoff);
};

// Keeps the file list in step with the disk: watches the opened folders, queues what changed
// behind the program's back and applies it once the changes pause. Our own writes are left out
// through the program-wide suppression list, which this class also offers the media layer's
// writers. UI thread only.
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
    // Reads every opened folder again (after lost notifications).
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
        int nextRow = 0;      // the next row whose path is taken
        bool scanned = false; // every row's path is taken
        qsizetype next = 0;   // the next folder read
        bool running = false;
    };

    void followOpenedFolders();
    void listMadeFolder(const QString &folder);
    // Opened, or made inside a folder listed with its sub-folders and about to be listed.
    bool isListedFolder(const QString &folder) const;
    // Reads the folder against the paths listed in it. An own writer's paths are neither gone
    // nor new: its file follows itself.
    bool resyncFolderPaths(const QString &folder, const QStringList &listedPaths, bool addNew);
    void continueResyncAll(const ShellEvent &event);
    QHash<QString, QStringList> listedByFolder() const;
    // Removal of a file that left the disk waits for the run of events to end, so that many go
    // in one removal; an event about the same path makes them go first.
    void removeLater(CMediaFile *file);
    void removeWaiting();
    void removeGone(const std::vector<CMediaFile *> &files);
    bool touchesWaitingRemoval(const ShellEvent &event) const;
    void fileDeleted(const QString &path);
    void folderDeleted(const QString &folder, bool unmounted);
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
};
