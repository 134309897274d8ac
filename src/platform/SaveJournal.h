#pragma once

#include <QByteArray>

#include <vector>

#include <sys/stat.h>

// The note a save in place leaves beside the file while it rewrites several regions of it: each
// region's old and new bytes, the file's identity and length, and a checksum over all of it. It
// is on the disk, file and folder flushed, before any byte of the file changes, and is removed
// once the file is flushed with all the regions written. A kill or a crash in between leaves it;
// whoever opens the file next (a save, the reading of its tags) finishes the save from it, so the
// file holds the old bytes or the new ones in every region together, never a mix.
//
// A journal has a hidden name of its own in the file's folder, made of the file's device and inode
// (so a rename within the folder keeps it found); the sweeps of leftover save files never take
// it. While a save writes it, the save holds a lock on it: no recovery touches a live save's
// journal. Not thread-safe: one journal, one save.
class SaveJournal {
public:
    struct Region {
        qint64 pos = 0;
        QByteArray before; // the file's bytes now
        QByteArray after;  // what the save puts there; as long as `before`
    };

    SaveJournal() = default;
    // A journal neither ended nor dropped stays on the disk, for the next open to finish.
    ~SaveJournal();
    SaveJournal(const SaveJournal &) = delete;
    SaveJournal &operator=(const SaveJournal &) = delete;

    // Writes the journal of the regions for the file `path`, whose status is `file`, and flushes
    // it and its folder; 0 or an errno value (EEXIST: another live save of the file has one).
    // Nothing is left on the disk when it fails.
    [[nodiscard]] int begin(const QByteArray &path, const struct stat &file,
                            const std::vector<Region> &regions);
    // The regions are on the disk and flushed: the journal goes. 0 or an errno value; the journal
    // stays when it cannot be removed, and is finished again, harmlessly, at the next open.
    [[nodiscard]] int end();

    enum class Recovery {
        None,     // no journal for the file
        Finished, // the interrupted save was finished and its journal removed
        Dropped,  // a journal cut short, or of another file or content, was removed untouched
        Busy,     // a live save holds it
        Failed,   // the file could not be written: the journal stays for a later try
    };
    // Finishes the save a kill or crash interrupted in the file `path` (links followed), when a
    // journal of it lies beside it: the new bytes go into every region, then the journal goes. A
    // journal whose checksum fails, or that names another file, or whose regions hold bytes that
    // are neither the old nor the new ones (another program changed the file since), is removed
    // without the file being touched; one that another user owns is left alone. Costs one stat
    // and one failed open when there is none.
    static Recovery recover(const QByteArray &path);
    // The same with the file already open for writing as `fd`.
    static Recovery recover(const QByteArray &path, int fd);

    // The journal's path: a hidden name in the file's folder.
    static QByteArray pathFor(const QByteArray &path, const struct stat &file);

private:
    int m_fd = -1;
    QByteArray m_path;
};
