#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace TagLib::ID3v2 {
class Tag;
}

// Which ID3v2 version a file's tag is saved as, in every container that carries one. TagLib's
// downgrade to ID3v2.3 drops the frames ID3v2.3 has no place for (mood, set subtitle, release and
// tagging times, produced notice, RVA2, EQU2, ...) and folds others into coarser ones (a recording
// time to the minute, an original release time to its year, musician credits into involved
// people), so a tag read holding such frames keeps them, saved as ID3v2.4, even when it says
// ID3v2.3 (as taggers that skip the conversion write it). MPEG audio and AAC otherwise save
// ID3v2.3, which every player reads (their back-ends refuse the rows only ID3v2.4 keeps); the other
// containers keep the version their tag has, ID3v2.4 where ID3v2.3 would lose something.
namespace Id3SaveVersion {

// Whether the tag, rendered as ID3v2.3 and read back, holds every frame it holds now with the
// same content (text encodings aside). `versionOnDisk` is the major version of the tag as the file
// holds it (0 without one), taken when it was read: rendering changes the tag's header.
bool keptByVersion3(const TagLib::ID3v2::Tag &tag, int versionOnDisk);

// MPEG audio and AAC: whether the tag as read stays ID3v2.4 whatever is set in it, so that it takes
// the rows only ID3v2.4 holds: it is ID3v2.4 on disk, or holds what ID3v2.3 would lose.
bool keepsVersion4(const TagLib::ID3v2::Tag &tag, int versionOnDisk);

// MPEG audio and AAC: 4 when the tag `keepsVersion4` (as read) and ID3v2.3 would lose something of
// it as it is now; 3 otherwise.
int versionToSave(const TagLib::ID3v2::Tag &tag, int versionOnDisk, bool keepsVersion4);

// The other containers: the version on disk (ID3v2.4 for a new tag), 4 for an ID3v2.3 tag that
// ID3v2.3 would not keep as it is now.
int versionAsRead(const TagLib::ID3v2::Tag &tag, int versionOnDisk);

// Readies a tag to be saved as ID3v2.4. eyeD3 keeps an ID3v2.3 tag's full original release date
// in a frame of its own, XDOR, beside the year TORY holds (which reads as TDOR); in an ID3v2.4 tag
// readers take TDOR alone, so TDOR takes XDOR's date where it holds that date's beginning (its
// year), and nothing reads less than before. XDOR stays as it is.
void prepareVersion4(TagLib::ID3v2::Tag &tag);

// Whether a tag saved as ID3v2.`version` reads back as it reads now in the rows of `edits` (the
// rows set since the tag was read, with their values, in the order set) and in every row that
// shares a frame with them. The edits' frames are made again in a tag of their own, rendered and
// read back. The rows the edits left alone read back as they read when the tag was read, as long
// as the version saved is the one read.
bool editsReadBack(const TagLib::ID3v2::Tag &tag, const std::vector<std::pair<int, QString>> &edits,
                   int version);

} // namespace Id3SaveVersion
