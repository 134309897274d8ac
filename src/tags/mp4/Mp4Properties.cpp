/*
 * Reads the audio properties of a parsed "moov" tree and rewrites its modification time.
 * MP4ReadAudioInfo takes the movie's time scale and duration from "mvhd", then the first track
 * whose handler is "soun": its first sample entry in "stsd" gives channels, rate and format, an
 * "esds" or "alac" box inside the entry refines them, and the "stsz" table over the "mdhd" length
 * gives the bit rate. Reads go through the mp4U* helpers, which give 0 out of range, and every
 * nested box or descriptor length is checked against the bytes it lies in. MP4SetModificationTime
 * overwrites a field of the same width, so the payload size never changes.
 */
#include "Mp4Properties.h"

#include "Mp4Atoms.h"

#include <algorithm>
#include <cstring>

namespace {

struct TimeHeader {
    uint32_t timeScale = 0;
    uint64_t duration = 0;
};

// "mvhd" and "mdhd" share their first fields: version 1 has 64-bit times and duration.
TimeHeader timeHeader(const Mp4Atom *atom)
{
    // Offsets are within the payload: four bytes of version and flags, then the creation and
    // modification times (8 bytes each in version 1, 4 in version 0), then the time scale and
    // duration. A missing or unusable atom gives zeros.
    if (!atom || atom->container || atom->data.isEmpty())
        return {};
    const QByteArray &d = atom->data;
    TimeHeader h;
    if (uint8_t(d[0]) == 1) {
        h.timeScale = mp4U32(d, 20);
        h.duration = mp4U64(d, 24);
        // An all-ones duration is taken as "unknown" and read as 0.
        if (h.duration == ~uint64_t(0)) // "unknown"
            h.duration = 0;
    } else {
        h.timeScale = mp4U32(d, 12);
        h.duration = mp4U32(d, 16);
        if (h.duration == 0xFFFFFFFFu)
            h.duration = 0;
    }
    return h;
}

bool isAudioTrack(const Mp4Atom &trak)
{
    const Mp4Atom *hdlr = trak.find("mdia.hdlr");
    // The handler type follows four bytes of version and flags and four bytes before it.
    return hdlr && !hdlr->container && hdlr->data.mid(8, 4) == "soun";
}

// The child box of a sample entry (or of its QuickTime "wave" box) of that type; its payload.
QByteArray entryBox(const QByteArray &entry, qsizetype from, const char *type, int depth = 0)
{
    // Only 32-bit box sizes are followed: a size below 8, including the value 1 of a 64-bit size,
    // or one past the data ends the search with nothing found. One "wave" level is searched, from
    // its byte 8, past its header. An empty payload reads the same as a missing box.
    qsizetype pos = from;
    while (entry.size() - pos >= 8) {
        const qsizetype size = mp4U32(entry, pos);
        if (size < 8 || size > entry.size() - pos)
            return {};
        const QByteArray boxType = entry.mid(pos + 4, 4);
        if (boxType == type)
            return entry.mid(pos + 8, size - 8);
        if (boxType == "wave" && depth == 0) {
            const QByteArray inner = entryBox(entry.mid(pos, size), 8, type, 1);
            if (!inner.isEmpty())
                return inner;
        }
        pos += size;
    }
    return {};
}

// An MPEG-4 descriptor's tag and length at `pos`; moves `pos` past them.
bool descriptor(const QByteArray &d, qsizetype &pos, uint8_t tag, qsizetype &length)
{
    // Up to four length bytes of seven bits each, high bit set while more follow: 0x22 alone and
    // 0x80 0x80 0x80 0x22 both give 34. False when the length runs past the data.
    if (pos >= d.size() || uint8_t(d[pos]) != tag)
        return false;
    ++pos;
    length = 0;
    for (int i = 0; i < 4; ++i) {
        if (pos >= d.size())
            return false;
        const uint8_t b = uint8_t(d[pos++]);
        length = (length << 7) | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    return length <= d.size() - pos;
}

struct Esds {
    uint8_t objectType = 0;
    uint32_t averageBitrate = 0;
    int audioObjectType = 0;
};

Esds parseEsds(const QByteArray &d)
{
    Esds e;
    // Four bytes of version and flags, then the ES descriptor.
    qsizetype pos = 4; // version and flags
    qsizetype length = 0;
    if (!descriptor(d, pos, 0x03, length) || d.size() - pos < 3)
        return e;
    // Two bytes of stream ID, then the flags byte; each flag adds an optional field that is
    // skipped, the URL by its length byte plus that many bytes.
    const uint8_t flags = uint8_t(d[pos + 2]);
    pos += 3;
    if (flags & 0x80) // depends on another stream
        pos += 2;
    if (flags & 0x40) // URL
        pos += 1 + (pos < d.size() ? uint8_t(d[pos]) : 0);
    if (flags & 0x20) // OCR stream
        pos += 2;
    // Byte 0 is the object type, then the stream type, a three-byte buffer size, the maximum and
    // the average bit rate at 9, so 13 bytes in all.
    if (!descriptor(d, pos, 0x04, length) || length < 13)
        return e;
    e.objectType = uint8_t(d[pos]);
    e.averageBitrate = mp4U32(d, pos + 9);
    pos += 13;
    if (descriptor(d, pos, 0x05, length) && length >= 2) {
        const uint8_t b0 = uint8_t(d[pos]);
        const uint8_t b1 = uint8_t(d[pos + 1]);
        // Five bits of audio object type; 31 means six more bits plus 32: b0 0xF8 and b1 0x80 give
        // 32 + 4 = 36.
        e.audioObjectType = b0 >> 3;
        if (e.audioObjectType == 31)
            e.audioObjectType = 32 + (((b0 & 7) << 3) | (b1 >> 5));
    }
    return e;
}

QString mpeg4AudioName(int audioObjectType)
{
    switch (audioObjectType) {
    case 1:
        return QStringLiteral("MPEG-4 AAC Main");
    case 2:
        return QStringLiteral("MPEG-4 AAC LC");
    case 3:
        return QStringLiteral("MPEG-4 AAC SSR");
    case 4:
        return QStringLiteral("MPEG-4 AAC LTP");
    case 5:
        return QStringLiteral("MPEG-4 HE-AAC");
    case 6:
        return QStringLiteral("MPEG-4 AAC Scalable");
    case 29:
        return QStringLiteral("MPEG-4 HE-AAC v2");
    case 36:
        return QStringLiteral("MPEG-4 ALS");
    default:
        return QStringLiteral("MPEG-4 Audio");
    }
}

QString esdsName(const Esds &e)
{
    // 0x40 is named by the audio object type from the decoder-specific data; unlisted types give a
    // generic name.
    switch (e.objectType) {
    case 0x40:
        return mpeg4AudioName(e.audioObjectType);
    case 0x66:
        return QStringLiteral("MPEG-2 AAC Main");
    case 0x67:
        return QStringLiteral("MPEG-2 AAC LC");
    case 0x68:
        return QStringLiteral("MPEG-2 AAC SSR");
    case 0x69:
        return QStringLiteral("MPEG-2 Audio");
    case 0x6B:
        return QStringLiteral("MPEG-1 Audio");
    case 0xA5:
        return QStringLiteral("AC-3");
    case 0xA6:
        return QStringLiteral("E-AC-3");
    default:
        return QStringLiteral("MPEG-4 Audio");
    }
}

QString entryName(const QByteArray &type)
{
    static const struct {
        const char *type;
        const char *name;
    } names[] = {{"alac", "Apple Lossless"},
                 {"ac-3", "AC-3"},
                 {"ec-3", "E-AC-3"},
                 {"Opus", "Opus"},
                 {"fLaC", "FLAC"},
                 {".mp3", "MPEG Audio"},
                 {"samr", "AMR"},
                 {"sowt", "PCM"},
                 {"twos", "PCM"},
                 {"lpcm", "PCM"},
                 {"ipcm", "PCM"}};
    for (const auto &n : names) {
        if (type == n.type)
            return QString::fromLatin1(n.name);
    }
    // An unlisted entry type shows as its four characters, trimmed of whitespace: "raw " shows as
    // "raw".
    return QString::fromLatin1(type).trimmed();
}

// The bytes of all samples of the track ("stsz"); 0 when they cannot be counted.
uint64_t sampleBytes(const Mp4Atom &trak)
{
    const Mp4Atom *stsz = trak.find("mdia.minf.stbl.stsz");
    if (!stsz || stsz->container)
        return 0;
    const QByteArray &d = stsz->data;
    // After version and flags: a common sample size at 4, the count at 8, the per-sample table
    // from 12. Size 4 with count 1000 gives 4000; a count the table cannot hold gives 0.
    const uint32_t size = mp4U32(d, 4);
    const uint32_t count = mp4U32(d, 8);
    if (size != 0)
        return uint64_t(size) * count;
    if (qsizetype(count) > (d.size() - 12) / 4)
        return 0;
    uint64_t total = 0;
    for (uint32_t i = 0; i < count; ++i)
        total += mp4U32(d, 12 + qsizetype(i) * 4);
    return total;
}

void readAudioTrack(const Mp4Atom &trak, Mp4AudioInfo &info)
{
    const TimeHeader media = timeHeader(trak.find("mdia.mdhd"));
    const Mp4Atom *stsd = trak.find("mdia.minf.stbl.stsd");
    if (stsd && !stsd->container && mp4U32(stsd->data, 4) > 0) {
        const QByteArray &d = stsd->data;
        // After version, flags and the entry count, only the first entry is read; 36 bytes are its
        // 8-byte header, 8 more sample-entry bytes and the 20 bytes of a version 0 sound
        // description.
        const qsizetype entrySize = mp4U32(d, 8);
        if (entrySize >= 36 && entrySize <= d.size() - 8) {
            const QByteArray entry = d.mid(8, entrySize);
            const QByteArray type = entry.mid(4, 4);
            const uint16_t soundVersion = mp4U16(entry, 16);
            qsizetype boxes = 36;
            if (soundVersion == 2) { // QuickTime: a 64-bit float rate and a 32-bit channel count
                double rate = 0;
                const uint64_t bits = mp4U64(entry, 40);
                std::memcpy(&rate, &bits, sizeof rate);
                // The big-endian value's bits are copied into a double; a rate outside 0 to 10 MHz
                // gives 0, so the time scale stands in below.
                info.sampleRate = rate > 0 && rate < 1e7 ? uint32_t(rate + 0.5) : 0;
                info.channels = mp4U32(entry, 48);
                boxes = 72;
            } else {
                info.channels = mp4U16(entry, 24);
                // A 16.16 fixed-point rate: 0xAC440000 shifted right by 16 gives 44100. Version 1
                // adds 16 bytes before the child boxes.
                info.sampleRate = mp4U32(entry, 32) >> 16;
                boxes = soundVersion == 1 ? 52 : 36;
            }
            info.format = entryName(type);
            if (type == "mp4a") {
                const Esds e = parseEsds(entryBox(entry, boxes, "esds"));
                info.format = esdsName(e);
                info.bitrate = e.averageBitrate;
            } else if (type == "alac") {
                // The decoder's cookie holds the real rate (the 16-bit field above cannot hold
                // rates beyond 65535 Hz), the channels and the average bit rate.
                const QByteArray cookie = entryBox(entry, boxes, "alac");
                if (cookie.size() >= 28) {
                    // The payload starts with version and flags, so offsets are 4 past the
                    // cookie's own: channels at 9, average bit rate at 16, sample rate at 20, 28
                    // bytes needed.
                    info.channels = uint8_t(cookie[4 + 9]);
                    info.bitrate = mp4U32(cookie, 4 + 16);
                    if (const uint32_t rate = mp4U32(cookie, 4 + 20))
                        info.sampleRate = rate;
                }
            }
        }
    }
    // An audio track's time scale is its sample rate by convention.
    if (info.sampleRate == 0)
        info.sampleRate = media.timeScale;
    // The track's own rate is its samples' bytes over its length, as other readers count it; the
    // declared average is only what the writer put there (FFmpeg's ALAC cookie holds the PCM rate,
    // 1411 kbit/s for CD audio). It is kept where the samples cannot be counted (a fragmented file's
    // table is empty).
    const uint64_t bytes = sampleBytes(trak);
    // 4,000,000 bytes over 4,410,000 units at scale 44100 (100 s) gives 320000 bit/s; long double
    // keeps bytes times 8 times the scale from overflowing 64 bits, and the result is capped at
    // the 32-bit maximum.
    if (bytes > 0 && media.timeScale && media.duration)
        info.bitrate = uint32_t(std::min<uint64_t>(
            uint64_t((long double)bytes * 8 * media.timeScale / media.duration), 0xFFFFFFFFu));
}

} // namespace

Mp4AudioInfo MP4ReadAudioInfo(const Mp4Atom &moov)
{
    Mp4AudioInfo info;
    const TimeHeader movie = timeHeader(moov.child("mvhd"));
    // The movie's scale and duration come from "mvhd" and stay apart from the track's own in
    // "mdhd".
    info.timeScale = movie.timeScale;
    info.duration = movie.duration;
    // Only the first audio track counts; with none, `hasAudio` stays false and the track fields
    // keep their defaults.
    for (const Mp4Atom &trak : moov.children) {
        if (trak.type == "trak" && trak.container && isAudioTrack(trak)) {
            info.hasAudio = true;
            readAudioTrack(trak, info);
            break;
        }
    }
    return info;
}

void MP4SetModificationTime(Mp4Atom &moov, uint64_t secondsSince1904)
{
    // The modification time follows the creation time: 8 bytes at 12 in version 1, 4 bytes at 8 in
    // version 0, where the value is capped at the 32-bit maximum. A payload too short for the
    // field is left as it is.
    Mp4Atom *mvhd = moov.child("mvhd");
    if (!mvhd || mvhd->container || mvhd->data.isEmpty())
        return;
    QByteArray &d = mvhd->data;
    QByteArray field;
    if (uint8_t(d[0]) == 1) {
        mp4PutU64(field, secondsSince1904);
        if (d.size() >= 20)
            d.replace(12, 8, field);
    } else {
        mp4PutU32(field, uint32_t(std::min<uint64_t>(secondsSince1904, 0xFFFFFFFFu)));
        if (d.size() >= 12)
            d.replace(8, 4, field);
    }
}
