/*
 * Tests WmaWriter by encoding PCM to WMA files in a temporary folder and decoding them back with
 * MediaReader. It checks that rate, channels, length, channel placement and timing survive the
 * round trip, and that every catalogue format opens with the writer. open takes a catalogue format
 * and the input PCM format, and write takes whole sample frames. finish ends the file, and write
 * fails after it.
 */
#include "platform/media/WmaWriter.h"
#include "platform/media/MediaReader.h"
#include "platform/media/WmaCatalogue.h"

#include "TempDir.h"

#include <QFile>

#include <gtest/gtest.h>

#include <cmath>

namespace {

using namespace media;

constexpr int64_t N = 24017; // frames of decode/source.wav, 48 kHz stereo

// Finds the first data marker, skips its 4-byte tag and 4-byte size, and takes N stereo 16-bit
// frames of 4 bytes each. An unreadable file or a missing marker gives an empty array, which the
// size checks catch.
QByteArray sourcePcm()
{
    QFile file(fixturePath(QStringLiteral("decode/source.wav")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    return data < 0 ? QByteArray() : bytes.mid(data + 8, N * 4);
}

// Picks the constant-bit-rate entry of codec 0 that matches this channel count, rate and bit rate,
// or null if none does; the pointer refers into the catalogue's own list.
const WmaFormat *findFormat(int channels, int rate, int bitRate)
{
    for (const WmaFormat &format : WmaCatalogue::formats(0, false)) {
        if (format.wave.channels == channels && format.wave.rate == rate && format.bitRate == bitRate)
            return &format;
    }
    return nullptr;
}

// Computes the root mean square of one channel of interleaved 16-bit PCM; an empty buffer gives 0.
double rms(const QByteArray &pcm, int channels, int channel)
{
    const auto *samples = reinterpret_cast<const int16_t *>(pcm.constData());
    const qsizetype frames = pcm.size() / (2 * channels);
    double sum = 0;
    for (qsizetype i = 0; i < frames; ++i)
        sum += double(samples[i * channels + channel]) * samples[i * channels + channel];
    return frames ? std::sqrt(sum / double(frames)) : 0;
}

TEST(WmaWriter, WritesDecodableFilesOfTheChosenFormat)
{
    const QByteArray pcm = sourcePcm();
    ASSERT_EQ(pcm.size(), N * 4);
    struct Case {
        int channels, rate, bitRate;
    };
    TempDir dir;
    // The same 48 kHz stereo input is encoded at its own rate, resampled to 44.1 kHz, and
    // downmixed to mono at 22.05 kHz.
    for (const Case &c : {Case{2, 48000, 128000}, Case{2, 44100, 96000}, Case{1, 22050, 32000}}) {
        SCOPED_TRACE(
            QStringLiteral("%1 ch %2 Hz %3").arg(c.channels).arg(c.rate).arg(c.bitRate).toStdString());
        const WmaFormat *format = findFormat(c.channels, c.rate, c.bitRate);
        ASSERT_NE(format, nullptr);
        const QString path = dir.path(QStringLiteral("out-%1-%2.wma").arg(c.channels).arg(c.rate));
        WmaWriter writer;
        QString why;
        ASSERT_TRUE(writer.open(path, *format, PcmFormat{48000, 2, 16}, &why)) << why.toStdString();
        // In uneven blocks, as the encoder worker hands them over.
        for (qsizetype at = 0; at < pcm.size();) {
            // Blocks of 3001 frames; since 24017 = 8 * 3001 + 9, the last block carries 9 frames.
            const qsizetype bytes = std::min<qsizetype>(pcm.size() - at, 4 * 3001);
            ASSERT_TRUE(writer.write(reinterpret_cast<const uint8_t *>(pcm.constData() + at), bytes, &why));
            at += bytes;
        }
        ASSERT_TRUE(writer.finish(&why)) << why.toStdString();
        EXPECT_FALSE(writer.write(reinterpret_cast<const uint8_t *>(pcm.constData()), 4, &why)) << "finished";

        MediaReader reader;
        ASSERT_EQ(reader.open(path), ReaderOpen::Opened);
        EXPECT_EQ(reader.format().rate, c.rate);
        EXPECT_EQ(reader.format().channels, c.channels);
        QByteArray decoded;
        std::unique_ptr<uint8_t[]> block;
        for (int n; (n = reader.read(&block)) > 0;)
            decoded.append(reinterpret_cast<const char *>(block.get()), n);
        // Every sample is there, the last frame padded: within one frame of 2048.
        const int64_t expected = N * c.rate / 48000;
        // The expected count truncates, so 24017 * 44100 / 48000 gives 22065. One frame fewer is
        // allowed for rounding, and up to 2047 more for padding.
        EXPECT_GE(reader.framesRead(), expected - 1);
        EXPECT_LT(reader.framesRead(), expected + 2048);
        // The decoded left channel's RMS must exceed three times the right's, so left stays on the
        // left; the mono output need only stay above 1000.
        if (c.channels == 2)
            EXPECT_GT(rms(decoded, 2, 0), 3.0 * rms(decoded, 2, 1)) << "left stays left";
        else
            EXPECT_GT(rms(decoded, 1, 0), 1000.0);
    }
}

// 8- and 24-bit input, as a decoder gives it for such sources: 24 bits that hold the 16-bit
// samples encode as those do; 8 bits keep the channels and the length.
TEST(WmaWriter, TakesEightAndTwentyFourBitInput)
{
    const QByteArray pcm16 = sourcePcm();
    ASSERT_EQ(pcm16.size(), N * 4);
    QByteArray pcm24, pcm8;
    for (qsizetype i = 0; i < pcm16.size(); i += 2) {
        const int16_t sample = int16_t(uint8_t(pcm16[i]) | uint8_t(pcm16[i + 1]) << 8);
        // For 24-bit, a zero low byte precedes the 16-bit sample, so the value is the sample times
        // 256.
        pcm24.append('\0').append(pcm16[i]).append(pcm16[i + 1]);
        // For 8-bit, the high byte is offset by 128 into unsigned form, so -32768 becomes 0 and
        // 32767 becomes 255.
        pcm8.append(char((sample >> 8) + 128));
    }
    const WmaFormat *format = findFormat(2, 48000, 128000);
    ASSERT_NE(format, nullptr);
    TempDir dir;
    // An ASSERT failure inside this lambda returns from the lambda only, which leaves the buffer
    // short or empty for the checks below.
    const auto encodeAndDecode = [&](const QByteArray &pcm, int bits, QByteArray *decoded) {
        const QString path = dir.path(QStringLiteral("w%1.wma").arg(bits));
        WmaWriter writer;
        QString why;
        ASSERT_TRUE(writer.open(path, *format, PcmFormat{48000, 2, bits}, &why)) << why.toStdString();
        ASSERT_TRUE(writer.write(reinterpret_cast<const uint8_t *>(pcm.constData()), pcm.size(), &why))
            << why.toStdString();
        ASSERT_TRUE(writer.finish(&why)) << why.toStdString();
        MediaReader reader;
        ASSERT_EQ(reader.open(path), ReaderOpen::Opened);
        std::unique_ptr<uint8_t[]> block;
        for (int n; (n = reader.read(&block)) > 0;)
            decoded->append(reinterpret_cast<const char *>(block.get()), n);
    };
    QByteArray from16, from24, from8;
    encodeAndDecode(pcm16, 16, &from16);
    encodeAndDecode(pcm24, 24, &from24);
    encodeAndDecode(pcm8, 8, &from8);
    ASSERT_FALSE(from16.isEmpty());
    // 24-bit input holding the 16-bit values must decode to exactly the same bytes. 8-bit input
    // loses precision, so only its length and channel placement are compared.
    EXPECT_TRUE(from24 == from16);
    EXPECT_EQ(from8.size(), from16.size());
    EXPECT_GT(rms(from8, 2, 0), 3.0 * rms(from8, 2, 1)) << "left stays left";
}

TEST(WmaWriter, RefusesWhatItCannotWrite)
{
    const WmaFormat *format = findFormat(2, 44100, 128000);
    ASSERT_NE(format, nullptr);
    TempDir dir;
    QString why;
    WmaWriter writer;
    // A path inside a folder that does not exist fails and fills in a reason.
    EXPECT_FALSE(writer.open(dir.path(QStringLiteral("no/such/folder/x.wma")), *format,
                             PcmFormat{44100, 2, 16}, &why));
    EXPECT_FALSE(why.isEmpty());
    EXPECT_FALSE(writer.open(dir.path(QStringLiteral("x.wma")), *format, PcmFormat{44100, 2, 12}, &why));
    ASSERT_TRUE(writer.open(dir.path(QStringLiteral("y.wma")), *format, PcmFormat{44100, 2, 16}, &why));
    // Three bytes are less than one 4-byte stereo 16-bit frame, so write fails even after a
    // successful open.
    const uint8_t odd[3] = {};
    EXPECT_FALSE(writer.write(odd, 3, &why)) << "part of a sample frame";
}

TEST(WmaCatalogue, ListsFormatsTheEncoderTakes)
{
    // There is exactly one codec; index 1 is out of range and gives an empty list.
    ASSERT_EQ(WmaCatalogue::codecs().size(), 1u);
    const std::vector<WmaFormat> &cbr = WmaCatalogue::formats(0, false);
    const std::vector<WmaFormat> &vbr = WmaCatalogue::formats(0, true);
    EXPECT_TRUE(WmaCatalogue::formats(1, false).empty());
    ASSERT_GT(cbr.size(), 20u);
    ASSERT_FALSE(vbr.empty());
    TempDir dir;
    // 4410 stereo 16-bit frames of silence, which is 0.1 s at 44100 Hz.
    const QByteArray silence(4 * 4410, '\0');
    int n = 0;
    for (const WmaFormat &format : cbr) {
        SCOPED_TRACE(format.description.toStdString());
        EXPECT_EQ(format.quality, 0);
        // For constant bit rate, the byte rate is the bit rate over 8 (128000 gives 16000), and
        // the quality is 0.
        EXPECT_EQ(format.wave.avgBytesPerSec, uint32_t(format.bitRate / 8));
        EXPECT_GE(format.bitRate, 24000);
        WmaWriter writer;
        QString why;
        ASSERT_TRUE(
            writer.open(dir.path(QStringLiteral("f%1.wma").arg(n++)), format, PcmFormat{44100, 2, 16}, &why))
            << why.toStdString();
        ASSERT_TRUE(
            writer.write(reinterpret_cast<const uint8_t *>(silence.constData()), silence.size(), &why));
        ASSERT_TRUE(writer.finish(&why)) << why.toStdString();
    }
    for (const WmaFormat &format : vbr) {
        SCOPED_TRACE(format.description.toStdString());
        // A VBR entry packs the quality into the low byte of the byte rate; the rest must be
        // within 256 of the bit rate over 8.
        EXPECT_EQ(int(format.wave.avgBytesPerSec & 0xFF), format.quality) << "the quality in the low byte";
        EXPECT_NEAR(double(format.wave.avgBytesPerSec & ~0xFFu), format.bitRate / 8.0, 256.0);
        EXPECT_TRUE(format.description.startsWith(QStringLiteral("VBR Quality ")));
    }
}

} // namespace

namespace {

// A burst in silence comes back where it was: the padding that keeps the last samples adds
// nothing in front.
TEST(WmaWriter, KeepsTheTimeLine)
{
    const WmaFormat *format = findFormat(2, 48000, 128000);
    ASSERT_NE(format, nullptr);
    constexpr int Frames = 30000;
    constexpr int Burst = 10000;
    std::vector<int16_t> pcm(size_t(Frames) * 2, 0);
    // A 48-frame burst alternating ±20000 on both channels, starting at frame 10000.
    for (int i = Burst; i < Burst + 48; ++i)
        pcm[size_t(i) * 2] = pcm[size_t(i) * 2 + 1] = int16_t((i % 2 ? 1 : -1) * 20000);
    TempDir dir;
    const QString path = dir.path(QStringLiteral("burst.wma"));
    WmaWriter writer;
    QString why;
    ASSERT_TRUE(writer.open(path, *format, PcmFormat{48000, 2, 16}, &why));
    ASSERT_TRUE(writer.write(reinterpret_cast<const uint8_t *>(pcm.data()), int64_t(pcm.size()) * 2, &why));
    ASSERT_TRUE(writer.finish(&why));
    MediaReader reader;
    ASSERT_EQ(reader.open(path), ReaderOpen::Opened);
    QByteArray decoded;
    std::unique_ptr<uint8_t[]> block;
    for (int n; (n = reader.read(&block)) > 0;)
        decoded.append(reinterpret_cast<const char *>(block.get()), n);
    const auto *samples = reinterpret_cast<const int16_t *>(decoded.constData());
    int loudest = 0;
    for (qsizetype i = 0; i < decoded.size() / 4; ++i) {
        if (std::abs(samples[i * 2]) > std::abs(samples[loudest * 2]))
            loudest = int(i);
    }
    // The left-channel peak must fall within 64 frames of the burst's middle, frame 10024, so
    // padding has not shifted the signal.
    EXPECT_NEAR(loudest, Burst + 24, 64);
}

} // namespace
