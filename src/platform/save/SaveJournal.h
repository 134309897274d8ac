#pragma once

#include "platform/FaultPlans.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <mutex>
#include <optional>
#include <vector>

#include <sys/types.h>

// The note a save in place leaves while it rewrites several regions of a file: each region's old
// and new bytes (of a region cleared to zeros, the sums of its old pages only), which file it is
// (its file system by what outlives a re-attach, its UUID where it has one; its inode; when it was
// made), where it was (its path, the mount point and device it was reached through), the file's
// state before the save (length, times of change), and a checksum over all of it. It is
// on the disk, flushed with its folder, before any byte of the file changes, and is removed once
// the file is flushed with all the regions written. A kill or a crash in between leaves it;
// whoever opens the file next (a save, the reading of its tags), by whatever path, finishes the
// save from it, so the file holds the old bytes or the new ones in every region together, never a
// mix. Bytes a save changes twice (a step, then the new bytes over it) are finished from whichever
// of the three they hold.
//
// Journals live in the user's own folder of the program ("journals" in the settings folder), named
// after the file's identity and its name: a file moved, opened through another link, or saved
// through a symbolic link finds its journal, no file of ours is left in the user's folders, and
// no other user's file can stand in the journal's way. While a save writes it, the save holds a
// lock on it: no recovery touches a live save's journal. Not thread-safe: one journal, one save.
//
// A partition cloned block for block has the original's UUID, inodes and times: a journal is
// applied only where its file was, through the same device or at the same mount point. The disk
// attached again as another device, at its old mount point, is finished; the disk or a clone
// mounted at another place is left as it is, and the open says so (Recovery::Elsewhere). A disk is
// known by its UUID as /dev/disk/by-uuid names it, else as its file system tells it (a system
// without udev); journals that the version before keyed there by the id the system gives the disk
// (on XFS its device number) are found under that key too, and finished on the same disk.
class SaveJournal {
public:
    // No save writes more (SaveSession sends larger changes to a new file): a journal that says
    // more is none of ours, and is refused before its regions are read.
    static constexpr size_t kMaxRegions = 256;
    static constexpr qint64 kMaxRegionBytes = qint64(64) << 20; // in all
    // Cleared regions cost 4 bytes a page: 4 MB of sums at most.
    static constexpr qint64 kMaxClearedBytes = qint64(4) << 30;
    // A journal whose file is gone from its path, on a file system that is there, is kept this
    // long for the file to be opened where it was moved to, then cleared.
    static constexpr int kOrphanDays = 7;

    struct Region {
        qint64 pos = 0;
        QByteArray before; // the file's bytes now
        QByteArray after;  // what the save puts there; as long as `before`
        // More than 0: the region is that many bytes cleared to zeros, `before` and `after` empty.
        qint64 cleared = 0;
        // The pass it is written in (a SaveSession::Pass), in the save's order when a cut-short save is
        // finished.
        quint8 pass = 1;
        // A step on the way (SaveSession::writeStep): `after` goes down in its pass, and regions of
        // later passes, which cover it whole, put their own bytes over it. Each of its bytes then
        // holds the old value, the step's or the later region's.
        bool step = false;
    };

    SaveJournal() = default;
    // A journal neither ended nor dropped stays on the disk, for the next open to finish.
    ~SaveJournal();
    SaveJournal(const SaveJournal &) = delete;
    SaveJournal &operator=(const SaveJournal &) = delete;

    // Writes the journal of the regions for the file `path`, open as `fd`, and flushes it and its
    // folder; 0 or an errno value: EBUSY when another live save of the file has one, EEXIST when
    // something else stands at its name (path() names it). Nothing is left on the disk when it
    // fails.
    [[nodiscard]] int begin(const QByteArray &path, int fd, const std::vector<Region> &regions);
    // The regions are on the disk and flushed: the journal goes. 0 or an errno value; the journal
    // stays when it cannot be removed, and is finished again, harmlessly, at the next open.
    [[nodiscard]] int end();
    // The journal's path, once begin() has chosen it.
    const QByteArray &path() const { return m_path; }

    enum class Recovery {
        None,     // no journal for the file
        Finished, // the interrupted save was finished and its journal removed
        Dropped,  // a journal cut short, or of another file or content, was removed untouched
        Busy,     // a live save holds it
        Failed,   // the file could not be written: the journal stays for a later try
        // The file of a journal met at another mount point than the one it was saved at: the same
        // disk mounted elsewhere, or a copy of it. Left as it is, the journal kept for the disk
        // back at its place.
        Elsewhere,
    };
    // Finishes the save a kill or crash interrupted in the file `path` (links followed), when a
    // journal of it is left: the new bytes go into every region, then the journal goes; bytes
    // appended to the file since stay. A journal is applied only to the file its save left: one
    // whose checksum fails, that names another file, whose regions hold bytes that are neither the
    // old nor the new ones, or whose file holds the old bytes everywhere but was written since (a
    // backup copied over it), is removed without the file being touched. Costs a stat or two and
    // one failed open when there is none.
    // Elsewhere puts what the user is to know in `note` (when given): the file is half-saved, and
    // how to finish it.
    static Recovery recover(const QByteArray &path, QString *note = nullptr);
    // The same with the file already open for writing as `fd`.
    static Recovery recover(const QByteArray &path, int fd, QString *note = nullptr);
    // Goes through the journals no live save holds: finishes those whose file is at its path,
    // keeps those whose disk is away, and clears those that can never be applied (damaged, or
    // their file gone from its path for kOrphanDays), saying so. The first recovery of a run does
    // this once, leaving the journals whose names start with `leave` (the file's it recovers) to it.
    static void sweep(const QByteArray &leave = {});

private:
    int m_fd = -1;
    QByteArray m_path;
};
