/*
 * Finds the Info/Xing frame at the start of an MP3 stream after stripping ID3 tags. It checks the
 * LAME tag's own CRC and the stored CRC of the music after it, and counts audio frames by walking
 * headers with frameLength. lameCrc serves both CRC checks.
 */
#include "LameTag.h"

namespace {

// Length of the MPEG audio layer III frame starting at p, or 0 when p holds no frame header.
int frameLength(const uint8_t *p)
{
    // Needs the 11 sync bits and layer bits equal to 1, which is layer III.
    if (p[0] != 0xFF || (p[1] & 0xE0) != 0xE0 || ((p[1] >> 1) & 3) != 1)
        return 0;
    static const int v1[] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
    static const int v2[] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};
    static const int rates[3][3] = {{44100, 48000, 32000}, {22050, 24000, 16000}, {11025, 12000, 8000}};
    const int version = (p[1] >> 3) & 3; // 3 MPEG1, 2 MPEG2, 0 MPEG2.5
    const int br = (version == 3 ? v1 : v2)[p[2] >> 4];
    const int ri = (p[2] >> 2) & 3;
    // Free-format and bad bit-rate indexes read 0 from the tables, and rate index 3 and version 1
    // are reserved, so all of these give 0.
    if (br == 0 || ri == 3 || version == 1)
        return 0;
    const int rate = rates[version == 3 ? 0 : version == 2 ? 1 : 2][ri];
    // For MPEG-1 at 128 kbit/s and 44100 Hz, 144 * 128000 / 44100 gives 417 bytes, or 418 with the
    // padding bit.
    return (version == 3 ? 144 : 72) * br * 1000 / rate + ((p[2] >> 1) & 1);
}

} // namespace

uint16_t lameCrc(const uint8_t *p, qsizetype n)
{
    uint16_t crc = 0;
    for (qsizetype i = 0; i < n; ++i) {
        crc ^= p[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? (crc >> 1) ^ 0xA001 : crc >> 1;
    }
    return crc;
}

InfoFrame readInfoFrame(const QByteArray &whole)
{
    // The frames alone: without the ID3v2 tag in front and an ID3v1 tag behind them.
    QByteArray file = whole;
    if (file.startsWith("ID3") && file.size() >= 10) {
        const auto *h = reinterpret_cast<const uint8_t *>(file.constData());
        const qsizetype size =
            qsizetype(h[6] & 0x7F) << 21 | (h[7] & 0x7F) << 14 | (h[8] & 0x7F) << 7 | (h[9] & 0x7F);
        file = file.mid(10 + size + ((h[5] & 0x10) ? 10 : 0));
    }
    if (file.size() >= 128 && file.mid(file.size() - 128, 3) == "TAG")
        file.chop(128);
    InfoFrame r;
    const auto *p = reinterpret_cast<const uint8_t *>(file.constData());
    const int first = file.size() >= 4 ? frameLength(p) : 0;
    if (first == 0 || first > file.size())
        return r;
    const bool mpeg1 = ((p[1] >> 3) & 3) == 3;
    const bool mono = (p[3] >> 6) == 3;
    // For 44100 Hz stereo at is 4 + 32 = 36.
    const int at = 4 + (mpeg1 ? (mono ? 17 : 32) : (mono ? 9 : 17));
    r.tag = file.mid(at, 4);
    r.found = r.tag == "Info" || r.tag == "Xing";
    // The fields read below end 156 bytes after the tag, so a shorter first frame returns with
    // only tag and found set.
    if (!r.found || at + 156 > first)
        return r;
    r.frames = uint32_t(p[at + 8]) << 24 | uint32_t(p[at + 9]) << 16 | uint32_t(p[at + 10]) << 8 | p[at + 11];
    const int lame = at + 120; // after the Xing fields: the 36 bytes of the LAME tag
    const int crcAt = lame + 34;
    // The CRC covers the first frame from its header up to the CRC field itself.
    r.crcOk = file.mid(lame, 4) == "LAME" && lameCrc(p, crcAt) == (p[crcAt] << 8 | p[crcAt + 1]);
    qsizetype end = first;
    for (qsizetype pos = first; pos + 4 <= file.size();) {
        const int len = frameLength(p + pos);
        if (len == 0 || pos + len > file.size())
            break;
        ++r.audioFrames;
        pos += len;
        end = pos;
    }
    r.musicCrc = uint16_t(p[lame + 32] << 8 | p[lame + 33]);
    // Bytes after the last whole frame keep end short of the size and fail this check.
    r.musicCrcOk = r.crcOk && end == file.size() && lameCrc(p + first, end - first) == r.musicCrc;
    return r;
}
