#pragma once

#include <QByteArray>

#include <cstdint>
#include <vector>

// The small EBML layer the Matroska writer works on, beside the MP4 atom layer: element headers
// read from bytes with every length checked against what is there, and elements built back.
// IDs are kept with their length marker bits, as the format writes them (0x1A45DFA3).
namespace Ebml {

constexpr uint32_t kHeader = 0x1A45DFA3;
constexpr uint32_t kDocType = 0x4282;
constexpr uint32_t kMaxIdLength = 0x42F2;
constexpr uint32_t kMaxSizeLength = 0x42F3;
constexpr uint32_t kVoid = 0xEC;
constexpr uint32_t kCrc32 = 0xBF;

constexpr uint32_t kSegment = 0x18538067;
constexpr uint32_t kSeekHead = 0x114D9B74;
constexpr uint32_t kSeek = 0x4DBB;
constexpr uint32_t kSeekId = 0x53AB;
constexpr uint32_t kSeekPosition = 0x53AC;
constexpr uint32_t kInfo = 0x1549A966;
constexpr uint32_t kTitle = 0x7BA9;
constexpr uint32_t kTracks = 0x1654AE6B;
constexpr uint32_t kCluster = 0x1F43B675;
constexpr uint32_t kCues = 0x1C53BB6B;
constexpr uint32_t kAttachments = 0x1941A469;
constexpr uint32_t kAttachedFile = 0x61A7;
constexpr uint32_t kFileName = 0x466E;
constexpr uint32_t kFileMimeType = 0x4660;
constexpr uint32_t kFileData = 0x465C;
constexpr uint32_t kFileUid = 0x46AE;
constexpr uint32_t kChapters = 0x1043A770;
constexpr uint32_t kTags = 0x1254C367;
constexpr uint32_t kTag = 0x7373;
constexpr uint32_t kTargets = 0x63C0;
constexpr uint32_t kTargetTypeValue = 0x68CA;
constexpr uint32_t kTargetType = 0x63CA;
constexpr uint32_t kTagTrackUid = 0x63C5;
constexpr uint32_t kTagEditionUid = 0x63C9;
constexpr uint32_t kTagChapterUid = 0x63C4;
constexpr uint32_t kTagAttachmentUid = 0x63C6;
constexpr uint32_t kSimpleTag = 0x67C8;
constexpr uint32_t kTagName = 0x45A3;
constexpr uint32_t kTagString = 0x4487;

// The longest element header: a 4-byte ID and an 8-byte size.
constexpr int kMaxHeaderSize = 12;

struct Header {
    uint32_t id = 0;
    int headerSize = 0; // ID and size field
    int sizeWidth = 0;  // bytes of the size field
    uint64_t size = 0;  // of the content; meaningless when unknownSize
    bool unknownSize = false;
};

// Reads the element header at the start of `bytes` (`available` of them). False when the bytes
// are no header: a length marker that is missing, an ID or size running past `available`.
bool readHeader(const char *bytes, qsizetype available, Header &out);

// An element's children, each by its place inside the parent's content.
struct Child {
    uint32_t id = 0;
    qsizetype start = 0; // of the header
    qsizetype headerSize = 0;
    qsizetype size = 0; // of the content

    qsizetype end() const { return start + headerSize + size; }
    QByteArray content(const QByteArray &parent) const { return parent.mid(start + headerSize, size); }
    QByteArray whole(const QByteArray &parent) const { return parent.mid(start, headerSize + size); }
};

// The children of a master element's content; false when one of them is damaged (an unknown
// size, or a size running past the content).
bool children(const QByteArray &content, std::vector<Child> &out);

// An unsigned integer element's value (up to 8 bytes, big-endian).
uint64_t toUint(const QByteArray &content);

QByteArray idBytes(uint32_t id);
// The size field for `size`: `width` bytes, or the fewest that hold it when 0. Empty when it
// does not fit the width (all ones are reserved for "unknown").
QByteArray sizeField(uint64_t size, int width = 0);
// An element with that content; `sizeWidth` as for sizeField.
QByteArray element(uint32_t id, const QByteArray &content, int sizeWidth = 0);
QByteArray uintElement(uint32_t id, uint64_t value);
// A master element of these children, with a CRC-32 element over them first when `crc`.
QByteArray master(uint32_t id, const QByteArray &childBytes, bool crc, int sizeWidth = 0);
// A Void element of exactly `total` bytes, its content zeros; empty when `total` < 2 (no Void
// is that small).
QByteArray voidElement(qint64 total);

} // namespace Ebml
