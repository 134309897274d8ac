#pragma once

#include <QString>

#include <utility>
#include <vector>

namespace TagLib::ID3v2 {
class Tag;
}

// Which ID3v2 version an MPEG or AAC file's tag is saved as. ID3v2.3, which every player reads,
// unless the file's tag already is ID3v2.4 and holds what an ID3v2.3 tag would lose: TagLib's
// downgrade drops the frames ID3v2.3 has no place for (mood, set subtitle, release and tagging
// times, produced notice, RVA2, EQU2, ...) and folds others into coarser ones (a recording time
// to the minute, an original release time to its year, musician credits into involved people).
// Readers of a file whose tag is ID3v2.4 already read ID3v2.4.
namespace Id3SaveVersion {

// Whether the tag, rendered as ID3v2.3 and read back, holds every frame it holds now with the
// same content (text encodings aside).
bool keptByVersion3(const TagLib::ID3v2::Tag &tag);

// 4 when `readAsVersion4` (the file's tag on disk is ID3v2.4) and the tag as it is now is not
// kept by ID3v2.3; 3 otherwise.
int versionToSave(const TagLib::ID3v2::Tag &tag, bool readAsVersion4);

// Whether a tag saved as ID3v2.`version` reads back as it reads now in the rows of `edits` (the
// rows set since the tag was read, with their values, in the order set) and in every row that
// shares a frame with them. The edits' frames are made again in a tag of their own, rendered and
// read back. The rows the edits left alone read back as they read when the tag was read, as long
// as the version saved is the one read.
bool editsReadBack(const TagLib::ID3v2::Tag &tag, const std::vector<std::pair<int, QString>> &edits,
                   int version);

} // namespace Id3SaveVersion
