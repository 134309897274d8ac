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
// finished write or changed attributes as an item update. When the kernel's queue overflowed,
// changes were lost: `overflowed` asks for every folder to be read again. When the user's watch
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
    void handleBatch(const std::vector<RawEvent> &events, bool drained);
    void emitEvent(uint32_t event, const QString &path1, const QString &path2 = QString());
    void folderMoved(const QString &from, const QString &to);

    int m_fd = -1;
    int m_wakeFd = -1; // an eventfd that wakes the reader to end
    // Read by the reader, taken by the owner's thread.
    std::mutex m_inboxMutex;
    std::deque<RawEvent> m_inbox;
    bool m_inboxDrained = false; // the kernel's queue was empty after the inbox's last event
    bool m_takePosted = false;
    bool m_overflowHeld = false; // an overflow waits in the inbox
    std::jthread m_reader;
    QHash<int, QString> m_byWatch;
    QHash<QString, int> m_byPath;
    bool m_limitHit = false;
    struct PendingMove {
        uint32_t cookie = 0;
        QString path;
        bool isFolder = false;
    };
    PendingMove m_pending; // the first half of a move, waiting for its second
};
