#pragma once

#include "platform/SmartBuffer.h"

#include <QString>

#include <cstdint>

class CMediaFile;

// Tag kinds found in a file at the last read: the presence bits of a back-end.
enum TagPresence : uint16_t {
    PresenceId3v2 = 0x001,
    PresenceWindowsMedia = 0x002,
    PresenceMp4 = 0x004,
    PresenceApe = 0x008,
    PresenceXiph = 0x010,
    PresenceId3v1 = 0x100,
};

// A media file's tag back-end: reads and writes the file's attributes by row of the attribute
// table, its picture and its audio properties, through whichever library knows the format.
// Owned by its media file and used by one thread at a time; it has no lock of its own.
class CTag__ {
public:
    CTag__(CMediaFile *owner, uint16_t kind) : m_owner(owner), m_kind(kind) {}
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

    CMediaFile *const m_owner; // not owned
    const uint16_t m_kind;
    uint16_t m_presence = 0;

private:
    QString m_lastError;
};

// The back-end of a file whose type no library knows: lyrics and picture live in memory only,
// every other attribute reads empty, and saving writes nothing.
class CTag_Virtual final : public CTag__ {
public:
    explicit CTag_Virtual(CMediaFile *owner) : CTag__(owner, 255) {}

    bool Save() override { return true; }
    CSmartBuffer GetPicture() override { return m_picture; }
    bool SetPicture(const CSmartBuffer &picture, const QString &mimeType) override;
    bool GetField(int row, QString &out) override;
    bool SetField(int row, const QString &value) override;

private:
    CSmartBuffer m_picture;
    QString m_lyrics;
};

// The TagLib back-ends' half of CMediaFile::CreateTag (which takes the MP4 and Windows Media
// extensions first): whether a TagLib back-end, or one over FFmpeg for the formats TagLib 1.13
// lacks, serves the extension, compared without regard to case; when `file` is given, that
// back-end is made for it, unopened, and installed.
bool CreateTagLibTag(const QString &extension, CMediaFile *file);
