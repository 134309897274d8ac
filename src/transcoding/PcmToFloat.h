#pragma once

#include <cstdint>

namespace Transcoding {

// Integer PCM (8 unsigned, 16, 24, 32 or 64 signed bits, little-endian) into two channel arrays
// scaled to 16-bit audio. Two channels split left and right; any other count takes the first
// channel into both. Both arrays must hold `frames` values. 0, or -1 for another width.
int ConvertPcmToFloat(const uint8_t *pcm, int frames, int bits, int channels, float *left, float *right);

} // namespace Transcoding
