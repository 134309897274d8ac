#pragma once

#include "tags/FileStamp.h"
#include "tags/FileStructure.h"
#include "tags/Tag.h"

#include <memory>

class ReopenableStream;

namespace TagLib {
class File;
class Tag;
namespace APE {
class Tag;
}
namespace FLAC {
class File;
}
namespace ID3v2 {
class Tag;
}
namespace MP4 {
class Tag;
}
namespace Ogg {
class XiphComment;
}
} // namespace TagLib

// The file formats the TagLib back-ends open, one per TagLib file class (DSF and DSDIFF are
// file classes of ours). `Ogg` is an Ogg file whose codec is found from its first packet.
enum class TagLibFormat : uint8_t {
    Mpeg,
    Flac,
    Ogg,
    OggVorbis,
    OggOpus,
    OggSpeex,
    OggFlac,
    Mpc,
    Ape,
    WavPack,
    TrueAudio,
    Mp4,
    Aiff,
    Wav,
    Mod,
    S3m,
    It,
    Xm,
    Dsf,
    Dsdiff,
};

// The back-end of every format TagLib reads, and the base of the ID3, Xiph and APE back-ends.
// It keeps the TagLib file object from one Open to the next, but no file handle between
// operations: its stream is closed after each one and reopened by name on demand (read-only,
// and for writing only while saving). A save is refused, leaving the file untouched, when the
// file changed on disk since it was read, when its size fields claim more than it holds, or
// when the parse dropped a tag record the file holds (a damaged picture or comment field),
// which the save would lose; such a file is marked as having a damaged tag when it is read.
class CTag_TagLib : public CTag__ {
public:
    CTag_TagLib(TagOwner *owner, TagLibFormat format, uint16_t kind = 32);
    ~CTag_TagLib() override;

    bool Open() override;
    bool ReadTagsAgain() override;
    bool Save() override;
    bool RemoveTag() override;
    void ReleaseFile() override;
    void OnRenamed(const QString &newPath) override;
    CSmartBuffer GetPicture() override;
    bool SetPicture(const CSmartBuffer &picture, const QString &mimeType) override;
    bool CanHoldPicture() const override;
    // A row the file's main tag has no key for: every write goes to that tag, which would drop it.
    QString FieldRefusal(int row) const override;
    // Beyond the row: a module's title longer than its header holds or a comment longer than its
    // names do, an MP4 number item given what is no number of its.
    ValueRules valueRules() const override;
    // FieldRefusal of a file of the format, which is all it depends on.
    static QString fieldRefusalOf(TagLibFormat format, int row);
    bool GetField(int row, QString &value) override;
    bool SetField(int row, const QString &value) override;
    void DropParsedFile() override;
    FileStamp WrittenStamp() const override;
    bool StampsItsWrites() const override { return true; }
    FileStamp StampBeforeWrite() const override;

    // The format of the file as opened (an ".ogg" file's codec once it has been read).
    TagLibFormat format() const;

protected:
    // The tags a file's attributes live in. The first of xiph, mp4, id3v2, ape and basic is the
    // main tag, which every write goes to (made when missing with `create`). An APE tag beside
    // an ID3v2 tag and a legacy tag (ID3v1, RIFF INFO) are read for what the main tag lacks
    // and kept in step with it, so that they never show an old value.
    struct Tags {
        TagLib::Ogg::XiphComment *xiph = nullptr;
        TagLib::MP4::Tag *mp4 = nullptr;
        TagLib::ID3v2::Tag *id3v2 = nullptr;
        TagLib::APE::Tag *ape = nullptr;
        TagLib::Tag *basic = nullptr;       // a tag with the common interface only (modules)
        TagLib::Tag *legacy = nullptr;      // ID3v1 or RIFF INFO: rows 1 to 7 only
        TagLib::FLAC::File *flac = nullptr; // native FLAC picture blocks
    };

    // The file's tags; with `create`, the main tag is made when missing.
    virtual Tags tags(bool create);
    // The library's save of the file (the file's stream is writable while this runs).
    virtual bool SaveFile();
    // Presence, has-lyrics and has-picture from the open file; false makes Open fail.
    virtual bool ReadTagInfo();
    // Removes every tag from the file object. Some of TagLib's strips write at once; the others
    // are written by the save that follows.
    enum class Strip { SaveNext, Written, Failed };
    virtual Strip StripTags();
    // The format to open the file as (the Ogg back-end finds the codec first).
    virtual TagLibFormat formatToOpen();
    // The audio's bit rate (kbit/s) and length (seconds), given the library's figures, where the
    // library's are not the audio's; read while the file is open.
    virtual void audioFigures(int & /*kbps*/, int & /*seconds*/) {}
    // Whether the library's file object describes the file as its save left it (its tags'
    // places and presence), so that a save needs no read of the file afterwards.
    virtual bool stateFollowsSave() const { return false; }
    // Where the state follows the save: whether the parse, as the save left it, reads as a parse of
    // the saved file would, so that what follows the save (the read-back of its values first)
    // needs no new parse. Asked right after the save, before ReadTagInfo.
    virtual bool parseReadsAsSaved() { return false; }
    // Where the state follows the save: the read-back of a save on the staged bytes of the tag the
    // edits went to, not on the whole file. True when the parse, as the save left it, reads there
    // as a parse of the saved file would (as parseReadsAsSaved answers, which it stands for) and
    // the save's check ran on that read and passed; false leaves the read-back to a parse of the
    // whole file as staged. Called within the save, after the library's write.
    virtual bool checkedOnStagedTag() { return false; }
    // Runs the save's check with the values read from `frames` alone (a parse of the staged
    // ID3v2 tag's frames that the edited rows are read from); whether it passed.
    bool passesCheckOnFrames(const TagLib::ID3v2::Tag &frames);

    TagLib::File *file() const;
    ReopenableStream *stream() const;
    // Sets the owner's has-lyrics and has-picture flags from the tags as they are now.
    void updateOwnerFlags();
    // Runs `write` with the stream writable, after the checks that keep a damaged or changed
    // file untouched; then reads the saved file again (or, where the state follows the save,
    // lets the parse go).
    bool writeFile(bool (CTag_TagLib::*write)());

private:
    bool ensureParsed();
    bool saveAndStrip();
    // Without `readAudio`, the library reads the tags and not the audio properties.
    bool openFileObject(bool copyProperties, bool readAudio = true);
    QByteArray pictureBytes();
    FileStructure::TagRecords keptRecords();
    // The records of the file's tags counted in its bytes; `walked` says whether they were (a
    // file without a tag whose records are counted is not read).
    FileStructure::TagRecords recordsThroughStream(qint64 size, bool *walked);
    // What the file's size fields show damaged, read through the parse's stream ("" when nothing).
    QString faultFound();

    // The parse and what is known of the file it was made from. A member of its own rather than
    // behind a pointer: a list holds a back-end per file, and every allocation counts.
    struct State {
        TagLibFormat format = TagLibFormat::Mpeg;
        TagLibFormat opened = TagLibFormat::Mpeg;
        QString path;
        // Declared before the file object, which reads through it and must go first.
        std::unique_ptr<ReopenableStream> stream;
        std::unique_ptr<TagLib::File> file;
        FileStamp stamp;
        // The records the last parse kept, counted before any edit, for the check before a save.
        FileStructure::TagRecords kept;
        // The stamp of the file whose records a parse counted in its bytes and found all kept
        // (empty when it did not count them, found one lost, or read a save's staged bytes): a
        // parse made again for an operation (the parse is dropped between them) and a save of the
        // file with this stamp, whose bytes are the same, need not count them again. A read of the
        // file (Open, ReadTagsAgain) counts them afresh.
        FileStamp recordsWhole;
        int id3Version = 0; // of the ID3v2 tag of an AIFF, WAV or TrueAudio file on disk; 0 without one
        // A tracker module's comment is written into the names of its samples (and instruments),
        // one line a name: how many it has, and the characters of an IT module's message, which
        // takes the lines after them (-1: no room for more lines).
        uint32_t commentNames = 0;
        int32_t commentMessage = -1;
        // While a save's check reads the staged frames alone: what GetField reads.
        const TagLib::ID3v2::Tag *checkedFrames = nullptr;
    };
    State m_state;
    bool m_opened = false; // Open ran once: a dropped parse may be made again
};
