#pragma once

#include <QByteArray>
#include <QFile>

#include <QString>

#include <cstdint>
#include <functional>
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
constexpr uint32_t kTagLanguage = 0x447A;
constexpr uint32_t kTagLanguageBcp47 = 0x447B;
constexpr uint32_t kTagDefault = 0x4484;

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

// Calls `visit` with each child of the master element whose content is `content`'s bytes from
// `from` to `to`, positions counted in `content`, without a list of them. False when a child is
// damaged, as for children(), or when `visit` says false, which ends the walk.
bool eachChild(const QByteArray &content, qsizetype from, qsizetype to,
               const std::function<bool(const Child &)> &visit);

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
// The header alone of such a Void element, with the first `zeros` bytes of its content: what a
// writer puts down over bytes whose old content may stay, since readers skip a Void's content.
QByteArray voidHeader(qint64 total, qint64 zeros = 0);

// Records why a step failed and answers false: `return fail(QStringLiteral("..."));`.
class Problem {
public:
    explicit Problem(QString *why)
        : m_why(why)
    {}
    bool operator()(const QString &text) const
    {
        *m_why = text;
        return false;
    }

private:
    QString *m_why;
};

// --- the segment of a Matroska file, walked as far as a save or a tag reader needs it

// Reads up to `size` bytes at `pos` into `out`; returns how many.
using ReadAt = std::function<qint64(qint64 pos, char *out, qint64 size)>;

// The file read through a buffer: headers lie close together, and a read per header would make
// a walk through millions of small elements take minutes.
class Cursor {
public:
    explicit Cursor(const ReadAt &read);

    // `want` bytes at `pos`, valid until the next call; null when the file has fewer.
    const uint8_t *at(qint64 pos, qint64 want);
    // The element header at `pos`, which must lie whole before `limit`.
    bool header(qint64 pos, qint64 limit, Header &h);
    // Past a run of the smallest Void elements (two bytes each: the ID and a size of 0) from
    // `pos`, before `limit`, taken from the buffer without a header read each.
    qint64 skipEmptyVoids(qint64 pos, qint64 limit);
    bool bytes(qint64 pos, qint64 size, QByteArray &out);

private:
    static constexpr qint64 kBuffer = 64 * 1024;
    // A walk over clusters reads their headers alone: a film's thousands of clusters of a
    // megabyte each cost a few bytes each rather than a buffer each. Reads that go on from the
    // last one (runs of small elements, a Tags element) grow back to the buffer's size.
    static constexpr qint64 kFirstRead = 16;
    static constexpr qint64 kNear = 4096; // a gap this small still goes on from the last read
    const ReadAt &m_read; // the caller's, which outlives the cursor
    QByteArray m_buffer;
    qint64 m_start = 0;
    qint64 m_filled = 0;
    qint64 m_chunk = kFirstRead;
};

struct Element {
    uint32_t id = 0;
    qint64 start = 0;
    int headerSize = 0;
    qint64 size = 0; // of the content

    qint64 end() const { return start + headerSize + size; }
    qint64 total() const { return headerSize + size; }
};

struct Layout {
    qint64 fileLength = 0;
    qint64 segmentStart = 0;
    Header segment;
    qint64 segmentData = 0; // where segment positions count from
    qint64 segmentEnd = 0;
    // The segment's children in order. A run of Void elements stands as one Void element over
    // them all, and so does a run of clusters (with the Void elements between them) as one
    // cluster, and a run of elements no reader knows as one of them: nothing is ever written
    // inside such a run, and a file of millions of tiny elements keeps a short list.
    std::vector<Element> elements;
    qint64 firstCluster = -1;
    // A walk for reading took the segment on to the end of the file, past the end its size field
    // gives.
    bool readPastSize = false;
};

// Walks the EBML header and the first segment's children, every size checked against its parent
// and the file, within bounds on the elements read. False with the reason in `why` when the
// structure cannot be followed, or when the segment's size field says less than the elements
// after it hold: readers then take those for the segment's, and a writer would put its changes
// where no reader looks.
//
// A walk for reading (Walk::Read) takes what readers make of a file a save refuses: a segment
// that runs past the end of the file (a partial download) ends with the file, and so does one
// whose size field says less than follows (a size of 0); what lies after the segment (an ID3v1
// trailer) is left alone. Runs of elements no reader knows it passes over in bulk, uncounted, as
// Void space. It stops at a damaged element, at the caps, and at a cluster of unknown
// size (whose end only a read of all its blocks finds), and then lists the elements the seek
// heads found so far point at further on. Its list is for reading alone, never for a save.
enum class Walk { Save, Read };
// How far from the segment's end a walk for reading looks for the elements behind the clusters
// (the end of Cues of any size among them), where no seek head leads past them.
constexpr qint64 kMaxCuesWindow = 2 << 20;
bool readLayout(const ReadAt &read, qint64 fileLength, Layout &out, QString *why, Walk walk = Walk::Save);

// Opens `file` (its name set) for reading and walks its layout as readLayout does; `read` then
// reads from it and lives as long as `file`. False with the reason in `why`.
bool openLayout(QFile &file, ReadAt &read, Layout &out, QString *why, Walk walk = Walk::Save);

} // namespace Ebml
