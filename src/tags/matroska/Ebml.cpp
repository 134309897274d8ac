#include "Ebml.h"

#include <algorithm>

#include <zlib.h>

namespace Ebml {

namespace {

// The length of a variable-size number from its first byte: the position of the first set bit.
int lengthOf(uint8_t first, int max)
{
    for (int length = 1; length <= max; ++length) {
        if (first & (0x80 >> (length - 1)))
            return length;
    }
    return 0;
}

} // namespace

bool readHeader(const char *bytes, qsizetype available, Header &out)
{
    const auto *b = reinterpret_cast<const uint8_t *>(bytes);
    if (available < 2)
        return false;
    const int idLength = lengthOf(b[0], 4);
    if (idLength == 0 || available < idLength + 1)
        return false;
    uint32_t id = 0;
    for (int i = 0; i < idLength; ++i)
        id = (id << 8) | b[i];
    const int sizeLength = lengthOf(b[idLength], 8);
    if (sizeLength == 0 || available < idLength + sizeLength)
        return false;
    uint64_t size = b[idLength] & (0xFF >> sizeLength);
    bool allOnes = size == uint64_t(0xFF >> sizeLength);
    for (int i = 1; i < sizeLength; ++i) {
        size = (size << 8) | b[idLength + i];
        allOnes = allOnes && b[idLength + i] == 0xFF;
    }
    out.id = id;
    out.headerSize = idLength + sizeLength;
    out.sizeWidth = sizeLength;
    out.size = size;
    out.unknownSize = allOnes;
    return true;
}

bool children(const QByteArray &content, std::vector<Child> &out)
{
    out.clear();
    qsizetype pos = 0;
    while (pos < content.size()) {
        Header h;
        if (!readHeader(content.constData() + pos, content.size() - pos, h) || h.unknownSize)
            return false;
        const qsizetype room = content.size() - pos - h.headerSize;
        if (h.size > uint64_t(room))
            return false;
        out.push_back({h.id, pos, h.headerSize, qsizetype(h.size)});
        pos += h.headerSize + qsizetype(h.size);
    }
    return true;
}

bool eachChild(const QByteArray &content, qsizetype from, qsizetype to,
               const std::function<bool(const Child &)> &visit)
{
    qsizetype pos = from;
    while (pos < to) {
        Header h;
        if (!readHeader(content.constData() + pos, to - pos, h) || h.unknownSize)
            return false;
        const qsizetype room = to - pos - h.headerSize;
        if (h.size > uint64_t(room))
            return false;
        if (!visit(Child{h.id, pos, h.headerSize, qsizetype(h.size)}))
            return false;
        pos += h.headerSize + qsizetype(h.size);
    }
    return true;
}

uint64_t toUint(const QByteArray &content)
{
    uint64_t value = 0;
    for (qsizetype i = 0; i < content.size() && i < 8; ++i)
        value = (value << 8) | uint8_t(content[i]);
    return value;
}

QByteArray idBytes(uint32_t id)
{
    QByteArray out;
    for (int shift = 24; shift >= 0; shift -= 8) {
        if ((id >> shift) != 0 || shift == 0)
            out.append(char((id >> shift) & 0xFF));
    }
    return out;
}

QByteArray sizeField(uint64_t size, int width)
{
    int w = 1;
    // Each width holds 7 bits a byte, less the all-ones value that means "unknown".
    while (w <= 8 && size >= (uint64_t(1) << (7 * w)) - 1)
        ++w;
    if (w > 8 || (width != 0 && width < w) || width > 8)
        return {};
    if (width != 0)
        w = width;
    QByteArray out(w, '\0');
    uint64_t v = size;
    for (int i = w - 1; i >= 0; --i) {
        out[i] = char(v & 0xFF);
        v >>= 8;
    }
    out[0] = char(uint8_t(out[0]) | (0x80 >> (w - 1)));
    return out;
}

QByteArray element(uint32_t id, const QByteArray &content, int sizeWidth)
{
    const QByteArray size = sizeField(uint64_t(content.size()), sizeWidth);
    if (size.isEmpty())
        return {};
    return idBytes(id) + size + content;
}

QByteArray uintElement(uint32_t id, uint64_t value)
{
    QByteArray content;
    do {
        content.prepend(char(value & 0xFF));
        value >>= 8;
    } while (value != 0);
    return element(id, content);
}

QByteArray master(uint32_t id, const QByteArray &childBytes, bool crc, int sizeWidth)
{
    if (!crc)
        return element(id, childBytes, sizeWidth);
    const uLong sum = ::crc32(::crc32(0L, Z_NULL, 0), reinterpret_cast<const Bytef *>(childBytes.constData()),
                              uInt(childBytes.size()));
    QByteArray value(4, '\0'); // little-endian, unlike every other number of the format
    for (int i = 0; i < 4; ++i)
        value[i] = char((sum >> (8 * i)) & 0xFF);
    return element(id, element(kCrc32, value) + childBytes, sizeWidth);
}

QByteArray voidElement(qint64 total)
{
    return voidHeader(total, total); // the whole content in zeros
}

QByteArray voidHeader(qint64 total, qint64 zeros)
{
    if (total < 2)
        return {};
    for (int width = 1; width <= 8; ++width) {
        const qint64 content = total - 1 - width;
        if (content < 0)
            break;
        const QByteArray size = sizeField(uint64_t(content), width);
        if (!size.isEmpty())
            return idBytes(kVoid) + size + QByteArray(std::clamp<qint64>(zeros, 0, content), '\0');
    }
    return {};
}

Cursor::Cursor(const ReadAt &read)
    : m_read(read)
    , m_buffer(kBuffer, '\0')
{}

const uint8_t *Cursor::at(qint64 pos, qint64 want)
{
    if (pos < m_start || pos + want > m_start + m_filled) {
        // A read that goes on from the last one takes twice as much, up to the buffer; one that
        // jumps away (to the next cluster's header past a megabyte of blocks) takes what it wants.
        const bool onward = pos >= m_start && pos <= m_start + m_filled + kNear;
        m_chunk = onward ? std::min(kBuffer, m_chunk * 2) : kFirstRead;
        m_start = pos;
        m_filled = std::max<qint64>(0, m_read(pos, m_buffer.data(), std::clamp(want, m_chunk, kBuffer)));
        if (want > m_filled)
            return nullptr;
    }
    return reinterpret_cast<const uint8_t *>(m_buffer.constData()) + (pos - m_start);
}

bool Cursor::header(qint64 pos, qint64 limit, Header &h)
{
    const qint64 want = std::min<qint64>(kMaxHeaderSize, limit - pos);
    if (want < 2)
        return false;
    const uint8_t *b = at(pos, want);
    return b && readHeader(reinterpret_cast<const char *>(b), want, h);
}

qint64 Cursor::skipEmptyVoids(qint64 pos, qint64 limit)
{
    while (pos + 2 <= limit) {
        const qint64 want = std::min<qint64>(kBuffer, limit - pos) & ~qint64(1);
        const uint8_t *b = at(pos, std::min<qint64>(want, 2));
        if (!b)
            return pos;
        const qint64 there = std::min(want, m_start + m_filled - pos) & ~qint64(1);
        qint64 i = 0;
        while (i + 2 <= there && b[i] == 0xEC && b[i + 1] == 0x80)
            i += 2;
        pos += i;
        if (i < there || i == 0)
            return pos;
    }
    return pos;
}

bool Cursor::bytes(qint64 pos, qint64 size, QByteArray &out)
{
    if (pos >= m_start && size <= m_start + m_filled - pos) {
        out = QByteArray(m_buffer.constData() + (pos - m_start), size);
        return true;
    }
    out.resize(size);
    return size == 0 || m_read(pos, out.data(), size) == size;
}

// --- the layout walk

namespace {

// Caps against hostile files, each far past what a real file holds. The EBML header is a few
// dozen bytes. A segment holds a few dozen elements besides its clusters, and 115 days of audio
// in one-second clusters some 10 million; a live recording's cluster of unknown size a few
// thousand blocks. Each element read costs some tens of nanoseconds from the buffer, so these
// bound the walk to about a second beside the reading of the file itself; what lies beyond them
// is refused. The list of what the walk found is kept short by its runs (see Layout).
constexpr qint64 kMaxHeaderContent = 4096;
// Voids aside, whose runs are skipped in bulk, as a walk for reading skips runs of unknown elements.
constexpr int64_t kMaxSegmentElements = 10'000'000;
constexpr int64_t kMaxClusterElements = 10'000'000; // in clusters of unknown size, all together
constexpr size_t kMaxListed = 100'000;

QString damagedAt(qint64 pos)
{
    return QStringLiteral("its structure is damaged at byte %1").arg(pos);
}

QString tooMany()
{
    return QStringLiteral("it holds more elements than can be followed");
}

QString shortSegment(const Layout &l)
{
    return QStringLiteral(
               "its segment's size field says %1 bytes, but the segment's elements go on after them")
        .arg(l.segment.size);
}

bool isSegmentChild(uint32_t id)
{
    switch (id) {
    case kSeekHead:
    case kInfo:
    case kTracks:
    case kCluster:
    case kCues:
    case kAttachments:
    case kChapters:
    case kTags:
        return true;
    default:
        return false;
    }
}

bool isTopLevel(uint32_t id)
{
    return isSegmentChild(id) || id == kHeader || id == kSegment;
}

bool readEbmlHeader(Cursor &src, Layout &l, qint64 &pos, const Problem &fail)
{
    Header h;
    if (!src.header(0, l.fileLength, h) || h.id != kHeader || h.unknownSize || h.size > kMaxHeaderContent ||
        qint64(h.size) > l.fileLength - h.headerSize)
        return fail(QStringLiteral("it does not start with an EBML header"));
    QByteArray content;
    std::vector<Child> kids;
    if (!src.bytes(h.headerSize, qint64(h.size), content) || !children(content, kids))
        return fail(QStringLiteral("its EBML header is damaged"));
    QByteArray docType;
    for (const Child &c : kids) {
        if (c.id == kDocType)
            docType = c.content(content);
        else if ((c.id == kMaxIdLength && toUint(c.content(content)) > 4) ||
                 (c.id == kMaxSizeLength && toUint(c.content(content)) > 8))
            return fail(QStringLiteral("it uses EBML numbers longer than Matroska allows"));
    }
    while (docType.endsWith('\0'))
        docType.chop(1);
    if (docType != "matroska" && docType != "webm")
        return fail(QStringLiteral("it is no Matroska or WebM file"));
    pos = h.headerSize + qint64(h.size);
    return true;
}

bool findSegment(Cursor &src, Layout &l, qint64 pos, Walk walk, const Problem &fail)
{
    for (int skipped = 0; skipped < 64; ++skipped) {
        Header h;
        if (!src.header(pos, l.fileLength, h))
            return fail(QStringLiteral("it has no Matroska segment"));
        if (h.id == kSegment) {
            l.segmentStart = pos;
            l.segment = h;
            l.segmentData = pos + h.headerSize;
            if (h.unknownSize || (walk == Walk::Read && h.size > uint64_t(l.fileLength - l.segmentData))) {
                l.segmentEnd = l.fileLength;
            } else if (h.size > uint64_t(l.fileLength - l.segmentData)) {
                return fail(QStringLiteral("its segment runs past the end of the file"));
            } else {
                l.segmentEnd = l.segmentData + qint64(h.size);
            }
            return true;
        }
        if ((h.id != kVoid && h.id != kCrc32) || h.unknownSize || h.size > uint64_t(l.fileLength - pos))
            return fail(QStringLiteral("it has no Matroska segment"));
        pos += h.headerSize + qint64(h.size);
    }
    return fail(QStringLiteral("it has no Matroska segment"));
}

// FFmpeg and mkvinfo read on past a segment whose size field says less than the elements after
// it hold (a size of 0 left by a writer that never came back to set it): those elements, and
// whatever else they can make out there, are the segment's to them. So a segment that ends before
// the file does is followed only when Void space, or the EBML header of a file joined to it,
// follows; a save into any other such file would write where readers may not look, and is
// refused.
// For reading, the segment then ends with the file when its elements go on after it; other bytes
// there are left alone.
bool checkSegmentEnd(Cursor &src, Layout &l, Walk walk, const Problem &fail)
{
    qint64 pos = l.segmentEnd;
    for (int skipped = 0; skipped < 64 && pos < l.fileLength; ++skipped) {
        Header h;
        const bool element = src.header(pos, l.fileLength, h);
        if (element && h.id == kHeader)
            return true;
        if (element && isSegmentChild(h.id) && walk == Walk::Read) {
            l.segmentEnd = l.fileLength;
            l.readPastSize = true;
            return true;
        }
        if (element && isSegmentChild(h.id))
            return fail(shortSegment(l));
        if (!element || h.id != kVoid || h.unknownSize ||
            h.size > uint64_t(l.fileLength - pos - h.headerSize))
            break;
        pos += h.headerSize + qint64(h.size);
    }
    if (pos < l.fileLength && walk == Walk::Save)
        return fail(QStringLiteral("bytes that readers may take for its segment's lie after the end its size "
                                   "field gives"));
    return true;
}

// The end of a cluster of unknown size: where the next element of the segment's own begins.
bool unknownClusterEnd(Cursor &src, const Layout &l, qint64 pos, int64_t &count, qint64 &end,
                       const Problem &fail)
{
    while (pos < l.segmentEnd) {
        if (++count > kMaxClusterElements)
            return fail(tooMany());
        Header c;
        if (!src.header(pos, l.segmentEnd, c))
            return fail(damagedAt(pos));
        if (isTopLevel(c.id))
            break;
        if (c.unknownSize || c.size > uint64_t(l.segmentEnd - pos - c.headerSize))
            return fail(damagedAt(pos));
        pos += c.headerSize + qint64(c.size);
    }
    end = pos;
    return true;
}

// Past a run of elements no reader knows from `pos`, each whole before `limit`, their headers read
// straight from the buffer: a file of tens of millions of them is walked at the speed of reading it.
qint64 skipUnknown(Cursor &src, qint64 pos, qint64 limit)
{
    Header h;
    while (pos < limit) {
        const qint64 want = std::min<qint64>(kMaxHeaderSize, limit - pos);
        const uint8_t *b = want >= 2 ? src.at(pos, want) : nullptr;
        if (!b || !readHeader(reinterpret_cast<const char *>(b), want, h) || h.unknownSize || h.id == kVoid ||
            isTopLevel(h.id) || h.size > uint64_t(limit - pos - h.headerSize))
            break;
        pos += h.headerSize + qint64(h.size);
    }
    return pos;
}

// Adds an element to the list, joining it to the run it continues (see Layout).
bool list(Layout &l, const Element &e, const Problem &fail)
{
    const auto extend = [](Element &run, qint64 end) { run.size = end - run.start - run.headerSize; };
    std::vector<Element> &list = l.elements;
    if (!list.empty()) {
        Element &last = list.back();
        const bool unknown = !isSegmentChild(e.id) && e.id != kVoid;
        if ((e.id == kVoid || e.id == kCluster) && last.id == e.id) {
            extend(last, e.end());
            return true;
        }
        if (unknown && !isSegmentChild(last.id) && last.id != kVoid) {
            extend(last, e.end());
            return true;
        }
        if (e.id == kCluster && last.id == kVoid && list.size() >= 2 &&
            list[list.size() - 2].id == kCluster) {
            list.pop_back(); // the Void space between two clusters joins their run
            extend(list.back(), e.end());
            return true;
        }
    }
    if (list.size() >= kMaxListed)
        return fail(tooMany());
    list.push_back(e);
    return true;
}

// How far a walk goes: all of the segment, or up to its first cluster, from where the seek heads
// lead on when they can be trusted (a walk over all of it following when they cannot); for a save,
// every element checked, or for reading.
enum class Reach { Save, SaveToCluster, ReadAll, ReadToCluster };

bool walkSegment(Cursor &src, Layout &l, qint64 &pos, const Problem &fail, Reach reach);

// The entries of a seek head, by the element ID each names and its position in the segment. False
// when an entry is damaged: a field that cannot be read, an ID or a position missing.
bool seekEntries(Cursor &src, const Element &head, std::vector<std::pair<uint32_t, uint64_t>> &out)
{
    constexpr qint64 kMaxHead = 1 << 20; // a seek head lists a dozen elements in some hundred bytes
    QByteArray content;
    std::vector<Child> seeks;
    if (head.size > kMaxHead || !src.bytes(head.start + head.headerSize, head.size, content) ||
        !children(content, seeks))
        return false;
    bool sound = true;
    for (const Child &seek : seeks) {
        if (seek.id != kSeek)
            continue;
        const QByteArray entry = seek.content(content);
        std::vector<Child> fields;
        uint32_t id = 0;
        uint64_t position = 0;
        bool placed = false;
        if (children(entry, fields)) {
            for (const Child &f : fields) {
                const QByteArray value = f.content(entry);
                if (f.id == kSeekId && value.size() >= 1 && value.size() <= 4)
                    id = uint32_t(toUint(value));
                else if (f.id == kSeekPosition && value.size() >= 1 && value.size() <= 8)
                    position = toUint(value), placed = true;
            }
        }
        if (id == 0 || !placed)
            sound = false;
        else
            out.emplace_back(id, position);
    }
    return sound;
}

// The element of `id` that a seek entry's position points at, whole in the segment; false when
// there is none.
bool soughtElement(Cursor &src, const Layout &l, uint32_t id, uint64_t position, Element &out)
{
    if (position >= uint64_t(l.segmentEnd - l.segmentData))
        return false;
    const qint64 at = l.segmentData + qint64(position);
    Header h;
    if (!src.header(at, l.segmentEnd, h) || h.id != id || h.unknownSize ||
        h.size > uint64_t(l.segmentEnd - at - h.headerSize))
        return false;
    out = Element{id, at, h.headerSize, qint64(h.size)};
    return true;
}

constexpr size_t kMaxHeads = 16;

// After a walk for reading that stopped at `stop`: the Tags, Attachments and seek heads that the
// seek heads listed point at from there on, each checked to be the element named and to lie whole
// in the segment. Seek heads found so are followed too, up to a few.
void listSought(Cursor &src, Layout &l, qint64 stop)
{
    std::vector<Element> heads;
    for (const Element &e : l.elements) {
        if (e.id == kSeekHead)
            heads.push_back(e);
    }
    std::vector<Element> found;
    for (size_t i = 0; i < heads.size() && i < kMaxHeads; ++i) {
        std::vector<std::pair<uint32_t, uint64_t>> entries;
        seekEntries(src, heads[i], entries); // a damaged entry leaves the others
        for (const auto &[id, position] : entries) {
            Element e;
            if ((id != kTags && id != kAttachments && id != kSeekHead) || !soughtElement(src, l, id, position, e) ||
                e.start < stop)
                continue;
            if (std::any_of(found.begin(), found.end(), [&e](const Element &f) { return f.start == e.start; }))
                continue;
            found.push_back(e);
            if (id == kSeekHead)
                heads.push_back(e);
        }
    }
    std::sort(found.begin(), found.end(),
              [](const Element &a, const Element &b) { return a.start < b.start; });
    // Elements that overlap another are no elements of the segment's.
    qint64 end = stop;
    for (const Element &e : found) {
        if (e.start >= end && l.elements.size() < kMaxListed) {
            l.elements.push_back(e);
            end = e.end();
        }
    }
}

// After a walk that stopped at the first cluster, `from`: the elements past the clusters that the
// seek heads point at, reached without a read of the clusters, with the clusters before each
// listed as one run, in which nothing is ever written. Then the walk goes on after the last of
// them (`tail`), so that elements a writer added at the end without a seek entry are found too;
// Failed when it fails for a save. Unsound, and nothing listed, when the seek heads cannot be
// trusted: an entry damaged, or pointing at anything but the element it names within the segment,
// or at elements that overlap, or at nothing past the clusters (whose end only a walk over them
// then finds).
enum class Sought { Unsound, Listed, Failed };

Sought followSeekHeads(Cursor &src, Layout &l, qint64 from, Reach tail, const Problem &fail)
{
    std::vector<Element> heads;
    for (const Element &e : l.elements) {
        if (e.id == kSeekHead)
            heads.push_back(e);
    }
    std::vector<Element> past;
    for (size_t i = 0; i < heads.size(); ++i) {
        std::vector<std::pair<uint32_t, uint64_t>> entries;
        if (i >= kMaxHeads || !seekEntries(src, heads[i], entries))
            return Sought::Unsound;
        for (const auto &[id, position] : entries) {
            if (!isSegmentChild(id) || id == kCluster)
                continue; // clusters, and what no reader looks for, are not followed
            Element e;
            if (!soughtElement(src, l, id, position, e))
                return Sought::Unsound;
            if (e.start < from) {
                // Before the clusters the walk found every element: the entry must name one.
                const bool listed = std::any_of(l.elements.begin(), l.elements.end(), [&e](const Element &w) {
                    return w.start == e.start && w.id == e.id;
                });
                if (!listed)
                    return Sought::Unsound;
                continue;
            }
            if (std::any_of(past.begin(), past.end(), [&e](const Element &f) { return f.start == e.start; }))
                continue;
            past.push_back(e);
            if (id == kSeekHead)
                heads.push_back(e);
        }
    }
    if (past.empty())
        return Sought::Unsound;
    std::sort(past.begin(), past.end(), [](const Element &a, const Element &b) { return a.start < b.start; });
    for (size_t i = 1; i < past.size(); ++i) {
        if (past[i].start < past[i - 1].end())
            return Sought::Unsound;
    }
    if (l.elements.size() + 2 * past.size() > kMaxListed)
        return Sought::Unsound;
    qint64 pos = from;
    for (const Element &e : past) {
        if (e.start > pos)
            l.elements.push_back(Element{kCluster, pos, 0, e.start - pos}); // a run of clusters, unread
        l.elements.push_back(e);
        pos = e.end();
    }
    // For reading, what the walk finds up to any damage.
    return walkSegment(src, l, pos, fail, tail) || tail != Reach::Save ? Sought::Listed : Sought::Failed;
}

} // namespace
// The elements behind the clusters, found from the end of the segment: the earliest element in its
// last bytes from which elements of the segment's own (no cluster; Void space among them) follow
// one another to its very end, and each of those elements. Empty when there is none: the segment
// then ends with a cluster, or with elements that take more than the bytes looked through.
std::vector<Element> elementsBehindClusters(Cursor &src, const Layout &l, qint64 from)
{
    // Cues, tags and chapters take some kilobytes to some hundreds of them: the window doubles from
    // the end, so that a film's read stays within twice what it holds there.
    constexpr qint64 kFirstWindow = 4 << 10;
    constexpr qint64 kMaxWindow = kMaxCuesWindow;
    constexpr int kMaxChain = 64; // elements behind the clusters, Voids among them
    QByteArray tail;
    qint64 start = l.segmentEnd;
    for (qint64 window = kFirstWindow; start > from && window <= kMaxWindow; window *= 2) {
        const qint64 newStart = std::max(from, l.segmentEnd - window);
        QByteArray front;
        if (!src.bytes(newStart, start - newStart, front))
            return {};
        const qsizetype searchEnd = front.size() + 3; // an element's 4-byte ID across the join
        tail.prepend(front);
        start = newStart;
        for (qsizetype at = 0; at < searchEnd && at + 4 <= tail.size(); ++at) {
            const uint8_t first = uint8_t(tail[at]);
            if (first != 0x1C && first != 0x12 && first != 0x10 && first != 0x19 && first != 0x11)
                continue; // Cues, Tags, Chapters, Attachments, a seek head: what follows clusters
            std::vector<Element> chain;
            qsizetype pos = at;
            bool chained = true;
            while (chained && pos < tail.size() && int(chain.size()) < kMaxChain) {
                Header h;
                chained = readHeader(tail.constData() + pos, tail.size() - pos, h) && !h.unknownSize &&
                          (h.id == kVoid || (isSegmentChild(h.id) && h.id != kCluster)) &&
                          (pos > at || h.id != kVoid) && h.size <= uint64_t(tail.size() - pos - h.headerSize);
                if (chained)
                    chain.push_back(Element{h.id, start + pos, h.headerSize, qint64(h.size)});
                pos += chained ? h.headerSize + qsizetype(h.size) : 0;
            }
            if (chained && pos == tail.size())
                return chain;
        }
    }
    return {};
}

// Where a walk over the clusters from `at` (with Void space between them) towards `to` ends:
// exactly there, after `most` of them, or at anything else.
enum class ClusterWalk { Reached, Bounded, Other };

ClusterWalk walkClustersTo(Cursor &src, qint64 at, qint64 to, int most)
{
    for (int walked = 0; at < to; ++walked) {
        if (walked >= most)
            return ClusterWalk::Bounded;
        Header h;
        if (!src.header(at, to, h) || h.unknownSize || (h.id != kCluster && h.id != kVoid) ||
            h.size > uint64_t(to - at - h.headerSize))
            return ClusterWalk::Other;
        at += h.headerSize + qint64(h.size);
    }
    return at == to ? ClusterWalk::Reached : ClusterWalk::Other;
}

// The cluster the last point of Cues that end at `end` points at (its highest position, for points
// of several tracks); -1 when no point ends there. The point is found from its end alone: Cues of a
// film cued at every frame take tens of megabytes, of which this reads a few hundred bytes.
qint64 lastCuedCluster(Cursor &src, const Layout &l, qint64 end)
{
    constexpr uint32_t kCuePoint = 0xBB;
    constexpr uint32_t kCueTime = 0xB3;
    constexpr uint32_t kCueTrackPositions = 0xB7;
    constexpr uint32_t kCueClusterPosition = 0xF1;
    constexpr qint64 kMaxPoint = 1024; // a point of a few tracks takes some dozens of bytes
    const qint64 from = std::max(l.segmentData, end - kMaxPoint);
    QByteArray bytes;
    if (end - from < 2 || !src.bytes(from, end - from, bytes))
        return -1;
    for (qsizetype at = 0; at + 2 <= bytes.size(); ++at) {
        Header h;
        if (uint8_t(bytes[at]) != kCuePoint || !readHeader(bytes.constData() + at, bytes.size() - at, h) ||
            h.unknownSize || h.id != kCuePoint || uint64_t(bytes.size() - at - h.headerSize) != h.size)
            continue;
        const QByteArray point = bytes.mid(at + h.headerSize);
        bool timed = false;
        uint64_t cluster = 0;
        bool placed = false;
        const bool whole = eachChild(point, 0, point.size(), [&](const Child &c) {
            timed = timed || c.id == kCueTime;
            if (c.id == kCueTrackPositions) {
                return eachChild(point, c.start + c.headerSize, c.end(), [&](const Child &f) {
                    if (f.id == kCueClusterPosition && f.size >= 1 && f.size <= 8) {
                        cluster = std::max(cluster, toUint(f.content(point)));
                        placed = true;
                    }
                    return true;
                });
            }
            return true;
        });
        if (whole && timed && placed && cluster < uint64_t(end - l.segmentData))
            return l.segmentData + qint64(cluster);
    }
    return -1;
}

// A segment without seek heads (or with none to trust) lists its Cues, Tags and attachments
// nowhere: a walk over a film's clusters to find them reads a page of the disk for each of
// thousands of clusters, one after another. The elements behind the clusters are found from the
// end of the segment instead, and the walk goes on from the clusters just before them, which are
// listed from `pos` as one run, unread:
// - from the cluster the last point of the Cues points at, once the clusters from there are found
//   to lead exactly to Cues that end where that point does. The Cues' end is where the elements
//   found from the end begin, or the end of the Cues among them, so that Cues of any size are
//   found without a read of them;
// - else from the elements found from the end, once the clusters walked from `pos` have not
//   reached them within a few dozen, and were all clusters (a short file's are walked whole);
//   with none found, at the end of the segment. This is a reading's list alone, never a save's.
void jumpToElementsBehindClusters(Cursor &src, Layout &l, qint64 &pos)
{
    constexpr int kMaxClustersToCues = 4096;
    constexpr int kMaxClustersWalked = 64;
    const std::vector<Element> behind = elementsBehindClusters(src, l, pos);
    std::vector<qint64> cuesEnds;
    if (behind.empty())
        cuesEnds.push_back(l.segmentEnd);
    else if (behind.front().id != kCues)
        cuesEnds.push_back(behind.front().start);
    for (const Element &e : behind) {
        if (e.id == kCues)
            cuesEnds.push_back(e.end());
    }
    if (l.elements.size() >= kMaxListed)
        return;
    for (const qint64 end : cuesEnds) {
        const qint64 lastCluster = lastCuedCluster(src, l, end);
        if (lastCluster <= pos)
            continue;
        // The clusters from there lead to the Cues' header, and the Cues end where the point does.
        qint64 at = lastCluster;
        for (int walked = 0; at < end && walked < kMaxClustersToCues; ++walked) {
            Header h;
            if (!src.header(at, end, h) || h.unknownSize || (h.id != kCluster && h.id != kVoid) ||
                h.size > uint64_t(end - at - h.headerSize))
                break;
            at += h.headerSize + qint64(h.size);
        }
        Header cues;
        if (at < end && src.header(at, end, cues) && cues.id == kCues && !cues.unknownSize &&
            cues.size == uint64_t(end - at - cues.headerSize)) {
            l.elements.push_back(Element{kCluster, pos, 0, lastCluster - pos}); // a run of clusters, unread
            pos = lastCluster;
            return;
        }
    }
    // Where the clusters lead elsewhere within the walk's bound (damage, tags between them), the
    // walk that follows finds what is there.
    const qint64 to = behind.empty() ? l.segmentEnd : behind.front().start;
    if (to <= pos || walkClustersTo(src, pos, to, kMaxClustersWalked) != ClusterWalk::Bounded)
        return;
    l.elements.push_back(Element{kCluster, pos, 0, to - pos}); // a run of clusters, unread
    pos = to;
}

bool readLayout(const ReadAt &read, qint64 fileLength, Layout &l, QString *why, Walk walk)
{
    const Problem fail(why);
    Cursor src(read);
    l = Layout();
    l.fileLength = fileLength;
    qint64 pos = 0;
    if (!readEbmlHeader(src, l, pos, fail) || !findSegment(src, l, pos, walk, fail))
        return false;
    if (!l.segment.unknownSize && !checkSegmentEnd(src, l, walk, fail))
        return false;
    pos = l.segmentData;
    if (walk == Walk::Save) {
        // As for reading below: a save of a film's tags reads none of its clusters when the seek
        // heads lead past them.
        if (!walkSegment(src, l, pos, fail, Reach::SaveToCluster))
            return false;
        if (pos >= l.segmentEnd)
            return true;
        switch (followSeekHeads(src, l, pos, Reach::Save, fail)) {
        case Sought::Listed:
            return true;
        case Sought::Failed:
            return false;
        case Sought::Unsound:
            break;
        }
        return walkSegment(src, l, pos, fail, Reach::Save);
    }
    // A film's thousands of clusters are not read: the walk stops at the first one, and the seek
    // heads lead on. Where they cannot be trusted, the elements behind the clusters are found from
    // the end (see jumpToElementsBehindClusters); where the walk stops at damage, reading goes on at
    // what the seek heads point at.
    QString ignored;
    const Problem stop(&ignored);
    Layout walked = l;
    bool whole = walkSegment(src, walked, pos, stop, Reach::ReadToCluster);
    if (whole && pos < walked.segmentEnd &&
        followSeekHeads(src, walked, pos, Reach::ReadAll, stop) == Sought::Unsound) {
        jumpToElementsBehindClusters(src, walked, pos);
        whole = walkSegment(src, walked, pos, stop, Reach::ReadAll);
    }
    if (!whole) {
        walked.segmentEnd = l.segmentEnd;
        const qint64 stoppedAt = walked.elements.empty() ? walked.segmentData : walked.elements.back().end();
        listSought(src, walked, stoppedAt);
    }
    l = std::move(walked);
    return true;
}

namespace {

bool walkSegment(Cursor &src, Layout &l, qint64 &pos, const Problem &fail, Reach reach)
{
    const bool reading = reach == Reach::ReadAll || reach == Reach::ReadToCluster;
    int64_t count = 0;
    int64_t inClusters = 0;
    while (pos < l.segmentEnd) {
        const qint64 voidsEnd = src.skipEmptyVoids(pos, l.segmentEnd);
        if (voidsEnd > pos) {
            if (!list(l, Element{kVoid, pos, 2, voidsEnd - pos - 2}, fail))
                return false;
            pos = voidsEnd;
            continue;
        }
        Header h;
        if (!src.header(pos, l.segmentEnd, h))
            return fail(damagedAt(pos));
        if (l.segment.unknownSize && (h.id == kHeader || h.id == kSegment)) {
            l.segmentEnd = pos; // a second segment follows: ours ends here
            break;
        }
        if (h.id == kCluster && (reach == Reach::ReadToCluster || reach == Reach::SaveToCluster)) {
            if (l.firstCluster < 0)
                l.firstCluster = pos;
            return true;
        }
        Element e{h.id, pos, h.headerSize, 0};
        if (reading && !h.unknownSize && h.id != kVoid && !isTopLevel(h.id)) {
            // A run of elements no reader knows is passed over whole, uncounted, as Void space is.
            const qint64 end = skipUnknown(src, pos, l.segmentEnd);
            if (end > pos) {
                e.size = end - pos - h.headerSize;
                if (!list(l, e, fail))
                    return false;
                pos = end;
                continue;
            }
        }
        if (h.id != kVoid && ++count > kMaxSegmentElements)
            return fail(tooMany());
        if (h.unknownSize) {
            // Only a cluster may run on until the next element of the segment (a live recording).
            qint64 end = 0;
            if (h.id != kCluster || reading)
                return fail(damagedAt(pos));
            if (!unknownClusterEnd(src, l, pos + h.headerSize, inClusters, end, fail))
                return false;
            e.size = end - pos - h.headerSize;
        } else if (h.size > uint64_t(l.segmentEnd - pos - h.headerSize)) {
            if (!l.segment.unknownSize && isSegmentChild(h.id) &&
                h.size <= uint64_t(l.fileLength - pos - h.headerSize))
                return fail(shortSegment(l));
            return fail(damagedAt(pos));
        } else {
            e.size = qint64(h.size);
        }
        if (e.id == kCluster && l.firstCluster < 0)
            l.firstCluster = pos;
        if (!list(l, e, fail))
            return false;
        pos = e.end();
    }
    return true;
}

} // namespace

bool openLayout(QFile &file, ReadAt &read, Layout &out, QString *why, Walk walk)
{
    if (!file.open(QIODevice::ReadOnly | QIODevice::Unbuffered)) {
        *why = file.errorString();
        return false;
    }
    read = [&file](qint64 pos, char *to, qint64 size) -> qint64 {
        return file.seek(pos) ? file.read(to, size) : -1;
    };
    return readLayout(read, file.size(), out, why, walk);
}

} // namespace Ebml
