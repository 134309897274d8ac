#pragma once

#include "platform/FaultPlans.h"
#include "platform/memory/SmartBuffer.h"
#include "tags/FileStamp.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>

// Tag kinds found in a file at the last read: the presence bits of a back-end.
enum TagPresence : uint16_t {
    PresenceId3v2 = 0x001,
    PresenceWindowsMedia = 0x002,
    PresenceMp4 = 0x004,
    PresenceApe = 0x008,
    PresenceXiph = 0x010,
    PresenceId3v1 = 0x100,
};

// What a back-end hands to the object it reads for (the media file): the audio properties and
// the flags learnt while reading. Back-ends know nothing else of their owner.
class TagOwner {
public:
    // Flag bits a back-end sets; the owner's flag word uses the same values.
    enum TagFlags : uint32_t {
        FlagHasLyrics = 0x2,
        FlagHasPicture = 0x4,
        FlagVbr = 0x8,
        FlagTagDamaged = 0x20,
    };

    // The file's current path.
    virtual QString tagPath() const = 0;
    virtual void setTagFlag(uint32_t bits, bool on) = 0;

    std::atomic<int32_t> m_BitRate{0};     // kbit/s
    std::atomic<int32_t> m_SampleRate{0};  // Hz
    std::atomic<int32_t> m_Length{0};      // seconds
    std::atomic<int32_t> m_ChannelMode{0}; // 0 unknown, 1 Stereo, 2 Joint Stereo, 3 Dual, 4 Mono

protected:
    TagOwner() = default;
    ~TagOwner() = default;
};

// A back-end's rules for the values its places hold (CTag__::ValueRefusal), copied out of it:
// a function of a few facts of the file (its format, the version its ID3v2 tag is saved as, a
// tracker module's room for names), so that the rules answer on any thread without the
// back-end, while an operation holds it. Files alike compare equal and share one copy.
// A back-end whose rules have an answer refuses whole rows (FieldRefusal) by the facts its rules
// hold and nothing else: files of that back-end whose rules compare equal refuse the same rows,
// so that their table of refused rows is made once and shared.
struct ValueRules {
    using Answer = QString (*)(const ValueRules &rules, int row, const QString &value, QString *kept);
    Answer answer = nullptr;     // null: values are refused for their row alone (FieldRefusal)
    int format = 0;              // the back-end's own number for its format
    bool keepsVersion4 = false;  // its ID3v2 tag is saved as ID3v2.4
    uint32_t commentNames = 0;   // a tracker module: the names its comment is written into
    int32_t commentMessage = -1; // and the characters of the message after them (-1: none)
    bool operator==(const ValueRules &) const = default;

    // What ValueRefusal answers (see there); "" without an answer of its own.
    QString refusal(int row, const QString &value, QString *kept) const
    {
        kept->clear();
        return answer ? answer(*this, row, value, kept) : QString();
    }
};

// One file's tag back-end. Every format family derives from it and talks to its own library;
// callers address attributes by their row in the attribute table. One thread at a time: the
// media file serialises access, so there is no lock here.
class CTag__ {
public:
    CTag__(TagOwner *owner, uint16_t kind)
        : m_owner(owner)
        , m_kind(kind)
    {}
    virtual ~CTag__() = default;
    CTag__(const CTag__ &) = delete;
    CTag__ &operator=(const CTag__ &) = delete;

    // Parses the file and fills in the owner's properties and flags. The base version only
    // clears them, for back-ends that find nothing to read.
    virtual bool Open();
    // Parses the file anew for its tags alone, for the read-back of what a save wrote: the
    // audio properties stay as the last read found them, and no picture is decoded. Back-ends
    // without a read of their tags alone open the file whole.
    virtual bool ReadTagsAgain() { return Open(); }
    virtual bool Save() = 0;
    // Clears every writable attribute and the picture, then saves.
    virtual bool RemoveTag();
    virtual void ReleaseFile() {}
    virtual void OnRenamed(const QString & /*newPath*/) {}
    // Stream details for the info pane; most families have none to add.
    virtual QString GetInfoText() { return QString(); }
    // The first picture, or empty.
    virtual CSmartBuffer GetPicture() { return CSmartBuffer(); }
    // Why the file's picture, though there, is not read ("" when it is, or there is none), as the
    // last read found it (no read).
    virtual QString PictureNote() const { return QString(); }
    // Replaces every picture with this one; empty removes them. Takes effect on Save.
    virtual bool SetPicture(const CSmartBuffer & /*picture*/, const QString & /*mimeType*/) { return false; }
    // Whether the file's format has a place for a picture, asked before one is set (no read).
    virtual bool CanHoldPicture() const { return false; }
    // Why the tag would not keep a value of the row ("" when it would): the file's format, or the
    // tag it is saved with, has no place for it. Asked before a value is taken (no read).
    virtual QString FieldRefusal(int /*row*/) const { return QString(); }
    // Why the tag would not keep this value of the row ("" when it would), for places that hold
    // only some texts (a number atom, a date, a header's title of so many characters); the row
    // itself is asked of FieldRefusal first. Where the tag keeps a coarser form of the value (a
    // date's year), the answer is the reason for that and `kept` receives the form a read will
    // show; a refusal leaves `kept` empty. Asked before a value is taken (no read). The answer of
    // the back-end's valueRules(), or of FieldRefusal where it has none.
    QString ValueRefusal(int row, const QString &value, QString *kept) const;
    // The rules ValueRefusal answers by, as a copy (see ValueRules); none by default. A back-end
    // whose rules have an answer refuses rows (FieldRefusal) by the rules' facts alone: files
    // whose rules compare equal share one table of refusals.
    virtual ValueRules valueRules() const { return {}; }
    // False when the tag has no such attribute (as opposed to an empty one).
    virtual bool GetField(int /*row*/, QString & /*out*/) { return false; }
    // Takes effect on Save; an empty value removes the attribute.
    virtual bool SetField(int /*row*/, const QString & /*value*/) { return false; }
    // Lets go of the parsed file between operations so that a long list stays small; the next
    // call parses again.
    virtual void DropParsedFile() {}
    virtual bool KeepsFileOpen() const { return false; }
    // The file's identity as the last save left it, from the descriptor it wrote; an empty stamp
    // (inode 0) when the back-end does not know it.
    virtual FileStamp WrittenStamp() const { return {}; }
    // Whether every write of a save goes through a session that stamps the file as it opens it
    // for writing, before anything is written (see StampBeforeWrite).
    virtual bool StampsItsWrites() const { return false; }
    // Where StampsItsWrites: the file's stamp as the last save opened it for writing; an empty
    // stamp (inode 0) when that save never opened it, and so never wrote it.
    virtual FileStamp StampBeforeWrite() const { return {}; }

    // The read-back of a save: run by Save on a parse of the file as the save has made it, before
    // that becomes the file, with GetField reading that parse. "" lets the save go on; a reason
    // stops it, and the file is left byte for byte as it was, the reason the save's error.
    using SaveCheck = std::function<QString()>;
    // The check the saves run from now on (an empty one: none).
    void setSaveCheck(SaveCheck check)
    {
        m_saveCheck = std::move(check);
        m_saveChecked = false;
    }
    // Whether a save since the check was set ran it on its result before that became the file.
    bool saveChecked() const { return m_saveChecked; }

    // The family's TagKind bit (see Fields.h); 255 for the virtual back-end.
    uint16_t kind() const { return m_kind; }
    // TagPresence bits seen at the last read.
    uint16_t presence() const { return m_presence; }
    // The reason of the last failure, with the file's name; empty after a success.
    const QString &lastError() const { return m_lastError; }
    // What the last read found damaged in the file's tag, with the file's name; "" when nothing.
    // Such a file is flagged FlagTagDamaged and its saves are refused.
    const QString &tagDamage() const { return m_tagDamage; }
    // Whether that damage lies in an ID3v2 tag (which the program names in a message of its own).
    bool tagDamageInId3v2() const { return m_tagDamageInId3v2; }
    // What the last read has the user told of the file beside its tags, with the file's name (a save
    // of it that did not end, which cannot be finished where the file lies now); "" when nothing.
    const QString &readNotice() const { return m_readNotice; }

protected:
    // Records the reason of a failure; returns false so that callers can `return fail(...)`.
    bool fail(const QString &reason)
    {
        m_lastError = reason;
        return false;
    }
    void clearError() { m_lastError.clear(); }
    // Whether the saves run a check of their result (see setSaveCheck).
    bool hasSaveCheck() const { return bool(m_saveCheck); }
    // Called by a save whose result the back-end now reads (its parse is of the saved bytes):
    // false, with the check's reason as the last error, when the check stops the save.
    bool checkSaved();
    // The same check on a read of part of the saved bytes, whose answer is not yet the save's:
    // true when it passes (the save then counts as checked); false leaves the last error as it is.
    bool passesSaveCheck();
    // Called by a save before it writes: empties the row that the calling thread's write plan
    // names, as a writer that drops a value without a word would (see TagWritePlan).
    void applyWritePlan();

    TagOwner *const m_owner; // not owned
    const uint16_t m_kind;
    uint16_t m_presence = 0;
    QString m_tagDamage;
    bool m_tagDamageInId3v2 = false;
    QString m_readNotice;

private:
    QString m_lastError;
    SaveCheck m_saveCheck;
    bool m_saveChecked = false;
};

// For files no library reads: keeps lyrics and a picture in memory for the session, nothing
// else, and never writes.
class CTag_Virtual final : public CTag__ {
public:
    explicit CTag_Virtual(TagOwner *owner)
        : CTag__(owner, 255)
    {}

    bool Save() override { return true; }
    // Only the lyrics are kept (for the session); every other value would be lost.
    QString FieldRefusal(int row) const override;
    CSmartBuffer GetPicture() override { return m_picture; }
    bool SetPicture(const CSmartBuffer &picture, const QString &mimeType) override;
    bool GetField(int row, QString &out) override;
    bool SetField(int row, const QString &value) override;

private:
    CSmartBuffer m_picture;
    QString m_lyrics;
};

// The back-end for a file extension, compared without regard to case, unopened: Windows Media,
// MP4, the TagLib formats, and FFmpeg's for those TagLib 1.13 lacks. Null when no library
// serves the extension.
std::unique_ptr<CTag__> CreateTagForExtension(const QString &extension, TagOwner *owner);
// Whether CreateTagForExtension serves the extension.
bool IsTaggedExtension(const QString &extension);