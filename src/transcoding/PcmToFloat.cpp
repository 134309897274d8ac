/*
 * Converts interleaved little-endian integer PCM into two float arrays on a 16-bit scale. sampleAt
 * decodes one sample by its width, and ConvertPcmToFloat steps frame by frame, splitting or
 * duplicating channels.
 */
#include "transcoding/PcmToFloat.h"

#include <cmath>
#include <cstring>

namespace Transcoding {

namespace {

float sampleAt(const uint8_t *p, int bits)
{
    switch (bits) {
    case 8:
        // Unsigned 8-bit: 0 maps to -32768, 255 to 32512.
        return float((int(p[0]) - 128) * 256);
    case 16:
        return float(int16_t(uint16_t(p[0] | (p[1] << 8))));
    case 24: {
        int32_t s = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
        // Sign-extends 24 bits, so 0xFFFFFF becomes -1.
        if (s & 0x800000)
            s -= 0x1000000;
        // Dividing by 2^8 moves 24-bit to 16-bit scale: 8388607 gives about 32768.
        return float(std::ldexp(double(s), -8));
    }
    case 32: {
        int32_t s;
        std::memcpy(&s, p, 4);
        return float(std::ldexp(double(s), -16));
    }
    // Reached only for 64 bits, since ConvertPcmToFloat rejects other widths; 2^48 scales it down.
    default: {
        int64_t s;
        std::memcpy(&s, p, 8);
        return float(std::ldexp(double(s), -48));
    }
    }
}

} // namespace

int ConvertPcmToFloat(const uint8_t *pcm, int frames, int bits, int channels, float *left, float *right)
{
    if (bits != 8 && bits != 16 && bits != 24 && bits != 32 && bits != 64)
        return -1;
    const int sampleBytes = bits / 8;
    const int frameBytes = sampleBytes * channels;
    for (int i = 0; i < frames; ++i) {
        // The offset is computed in size_t so large frame indexes do not overflow int.
        const uint8_t *frame = pcm + std::size_t(i) * std::size_t(frameBytes);
        left[i] = sampleAt(frame, bits);
        right[i] = channels == 2 ? sampleAt(frame + sampleBytes, bits) : left[i];
    }
    return 0;
}

} // namespace Transcoding
