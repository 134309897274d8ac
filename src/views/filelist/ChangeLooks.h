#pragma once

#include "ShellEventQueue.h"

#include <QSet>
#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

class CMediaFile;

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

// A folder read again, off the window's thread: what the listing found, and which of the paths
// listed in it were looked at once more and are not there either.
struct FolderRead {
    bool complete = false; // the listing reached its end
    std::vector<ResyncPlan::Entry> entries;
    QSet<QString> gone;
};

// What the disk said about the paths of one change, asked before the change is applied.
struct DiskLook {
    bool there = false;               // the path is there (a folder, for a folder's removal)
    std::optional<FolderRead> folder; // the folder read again
};

// The list's questions to the disk about a change, asked on any thread (a look at a file on a
// slow disk or a far share may take seconds, so the list asks them off the window's thread).
namespace ChangeLooks {

// A path our own writer held, looked at again once the hold is over; never a kind the watcher
// reports.
inline constexpr uint32_t kLookAgain = 0x80000001u;

// Whether the change is applied only with the disk's answer.
bool needsLook(const ShellEvent &event);
// The disk's answers for the change; `listed` are the paths listed in a folder read again.
// `stop` ends a reading early (then nothing counts as gone).
DiskLook lookAt(const ShellEvent &event, const QStringList &listed, const std::atomic<bool> &stop);
FolderRead readFolder(const QString &folder, const QStringList &listed, const std::atomic<bool> &stop);

} // namespace ChangeLooks
