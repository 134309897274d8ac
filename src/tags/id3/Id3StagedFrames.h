#pragma once

#include <QByteArray>

#include <functional>
#include <memory>
#include <vector>

namespace TagLib::ID3v2 {
class Tag;
}

// The read-back of an ID3v2 tag that a save has staged at the start of a file, narrowed to the
// frames that some rows' values are read from (TagFields::getId3). The staged tag is walked frame
// by frame as TagLib's parse walks it, each frame header read by TagLib; the frames of those rows
// (and the ID3v2.3 frames TagLib reads into them: a year, its day and time, an original year) are
// then parsed by TagLib through the program's frame factory, in a tag of their own, which reads
// those rows as a parse of the whole file would. The other frames' headers are checked as the
// parse checks them, their contents left unread: a tag of a dozen frames costs a frame or two.
//
// No tag comes back where the narrow read cannot answer for the whole parse: no ID3v2.3 or
// ID3v2.4 tag at the start, no row with a frame, a frame the parse would stop at (what follows it
// would not be read), or a read that comes short. The caller then parses the whole file.
namespace Id3StagedFrames {

// Reads `size` bytes at `pos` of the file as staged (fewer at its end).
using Read = std::function<QByteArray(qint64 pos, qint64 size)>;

// The staged tag's frames that the rows are read from, parsed; null as said above.
std::shared_ptr<const TagLib::ID3v2::Tag> read(const Read &read, const std::vector<int> &rows);

} // namespace Id3StagedFrames
