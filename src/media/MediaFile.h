#pragma once

#include "platform/files/Shell.h"
#include "platform/memory/SmPtr.h"
#include "platform/memory/SmartBuffer.h"
#include "tags/FileStamp.h"
#include "tags/Tag.h"

#include <QString>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace WebFinder {
struct SearchQuery;
}
namespace MediaServices {
enum class SaveFailure;
}

// One listed audio file: its path, a cache of attribute values by row, the values read before
// they were changed, per-row change state, audio properties, file information, a flag word and
// its tag back-end. Shared by the UI thread and the queue workers: flags and holder bits are
// atomics, the cache and change state sit behind the file's own lock, and values are handed out
// as copies, never as references into the cache. The object deletes itself when its last
// holder bit is cleared.
class CMediaFile final : public TagOwner {
public:
    enum Holder : uint8_t {
        HolderRegistry = 0x01,
        HolderList = 0x02,
        HolderQueue = 0x04,
        HolderEditor = 0x08,
        HolderPlayer = 0x10,
        HolderConverter = 0x20, // a conversion or rip waits for or works on the file
    };

    enum Flag : uint32_t {
        FlagCdTrack = 0x1,
        FlagHasLyrics = TagOwner::FlagHasLyrics,
        FlagHasPicture = TagOwner::FlagHasPicture,
        FlagVbr = TagOwner::FlagVbr,
        FlagLyricsFound = 0x10,
        FlagTagDamaged = TagOwner::FlagTagDamaged,
        FlagRunning = 0x100,
        FlagConverting = 0x200,
        FlagPriority = 0x400,
        FlagCancel = 0x800,
        FlagRead = 0x1000,
        FlagCompleted = 0x2000,
        FlagSaved = 0x4000,
        FlagMoved = 0x8000,
        FlagMovedOut = 0x10000,
        FlagModified = 0x20000,
        FlagChangedOnDisk = 0x40000,
        FlagAutoSavePending = 0x80000,
        FlagNotFound = 0x100000,
        FlagTagUnreadable = 0x200000,
        FlagOpenError = 0x400000,
        FlagPlayError = 0x800000,
        FlagPictureSearchFailed = 0x1000000,
        FlagLyricsSearchFailed = 0x2000000,
        FlagConvertFailed = 0x4000000,
        FlagSaveFailed = 0x8000000,
        FlagRipError = 0x10000000,
        FlagMoveFailed = 0x20000000,
        FlagReadOnly = 0x40000000,
        FlagPinned = 0x80000000,
    };
    static constexpr uint32_t kUnavailableFlags =
        FlagReadOnly | FlagOpenError | FlagTagUnreadable | FlagNotFound | FlagConverting;

    enum RowState : uint8_t {
        StateConverted = 0x01,
        StateMissing = 0x02,
        StateChanged = 0x04,
        StateSuggested = 0x08,
        StateSaved = 0x10,
    };

    enum Attribute : uint8_t {
        AttributeReadOnly = 0x01,
        AttributeHidden = 0x02,
        AttributeSystem = 0x04,
        AttributeArchive = 0x20,
    };

    CMediaFile(const QString &fullPath, uint32_t flags = 0);
    virtual ~CMediaFile();
    CMediaFile(const CMediaFile &) = delete;
    CMediaFile &operator=(const CMediaFile &) = delete;

    // --- identity and path
    // The path built from the cached name (row 8), extension (row 16) and folder (row 11). A
    // file without an extension has no trailing dot.
    QString GetFilePath(bool withExtension = true, bool withFolder = true) const;
    static bool IsValidPointer(const CMediaFile *file);

    // --- back-end
    // Chooses and installs the back-end for `extension` (file given), or only answers whether
    // the type is listed (file null).
    static bool CreateTag(const QString &extension, CMediaFile *file);
    // Replaces the back-end (the factory's installer); the old one is deleted.
    void InstallTag(std::unique_ptr<CTag__> tag);
    uint16_t GetTagType(bool lowByteOnly = false) const;

    // --- holders
    void AddHolder(uint8_t bits);
    // Clears the bits; deletes the object when none is left. The caller must not use the file
    // afterwards unless it still holds a bit of its own.
    void RemoveHolder(uint8_t bits);
    bool IsHeldBy(uint8_t bits) const { return (m_holdWord.load() & bits) != 0; }
    uint8_t holders() const { return uint8_t(m_holdWord.load() & 0xFF); }
    // Keeps the file alive across a call without claiming a holder bit (bits are not counts:
    // two users of one bit would clear each other's claim). Pins are counted.
    void Pin();
    void Unpin();

    // --- flags
    uint32_t flags() const { return m_flags.load(); }
    bool HasFlag(uint32_t bits) const { return (m_flags.load() & bits) != 0; }
    void SetFlags(uint32_t bits) { m_flags.fetch_or(bits); }
    void ClearFlags(uint32_t bits) { m_flags.fetch_and(~bits); }
    void SetFlag(uint32_t bits, bool on) { on ? SetFlags(bits) : ClearFlags(bits); }
    // What the back-end asks of its owner.
    QString tagPath() const override { return GetFilePath(); }
    void setTagFlag(uint32_t bits, bool on) override { SetFlag(bits, on); }
    // Edits, saves, moves and pictures are refused for unavailable files and unread tags.
    bool IsUnavailable() const;

    // --- audio properties (TagOwner's, written by the back-end) and file information
    std::atomic<uint32_t> m_Size{0};
    std::atomic<int64_t> m_TimeModified{0};
    std::atomic<int64_t> m_TimeCreated{0};
    std::atomic<int64_t> m_TimeAccessed{0};
    std::atomic<uint8_t> m_Attributes{0};
    std::atomic<uint16_t> m_CdTrack{0};
    mutable std::atomic<int32_t> m_ListIndex{-1}; // cache of the file's row in the file list

    // --- reading
    bool ReadTags(bool now);
    // Rows besides the basic ones that every read of the tags also caches: those a list shows,
    // so that painting a row never parses its file again on the UI thread. Rows that are not
    // stored in tags, and the lyrics, are ignored. Any thread; the list sets them when its
    // columns change.
    static void SetRowsReadWithTags(const std::vector<int> &rows);
    bool OpenTag();
    // Why the last read could not read the file's tag, or what it found damaged in it, naming the
    // file ("" when the tag was read whole). Any thread.
    QString ReadProblem() const;
    // Why the last save of the file's edits failed, naming the file, and what it left of the file
    // (SaveFailure); "" after a save that succeeded. Any thread.
    QString SaveProblem(int *kind = nullptr) const;
    // Refreshes size, times and attributes from the file system.
    void UpdateFileInfo();
    // Another program may have written the file, or put another in its place: when it is not the
    // file last read or saved, its values are read again (on the queue), and the unsaved edits
    // stay on top of them. `time` is the modification time seen (0: now); the file's own
    // identity on disk decides.
    void CheckModifiedOnDisk(int64_t time = 0);
    void Reset(bool now);
    bool DoOperation(int code);
    // While held, the back-end's parse of the file outlives the operation that made it, so that
    // the next operation (a save right after the read) uses it rather than parsing the file
    // again; the last release lets it go. A save still refuses a file that changed on disk since
    // that parse. The queue holds a file across the actions it runs in a row.
    void HoldParse();
    void ReleaseParse();
    // The panes UpdateViews leaves alone, as bits of its mask: none (every pane showing the file
    // refreshes it), the file list's row, the editor.
    enum ViewMask : uint32_t { ViewsAll = 0, SkipListRow = 2, SkipEditor = 8 };
    void UpdateViews(uint32_t mask = ViewsAll);

    // --- values (attribute rows of the attribute table)
    QString GetField(int row) const;
    bool GetFieldIfSet(int row, QString &out, bool skipSuggestions = false) const;
    bool GetLyrics(QString &out) const;
    // Whether GetField(row) answers from memory, without parsing the file: panes that show many
    // files' values ask first, and have the rest read off the UI thread.
    bool IsFieldKnown(int row) const;
    // Moves on whenever some file's values leave memory or a file is read: a pane that found
    // every value known may trust that until this moves.
    static uint32_t knownValuesEpoch();
    // Moves on after every value SetField changes, from any thread: a text worked out from many
    // files' values over several passes is stale once this has moved.
    static uint32_t valuesEditedEpoch();
    uint8_t GetMarker() const { return m_Marker.load(); }
    void SetMarker(uint8_t marker);
    // A value the file's tag could not keep (FieldRefusal) is refused, and nothing changes.
    bool SetField(int row, const QString &value, bool direct = false);
    // Why the file would not keep a value of the row ("" when it would): its tag, or its type,
    // has no place for it. An empty value (the attribute removed) is always taken.
    QString FieldRefusal(int row) const;
    // Why the file would not keep this value of the row as given ("" when it would), naming the
    // file: a refusal, with `kept` empty; or, where the tag keeps a coarser form of the value (a
    // date's year), the words that say so, with that form in `kept`, which SetField takes instead.
    QString ValueRefusal(int row, const QString &value, QString *kept) const;
    bool EditField(int row, const QString &value);
    bool IsFieldChanged(int row) const;
    bool GetOriginalValue(int row, QString &out) const;
    bool RevertField(int row);
    void DropCachedValue(int row);
    void ClearCache();
    uint8_t GetRowState(int row) const;
    bool CompleteEmptyFields(bool now);
    // Puts a value the file-name analyser proposes for a missing basic row (1 to 7) into the
    // cache, marked suggested; false when the row is not missing or the value is empty.
    bool SetSuggestedField(int row, const QString &value);
    bool AcceptCompletedFields(bool saveNow);
    static void ApplyAutoSuggestToAll();
    static void AutoSaveTick();
    bool PolishField(int row);
    bool ChangeCase(int mode);
    bool CopyFieldsTo(CMediaFile *target, uint32_t mode);
    // A new object for the file at `path` (one made from this file, as by the converter), its
    // tag kind that of `extension`, holding this file's tag values and picture as unsaved
    // changes and holder bit HolderConverter. Null when the new file's tags cannot be read.
    // `shownName` is the name the user will find the new file under (it may be written under a
    // temporary one): what the new file's kind cannot keep is said of it.
    CMediaFile *CloneTo(const QString &path, const QString &extension, const QString &shownName) const;

    // --- presentation
    int GetIconIndex(int column) const;
    bool GetIconText(int icon, int column, QString &out) const;
    QString GetFeaturesText() const;
    uint32_t GetFieldColor(int row) const;
    QString GetTooltipText() const;
    int Compare(const CMediaFile &other, int row, bool ascending) const;
    int GetListIndex() const;

    // Pictures are not cached: straight to the back-end.
    CSmartBuffer GetPicture() const;
    // Counts the changes of the file's picture and of its cached values (a set picture, a reset,
    // a save): a pane that keeps a copy of the picture reads it again when this moved on.
    uint32_t pictureGeneration() const { return m_pictureGeneration.load(); }
    // Moves on whenever some file's picture generation does.
    static uint32_t picturesEpoch();

    // --- saving and file operations: with `now` on the calling thread, else on the queue
    // Writes the changed attributes into the file. A failed save keeps every change marked, so
    // that the next save writes them again.
    bool SaveChanges(bool now);
    bool StripTag();
    // Sets the picture (stored with the MIME type its bytes show); an empty one removes it.
    bool SetPicture(const CSmartBuffer &picture, bool now);
    // A picture is being made for the file on a worker (a dropped or pasted one, decoded and
    // encoded again), to be set with SetPicture when it is ready. A save asked for meanwhile
    // writes what the file holds then, and is asked again once PictureHandedOver() is called
    // after the picture was set (or will not come), so that an Update pressed right after the
    // picture was taken writes it too. Each PictureExpected() is matched by one
    // PictureHandedOver(). Any thread.
    void PictureExpected();
    void PictureHandedOver();
    // Why a picture set on the file would not be kept ("" when it would): its format has no
    // place for one. An audio-CD track keeps its picture for the rip.
    QString PictureRefusal() const;
    // Why the file's picture, though there, is not shown ("" when it is, or there is none).
    QString PictureNote() const;
    // Renames, moves or (across file systems, when the setting says so) copies the file; never
    // replaces another file: a taken name gets a number. True when done, queued or not needed.
    bool MoveOrCopy(const QString &newPath, bool now);
    // Moves the file to exactly `target` at once, on the calling thread: a move across file
    // systems moves too (whatever the copy setting says), and a taken name is refused
    // (TargetExists), never numbered or replaced. The object, its edits and its row follow the
    // file. For the Move To command, whose user chose the name.
    [[nodiscard]] platform::ShellResult MoveTo(const QString &target);
    // Brings the object in line with the file, which now has this path.
    void Rename(const QString &newPath);
    // Moves the file to the trash. On success the file list and the registry let go of the
    // object, which is deleted unless the caller holds a claim of its own.
    bool DeleteFile();
    bool UnsetReadOnly();
    // true: the player lets go of the file (and a back-end keeping it open closes it);
    // false: playback and the back-end take it up again.
    void ReleaseFileHandles(bool release);
    bool FindLyricsOnWeb(const QString &query, int attempt);
    bool FindPictureOnWeb(const QString &query, int attempt);
    void SetCdTrack(int track, int seconds);
    // The words a web search for this file's pictures starts from.
    QString GetWebSearchText() const;
    // The target of a queued move; empty when none waits.
    QString GetPendingPath() const;
    SmPtr<WebFinder::SearchQuery, 0> GetLastWebQuery() const;

private:
    friend class CMediaFileMap;
    // The back-end tests (tests/support) drive the installed back-end directly.
    friend struct MediaFileBackEnd;

    struct CacheEntry {
        uint8_t row;
        QString value;
    };
    // A row changed since the file was last read or saved: the value on disk and the row's
    // state before the change, so that setting the disk value again makes the row clean.
    struct Unsaved {
        uint8_t row;
        uint8_t priorState;
        bool converted;
        QString diskValue;
    };
    // Small sorted vectors: a file holds a handful of values, not a slot per row.
    using ValueList = std::vector<CacheEntry>;

    static const QString *findIn(const ValueList &list, int row);
    static void putIn(ValueList &list, int row, const QString &value);
    static bool eraseFrom(ValueList &list, int row);

    // Caller holds m_mutex.
    QString computedValueLocked(int row, bool *computed) const;
    void putPathRowsLocked(const QString &fullPath);
    void setRowStateLocked(int row, uint8_t state);
    void setChangeBitLocked(int row, bool on);
    bool changeBitLocked(int row) const;
    bool setFieldLocked(int row, const QString &value, const QString &current);
    // A value typed for a row not read yet while an operation holds the back-end: shown at once,
    // and made an edit against the file's value by a worker once the back-end is free.
    void keepTypedAside(int row, const QString &value);
    void completeTypedAside();
    // The back-end's value of a row, read under the back-end's lock; false when it has none.
    bool backEndValue(int row, QString &out) const;
    bool tagDamageInId3v2() const;
    // What the back-end's last read has the user told of the file (CTag__::readNotice).
    QString readNotice() const;
    // A genre stored as "(number)", as old ID3 tags keep it, becomes the genre's name (as shown).
    static bool genreFromNumber(QString &genre);
    // Reads every stored row from the back-end in one parse into the cache (non-empty values
    // only; the rest are marked read) and lets the back-end drop its parse.
    void loadBackEndRows() const;
    // Whether the row's value is stored in the tag (not computed, not a path row).
    static bool isTagRow(int row);
    // The back-end's values of the rows SetRowsReadWithTags asked for (m_tagMutex not held).
    std::vector<std::pair<uint8_t, QString>> shownRowValues() const;
    // The value, or an equal one this thread read before for the row, shared.
    static QString sharedValue(int row, const QString &value);
    static void bumpKnownValuesEpoch();
    static void bumpValuesEditedEpoch();
    void bumpPictureGeneration();
    // Frees the back-end's parse at the end of an operation.
    void dropParsedFile() const;
    bool backEndRowRead(int row) const { return (m_backEndRead[size_t(row) / 8] >> (row % 8)) & 1; }
    QString currentValue(int row) const;

    // Saving and moving (MediaFileSaving.cpp, MediaFileMoving.cpp).
    struct PendingWrite {
        uint8_t row;
        QString value;
    };
    bool saveNow();
    // Why the file cannot be saved where it was ("" when it is there).
    QString goneReason(const QString &path) const;
    // Takes the stored values the file holds into the rows known in memory: rows without unsaved
    // edits take the file's values, edited rows keep the edits (the file's value becomes the one
    // they differ from). After another program wrote or replaced the file, the file is parsed
    // again, its audio properties too; after a save, what the save wrote into its parse is read.
    enum class ReadBack { ChangedFile, SavedValues };
    bool readBack(ReadBack what);
    // Takes the identity of the file as last read or saved: `written` when the save knows it,
    // else from the file system; false when the file is not there.
    bool takeDiskStamp(const FileStamp &written = {});
    std::vector<PendingWrite> changedRows(uint32_t *pictureChanges, CSmartBuffer *picture) const;
    void commitSaved(const std::vector<PendingWrite> &written, uint32_t pictureChanges);
    QString refusalAmong(const std::vector<PendingWrite> &writes, const QString &path) const;
    // After a save that changed the rules the file's values are held by: the edits still to save
    // are checked again, as at entry (refused, or taken as the file keeps them, and said).
    void checkEditsAgain();
    // The written rows as the back-end shows them before the save writes them (a format's own way
    // of keeping a value included). Under the tag lock.
    std::vector<PendingWrite> valuesAsTaken(const std::vector<PendingWrite> &writes) const;
    // Reads the file the save wrote anew, and names each of the values it does not show; "" when
    // it shows them all. Under the tag lock; the new parse serves what comes after the save.
    QString unshownAfterSave(const std::vector<PendingWrite> &taken, const QString &path);
    // Each of the values the back-end's parse does not show as the window would show it
    // ("Artist "X" (it holds none)"), joined; "" when it shows them all. Under the tag lock.
    QString unshownValues(const std::vector<PendingWrite> &taken);
    // Keeps why a save failed (see SaveProblem) and says so.
    void noteSaveFailure(MediaServices::SaveFailure kind, const QString &why);
    bool moveToName(const QString &name);
    bool moveNow(const QString &requested);
    // Keeps the path the file has now as row 8's original unless one is kept; returns the kept one.
    QString keepOriginalPath(const QString &current);
    bool makeTargetFolder(const QString &target);
    bool numberTarget(QString &target);
    bool transfer(const QString &current, const QString &target, const QString &requested,
                  platform::AcrossFileSystems across);
    // MoveTo's move of the file and the object, holding the tag lock only for a moment.
    platform::ShellResult moveWhole(const QString &current, const QString &target);
    // The file goes back to the path it was read from (Undo Rename/Move), once: a copy made for
    // the move is removed, a moved file moves back.
    bool putBack(const QString &current, const QString &original);
    // Another object that lists `original` (the original listed again beside its copy) and this
    // one become one file: the one that goes leaves the registry and is returned pinned, for the
    // list to drop once this one has its path.
    CMediaFile *settleTwinAt(const QString &original);
    void finishMove(const QString &oldLocation, const QString &target, const QString &requested);
    void reopenAfterCopy();
    void releaseHandle();

    // What the window asks of the back-end, copied from it under the tag lock whenever an
    // operation may have changed it, so that the window's thread never waits for the tag lock: a
    // save holds it while it writes, seconds for a large file. Kind and the tags found are
    // atomics; the rarer texts sit behind m_mutex, null for a file with nothing to say.
    struct TagNotes {
        QString readError;   // why the last read failed
        QString damage;      // what the last read found damaged
        QString pictureNote; // why a picture there is not shown
        QString infoText;    // the stream details of the tooltip
        bool damageInId3v2 = false;
    };
    // Why the back-end would refuse a value, by row ("" where it takes it), and its rules for the
    // values its places hold; one table shared by every file whose back-end answers alike.
    struct Refusals {
        std::vector<QString> rows;
        ValueRules values;
        bool operator==(const Refusals &) const = default;
    };
    // Caller holds m_tagMutex: copies the back-end's kind, tags found, notes, picture place and
    // refusal table (the stream details only when `parsed`: the back-end holds the file's parse
    // now).
    void publishTagFactsLocked(bool parsed);
    // Caller holds m_tagMutex: makes the refusal table again, before a long operation, so that
    // the window answers from the back-end as it is while the operation holds the lock.
    void keepRefusalsLocked();
    // Caller holds m_tagMutex: the back-end's refusal table as it answers now; null without one.
    std::shared_ptr<const Refusals> refusalsLocked() const;
    // The back-end's reason to refuse a value of the row, never waiting for the tag lock.
    QString backEndRefusal(int row) const;
    // The table as the back-end's last read, save or long operation's start made it; null
    // without a back-end.
    std::shared_ptr<const Refusals> refusals() const;
    std::unique_ptr<TagNotes> tagNotes() const;

    // Two locks: m_tagMutex serialises the back-end (reads, saves), m_mutex guards the cache
    // and the change state for short moments. Order: m_tagMutex before m_mutex, never after.
    // The window's thread takes only m_mutex (see TagNotes).
    mutable std::recursive_mutex m_tagMutex;
    mutable std::mutex m_mutex;
    std::unique_ptr<CTag__> m_tag;
    std::atomic<uint32_t> m_holdWord{0}; // holder bits in the low byte, pin count above
    std::atomic<uint8_t> m_RegistryAge{0};
    std::atomic<uint8_t> m_AutoSaveTicks{0};
    std::atomic<uint8_t> m_Marker{0};
    uint8_t m_Magic = 13;
    uint8_t m_parseHolds = 0; // guarded by m_tagMutex
    uint32_t m_fileWrites = 0; // the saves that wrote (or began to write) the file; guarded by m_tagMutex
    std::atomic<uint32_t> m_flags{0};
    std::atomic<uint32_t> m_pictureGeneration{0};
    std::atomic<uint16_t> m_tagKind{0};      // the back-end's kind (0: none)
    std::atomic<uint16_t> m_tagPresence{0};  // TagPresence bits of the last read or save
    std::atomic<bool> m_tagHoldsPicture{false};
    std::unique_ptr<TagNotes> m_tagNotes;          // guarded by m_mutex
    std::shared_ptr<const Refusals> m_refusals;    // guarded by m_mutex; null: not made yet
    mutable ValueList m_cache;                       // guarded by m_mutex
    ValueList m_originals;                           // guarded by m_mutex
    std::vector<Unsaved> m_unsaved;                  // guarded by m_mutex
    ValueList m_typedAside;                          // see keepTypedAside; guarded by m_mutex
    std::array<uint8_t, 13> m_changeBits{};          // rows 22 to 123
    std::array<uint8_t, 12> m_rowStates{};           // rows 0 to 11
    mutable std::array<uint8_t, 16> m_backEndRead{}; // rows whose stored value is known (m_mutex)
    QString m_PendingPath;                           // target of a queued move; guarded by m_mutex
    QString m_fullPath;                              // the path rows joined; guarded by m_mutex
    FileStamp m_diskStamp;                           // the file as last read or saved; guarded by m_mutex
    QString m_saveProblem;                           // see SaveProblem; guarded by m_mutex
    int m_saveFailure = 0;                           // a SaveFailure; guarded by m_mutex
    uint32_t m_pictureChanges = 0;                   // pictures set since the last save; guarded by m_mutex
    CSmartBuffer m_pendingPicture; // the last of them, set again by the save; guarded by m_mutex
    uint32_t m_picturesExpected = 0; // see PictureExpected; guarded by m_mutex
    bool m_saveAfterPicture = false; // a save was asked for while one was expected; m_mutex
    SmPtr<WebFinder::SearchQuery, 0> m_LastWebQuery; // guarded by m_mutex
    // The copy a move to another file system made while keeping the original (the copy
    // setting), with both files' stamps then: an undo removes the copy only while both are
    // still as they were, so no change made since is lost. Guarded by m_mutex.
    struct CopyForMove {
        QString source;
        FileStamp sourceStamp;
        FileStamp copyStamp;
    };
    CopyForMove m_copyForMove;
};

// "", "Stereo", "Joint Stereo", "Dual Channel", "Mono", by channel mode.
extern const char *const g_ChannelModeNames[5];
// The state icon of a letter of the Features attribute.
int GetFeatureIconIndex(QChar letter);
// Compares numbers written as text, aligned at their right ends (9 before 10, 3 before 03).
int CompareNumericText(const QString &a, const QString &b);
