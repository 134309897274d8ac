#pragma once

#include "platform/SmartBuffer.h"

#include <QString>

#include <atomic>
#include <cstdint>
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

// A media file's tag back-end: reads and writes the file's attributes by row of the attribute
// table, its picture and its audio properties, through whichever library knows the format.
// Owned by its media file and used by one thread at a time; it has no lock of its own.
class CTag__ {
public:
    CTag__(TagOwner *owner, uint16_t kind) : m_owner(owner), m_kind(kind) {}
    virtual ~CTag__() = default;
    CTag__(const CTag__ &) = delete;
    CTag__ &operator=(const CTag__ &) = delete;

    // Reads the file: tag, audio properties and presence into the owner. The default only
    // resets the owner's audio properties and the presence.
    virtual bool Open();
    // Writes everything set since Open into the file.
    virtual bool Save() = 0;
    // Removes the tags from the file and saves. The default empties every writable attribute
    // and the picture, then saves.
    virtual bool RemoveTag();
    // Lets go of any handle on the file.
    virtual void ReleaseFile() {}
    // The file now lives at `newPath`; later operations use it.
    virtual void OnRenamed(const QString & /*newPath*/) {}
    // A description of the audio stream for the info pane.
    virtual QString GetInfoText() { return QString(); }
    // The first picture of the tag; empty when none.
    virtual CSmartBuffer GetPicture() { return CSmartBuffer(); }
    // Replaces all pictures by this one (in memory, written by Save); an empty one removes them.
    virtual bool SetPicture(const CSmartBuffer & /*picture*/, const QString & /*mimeType*/) { return false; }
    // The attribute's value; true only when the tag holds the attribute.
    virtual bool GetField(int /*row*/, QString & /*out*/) { return false; }
    // Sets the attribute in memory (written by Save); "" removes it.
    virtual bool SetField(int /*row*/, const QString & /*value*/) { return false; }
    // Frees what the back-end parsed from the file; the next operation parses it again. The
    // media file calls it after each of its operations, so a list of many files stays small.
    virtual void DropParsedFile() {}
    // Whether the media file must ask for ReleaseFile before moving the file.
    virtual bool KeepsFileOpen() const { return false; }

    // TagKind of the back-end (Fields.h): 1 ID3v2, 2 Windows Media, 4 MP4, 8 APE, 16 Xiph
    // comment, 32 other TagLib tag, 255 virtual.
    uint16_t kind() const { return m_kind; }
    // TagPresence bits of the last read.
    uint16_t presence() const { return m_presence; }
    // Why the last failed operation failed, naming the file; "" after a success.
    const QString &lastError() const { return m_lastError; }

protected:
    // Records the reason of a failure; returns false so that callers can `return fail(...)`.
    bool fail(const QString &reason)
    {
        m_lastError = reason;
        return false;
    }
    void clearError() { m_lastError.clear(); }

    TagOwner *const m_owner; // not owned
    const uint16_t m_kind;
    uint16_t m_presence = 0;

private:
    QString m_lastError;
};

// The back-end of a file whose type no library knows: lyrics and picture live in memory only,
// every other attribute reads empty, and saving writes nothing.
class CTag_Virtual final : public CTag__ {
public:
    explicit CTag_Virtual(TagOwner *owner) : CTag__(owner, 255) {}

    bool Save() override { return true; }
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