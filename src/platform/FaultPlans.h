#pragma once

// Every seam the shipped program carries for its tests, in one place: what a test may plan for
// the calling thread's saves (a failed or crashing disk call, a write cut short, a value left
// out), and what it may make up about the file systems. The program plans none of them and reads
// each where its comment says; a test sets one and sees how the save copes.

#include <QByteArray>

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <sys/types.h>
#include <utility>
#include <vector>

class QUrl;

// --- The disk gate of a save (platform/save/DiskWrites)

namespace DiskWrites {

// The faults planned for the gate, which every gated call reads before it acts. The program
// plans none; the save tests fill these to make one step of a save fail or crash.
struct FaultPlan {
    int failAt = 0; // the gated call of the calling thread (counting from 1) that fails; 0: none
    int error = 0;  // the errno value it fails with; a failing write or copy first does half of
                    // its bytes, as a disk that fills up midway would
    int calls = 0;  // gated calls made on the calling thread since the plan was set
    // Runs just before the gated call `runAt` of the calling thread (counting as failAt does):
    // another program changing the file at that step of a save.
    int runAt = 0;
    std::function<void()> run;
};
extern thread_local FaultPlan t_faultPlan;
// Counts down the gated calls of every thread; the process kills itself (SIGKILL) just before the
// call that brings it to 0, as a crash at that point of a save would. 0 when off.
extern std::atomic<int> g_killCountdown;
// Makes every fallocate fail as on FAT and exFAT, which make zeros only by writing them. Off in the
// program.
extern std::atomic<bool> g_noFallocate;

} // namespace DiskWrites

// --- The tag back-ends' saves (tags/Tag, tags/mp4/Mp4Writer)

// What the calling thread's saves do wrong on purpose, which every back-end's save reads before
// it writes. The program plans nothing; the tests of the save's own read-back fill it to make a
// writer leave a value out without a word.
struct TagWritePlan {
    int dropRow = 0; // the row a write empties in the tag just before writing it; 0: none
};
extern thread_local TagWritePlan t_tagWritePlan;

// What a media file's save (media/MediaFileSaving) runs on the calling thread at its end, after it
// told the window what the file now refuses and before it lets go of the file's back-end: a test
// lands an entry in that moment. The program plans nothing.
struct SaveEndPlan {
    std::function<void()> beforeRelease;
};
extern thread_local SaveEndPlan t_saveEndPlan;

// The calling thread's record of its last save and the limit its saves stop at, which every
// write reads before it acts. Each save starts `writeSizes` afresh and logs there the size of
// each write it makes (or begins), in order; a cut of the file counts as a write of 0 bytes.
// A `writeBudget` of 0 or more stops the saves, as a crash would, once that many bytes have been
// written: a write crossing it is cut at it, a header write is not done at all. The program sets
// no budget; the tests that cut saves short do.
struct Mp4WritePlan {
    int64_t writeBudget = -1;
    std::vector<int64_t> writeSizes;
};
extern thread_local Mp4WritePlan t_mp4WritePlan;

// --- File systems a single test machine cannot show (platform/files/Shell, platform/save/SaveJournal)

namespace platform {

// Test seam: forces the code paths that a single file system cannot reach. Tests only.
struct ShellTestSeam {
    std::atomic<bool> forceCrossDevice{false}; // moves copy as if the target were elsewhere
    std::atomic<bool> forceNamedTemp{false};   // copies and saves skip unnamed temporary files (O_TMPFILE)
    std::atomic<int> renameFallback{0};        // 1: no-replace flag refused; 2: hard links too
    std::atomic<long long> failWriteAfter{-1}; // copies fail (disk full) past this many bytes
    // Runs once a copy's bytes are flushed, before it gets its name: a save or another program
    // writing the file while it is copied. The test owns the function.
    std::atomic<const std::function<void()> *> copyFlushed{nullptr};
};
ShellTestSeam &shellTestSeam();

} // namespace platform

// What the system tells of files' places, as tests make it up: a file system attached again under
// another device number, a clone mounted beside the original. Read on every look-up of a file's
// identity; the program fills none.
struct FilePlaceSeam {
    struct Place {
        dev_t realDevice = 0; // of the file it stands for, as stat gives them
        ino_t realInode = 0;
        quint64 device = 0;
        quint64 inode = 0;
        std::optional<std::pair<qint64, qint64>> born; // seconds, nanoseconds
        QByteArray fileSystem;                         // its key: a UUID, as /dev/disk/by-uuid names it
        QByteArray mountPoint;
    };
    std::mutex mutex;
    std::vector<Place> places;
};
FilePlaceSeam &filePlaceSeam();

// --- The desktop's opener (uikit/DesktopOpener)

namespace DesktopOpener {
// Takes each address the program hands to the desktop (the browser, the help pages, a folder for
// the file manager) in place of starting the desktop's opener, on the UI thread, and says whether
// it opened; the program sets none. Tests of the window's commands record what would open.
extern std::function<bool(const QUrl &url)> g_openInstead;
} // namespace DesktopOpener
