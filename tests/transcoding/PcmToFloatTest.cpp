/*
 * Checks that ConvertPcmToFloat turns little-endian PCM of 8 to 64 bits into left and right float
 * buffers on a 16-bit scale. Mono is copied to both sides, only the first of three channels is
 * kept, and an unsupported width returns -1.
 */
#include "transcoding/PcmToFloat.h"

#include <gtest/gtest.h>

#include <vector>

using Transcoding::ConvertPcmToFloat;

TEST(PcmToFloat, WidthsChannelsAndExtremes)
{
    struct Case {
        const char *name;
        std::vector<uint8_t> pcm;
        int bits, channels, frames, result;
        std::vector<float> left, right;
    };
    // Worked numbers: 8-bit 255 is 127 above its midpoint 128, times 256 gives 32512; 16-bit
    // 0x8001 is -32767; 24-bit FF FF FF is -1 and scales to -1/256; a 32-bit value of 0x00010000
    // gives 1.
    const Case cases[] = {
        {"8-bit silence", {128, 128}, 8, 1, 2, 0, {0, 0}, {0, 0}},
        {"8-bit extremes", {0, 255}, 8, 2, 1, 0, {-32768}, {32512}},
        {"16-bit mono into both", {0x01, 0x80, 0xFF, 0x7F}, 16, 1, 2, 0, {-32767, 32767}, {-32767, 32767}},
        {"24-bit FF FF FF", {0xFF, 0xFF, 0xFF}, 24, 1, 1, 0, {-1.0f / 256}, {-1.0f / 256}},
        {"24-bit most negative", {0x00, 0x00, 0x80}, 24, 1, 1, 0, {-32768}, {-32768}},
        {"32-bit stereo", {0, 0, 0, 0x80, 0, 0, 1, 0}, 32, 2, 1, 0, {-32768}, {1}},
        {"64-bit extremes",
         {0, 0, 0, 0, 0, 0, 0, 0x80, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x7F},
         64,
         2,
         1,
         0,
         {-32768},
         {32768}},
        {"3 channels keep the first", {0x10, 0, 0x20, 0, 0x30, 0}, 16, 3, 1, 0, {16}, {16}},
        {"12-bit refused", {0, 0}, 12, 1, 1, -1, {}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Both buffers start at 99, so any sample the call leaves unwritten makes the comparison
        // fail.
        std::vector<float> left(std::size_t(c.frames), 99), right(std::size_t(c.frames), 99);
        EXPECT_EQ(ConvertPcmToFloat(c.pcm.data(), c.frames, c.bits, c.channels, left.data(), right.data()),
                  c.result);
        // A refused width is checked only by its return value.
        if (c.result == 0) {
            EXPECT_EQ(left, c.left);
            EXPECT_EQ(right, c.right);
        }
    }
}
