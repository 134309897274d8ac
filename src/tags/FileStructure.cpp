#include "tags/FileStructure.h"

#include "tags/taglib/TagLibTag.h"

#include <QList>
#include <QtEndian>

#include <algorithm>
#include <functional>

namespace {

using FileStructure::TagRecords;

// Bounds for walks over damaged files whose sizes are all tiny; real files stay far below.
constexpr int kMaxUnits = 4000000;        // Ogg pages, WavPack blocks, Musepack packets
constexpr int kMaxAtomDepth = 12;         // MP4 nesting (moov/trak/mdia/minf/stbl/... is 6 deep)
constexpr qint64 kId3ScanLimit = 1 << 20; // TagLib finds an ID3v2 tag before the first MPEG frame
// An Ogg comment packet with a large picture runs to a few MB; past this bound the packet is not
// gathered (and not counted) rather than held in memory twice.
constexpr qint64 kMaxCommentPacket = 64 << 20;
// Ogg FLAC keeps each metadata block in a header packet of its own; the comment comes early.
constexpr int kMaxOggFlacHeaderPackets = 64;

QString claims(const char *what)
{
    return QStringLiteral("its %1 claims more bytes than the file has").arg(QLatin1String(what));
}

// Reads headers at given positions; short reads come back short. Small reads are served from a
// window of the file read at once: the checks run on every file a list reads, and most of
// their reads fall close together (metadata blocks, page headers, the end of the file).
class Reader {
public:
    Reader(qint64 size, FileStructure::ReadAt source)
        : m_ok(size >= 0)
        , m_size(std::max<qint64>(size, 0))
        , m_source(std::move(source))
    {}
    Reader(const Reader &) = delete;
    Reader &operator=(const Reader &) = delete;

    bool ok() const { return m_ok; }
    qint64 size() const { return m_size; }
    QByteArray read(qint64 pos, qint64 n)
    {
        if (pos < 0 || n <= 0 || pos >= m_size)
            return {};
        n = std::min(n, m_size - pos);
        const qint64 inWindow = pos - m_windowPos;
        if (inWindow >= 0 && inWindow + n <= m_window.size())
            return m_window.mid(inWindow, n);
        if (n > kWindow / 4)
            return m_source(pos, n);
        // Keep the window near the end of the file when the read is there, so that the tags
        // at the end come in one read.
        m_windowPos = std::max<qint64>(0, std::min(pos, m_size - kWindow));
        m_window = m_source(m_windowPos, std::min(kWindow, m_size - m_windowPos));
        return m_window.mid(pos - m_windowPos, n);
    }

private:
    static constexpr qint64 kWindow = 8 * 1024;

    bool m_ok = false;
    qint64 m_size = 0;
    FileStructure::ReadAt m_source;
    QByteArray m_window;
    qint64 m_windowPos = 0;
};

uint32_t be32(const QByteArray &b, int at)
{
    return qFromBigEndian<uint32_t>(b.constData() + at);
}
uint64_t be64(const QByteArray &b, int at)
{
    return qFromBigEndian<uint64_t>(b.constData() + at);
}
uint32_t le32(const QByteArray &b, int at)
{
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}
uint16_t le16(const QByteArray &b, int at)
{
    return qFromLittleEndian<uint16_t>(b.constData() + at);
}

// The whole size of an ID3v2 tag from its 10-byte header; 0 when `head` is no such header.
qint64 id3v2Size(const QByteArray &head)
{
    if (head.size() < 10 || !head.startsWith("ID3") || uchar(head[3]) < 2 || uchar(head[3]) > 4)
        return 0;
    const auto b = [&](int i) { return uint32_t(uchar(head[6 + i])); };
    // Not synch-safe: read as plain big-endian, as TagLib does.
    const bool synchSafe = (b(0) | b(1) | b(2) | b(3)) < 0x80;
    const uint32_t body = synchSafe ? (b(0) << 21 | b(1) << 14 | b(2) << 7 | b(3)) : be32(head, 6);
    const bool footer = uchar(head[5]) & 0x10;
    return 10 + qint64(body) + (footer ? 10 : 0);
}

// An ID3v2 tag at the start of the file; `end` is where the data after it starts.
QString checkLeadingId3(Reader &r, qint64 &end)
{
    end = 0;
    const qint64 size = id3v2Size(r.read(0, 10));
    if (size == 0)
        return {};
    if (size > r.size())
        return claims("ID3v2 tag");
    end = size;
    return {};
}

// MPEG files: TagLib also takes an ID3v2 tag found after leading junk.
QString checkMpegId3(Reader &r, qint64 &end)
{
    QString problem = checkLeadingId3(r, end);
    if (!problem.isEmpty() || end > 0)
        return problem;
    const QByteArray head = r.read(0, kId3ScanLimit);
    for (qsizetype at = head.indexOf("ID3"); at >= 0; at = head.indexOf("ID3", at + 1)) {
        const qint64 size = id3v2Size(head.mid(at, 10));
        if (size == 0)
            continue;
        if (at + size > r.size())
            return claims("ID3v2 tag");
        break;
    }
    return {};
}

// Where the footer of an APE tag at the end of the file (before an ID3v1 tag) starts; -1 for none.
qint64 apeFooterAt(Reader &r)
{
    const qint64 len = r.size();
    qint64 footer = len - 32;
    if (len >= 128 && r.read(len - 128, 3) == "TAG")
        footer = len - 128 - 32;
    if (footer < 0 || r.read(footer, 8) != "APETAGEX")
        return -1;
    return footer;
}

// ID3v1 and APE tags at the end, after the audio that starts at `audioStart`.
QString checkTrailingTags(Reader &r, qint64 audioStart)
{
    const qint64 footer = apeFooterAt(r);
    if (footer < 0)
        return {};
    const QByteArray apeFooter = r.read(footer, 32);
    if (apeFooter.size() < 32)
        return {};
    const qint64 tagSize = le32(apeFooter, 12);
    const bool hasHeader = le32(apeFooter, 20) & 0x80000000u;
    const qint64 complete = tagSize + (hasHeader ? 32 : 0);
    if (tagSize < 32 || complete > footer + 32 - audioStart)
        return claims("APE tag");
    return {};
}

QString checkFlac(Reader &r)
{
    qint64 pos = 0;
    QString problem = checkLeadingId3(r, pos);
    if (!problem.isEmpty())
        return problem;
    const QByteArray scan = r.read(pos, 64 * 1024);
    const qsizetype at = scan.indexOf("fLaC");
    if (at < 0)
        return QStringLiteral("it has no FLAC stream");
    pos += at + 4;
    for (int i = 0; i < kMaxUnits; ++i) {
        const QByteArray head = r.read(pos, 4);
        if (head.size() < 4)
            return claims("last metadata block");
        const qint64 length =
            (uint32_t(uchar(head[1])) << 16) | (uint32_t(uchar(head[2])) << 8) | uchar(head[3]);
        pos += 4 + length;
        if (pos > r.size())
            return claims("metadata block");
        if (uchar(head[0]) & 0x80)
            return checkTrailingTags(r, pos);
    }
    return QStringLiteral("it has too many metadata blocks");
}

QString checkOgg(Reader &r)
{
    qint64 pos = 0;
    for (int i = 0; i < kMaxUnits && pos < r.size(); ++i) {
        const QByteArray head = r.read(pos, 27);
        if (!head.startsWith("OggS"))
            return i == 0 ? QStringLiteral("it is not an Ogg stream") : QString();
        if (head.size() < 27)
            return claims("last page");
        const int segments = uchar(head[26]);
        const QByteArray lacing = r.read(pos + 27, segments);
        if (lacing.size() < segments)
            return claims("last page");
        qint64 body = 0;
        for (char value : lacing)
            body += uchar(value);
        pos += 27 + segments + body;
        if (pos > r.size())
            return claims("last page");
    }
    return {};
}

bool isMp4Container(const QByteArray &type)
{
    static const char *const containers[] = {"moov", "trak", "mdia", "minf", "stbl", "udta", "meta",
                                             "ilst", "moof", "traf", "mvex", "edts", "dinf"};
    for (const char *name : containers) {
        if (type == name)
            return true;
    }
    return false;
}

// The atoms between `pos` and `end`, and the children of the containers TagLib edits.
QString checkMp4Atoms(Reader &r, qint64 pos, qint64 end, int depth, bool insideIlst)
{
    if (depth > kMaxAtomDepth)
        return QStringLiteral("its atoms nest too deep");
    for (int i = 0; i < kMaxUnits && pos + 8 <= end; ++i) {
        const QByteArray head = r.read(pos, 16);
        if (head.size() < 8)
            return claims("last atom");
        qint64 size = be32(head, 0);
        qint64 headerSize = 8;
        if (size == 1) {
            if (head.size() < 16)
                return claims("last atom");
            const uint64_t large = be64(head, 8);
            if (large > uint64_t(end))
                return claims("atom");
            size = qint64(large);
            headerSize = 16;
        } else if (size == 0) {
            size = end - pos; // runs to the end of the file
        }
        if (size < headerSize)
            return QStringLiteral("it has an atom of impossible size");
        if (size > end - pos)
            return claims("atom");
        const QByteArray type = head.mid(4, 4);
        if (isMp4Container(type) || insideIlst) {
            // "meta" is a full box: four bytes of version and flags come before its children.
            const qint64 skip = type == "meta" ? 4 : 0;
            const QString problem =
                checkMp4Atoms(r, pos + headerSize + skip, pos + size, depth + 1, type == "ilst");
            if (!problem.isEmpty())
                return problem;
        }
        pos += size;
    }
    return {};
}

QString checkRiff(Reader &r, bool bigEndian)
{
    const QByteArray head = r.read(0, 12);
    if (head.size() < 12)
        return QStringLiteral("it has no RIFF header");
    const qint64 formSize = bigEndian ? be32(head, 4) : le32(head, 4);
    // A missing pad byte after an odd last chunk is tolerated, as every reader does.
    if (8 + formSize > r.size() + 1)
        return claims(bigEndian ? "FORM container" : "RIFF container");
    const qint64 end = std::min<qint64>(8 + formSize, r.size());
    qint64 pos = 12;
    for (int i = 0; i < kMaxUnits && pos + 8 <= end; ++i) {
        const QByteArray chunk = r.read(pos, 8);
        const qint64 size = bigEndian ? be32(chunk, 4) : le32(chunk, 4);
        if (pos + 8 + size > r.size())
            return claims("chunk");
        pos += 8 + size + (size & 1);
    }
    return {};
}

// Monkey's Audio: the descriptor of version 3.98 and later gives every part's size.
QString checkMonkeys(Reader &r, qint64 start)
{
    const QByteArray d = r.read(start, 52);
    if (d.size() < 36 || !d.startsWith("MAC ") || le16(d, 4) < 3980)
        return {};
    qint64 total = 0;
    for (int at = 8; at <= 32; at += 4)
        total += le32(d, at);
    if (start + total > r.size())
        return claims("stream descriptor");
    return {};
}

QString checkWavPack(Reader &r, qint64 start)
{
    qint64 pos = start;
    for (int i = 0; i < kMaxUnits; ++i) {
        const QByteArray head = r.read(pos, 8);
        if (head.size() < 8 || !head.startsWith("wvpk"))
            return {};
        pos += 8 + qint64(le32(head, 4));
        if (pos > r.size())
            return claims("audio block");
    }
    return {};
}

// Musepack SV8: packets of a two-letter key and a size (including the key and itself) coded in
// seven-bit groups.
QString checkMusepack(Reader &r, qint64 start)
{
    if (r.read(start, 4) != "MPCK")
        return {};
    qint64 pos = start + 4;
    for (int i = 0; i < kMaxUnits; ++i) {
        const QByteArray head = r.read(pos, 11);
        if (head.size() < 3)
            return {};
        qint64 size = 0;
        int at = 2;
        while (at < head.size() && at < 11) {
            const uchar byte = uchar(head[at++]);
            size = (size << 7) | (byte & 0x7F);
            if (!(byte & 0x80))
                break;
        }
        if (size < at)
            return QStringLiteral("it has a packet of impossible size");
        // Nine groups say up to 2^63 - 1: the place plus such a size would overflow.
        if (size > r.size() - pos)
            return claims("audio packet");
        if (head.startsWith("SE"))
            return {};
        pos += size;
    }
    return {};
}

// TagLib's XM save finds each instrument by adding header sizes but not the sample data
// between instruments; where the two walks differ it would write names into the samples.
QString checkXm(Reader &r)
{
    const QByteArray head = r.read(0, 80);
    if (head.size() < 74)
        return {};
    const qint64 headerSize = le32(head, 60);
    const int patterns = le16(head, 70);
    const int instruments = le16(head, 72);
    qint64 pos = 60 + headerSize;
    for (int i = 0; i < patterns; ++i) {
        const QByteArray p = r.read(pos, 9);
        if (p.size() < 9)
            return claims("pattern");
        pos += le32(p, 0) + le16(p, 7);
    }
    qint64 exact = pos;  // where the instrument really starts
    qint64 walked = pos; // where TagLib's save looks for it
    for (int i = 0; i < instruments; ++i) {
        if (exact != walked)
            return QStringLiteral("its instrument layout is not one TagLib can write safely");
        const QByteArray ins = r.read(exact, 33);
        if (ins.size() < 4)
            return claims("instrument");
        const qint64 insSize = le32(ins, 0);
        const int samples = insSize >= 29 && ins.size() >= 29 ? le16(ins, 27) : 0;
        const qint64 sampleHeader = samples > 0 && ins.size() >= 33 ? le32(ins, 29) : 0;
        qint64 sampleData = 0;
        for (int s = 0; s < samples; ++s) {
            const QByteArray sh = r.read(exact + insSize + s * sampleHeader, 4);
            if (sh.size() < 4)
                return claims("sample header");
            sampleData += le32(sh, 0);
        }
        walked = exact + insSize + samples * sampleHeader;
        exact = walked + sampleData;
        if (exact > r.size())
            return claims("sample data");
    }
    return {};
}

// --- Tag records -------------------------------------------------------------------------------

using FileStructure::ReadAt;

// A FLAC picture structure of `size` bytes: type, MIME type, description, four numbers, data,
// each string and the data after a 32-bit big-endian length. The walk runs in 64 bits, so a
// length near 4 GB cannot wrap around to a small one (TagLib adds them in 32 bits).
QString checkPicture(const ReadAt &read, qint64 size)
{
    // Every read below lies inside the picture: the read of a FLAC block must not run on into
    // the next block.
    const QString damaged = QStringLiteral("a picture of its tag claims more bytes than the picture holds");
    if (size < 32) // the lengths and numbers alone take 32 bytes
        return damaged;
    qint64 pos = 4; // the picture type
    // The MIME type and the description, each followed by at least the fields after it.
    for (qint64 after : {qint64(4), qint64(20)}) {
        pos += 4 + be32(read(pos, 4), 0);
        if (pos + after > size)
            return damaged;
    }
    pos += 16; // width, height, colour depth, colours
    if (pos + 4 + be32(read(pos, 4), 0) > size)
        return damaged;
    return {};
}

bool isPictureField(const QByteArray &entry)
{
    static const QByteArray key("METADATA_BLOCK_PICTURE=");
    return entry.size() >= key.size() && entry.left(key.size()).toUpper() == key;
}

// "KEY=" with a key TagLib takes (ASCII 0x20 to 0x7D) and that is not a picture's.
bool isEmptyField(const QByteArray &entry)
{
    if (entry.size() < 2 || !entry.endsWith('=') || entry.indexOf('=') != entry.size() - 1)
        return false;
    const QByteArray key = entry.chopped(1).toUpper();
    if (key == "METADATA_BLOCK_PICTURE" || key == "COVERART")
        return false;
    return std::all_of(key.begin(), key.end(), [](char c) { return c >= 0x20 && c <= 0x7D; });
}

// A Vorbis comment structure (vendor string, field count, length-prefixed fields): adds its
// fields to the count and checks the pictures kept in METADATA_BLOCK_PICTURE fields.
void checkComment(const QByteArray &data, TagRecords &out)
{
    out.commentFields = std::max(out.commentFields, 0);
    const qint64 size = data.size();
    if (size < 8 || 8 + qint64(le32(data, 0)) > size) {
        out.problem = QStringLiteral("its comment is cut short");
        return;
    }
    qint64 pos = 4 + le32(data, 0);
    const uint32_t count = le32(data, int(pos));
    pos += 4;
    // Each field takes at least its 4-byte length, so the loop ends with the data.
    for (uint32_t i = 0; i < count; ++i) {
        if (pos + 4 > size) {
            out.problem = QStringLiteral("its comment claims more fields than it holds");
            return;
        }
        const qint64 length = le32(data, int(pos));
        pos += 4;
        if (length > size - pos) {
            out.problem = QStringLiteral("a field of its comment claims more bytes than the comment has");
            return;
        }
        const QByteArray entry = data.mid(pos, length);
        pos += length;
        ++out.commentFields;
        if (isEmptyField(entry))
            out.emptyFields.append(entry.chopped(1));
        if (!isPictureField(entry))
            continue;
        const auto decoded = QByteArray::fromBase64Encoding(entry.mid(entry.indexOf('=') + 1),
                                                            QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded) {
            out.problem = QStringLiteral("a picture of its comment is not valid base64");
            return;
        }
        const QByteArray &picture = *decoded;
        out.problem =
            checkPicture([&picture](qint64 at, qint64 n) { return picture.mid(at, n); }, picture.size());
        if (!out.problem.isEmpty())
            return;
    }
}

TagRecords flacRecords(Reader &r)
{
    TagRecords out;
    qint64 pos = 0;
    if (!checkLeadingId3(r, pos).isEmpty())
        return out; // the structure check says why
    if (r.read(pos, 4) == "fLaC") {
        pos += 4;
    } else { // TagLib also finds the stream after junk
        const qsizetype at = r.read(pos, 64 * 1024).indexOf("fLaC");
        if (at < 0)
            return out;
        pos += at + 4;
    }
    out.pictureBlocks = 0;
    out.commentFields = 0;
    for (int i = 0; i < kMaxUnits && out.problem.isEmpty(); ++i) {
        const QByteArray head = r.read(pos, 4);
        if (head.size() < 4) {
            out.problem = claims("last metadata block");
            break;
        }
        const int type = uchar(head[0]) & 0x7F;
        const qint64 body = pos + 4;
        const qint64 length =
            (uint32_t(uchar(head[1])) << 16) | (uint32_t(uchar(head[2])) << 8) | uchar(head[3]);
        if (body + length > r.size()) {
            out.problem = claims("metadata block");
            break;
        }
        if (type == 6) { // PICTURE
            ++out.pictureBlocks;
            out.problem =
                checkPicture([&r, body](qint64 p, qint64 n) { return r.read(body + p, n); }, length);
        } else if (type == 4) { // VORBIS_COMMENT: TagLib parses the first only
            checkComment(r.read(body, length), out);
        }
        if (uchar(head[0]) & 0x80)
            break;
        pos = body + length;
    }
    return out;
}

// The frames of an ID3v2 tag at the start of the file, walked as TagLib 1.13 walks them: a frame
// that claims more bytes than the tag holds ends its parse, and that frame and every one after it
// are dropped without a word (its next save writes the tag without them).
void id3v2Frames(Reader &r, TagRecords &out)
{
    const QByteArray head = r.read(0, 10);
    const qint64 size = id3v2Size(head);
    if (size == 0 || size > r.size())
        return; // no tag, or the structure check says why
    const int version = uchar(head[3]);
    const uchar flags = uchar(head[5]);
    // TagLib reads an unsynchronised ID3v2.3 tag, and one with an extended header, in ways this
    // walk does not follow: such tags are left to it.
    if ((flags & 0x40) || (version < 4 && (flags & 0x80)))
        return;
    const qint64 end = size - ((flags & 0x10) ? 10 : 0);
    const int headerSize = version == 2 ? 6 : 10;
    qint64 pos = 10;
    for (int i = 0; i < kMaxUnits && pos + headerSize < end; ++i) {
        const QByteArray frame = r.read(pos, headerSize);
        if (frame.size() < headerSize || frame[0] == 0)
            return; // padding
        qint64 frameSize = 0;
        if (version == 2) {
            frameSize =
                (uint32_t(uchar(frame[3])) << 16) | (uint32_t(uchar(frame[4])) << 8) | uchar(frame[5]);
        } else {
            const auto b = [&](int k) { return uint32_t(uchar(frame[4 + k])); };
            // ID3v2.4 sizes are synch-safe, unless a byte says otherwise (as TagLib reads them).
            const bool synchSafe = version == 4 && (b(0) | b(1) | b(2) | b(3)) < 0x80;
            frameSize = synchSafe ? (b(0) << 21 | b(1) << 14 | b(2) << 7 | b(3)) : be32(frame, 4);
            // TagLib takes the plain size where iTunes wrote one into an ID3v2.4 tag: when the
            // synch-safe size leads to no frame and the plain one does.
            const auto frameAt = [&](qint64 at) {
                const QByteArray id = r.read(at, 4);
                return id.size() == 4 && std::all_of(id.begin(), id.end(), [](char c) {
                           return (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
                       });
            };
            if (synchSafe && frameSize > 127 && !frameAt(pos + 10 + frameSize) &&
                frameAt(pos + 10 + be32(frame, 4)))
                frameSize = be32(frame, 4);
        }
        if (frameSize > end - pos - headerSize) {
            out.problem =
                QStringLiteral("a frame of its ID3v2 tag (\"%1\") claims more bytes than the tag holds")
                    .arg(QString::fromLatin1(frame.left(headerSize == 6 ? 3 : 4)));
            out.problemInId3v2 = true;
            return;
        }
        pos += headerSize + frameSize;
    }
}

// The first `wanted` packets of the file's first logical stream, gathered from its pages;
// fewer when the stream ends, its pages are damaged or a packet grows past kMaxCommentPacket.
QList<QByteArray> oggPackets(Reader &r, int wanted)
{
    QList<QByteArray> packets;
    QByteArray current;
    qint64 pos = 0;
    uint32_t serial = 0;
    for (int page = 0; page < kMaxUnits && packets.size() < wanted; ++page) {
        const QByteArray head = r.read(pos, 27);
        if (head.size() < 27 || !head.startsWith("OggS"))
            break;
        const int segments = uchar(head[26]);
        const QByteArray lacing = r.read(pos + 27, segments);
        if (lacing.size() < segments)
            break;
        qint64 bodySize = 0;
        for (char value : lacing)
            bodySize += uchar(value);
        const qint64 bodyAt = pos + 27 + segments;
        pos = bodyAt + bodySize;
        if (page == 0)
            serial = le32(head, 14);
        else if (le32(head, 14) != serial)
            continue; // another stream's page
        const QByteArray body = r.read(bodyAt, bodySize);
        if (body.size() < bodySize)
            break;
        qsizetype at = 0;
        for (char value : lacing) {
            const int n = uchar(value);
            current.append(body.constData() + at, n);
            at += n;
            if (current.size() > kMaxCommentPacket)
                return packets;
            if (n < 255) { // a lacing value below 255 ends the packet
                packets.append(current);
                current.clear();
                if (packets.size() == wanted)
                    break;
            }
        }
    }
    return packets;
}

// The comment of an Ogg Vorbis, Opus, Speex or FLAC stream, found as TagLib finds it.
TagRecords oggRecords(Reader &r)
{
    TagRecords out;
    const QList<QByteArray> packets = oggPackets(r, 2);
    if (packets.size() < 2)
        return out;
    const QByteArray &first = packets[0];
    const QByteArray &second = packets[1];
    if (first.startsWith("\x01vorbis") && second.startsWith("\x03vorbis")) {
        checkComment(second.mid(7), out);
    } else if (first.startsWith("OpusHead") && second.startsWith("OpusTags")) {
        checkComment(second.mid(8), out);
    } else if (first.startsWith("Speex   ")) {
        checkComment(second, out);
    } else if (first.startsWith("\x7F"
                                "FLAC")) {
        // Each metadata block is a packet: a 4-byte block header, then the block.
        const QList<QByteArray> blocks = oggPackets(r, kMaxOggFlacHeaderPackets);
        for (qsizetype i = 1; i < blocks.size(); ++i) {
            if (blocks[i].size() >= 4 && (uchar(blocks[i][0]) & 0x7F) == 4) {
                checkComment(blocks[i].mid(4), out);
                break;
            }
            if (blocks[i].isEmpty() || (uchar(blocks[i][0]) & 0x80))
                break;
        }
    }
    return out;
}

// The APE tag at the end: its items, up to those that fit in the tag. TagLib keeps an item
// whose value runs past the tag, cut short, so that one counts as damage.
TagRecords apeRecords(Reader &r)
{
    TagRecords out;
    const qint64 footer = apeFooterAt(r);
    if (footer < 0)
        return out;
    const QByteArray f = r.read(footer, 32);
    if (f.size() < 32)
        return out;
    const qint64 tagSize = le32(f, 12); // the items and the footer
    const uint32_t declared = le32(f, 16);
    if (tagSize < 32 || tagSize - 32 > footer) {
        // TagLib reads no such tag, and a save would write a new one beside it.
        out.problem = claims("APE tag");
        return out;
    }
    out.apeItems = 0;
    qint64 pos = footer + 32 - tagSize;
    // An item is at least 11 bytes (lengths, a one-letter key and its NUL, one byte), so a
    // declared count beyond the tag's size ends the loop.
    for (uint32_t i = 0; i < declared && pos + 11 <= footer; ++i) {
        const QByteArray head = r.read(pos, 8 + 256); // lengths and a key of up to 255 bytes
        const qsizetype nul = head.indexOf('\0', 8);
        if (nul < 0) {
            out.problem = QStringLiteral("an item of its APE tag has no key of a possible length");
            break;
        }
        const qint64 next = pos + nul + 1 + le32(head, 0);
        if (next > footer) {
            out.problem = QStringLiteral("an item of its APE tag claims more bytes than the tag has");
            break;
        }
        ++out.apeItems;
        pos = next;
    }
    return out;
}

TagRecords recordsOf(TagLibFormat format, Reader &r)
{
    switch (format) {
    case TagLibFormat::Flac:
        return flacRecords(r);
    case TagLibFormat::Ogg:
    case TagLibFormat::OggVorbis:
    case TagLibFormat::OggOpus:
    case TagLibFormat::OggSpeex:
    case TagLibFormat::OggFlac:
        return oggRecords(r);
    case TagLibFormat::Mpeg:
    case TagLibFormat::TrueAudio: {
        TagRecords frames;
        id3v2Frames(r, frames);
        if (!frames.problem.isEmpty())
            return frames;
        return format == TagLibFormat::Mpeg ? apeRecords(r) : TagRecords();
    }
    case TagLibFormat::Mpc:
    case TagLibFormat::Ape:
    case TagLibFormat::WavPack:
        return apeRecords(r);
    default:
        return {};
    }
}

QString structureProblem(TagLibFormat format, Reader &r)
{
    qint64 start = 0;
    QString problem;
    switch (format) {
    case TagLibFormat::Mpeg:
        problem = checkMpegId3(r, start);
        return problem.isEmpty() ? checkTrailingTags(r, start) : problem;
    case TagLibFormat::Flac:
        return checkFlac(r);
    case TagLibFormat::Ogg:
    case TagLibFormat::OggVorbis:
    case TagLibFormat::OggOpus:
    case TagLibFormat::OggSpeex:
    case TagLibFormat::OggFlac:
        return checkOgg(r);
    case TagLibFormat::Mpc:
    case TagLibFormat::Ape:
    case TagLibFormat::WavPack:
    case TagLibFormat::TrueAudio:
        problem = checkLeadingId3(r, start);
        if (problem.isEmpty())
            problem = checkTrailingTags(r, start);
        if (problem.isEmpty() && format == TagLibFormat::Ape)
            problem = checkMonkeys(r, start);
        if (problem.isEmpty() && format == TagLibFormat::WavPack)
            problem = checkWavPack(r, start);
        if (problem.isEmpty() && format == TagLibFormat::Mpc)
            problem = checkMusepack(r, start);
        return problem;
    case TagLibFormat::Mp4:
        return checkMp4Atoms(r, 0, r.size(), 0, false);
    case TagLibFormat::Aiff:
        return checkRiff(r, true);
    case TagLibFormat::Wav:
        return checkRiff(r, false);
    case TagLibFormat::Xm:
        return checkXm(r);
    case TagLibFormat::Mod:
    case TagLibFormat::S3m:
    case TagLibFormat::It:
    case TagLibFormat::Dsf:
    case TagLibFormat::Dsdiff:
        // TagLib's own reading checks every place the module saves write to; the DSD classes
        // check their chunks while reading.
        return {};
    }
    return {};
}

} // namespace

namespace FileStructure {

bool walksLeadingId3v2(TagLibFormat format)
{
    return format == TagLibFormat::Mpeg || format == TagLibFormat::TrueAudio;
}

QString problemBeforeSave(TagLibFormat format, qint64 size, const ReadAt &read, const TagRecords &parsed)
{
    Reader r(size, read);
    if (!r.ok())
        return QStringLiteral("it cannot be read");
    // One reader for both checks: the second finds the first one's reads in its window.
    const QString problem = structureProblem(format, r);
    return problem.isEmpty() ? recordsLost(recordsOf(format, r), parsed) : problem;
}

QString sizeFieldsProblem(TagLibFormat format, qint64 size, const ReadAt &read)
{
    Reader r(size, read);
    return r.ok() ? structureProblem(format, r) : QStringLiteral("it cannot be read");
}

TagRecords tagRecords(TagLibFormat format, qint64 size, const ReadAt &read)
{
    Reader r(size, read);
    return r.ok() ? recordsOf(format, r) : TagRecords();
}

QString recordsLost(const TagRecords &inFile, const TagRecords &parsed)
{
    if (!inFile.problem.isEmpty())
        return inFile.problem;
    const struct {
        int held;
        int kept;
        const char *what;
    } counts[] = {
        {inFile.pictureBlocks, parsed.pictureBlocks, "picture blocks"},
        {inFile.commentFields, parsed.commentFields, "comment fields"},
        {inFile.apeItems, parsed.apeItems, "APE items"},
    };
    for (const auto &c : counts) {
        if (c.held >= 0 && c.kept >= 0 && c.kept < c.held)
            return QStringLiteral("%1 of its %2 %3 cannot be read and would be lost")
                .arg(c.held - c.kept)
                .arg(c.held)
                .arg(QLatin1String(c.what));
    }
    return {};
}

} // namespace FileStructure
