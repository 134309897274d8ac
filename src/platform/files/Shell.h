#pragma once

#include "platform/FaultPlans.h"

#include <QString>

#include <atomic>
#include <functional>
#include <optional>

struct stat;

// The program's one file-operations module. Every rename, move, copy, trash, folder and
// permission change of a user's file goes through here, so that the rules that keep files safe
// live in one place: no operation ever replaces an existing file, a copy becomes visible under
// its final name only once its bytes are on disk, and a failure leaves the source as it was.
// All functions are thread-safe and hold no state; callers serialise moves when they need to.
namespace platform {

enum class ShellStatus {
    Done,          // the operation took place (checkPathLimits: the path fits)
    Unchanged,     // nothing needed doing: same file under the same name, folder already there
    Copied,        // moveFile in copy mode across file systems: the copy is in place, source kept
    TargetExists,  // refused: another file has the target's name; nothing was changed
    SourceMissing, // the file to act on does not exist
    NameTooLong,   // a name in the target path has more bytes than the file system allows
    PathTooLong,   // the target path has more bytes than the system allows
    CrossDevice,   // renameNoReplace only: the target lies on another file system
    Failed,        // the system refused; the message says why
};

struct ShellResult {
    ShellStatus status = ShellStatus::Done;
    QString message; // empty on success; otherwise names the file(s) and the action
    // moveFile: the target is a copy, another file than the source was (a move across file
    // systems, or status Copied); a rename keeps the file itself.
    bool newFile = false;
    bool ok() const
    {
        return status == ShellStatus::Done || status == ShellStatus::Unchanged ||
               status == ShellStatus::Copied;
    }
};

// Linux's limits in UTF-8 bytes: a name of a folder or file, and a whole path (PATH_MAX counts
// the terminating zero byte).
inline constexpr int kMaxNameBytes = 255;
inline constexpr int kMaxPathBytes = 4095;

// Recognisable prefix of the temporary files a copy writes next to its target. A crash may
// leave one behind on file systems without unnamed temporary files; it is never a user's file.
inline constexpr char kTempPrefix[] = ".plintor-tmp-";

enum class AcrossFileSystems {
    Move, // copy, then remove the source
    Copy, // copy and keep the source (the "copy to other drives" setting)
};

struct MoveOptions {
    AcrossFileSystems acrossFileSystems = AcrossFileSystems::Move;
};

// Renames within one file system without ever replacing an existing target. A target that is
// the same file (same device and inode) under another name, as a case-only change on a
// case-insensitive file system, is renamed through a temporary name. Reports CrossDevice when
// the target lies on another file system.
[[nodiscard]] ShellResult renameNoReplace(const QString &from, const QString &to);

// Moves a file, renaming when it stays on its file system; across file systems it copies (see
// copyFile), then removes the source (or keeps it, in copy mode: status Copied). Any failure
// removes the partial copy and leaves the source in place.
[[nodiscard]] ShellResult moveFile(const QString &from, const QString &to, MoveOptions options = {});

// The two parts of moveFile, for a caller that must keep the file from changing only while the
// source goes, not while a copy of minutes is made. `renameWithin` renames when the target is on
// the source's file system (as moveFile does); CrossDevice, with nothing changed, when a copy is
// needed. `copyForMove` then makes the copy under the target's name as copyFile does, keeps the
// source, and gives the copy's identity in `made`, so that only that copy is ever removed again;
// its messages speak of the move. The caller removes the source itself (removeFileIf).
[[nodiscard]] ShellResult renameWithin(const QString &from, const QString &to);
[[nodiscard]] ShellResult copyForMove(const QString &from, const QString &to, struct stat *made);

// Copies a regular file with its bytes, mode and modification time; never overwrites. The copy
// is written under a temporary name, flushed to disk, then given its name without replacing.
[[nodiscard]] ShellResult copyFile(const QString &from, const QString &to);

// `path` when no file has that name, else the first free numbered name "stem.N.ext"; a number
// already before the extension ("song.3.mp3") counts on from there. Empty when none is free.
// Only a proposal: the transfer's own no-replace check is what guarantees nothing is replaced.
QString uniqueName(const QString &path);
// The same numbering, with the names `taken` says are taken (a preview of many moves, in which
// the earlier moves take names and free others).
QString uniqueName(const QString &path, const std::function<bool(const QString &)> &taken);

// `path` with its file title shortened (whole characters, the extension kept) so that the name
// and the whole path fit the byte limits with `reserve` bytes to spare for a number that
// uniqueName may add. `path` itself when it fits already; empty when not even one character of
// the title fits. Touches no disk.
QString trimToLimits(const QString &path, int reserve = 0);

// Removes the regular file at `path` only while `isExpected` accepts what lstat finds there: the
// copy a move made, say, that may be removed only while it is still that copy. A file another
// program changed or put in its place stays (Failed, with the reason). Nothing goes to the trash:
// this is for files the program itself made.
[[nodiscard]] ShellResult removeFileIf(const QString &path,
                                       const std::function<bool(const struct stat &)> &isExpected);

// Moves a file or folder to the desktop trash (the freedesktop layout file managers restore
// from: the home trash, or the trash at the top of the file's own file system). A failure leaves
// it where it was; it never turns into a permanent delete.
[[nodiscard]] ShellResult moveToTrash(const QString &path);

// Creates a folder with all its missing parents (Unchanged when it already exists).
[[nodiscard]] ShellResult makeFolders(const QString &path);

// Removes `folder` when it is empty, then its parents while they become empty, below `stopAt`:
// `stopAt` itself and everything above it stay, and so does every folder holding anything.
// Unchanged when nothing was removed because `folder` holds something.
[[nodiscard]] ShellResult removeEmptyFolders(const QString &folder, const QString &stopAt);

// The read-only state is the owner's write permission; nullopt when the file cannot be read.
std::optional<bool> isReadOnly(const QString &path);
// Read-only clears every write permission; writable gives the owner write permission back.
[[nodiscard]] ShellResult setReadOnly(const QString &path, bool readOnly);

// Both names lead to the same file (device and inode; a final symbolic link is not followed).
bool sameFile(const QString &a, const QString &b);

// Checks a target path against the byte limits before anything is touched: Done when it fits,
// NameTooLong or PathTooLong with a message otherwise.
[[nodiscard]] ShellResult checkPathLimits(const QString &path);

// Creates `path` as a new, empty file for reading and writing (never replacing one) and marks
// it as in use for as long as the returned descriptor, or a duplicate of it, stays open: an
// exclusive lock that removeStaleFiles respects and that ends with the process, also when it is
// killed. -1 with errno set when the file cannot be made.
int createInUseFile(const QString &path);
// The same for a path in the file system's own bytes, with the permission bits of the new file.
int createInUseFile(const QByteArray &nativePath, unsigned mode);

// Removes the regular files directly in `folder` whose names `isOurs` accepts and that no
// process holds in use (see createInUseFile): the leftovers of a run that was killed. Follows no
// link and touches no other name. Returns how many were removed.
int removeStaleFiles(const QString &folder, const std::function<bool(const QString &name)> &isOurs);

} // namespace platform
