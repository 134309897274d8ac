#pragma once

#include <QByteArray>
#include <QString>

#include <map>
#include <utility>
#include <vector>

#include <sys/stat.h>

// One save of one file, made so that it never leaves the file half-written. The back-end's
// changes are gathered, not made at once. While the file keeps its layout (a tag rewritten in
// its own room, a tag at the end that grows or shrinks) they collect in memory, and the commit
// writes just those bytes in place, keeping the old ones to put back should a write fail. Once
// the audio would have to move, the session switches to a whole new file beside the old one in
// the same folder, which the commit flushes and renames over the old one. Reads always see the
// file as the changes so far have made it.
//
// Every write to the disk goes through DiskWrites and is checked. After the first failure the
// session refuses everything; its commit then reports the failure, the file as it was. Not
// thread-safe: one session, one thread, one file.
// A save's own temporary name (a hidden name in the file's folder): what a save killed at the
// wrong moment leaves behind, and what later saves remove when no live save holds it.
bool isSaveTempName(const QString &name);
// A free-looking temporary name of that kind in `folder` (native bytes), for a file a save makes.
QByteArray saveTempPathIn(const QByteArray &folder);
// Reads exactly `size` bytes at `pos`: 0, an errno value, or kReadShort when the file ends first.
inline constexpr int kReadShort = -1;
[[nodiscard]] int readExactly(int fd, char *out, qint64 size, qint64 pos);
// The folder a path names its file in ("." for a bare name, "/" for one at the root).
QByteArray folderOf(const QByteArray &path);

class SaveSession {
public:
    enum class Opened { Yes, NoAccess, Failed };

    SaveSession() = default;
    ~SaveSession(); // a session that was not committed changes nothing
    SaveSession(const SaveSession &) = delete;
    SaveSession &operator=(const SaveSession &) = delete;

    // Opens the file (a symbolic link is followed) for reading and writing. NoAccess when the
    // system refuses to write it.
    Opened open(const QByteArray &path);
    // Finishes a save of the file that a kill interrupted behind its journal (keepTogether), so
    // that this one starts from it: for the files whose saves keep changes together. Right after
    // open; false when the session failed.
    bool finishInterrupted();
    // The file's status as the session opened it.
    const struct stat &fileStat() const { return m_stat; }
    qint64 length() const { return m_length; }

    // Copies up to `size` bytes at `pos` into `out`; returns how many (0 past the end and after
    // a failure).
    qint64 read(qint64 pos, char *out, qint64 size);
    // When changes kept together (keepTogether) are put down in place, another program may read
    // the file between two of them, before the next open finishes the save. They go down in these
    // passes, each in the order of the file and flushed before the next begins (a power cut must
    // not leave a later pass on the disk without an earlier one): what unlinks an old element that
    // readers would otherwise find beside its replacement (made Void space before the new one can
    // be met), then what changes while neither the old element nor its replacement can be met (what
    // readers show beside it, such as the segment's title beside the tags), then what fills free
    // space (an element put into Void space), then what points at it (a seek head, an element's own
    // header), then what frees the old (an element made Void space): a reader finds the old element
    // or the new one at every step, never both, and never one beside the other's companion. Changes
    // of several passes that overlap are one region, put down with the pointers.
    enum class Pass { Fill, Point, Free, Unlink, Between };
    static constexpr int kPasses = 5;
    // The order the passes go down in.
    static int rankOf(Pass pass)
    {
        return pass == Pass::Unlink ? 0 : pass == Pass::Between ? 1 : int(pass) + 2;
    }
    void write(qint64 pos, const char *data, qint64 size, Pass pass = Pass::Point);
    // Puts `size` bytes at `pos` down in `pass` on the way to the bytes that writes of later passes
    // put over them, which are what reads see: an old element made Void space in its own place
    // before its replacement is written there, so that readers find neither for a moment and what
    // they show beside it can change meanwhile. Such bytes change twice, which only a journal
    // keeps whole: the step is made when the commit writes behind one and changes of later passes
    // cover it whole; otherwise (one write, a new file) the new bytes go down as they would
    // without it. Steps do not overlap one another.
    void writeStep(qint64 pos, const char *data, qint64 size, Pass pass);
    // Zeros over `size` bytes at `pos` that no reader looks at any more (the data of an element made
    // Void space), put down after every other change. They hold no old bytes in memory nor in the
    // save's journal: a save cut short needs none to finish them. What is written over them, before
    // or after, stands.
    void clear(qint64 pos, qint64 size);
    // Puts `size` bytes in place of the `replaced` bytes at `start`: an insert when there are
    // more of them, a removal when fewer. What follows moves along.
    void replace(qint64 start, qint64 replaced, const char *data, qint64 size);
    void remove(qint64 start, qint64 size);

    // A part of what replace() puts down: bytes of its own, or a range of the file as the session
    // opened it (whatever was changed since), which the disk copies without it passing through
    // memory: a save that moves a large element keeps its memory small.
    struct Piece {
        QByteArray bytes;
        qint64 from = -1; // in the file as opened; -1 for `bytes`
        qint64 size = 0;  // of that range
        qint64 length() const { return from < 0 ? qint64(bytes.size()) : size; }
    };
    // As replace() above, with the new bytes made of pieces. Ranges of the file go to a new file.
    void replace(qint64 start, qint64 replaced, const std::vector<Piece> &pieces);
    void truncate(qint64 length);
    // Makes the commit write a new file that takes the file's place, even for changes that fit
    // in place (keepTogether below lands such changes together without a copy).
    void toNewFile();
    // Makes the commit put changes that fit in place down together: a kill or a crash between
    // their writes leaves the old bytes or the new ones in every region, never a mix (see
    // SaveJournal). A change within one page of the file is one write and needs nothing more;
    // changes that alter the file's length go to a new file.
    void keepTogether();

    // Puts the changes on disk. False with the reason in `why` when they cannot all be made; the
    // file is then as it was. The session is closed afterwards either way.
    [[nodiscard]] bool commit(QString *why);
    // The file's status as a commit left it, from the descriptor written (st_ino 0 before a
    // commit and after a failed one).
    const struct stat &savedStat() const { return m_saved; }
    // Drops every change and closes the session; the file stays as it was.
    void abort();
    // Why the session failed, "" when it did not.
    QString error() const;

private:
    enum class Mode { Closed, InPlace, Copy, Failed };
    struct Undo {
        qint64 pos;
        QByteArray bytes;
    };

    void fail(int error, const QString &context = {});
    // True, the session failed, when the save's batch was stopped (the program ends).
    bool stopped();
    void closeAll();
    // In place: the gathered changes.
    void put(qint64 pos, const char *data, qint64 size, Pass pass);
    Pass passOf(qint64 regionStart) const;
    // The cleared ranges less what the overlay writes over them.
    std::vector<std::pair<qint64, qint64>> clearedPieces() const;
    // The part of [from, to) left once the ends that changes or cleared ranges cover are taken
    // off (what a read must take from the file); empty when they cover it all.
    std::pair<qint64, qint64> uncovered(qint64 from, qint64 to) const;
    void clearOnto(qint64 pos, char *out, qint64 size) const;
    void cutOverlay(qint64 length);
    void overlayOnto(qint64 pos, char *out, qint64 size) const;
    bool overlayTooLarge() const;
    bool commitInPlace();
    using Region = std::pair<const qint64, QByteArray>; // of m_overlay
    // Writes the regions in order; 0 or the errno value of the first that failed.
    int writeRegions(const std::vector<const Region *> &regions);
    // Writes the regions and the steps over them pass by pass (see Pass), flushing between passes
    // (and after the last one when `flushAfterLast`); 0 or the errno value of the first that failed.
    int writeInPasses(const std::vector<const Region *> &regions, const std::vector<const Region *> &steps,
                      bool flushAfterLast);
    // The steps (writeStep) that changes of later passes among `within` cover whole.
    std::vector<const Region *> stepsWithin(const std::vector<const Region *> &within) const;
    // Zeros over the cleared pieces; 0 or an errno value.
    int writeCleared(const std::vector<std::pair<qint64, qint64>> &pieces);
    // Writes the regions in place behind a journal; false (the session failed) when they cannot
    // all be made, the file then as it was.
    bool commitJournaled(const std::vector<Undo> &undo, const std::vector<const Region *> &regions,
                         const std::vector<std::pair<qint64, qint64>> &cleared,
                         const std::vector<const Region *> &steps);
    // Without a journal (its folder refuses one, the disk has no room for it, or something else
    // stands at `journalPath`): the regions as one write over their span, as long as that span is
    // not too large to hold in memory.
    bool commitAsOneWrite(const std::vector<Undo> &undo, const std::vector<const Region *> &regions,
                          const std::vector<std::pair<qint64, qint64>> &cleared, int journalError,
                          const QByteArray &journalPath);
    // True when every old byte is back.
    bool rollBack(const std::vector<Undo> &undo, const QByteArray &cutTail);
    // The switch to a new file: the file as it reads now, with `size` bytes of `data` in place of
    // `replaced` bytes at `start`.
    void switchToCopy(qint64 start, qint64 replaced, const char *data, qint64 size);
    bool resolvePath();
    bool openTemp();
    bool copyAsRead(qint64 from, qint64 to, qint64 at);
    bool moveInTemp(qint64 from, qint64 to, qint64 count);
    bool commitCopy();
    // False (the session failed) when another program changed the file since it was opened:
    // its size, or its times of change.
    bool unchangedSinceOpened();
    bool carryMetadata();
    bool carryAttributes();

    QByteArray m_path;           // the path opened; the file's own path once resolved
    bool m_pathResolved = false; // links resolved (before a new file takes the file's place)
    int m_fd = -1;
    struct stat m_stat {};
    struct stat m_saved {};
    Mode m_mode = Mode::Closed;
    bool m_together = false;                // keepTogether()
    qint64 m_length = 0;                    // the length as the changes so far make it
    qint64 m_baseLength = 0;                // the file's length when opened
    qint64 m_baseVisible = 0;               // the file's bytes from here on were cut off
    std::map<qint64, QByteArray> m_overlay; // in place: changed bytes, no two overlapping, none
                                            // touching another of its pass
    std::map<qint64, Pass> m_passes;        // of the overlay's regions not in Pass::Point
    qint64 m_overlayBytes = 0;
    std::map<qint64, QByteArray> m_steps; // in place: writeStep()'s, no two overlapping
    std::map<qint64, Pass> m_stepPasses;  // of each step
    qint64 m_stepBytes = 0;
    std::map<qint64, qint64> m_cleared; // in place: start and end of ranges cleared, no two touching
    qint64 m_clearedBytes = 0;
    int m_temp = -1;       // the new file, in copy mode
    QByteArray m_tempName; // its name while it has one that is not the file's
    int m_error = 0;       // an errno value, or kChangedMeanwhile
    QString m_context;
};
