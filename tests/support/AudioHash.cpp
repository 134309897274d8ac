/*
 * Computes an MD5 of the audio bytes of a test file, choosing a format walker from the file's
 * lowercased extension in audioHash. Each walker follows the container's own structure to find the
 * bytes outside the tag regions. Framed formats are cut between a leading ID3v2 tag and trailing
 * ID3v1/APE tags. FLAC also skips its metadata blocks, and Ogg hashes its packets while checking
 * page checksums. Chunked formats hash one chunk's payload, MP4 hashes the first non-empty "mdat"
 * box, and Matroska hashes its clusters. A walker returns an empty array where the structure it
 * follows breaks off.
 */
#include "AudioHash.h"

#include <QCryptographicHash>
#include <QFile>
#include <QFileInfo>
#include <QtEndian>

#include <algorithm>
#include <array>

namespace {

QByteArray md5(const QByteArray &bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex();
}

uint32_t be32(const QByteArray &b, qsizetype at)
{
    return qFromBigEndian<uint32_t>(b.constData() + at);
}
uint32_t le32(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<uint32_t>(b.constData() + at);
}
uint64_t be64(const QByteArray &b, qsizetype at)
{
    return qFromBigEndian<uint64_t>(b.constData() + at);
}
uint64_t le64(const QByteArray &b, qsizetype at)
{
    return qFromLittleEndian<uint64_t>(b.constData() + at);
}

// The ID3v2 size is syncsafe, 7 bits per byte; for example, size bytes 00 00 02 01 give 2<<7|1 =
// 257 and an end of 267. The flag bit 0x10 adds a 10-byte footer, and a file without a tag gives
// 0.
qsizetype id3v2End(const QByteArray &d)
{
    if (!d.startsWith("ID3") || d.size() < 10)
        return 0;
    const auto b = [&](int i) { return uint32_t(uchar(d[6 + i])); };
    return 10 + qsizetype(b(0) << 21 | b(1) << 14 | b(2) << 7 | b(3)) + ((uchar(d[5]) & 0x10) ? 10 : 0);
}

// Where trailing ID3v1 and APE tags begin.
qsizetype trailingTagsStart(const QByteArray &d)
{
    qsizetype end = d.size();
    if (end >= 128 && d.mid(end - 128, 3) == "TAG")
        end -= 128;
    // ID3v1 is stripped first, so an APE footer is looked for just before it. The size at offset
    // 12 of the footer excludes the header, which bit 31 of the flags at offset 20 announces as
    // another 32 bytes.
    if (end >= 32 && d.mid(end - 32, 8) == "APETAGEX") {
        const qsizetype size = le32(d, end - 32 + 12);
        const bool header = le32(d, end - 32 + 20) & 0x80000000u;
        end -= size + (header ? 32 : 0);
    }
    return end;
}

QByteArray framedAudio(const QByteArray &d)
{
    const qsizetype start = id3v2End(d);
    const qsizetype end = trailingTagsStart(d);
    return start <= end ? md5(d.mid(start, end - start)) : QByteArray();
}

QByteArray flacAudio(const QByteArray &d)
{
    qsizetype pos = id3v2End(d);
    if (d.mid(pos, 4) != "fLaC")
        return {};
    pos += 4;
    // Each metadata block has a 4-byte header whose top bit marks the last block and whose low 24
    // bits give the length. For example, 80 00 00 22 moves pos by 4+34 = 38 and ends the walk.
    while (pos + 4 <= d.size()) {
        const uchar head = uchar(d[pos]);
        pos += 4 + ((qsizetype(uchar(d[pos + 1])) << 16) | (uchar(d[pos + 2]) << 8) | uchar(d[pos + 3]));
        if (head & 0x80)
            break;
    }
    const qsizetype end = trailingTagsStart(d);
    return pos <= end ? md5(d.mid(pos, end - pos)) : QByteArray();
}

// CRC-32 over the whole page, MSB first, with polynomial 0x04C11DB7, an initial value of 0 and no
// final XOR. The table is built once on first use.
uint32_t oggCrc(const QByteArray &page)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t r = i << 24;
            for (int j = 0; j < 8; ++j)
                r = (r & 0x80000000u) ? (r << 1) ^ 0x04C11DB7u : r << 1;
            t[i] = r;
        }
        return t;
    }();
    uint32_t crc = 0;
    for (qsizetype i = 0; i < page.size(); ++i) {
        const uchar byte = (i >= 22 && i < 26) ? 0 : uchar(page[i]); // the checksum field counts as zero
        crc = (crc << 8) ^ table[((crc >> 24) ^ byte) & 0xFF];
    }
    return crc;
}

// Every packet but the second (the comment packet in Vorbis, Opus, Speex and Ogg FLAC).
QByteArray oggAudio(const QByteArray &d, bool *crcOk)
{
    QCryptographicHash hash(QCryptographicHash::Md5);
    QByteArray packet;
    int packetIndex = 0;
    bool crcs = true;
    qsizetype pos = 0;
    // A page header is 27 bytes with the segment count at offset 26, followed by the lacing table.
    // The body length is the sum of the laces.
    while (pos + 27 <= d.size() && d.mid(pos, 4) == "OggS") {
        const int segments = uchar(d[pos + 26]);
        qsizetype body = pos + 27 + segments;
        qsizetype size = 0;
        for (int i = 0; i < segments; ++i)
            size += uchar(d[pos + 27 + i]);
        if (body + size > d.size())
            return {};
        crcs = crcs && oggCrc(d.mid(pos, body + size - pos)) == le32(d, pos + 22);
        for (int i = 0; i < segments; ++i) {
            const int lace = uchar(d[pos + 27 + i]);
            packet.append(d.mid(body, lace));
            body += lace;
            // A lace of 255 continues the packet into the next segment, even across pages, so
            // `packet` outlives a page. For example, laces 255, 255, 10 make one 520-byte packet.
            if (lace < 255) {
                if (packetIndex != 1)
                    hash.addData(packet);
                packet.clear();
                ++packetIndex;
            }
        }
        pos += 27 + segments + size;
    }
    if (crcOk)
        *crcOk = crcs;
    // The whole file must be pages; leftover or non-page bytes give an empty hash.
    return pos == d.size() ? hash.result().toHex() : QByteArray();
}

// The payload of the first chunk of `id` in a RIFF/IFF/DSDIFF-style chunk list.
QByteArray chunkAudio(const QByteArray &d, qsizetype pos, const char *id, bool bigEndian, bool wide)
{
    // A wide (DSDIFF) header has a 4-byte ID and an 8-byte size; otherwise the size is 4 bytes.
    const int header = wide ? 12 : 8;
    while (pos + header <= d.size()) {
        const qsizetype size = wide ? qsizetype(bigEndian ? be64(d, pos + 4) : le64(d, pos + 4))
                                    : qsizetype(bigEndian ? be32(d, pos + 4) : le32(d, pos + 4));
        if (d.mid(pos, 4) == id)
            return pos + header + size <= d.size() ? md5(d.mid(pos + header, size)) : QByteArray();
        // Odd-sized chunks carry one pad byte. For example, a size of 7 puts the next chunk at
        // pos+8+7+1.
        pos += header + size + (size & 1);
    }
    return {};
}

QByteArray mp4Audio(const QByteArray &d)
{
    qsizetype pos = 0;
    while (pos + 8 <= d.size()) {
        qsizetype size = be32(d, pos);
        qsizetype header = 8;
        // A size of 1 means a 64-bit size follows the type. A size of 0 or any size below the
        // header length stops the walk, since pos could not advance.
        if (size == 1) {
            size = qsizetype(be64(d, pos + 8));
            header = 16;
        }
        if (size < header)
            return {};
        if (d.mid(pos + 4, 4) == "mdat" && size > header) // an empty "mdat" holds nothing
            return md5(d.mid(pos + header, size - header));
        pos += size;
    }
    return {};
}

QByteArray dsfAudio(const QByteArray &d)
{
    if (!d.startsWith("DSD ") || d.size() < 92)
        return {};
    // The 64-bit size at offset 32 belongs to the chunk that starts at 28, so dataAt is the start
    // of the following data chunk. That chunk's size counts its own 12-byte header, which is why
    // 12 is taken off.
    const qsizetype dataAt = 28 + qsizetype(le64(d, 32));
    const qsizetype size = qsizetype(le64(d, dataAt + 4));
    return dataAt + size <= d.size() ? md5(d.mid(dataAt + 12, size - 12)) : QByteArray();
}

// An EBML element header: its ID, the length of the header and of the content (-1: unknown).
bool ebmlHeader(const QByteArray &d, qsizetype pos, uint32_t &id, qsizetype &header, qint64 &size)
{
    // The width is the position of the first set bit. For example, 0x1A has bit 0x10 set at w=4,
    // so its ID takes 4 bytes.
    const auto width = [](uchar first, int max) {
        for (int w = 1; w <= max; ++w) {
            if (first & (0x80 >> (w - 1)))
                return w;
        }
        return 0;
    };
    if (pos + 2 > d.size())
        return false;
    const int idWidth = width(uchar(d[pos]), 4);
    if (idWidth == 0 || pos + idWidth >= d.size())
        return false;
    id = 0;
    for (int i = 0; i < idWidth; ++i)
        id = id << 8 | uchar(d[pos + i]);
    const int sizeWidth = width(uchar(d[pos + idWidth]), 8);
    if (sizeWidth == 0 || pos + idWidth + sizeWidth > d.size())
        return false;
    // The mask drops the marker bit. When every value bit is set, the size is unknown; for
    // example, a single byte 0xFF gives 0x7F, and the function reports -1.
    quint64 value = uchar(d[pos + idWidth]) & (0xFF >> sizeWidth);
    bool ones = value == quint64(0xFF >> sizeWidth);
    for (int i = 1; i < sizeWidth; ++i) {
        value = value << 8 | uchar(d[pos + idWidth + i]);
        ones = ones && uchar(d[pos + idWidth + i]) == 0xFF;
    }
    header = idWidth + sizeWidth;
    size = ones ? -1 : qint64(value);
    return true;
}

// Matroska: every cluster, as it stands (a tag writer never needs to touch one).
QByteArray matroskaAudio(const QByteArray &d)
{
    uint32_t id = 0;
    qsizetype header = 0;
    qint64 size = 0;
    // The file must open with an EBML header (0x1A45DFA3) of known size, followed directly by a
    // Segment (0x18538067).
    if (!ebmlHeader(d, 0, id, header, size) || id != 0x1A45DFA3 || size < 0)
        return {};
    qsizetype pos = header + size;
    if (!ebmlHeader(d, pos, id, header, size) || id != 0x18538067)
        return {};
    // A Segment of unknown size runs to the end of the file.
    const qsizetype end = size < 0 ? d.size() : std::min<qsizetype>(d.size(), pos + header + size);
    pos += header;
    QByteArray clusters;
    while (pos < end) {
        // Children of unknown size or ones overrunning the Segment are refused. Clusters
        // (0x1F43B675) are concatenated whole, headers included.
        if (!ebmlHeader(d, pos, id, header, size) || size < 0 || pos + header + size > end)
            return {};
        if (id == 0x1F43B675)
            clusters += d.mid(pos, header + size);
        pos += header + size;
    }
    return clusters.isEmpty() ? QByteArray() : md5(clusters);
}

} // namespace

QByteArray audioHash(const QString &path, bool *crcOk)
{
    QFile file(path);
    // An unreadable file gives an empty hash.
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray d = file.readAll();
    const QString ext = QFileInfo(path).suffix().toLower();
    // Set to true first, so callers for non-Ogg formats read true; only oggAudio overwrites it.
    if (crcOk)
        *crcOk = true;
    // The format is chosen by extension alone, not by content, and an unknown extension gives an
    // empty hash.
    if (ext == QLatin1String("mp3") || ext == QLatin1String("mpc") || ext == QLatin1String("ape") ||
        ext == QLatin1String("wv") || ext == QLatin1String("tta"))
        return framedAudio(d);
    if (ext == QLatin1String("flac"))
        return flacAudio(d);
    if (ext == QLatin1String("ogg") || ext == QLatin1String("oga") || ext == QLatin1String("opus") ||
        ext == QLatin1String("spx"))
        return oggAudio(d, crcOk);
    if (ext == QLatin1String("wav"))
        return chunkAudio(d, 12, "data", false, false);
    if (ext == QLatin1String("aiff"))
        return chunkAudio(d, 12, "SSND", true, false);
    if (ext == QLatin1String("dff"))
        return chunkAudio(d, 16, "DSD ", true, true);
    if (ext == QLatin1String("dsf"))
        return dsfAudio(d);
    if (ext == QLatin1String("m4r"))
        return mp4Audio(d);
    if (ext == QLatin1String("mka") || ext == QLatin1String("mkv") || ext == QLatin1String("webm"))
        return matroskaAudio(d);
    if (ext == QLatin1String("mod") && d.size() > 1084) // patterns and samples follow the header
        return md5(d.mid(1084));
    return {};
}
