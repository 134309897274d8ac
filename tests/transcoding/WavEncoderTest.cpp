/*
 * Checks the WAV encoder plugin, both through EncodeDriver and by calling BeginFile and Encode
 * directly. The first test runs each channel and width conversion on tiny PCM buffers and reads
 * the 44-byte header field by field. The second has TagLib and, when it is installed, ffprobe read
 * a two-second file back. The third feeds mebibyte blocks until Encode refuses, which keeps the
 * 32-bit RIFF sizes from wrapping. EncoderSettings values[1] and values[2] choose the output
 * channels and bits, and 0 keeps the input's value, as the pass-through cases show.
 */
#include "EncodeDriver.h"
#include "TempDir.h"

#include "platform/memory/SmartBuffer.h"
#include "transcoding/EncoderPluginWav.h"

#include <QFile>

#include <gtest/gtest.h>
#include <taglib/fileref.h>
#include <taglib/wavfile.h>

using namespace Transcoding;

namespace {
// Reads a little-endian 32-bit field at byte offset at. Each byte goes through uint8_t first, so a
// byte of 0x80 or more is not sign-extended from char. The top byte is widened to uint32_t before
// the shift by 24, so the result is built unsigned.
uint32_t le32(const QByteArray &b, int at)
{
    return uint8_t(b[at]) | uint8_t(b[at + 1]) << 8 | uint8_t(b[at + 2]) << 16 |
           uint32_t(uint8_t(b[at + 3])) << 24;
}
// Little-endian 16-bit counterpart of le32, used for the channel count at offset 22 and the bits
// per sample at offset 34.
uint16_t le16(const QByteArray &b, int at)
{
    return uint16_t(uint8_t(b[at]) | uint8_t(b[at + 1]) << 8);
}
} // namespace

TEST(WavEncoder, BytesOfEachConversion)
{
    // Each case gives the input layout, the requested chn and bits (0 keeps the input value), the
    // PCM fed in, the exact data bytes expected after the header, and the layout the header must
    // declare.
    struct Case {
        const char *name;
        int inChannels, inBits, chn, bits;
        QByteArray pcm;
        QByteArray expected;
        int outChannels, outBits;
    };
    const QByteArray stereo16("\x34\x12\xCD\xAB\x00\x80\xFF\x7F", 8);
    const Case cases[] = {
        {"pass-through", 2, 16, 0, 0, stereo16, stereo16, 2, 16},
        // The left sample's high byte plus 128.
        {"16-bit stereo to 8-bit mono", 2, 16, 1, 8, stereo16, QByteArray("\x92\x00", 2), 1, 8},
        // (b - 128) x 256 twice.
        {"8-bit mono to 16-bit stereo", 1, 8, 2, 16, QByteArray("\x00\x80\xFF", 3),
         QByteArray("\x00\x80\x00\x80\x00\x00\x00\x00\x00\x7F\x00\x7F", 12), 2, 16},
        {"no PCM at all", 2, 16, 0, 0, QByteArray(), QByteArray(), 2, 16},
        // Wider input: the high bytes; three channels keep all three when only the width changes.
        {"24-bit 3 channels to 16-bit", 3, 24, 0, 16, QByteArray("\x11\x22\x33\x44\x55\x66\x77\x88\x99", 9),
         QByteArray("\x22\x33\x55\x66\x88\x99", 6), 3, 16},
        {"6 channels pass through", 6, 16, 0, 0, QByteArray(12, '\x05'), QByteArray(12, '\x05'), 6, 16},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CEncoderPlugin_Wav wav;
        EncodeDriver driver{&wav};
        EncoderSettings s;
        // Type 2 selects the WAV settings, with values[1] as the channels and values[2] as the
        // bits.
        s.type = 2;
        s.values[1] = c.chn;
        s.values[2] = c.bits;
        ASSERT_TRUE(driver.init(s, 22050, c.inChannels, c.inBits));
        QString why;
        // Two blocks, so the header and the later zero-copy block are both exercised.
        const int half =
            std::max(1, int(c.pcm.size() / 2 / (c.inChannels * c.inBits / 8))) * c.inChannels * c.inBits / 8;
        // half is a whole number of frames and at least one. Stereo 16-bit has 4-byte frames, so 8
        // bytes give 8 / 2 / 4 = 1 frame and blocks of 4 bytes. The empty case still gets a 4-byte
        // block size, with nothing to send.
        ASSERT_TRUE(driver.encodeFile(dir.path("out.wav"), c.pcm, half, &why)) << why.toStdString();
        const QByteArray file = dir.read("out.wav");
        // The file is a canonical 44-byte header followed by exactly the converted samples; for
        // the 8-bit mono case that is 44 + 2 = 46 bytes.
        ASSERT_EQ(file.size(), 44 + c.expected.size());
        EXPECT_EQ(file.left(4), "RIFF");
        // The RIFF size counts everything after its own 8 bytes: 36 header bytes plus the data.
        EXPECT_EQ(le32(file, 4), uint32_t(36 + c.expected.size()));
        EXPECT_EQ(file.mid(8, 8), "WAVEfmt ");
        EXPECT_EQ(le16(file, 22), c.outChannels);
        EXPECT_EQ(le32(file, 24), 22050u);
        // The byte rate follows the output layout: 16-bit stereo at 22050 Hz is 22050 x 2 x 16 / 8
        // = 88200.
        EXPECT_EQ(le32(file, 28), uint32_t(22050 * c.outChannels * c.outBits / 8));
        EXPECT_EQ(le16(file, 34), c.outBits);
        // The data chunk size at offset 40 equals the sample bytes, so a reader stops where the
        // file ends.
        EXPECT_EQ(le32(file, 40), uint32_t(c.expected.size()));
        EXPECT_EQ(file.mid(44), c.expected);
    }
}

TEST(WavEncoder, OtherReadersAgreeOnFormatAndLength)
{
    struct Case {
        int chn, bits, channels, sampleBits;
    };
    // Stereo 16-bit input is written once unchanged and once as 8-bit mono.
    for (const Case &c : {Case{0, 0, 2, 16}, Case{1, 8, 1, 8}}) {
        SCOPED_TRACE(c.bits);
        TempDir dir;
        CEncoderPlugin_Wav wav;
        EncodeDriver driver{&wav};
        EncoderSettings s;
        s.values[1] = c.chn;
        s.values[2] = c.bits;
        ASSERT_TRUE(driver.init(s, 44100, 2, 16));
        QString why;
        // 88200 frames at 44100 Hz is two seconds, hence the frame count and duration checked
        // below; 16384-byte blocks split the input into many Encode calls.
        ASSERT_TRUE(driver.encodeFile(dir.path("t.wav"), musicLikePcm(44100, 2, 88200), 16384, &why));
        TagLib::RIFF::WAV::File file(QFile::encodeName(dir.path("t.wav")).constData());
        ASSERT_TRUE(file.isValid());
        ASSERT_NE(file.audioProperties(), nullptr);
        EXPECT_EQ(file.audioProperties()->channels(), c.channels);
        EXPECT_EQ(file.audioProperties()->bitsPerSample(), c.sampleBits);
        EXPECT_EQ(file.audioProperties()->sampleFrames(), 88200u);
        const ProbeResult pr = probe(dir.path("t.wav"));
        // Without ffprobe the remaining checks are skipped; the TagLib checks above have already
        // run for this case.
        if (!pr.ok)
            GTEST_SKIP() << "ffprobe is not installed";
        // 8-bit WAV samples are unsigned and wider ones are signed little-endian, hence the two
        // codec names.
        EXPECT_EQ(pr.codec, c.sampleBits == 8 ? "pcm_u8" : "pcm_s16le");
        EXPECT_EQ(pr.channels, c.channels);
        EXPECT_NEAR(pr.duration, 2.0, 0.001);
    }
}

TEST(WavEncoder, OutputBeyondTheHeaderLimitFailsInsteadOfWrappingTheSizes)
{
    CEncoderPlugin_Wav wav;
    EncodeDriver driver{&wav};
    // Default settings keep stereo 16-bit, so every block passes through unchanged.
    ASSERT_TRUE(driver.init(EncoderSettings(), 44100, 2, 16));
    QFile none;
    // No open file is needed, because the test sums the sizes Encode reports instead of reading
    // output back.
    ASSERT_TRUE(wav.BeginFile(&none, QString()));
    // Unchanged blocks are passed on without a copy, so 4 GiB costs no memory here.
    static const QByteArray block(1 << 20, '\0');
    CSmartBuffer out;
    int result = 0;
    int blocks = 0;
    uint64_t written = 0; // what the file would hold, header included
    // The loop stops at the first failure or after 5000 MiB. blocks is incremented for the failing
    // call too, so it ends as the number of calls made.
    for (; blocks < 5000 && result >= 0; ++blocks) {
        result = wav.Encode(reinterpret_cast<const uint8_t *>(block.constData()), int(block.size()), &out);
        if (result > 0)
            written += uint64_t(result);
    }
    // Trace: after 4095 blocks the file holds 4095 MiB + 44 bytes. One more MiB would make the
    // RIFF size 2^32 + 36, past 0xFFFFFFFF, so that call fails.
    EXPECT_EQ(result, CEncoderPlugin::EncoderFailed);
    EXPECT_EQ(blocks, 4096); // the 4096th MiB would pass 4 GiB - 36 together with the header
    // The RIFF size (the file less its first 8 bytes) still fits the header's 32 bits.
    EXPECT_LE(written - 8, 0xFFFFFFFFull);
}
