#pragma once

#include <QByteArray>
#include <QHash>
#include <QObject>
#include <QString>
#include <QStringList>

#include <cstdint>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// The kinds of change the watcher reports; the numbers are those the change handling keys on.
enum ShellChange : uint32_t {
    ChangeRenameItem = 0x1,
    ChangeCreate = 0x2,
    ChangeDelete = 0x4,
    ChangeMakeFolder = 0x8,
    ChangeRemoveFolder = 0x10,
    ChangeMediaInserted = 0x20,
    ChangeMediaRemoved = 0x40,
    ChangeDriveRemoved = 0x80,
    ChangeDriveAdded = 0x100,
    ChangeUpdateFolder = 0x1000,
    ChangeUpdateItem = 0x2000,
    ChangeRenameFolder = 0x20000,
};

// Reports changes inside a set of folders (not their sub-folders) from the kernel's inotify
// interface: a move within the watched folders comes as one rename (the kernel pairs its two
// halves by a cookie), a move out of them as a delete and a move into them as a create; a
// finished write or changed attributes as an item update. A watched folder that is itself
// renamed where its parent is not watched is found again in its parent: a folder rename; moved
// anywhere else it is gone (a folder removal), as it is when removed. A folder removed is no
// longer watched: one made again at its place is watched when asked for again. When the kernel's queue
// overflowed, changes were lost: `overflowed` asks for every folder to be read again. When the user's watch
// limit is reached the folders past it go unwatched and `watchLimitReached` says so once.
// A reader thread of its own empties the kernel's queue as soon as events come, in large reads,
// so that a busy window cannot make the kernel drop them; the events are handed to the owner's
// thread in batches, where they are paired and reported. Otherwise UI thread only.
class ChangeWatcher final : public QObject {
    Q_OBJECT
public:
    explicit ChangeWatcher(QObject *parent = nullptr);
    ~ChangeWatcher() override;

    // Watches exactly these folders from now on.
    void setFolders(const QStringList &folders);
    // Watches the folder now at this path (a folder made again in the place of a watched one
    // included); false when it cannot be watched.
    bool watchFolder(const QString &folder);
    void unwatchFolder(const QString &folder);
    bool hitWatchLimit() const { return m_limitHit; }

    // Events read but not yet reported, past which the reader stops holding more and reports an
    // overflow instead: what a window that never catches up may cost in memory.
    static constexpr size_t kMaxHeldEvents = 1000000;

signals:
    void changed(uint32_t event, const QString &path1, const QString &path2);
    void overflowed();
    void watchLimitReached();

private:
    // One kernel event as read, before its watch is turned into a folder.
    struct RawEvent {
        int wd = 0;
        uint32_t mask = 0;
        uint32_t cookie = 0;
        QByteArray name;
    };
    void readLoop(std::stop_token stop);
    // Reports a turn's share of the events read (a busy reader must not hold the window up).
    void takeEvents();
    // What the disk says of a watched folder that moved by itself.
    struct MoveLook {
        bool stillThere = false; // its path holds it again (moved back, or renamed by two halves)
        QString foundAt;         // where it went within its parent; empty when elsewhere
    };
    // Reports the events in order. A watched folder that moved by itself needs a look at the
    // disk, asked off the window's thread: that event and those after it wait for the answer
    // (`look`, for the first event, once it has come).
    void handleBatch(std::vector<RawEvent> events, bool drained, const MoveLook *look = nullptr);
    void startMoveLook(std::vector<RawEvent> events, bool drained);
    void moveLooked(uint64_t round, const MoveLook &look);
    void emitEvent(uint32_t event, const QString &path1, const QString &path2 = QString());
    void folderMoved(const QString &from, const QString &to);

    // The watch's folder no longer has its path: the watch and those of folders inside it go.
    void forgetFolder(int wd);
    // The kernel ended the watch (its folder was removed), or we did.
    void dropWatch(int wd);

    int m_fd = -1;
    int m_wakeFd = -1; // an eventfd that wakes the reader to end
    // Read by the reader, taken by the owner's thread.
    std::mutex m_inboxMutex;
    std::deque<RawEvent> m_inbox;
    bool m_inboxDrained = false; // the kernel's queue was empty after the inbox's last event
    bool m_takePosted = false;
    bool m_overflowHeld = false; // an overflow waits in the inbox
    std::jthread m_reader;
    // The folder a watch was made for: its path now and its identity on disk.
    struct Watch {
        QString path;
        uint64_t device = 0;
        uint64_t inode = 0;
    };
    QHash<int, Watch> m_byWatch;
    // The watch of each path; a folder made again at a watched path gets a watch of its own
    // while the old one's last events are still reported under the path.
    QHash<QString, int> m_byPath;
    bool m_limitHit = false;
    struct PendingMove {
        uint32_t cookie = 0;
        QString path;
        bool isFolder = false;
    };
    PendingMove m_pending; // the first half of a move, waiting for its second
    // The events behind a moved folder's look, the moved one first, and the look they wait for.
    std::vector<RawEvent> m_held;
    bool m_heldDrained = false;
    bool m_looking = false; // owner's thread only, as the rest below
    uint64_t m_lookRound = 0;
    QString m_lookedPath; // the path the look was asked for
};
