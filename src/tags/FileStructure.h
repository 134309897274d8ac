#pragma once

#include <QByteArray>
#include <QByteArrayList>
#include <QString>

#include <cstdint>
#include <functional>

enum class TagLibFormat : uint8_t;

// Cheap checks of a file's own size fields before the tag library rewrites it. TagLib 1.13
// trusts a tag, block, chunk or atom size that claims more bytes than the file holds and can
// then cut or overwrite the audio; such a file is never handed to its save. Only headers are
// read (an Ogg file's page headers, an MP4 file's atom headers), never the audio.
namespace FileStructure {

// The tag records of a file: counted in its own bytes by tagRecords, or in what TagLib parsed.
// TagLib 1.13 drops a record it cannot parse (a picture whose inner lengths overrun, a comment
// field without "=", an APE item with a bad key) without a word, and its next save writes the
// file without it; a count that the parse falls short of finds such a loss before any save.
struct TagRecords {
    QString problem;             // a damaged record found in the file's bytes
    int pictureBlocks = -1;      // native FLAC PICTURE blocks; -1 where not counted
    int commentFields = -1;      // Vorbis comment fields (FLAC blocks or the Ogg comment packet)
    int apeItems = -1;           // items of the APE tag at the end of the file
    bool problemInId3v2 = false; // the damaged record is a frame of the ID3v2 tag at the start
    // The keys of the comment's fields with an empty value, as the file holds them (a valid field,
    // which TagLib 1.13 drops while reading and cannot add: the back-end puts it back).
    QByteArrayList emptyFields;
};

// Whether the format's records include the frames of an ID3v2 tag at the start of the file.
bool walksLeadingId3v2(TagLibFormat format);

// Reads up to `n` bytes at `pos` of the file being checked (fewer at its end).
using ReadAt = std::function<QByteArray(qint64 pos, qint64 n)>;

// The records of the tags the format's back-end parses, read from the file without TagLib
// through a source that is open already (the tag library's own stream).
TagRecords tagRecords(TagLibFormat format, qint64 size, const ReadAt &read);
// "" when the parse kept every record the file holds; otherwise why the file must not be saved.
QString recordsLost(const TagRecords &inFile, const TagRecords &parsed);
// Both checks through a source that is open already (the save's own descriptor): the size
// fields, then the file's records against those the parse kept. "" when the file may be written.
QString problemBeforeSave(TagLibFormat format, qint64 size, const ReadAt &read, const TagRecords &parsed);
// The first of them alone: what the size fields show damaged ("" when nothing), for a file whose
// records were counted already in the same bytes and found whole.
QString sizeFieldsProblem(TagLibFormat format, qint64 size, const ReadAt &read);

} // namespace FileStructure
