#include "MpegStream.h"

#include <algorithm>
#include <cstdint>
#include <vector>

namespace {

struct Frame {
    int bytes = 0;
    int samples = 0;
    int sampleRate = 0;
    int bitrateIndex = 0;
    uint8_t kind = 0; // version and layer bits: frames of one stream share them
};

// The frame header at `b`; false for none (free-format frames, whose size no header tells, too).
bool frameAt(const uint8_t *b, Frame &f)
{
    if (b[0] != 0xFF || (b[1] & 0xE0) != 0xE0)
        return false;
    const int version = (b[1] >> 3) & 3; // 3: MPEG-1, 2: MPEG-2, 0: MPEG-2.5
    const int layer = (b[1] >> 1) & 3;   // 3: Layer I, 2: Layer II, 1: Layer III
    const int bitrateIndex = b[2] >> 4;
    const int rateIndex = (b[2] >> 2) & 3;
    if (version == 1 || layer == 0 || bitrateIndex == 0 || bitrateIndex == 15 || rateIndex == 3)
        return false;
    static const int kbpsTable[2][3][15] = {
        {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448},
         {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384},
         {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320}},
        {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160},
         {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160}}};
    static const int rates[3] = {44100, 48000, 32000};
    const bool mpeg1 = version == 3;
    const int layerIndex = 3 - layer; // 0: Layer I
    const int kbps = kbpsTable[mpeg1 ? 0 : 1][layerIndex][bitrateIndex];
    f.sampleRate = rates[rateIndex] >> (mpeg1 ? 0 : version == 2 ? 1 : 2);
    const int padding = (b[2] >> 1) & 1;
    if (layerIndex == 0) {
        f.samples = 384;
        f.bytes = (12 * kbps * 1000 / f.sampleRate + padding) * 4;
    } else {
        f.samples = layerIndex == 2 && !mpeg1 ? 576 : 1152;
        f.bytes = f.samples / 8 * kbps * 1000 / f.sampleRate + padding;
    }
    f.bitrateIndex = bitrateIndex;
    f.kind = uint8_t(b[1] & 0x1E);
    return f.bytes >= 4;
}

struct Tally {
    int64_t bytes = 0;
    int64_t samples = 0;
    int sampleRate = 0;
    uint8_t kind = 0;
    int firstIndex = 0;
    bool oneRate = true;
};

// Adds the whole frames of `window` to the tally: from the first frame that the next one follows
// (or that ends the window), frame by frame while they follow one another, again from the next
// such frame after anything else.
void tallyWindow(const QByteArray &window, Tally &t)
{
    const auto *b = reinterpret_cast<const uint8_t *>(window.constData());
    const qsizetype n = window.size();
    const auto sameStream = [&t](const Frame &f) {
        return t.sampleRate == 0 || (f.kind == t.kind && f.sampleRate == t.sampleRate);
    };
    qsizetype at = 0;
    bool synced = false;
    while (at + 4 <= n) {
        Frame f;
        if (!frameAt(b + at, f) || !sameStream(f)) {
            synced = false;
            ++at;
            continue;
        }
        if (at + f.bytes > n)
            break; // cut by the window's end
        if (!synced) {
            Frame next;
            if (at + f.bytes + 4 <= n && !(frameAt(b + at + f.bytes, next) && next.kind == f.kind &&
                                           next.sampleRate == f.sampleRate)) {
                ++at;
                continue;
            }
            synced = true;
        }
        if (t.sampleRate == 0) {
            t.sampleRate = f.sampleRate;
            t.kind = f.kind;
            t.firstIndex = f.bitrateIndex;
        }
        t.oneRate = t.oneRate && f.bitrateIndex == t.firstIndex;
        t.bytes += f.bytes;
        t.samples += f.samples;
        at += f.bytes;
    }
}

} // namespace

bool estimateMpegStream(const MpegRead &read, qint64 start, qint64 end, MpegStreamFigures &out)
{
    // A stream of up to this much is read whole and its frames counted; a longer one is read at
    // kWindows places of kWindow bytes each (some thousands of frames), the first, the last and a
    // middle one first: where those hold frames of one rate, the stream is taken for a constant
    // one and the rest is not read.
    constexpr qint64 kWhole = 512 * 1024;
    constexpr qint64 kWindow = 32 * 1024;
    constexpr int kWindows = 16;
    if (start < 0 || end - start < 4)
        return false;
    const qint64 length = end - start;
    Tally t;
    bool whole = length <= kWhole;
    if (whole) {
        tallyWindow(read(start, length), t);
    } else {
        std::vector<qint64> places;
        for (int i = 0; i < kWindows; ++i)
            places.push_back(start + (length - kWindow) * i / (kWindows - 1));
        std::swap(places[1], places[kWindows - 1]);
        std::swap(places[2], places[kWindows / 2]);
        for (int i = 0; i < kWindows; ++i) {
            tallyWindow(read(places[size_t(i)], kWindow), t);
            if (i == 2 && t.oneRate)
                break;
        }
    }
    if (t.samples <= 0 || t.bytes <= 0 || t.sampleRate <= 0 || t.oneRate)
        return false;
    // The stream's samples: counted, or its bytes at the average bytes a sample of the frames read.
    const long double samples = whole ? (long double)t.samples : (long double)length * t.samples / t.bytes;
    const long double bytes = whole ? (long double)t.bytes : (long double)length;
    const long double seconds = samples / t.sampleRate;
    if (seconds <= 0)
        return false;
    out.seconds = int(std::min<long double>(seconds, INT32_MAX));
    out.kbps = int(std::min<long double>(bytes * 8 / seconds / 1000, INT32_MAX));
    return true;
}
