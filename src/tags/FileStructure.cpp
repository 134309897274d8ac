#include "tags/FileStructure.h"

#include "tags/TagLibTag.h"

#include <QFile>
#include <QtEndian>

namespace {

// Bounds for walks over damaged files whose sizes are all tiny; real files stay far below.
constexpr int kMaxUnits = 4000000;        // Ogg pages, WavPack blocks, Musepack packets
constexpr int kMaxAtomDepth = 12;         // MP4 nesting (moov/trak/mdia/minf/stbl/... is 6 deep)
constexpr qint64 kId3ScanLimit = 1 << 20; // TagLib finds an ID3v2 tag before the first MPEG frame

QString claims(const char *what)
{
    return QStringLiteral("its %1 claims more bytes than the file has").arg(QLatin1String(what));
}

// Reads headers at given positions; short reads come back short.
class Reader {
public:
    explicit Reader(const QString &path)
        : m_file(path)
    {
        m_ok = m_file.open(QIODevice::ReadOnly);
        m_size = m_ok ? m_file.size() : 0;
    }
    bool ok() const { return m_ok; }
    qint64 size() const { return m_size; }
    QByteArray read(qint64 pos, qint64 n)
    {
        if (pos < 0 || n <= 0 || pos >= m_size || !m_file.seek(pos))
            return {};
        return m_file.read(std::min(n, m_size - pos));
    }

private:
    QFile m_file;
    bool m_ok = false;
    qint64 m_size = 0;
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

// ID3v1 and APE tags at the end, after the audio that starts at `audioStart`.
QString checkTrailingTags(Reader &r, qint64 audioStart)
{
    const qint64 len = r.size();
    qint64 footer = len - 32;
    if (len >= 128 && r.read(len - 128, 3) == "TAG")
        footer = len - 128 - 32;
    if (footer < 0)
        return {};
    const QByteArray apeFooter = r.read(footer, 32);
    if (apeFooter.size() < 32 || !apeFooter.startsWith("APETAGEX"))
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
        if (pos + size > r.size())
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

} // namespace

namespace FileStructure {

QString problemBeforeSave(TagLibFormat format, const QString &path)
{
    Reader r(path);
    if (!r.ok())
        return QStringLiteral("it cannot be read");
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

} // namespace FileStructure
