/*
 * Tests MediaReader on small WAV files that are built in memory and written to a temporary folder.
 * It covers what open reports for missing, unreadable and non-audio paths, and how read hands back
 * interleaved PCM in blocks until atEnd. It also checks that more than two channels are mixed down
 * to stereo and that the source's sample width is kept. One test reads /proc/self/maps to check
 * that FFmpeg's codec library is mapped only after a file is opened.
 */
#include "platform/media/MediaReader.h"

#include "platform/media/WmaWriter.h"

#include "TempDir.h"

#include <QFile>
#include <QtEndian>

#include <gtest/gtest.h>

namespace {

using media::MediaReader;
using media::ReaderOpen;

// A canonical 16-bit PCM WAV of `frames` frames in which channel c of frame i holds
// (c + 1) * 1000 + i % 100.
QByteArray makeWav(int channels, int rate, int frames)
{
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < channels; ++c) {
            // Values stay distinct per channel and cycle every 100 frames, so any reordering or
            // dropped frame shows up. For example, channel 1 of frame 150 holds 2 * 1000 + 50 =
            // 2050.
            const int16_t sample = qToLittleEndian<int16_t>(int16_t((c + 1) * 1000 + i % 100));
            data.append(reinterpret_cast<const char *>(&sample), 2);
        }
    }
    auto le32 = [](uint32_t v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char *>(&v), 4);
    };
    auto le16 = [](uint16_t v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char *>(&v), 2);
    };
    // The 44-byte canonical header: the RIFF size is 36 plus the data, followed by a 16-byte fmt
    // chunk with format tag 1 (PCM). The byte rate is rate * channels * 2 and the block align is
    // channels * 2, for 16-bit samples.
    QByteArray wav = "RIFF" + le32(uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                     le16(uint16_t(channels)) + le32(uint32_t(rate)) + le32(uint32_t(rate * channels * 2)) +
                     le16(uint16_t(channels * 2)) + le16(16) + "data" + le32(uint32_t(data.size()));
    return wav + data;
}

// Whether one of FFmpeg's libraries is mapped into this process.
bool ffmpegMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Reads the process's list of mapped files; if it cannot be opened, the answer is false.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libavcodec.so");
}

// FFmpeg and the codec libraries it brings in are loaded by the first file that needs them,
// not by the program's start; readers and writers made and dropped unused do not load them.
// (Each test runs in a process of its own.)
TEST(MediaReader, LoadsFfmpegOnlyWhenAFileIsOpened)
{
    EXPECT_FALSE(ffmpegMapped());
    {
        // These are constructed and destroyed unused inside this scope; the check after it
        // requires the library still to be absent.
        MediaReader reader;
        media::WmaWriter writer;
    }
    EXPECT_FALSE(ffmpegMapped());
    TempDir dir;
    MediaReader reader;
    // Opening an 80-frame mono file is enough to make the reader load FFmpeg.
    EXPECT_EQ(reader.open(dir.write(QStringLiteral("ok.wav"), makeWav(1, 8000, 80))), ReaderOpen::Opened);
    EXPECT_TRUE(ffmpegMapped());
}

TEST(MediaReader, OpenResults)
{
    TempDir dir;
    struct Case {
        const char *name;
        QString path;
        ReaderOpen expected;
    };
    // A missing path and a folder fail at open. A readable file with no audio stream, whether text
    // or zero bytes, reports NoAudioStream.
    const Case cases[] = {
        {"missing", dir.path(QStringLiteral("missing.wav")), ReaderOpen::CannotOpen},
        {"a folder", dir.path(), ReaderOpen::CannotOpen},
        {"text", dir.write(QStringLiteral("text.mp3"), "just some words, no audio at all\n"),
         ReaderOpen::NoAudioStream},
        {"empty", dir.write(QStringLiteral("empty.ogg"), QByteArray()), ReaderOpen::NoAudioStream},
        {"wav", dir.write(QStringLiteral("ok.wav"), makeWav(2, 8000, 800)), ReaderOpen::Opened},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MediaReader reader;
        EXPECT_EQ(reader.open(c.path), c.expected);
    }
}

TEST(MediaReader, ReadsInOrderAndMixesDownManyChannels)
{
    TempDir dir;
    struct Case {
        int channels;
        int expectedChannels;
    };
    // Mono and stereo pass through unchanged; six channels come out as two.
    for (const Case &c : {Case{1, 1}, Case{2, 2}, Case{6, 2}}) {
        SCOPED_TRACE(c.channels);
        const int frames = 20000;
        const QString path =
            dir.write(QStringLiteral("c%1.wav").arg(c.channels), makeWav(c.channels, 44100, frames));
        MediaReader reader;
        ASSERT_EQ(reader.open(path), ReaderOpen::Opened);
        EXPECT_EQ(reader.format().rate, 44100);
        EXPECT_EQ(reader.format().channels, c.expectedChannels);
        EXPECT_EQ(reader.format().bits, 16);
        // 20000 frames at 44100 Hz is about 453.5 ms; the duration must be within 1 ms of that and
        // marked exact.
        EXPECT_NEAR(double(reader.durationMs()), frames * 1000.0 / 44100, 1.0);
        EXPECT_TRUE(reader.isDurationExact());
        QByteArray all;
        std::unique_ptr<uint8_t[]> block;
        // read hands back a block and its size in bytes; a result of zero ends the loop.
        for (int n; (n = reader.read(&block)) > 0;)
            all.append(reinterpret_cast<const char *>(block.get()), n);
        EXPECT_TRUE(reader.atEnd());
        // Reading past the end keeps returning 0.
        EXPECT_EQ(reader.read(&block), 0);
        EXPECT_EQ(reader.framesRead(), frames);
        // The byte count is frames × output channels × 2, for example 20000 * 2 * 2 = 80000 for
        // the mixed-down case.
        ASSERT_EQ(all.size(), qsizetype(frames) * c.expectedChannels * 2);
        const auto *samples = reinterpret_cast<const int16_t *>(all.constData());
        if (c.channels <= 2) {
            // These are frames at both ends and inside the 100-frame cycle; for example, frame
            // 12345 of channel 1 must read 2045.
            for (int i : {0, 1, 99, 12345, frames - 1})
                for (int ch = 0; ch < c.channels; ++ch)
                    EXPECT_EQ(samples[i * c.channels + ch], (ch + 1) * 1000 + i % 100);
        } else {
            // Every source channel reaches the mix: left and right differ and are not silent.
            EXPECT_GT(samples[0], 0);
            EXPECT_GT(samples[1], 0);
            EXPECT_NE(samples[0], samples[1]);
        }
    }
}

} // namespace

namespace {

// A source's sample width is kept: a 24-bit source comes out as the same 24-bit samples, an
// 8-bit one as the same unsigned bytes.
TEST(MediaReader, KeepsTheSourcesSampleWidth)
{
    const int frames = 4000;
    QByteArray data;
    for (int i = 0; i < frames; ++i) {
        for (int c = 0; c < 2; ++c) {
            // Frame 3999 gives 3999007, which is under 2^23, so every value fits in 24 bits; the
            // right channel is the negative of the left.
            const int32_t value = (c ? -1 : 1) * (i * 1000 + 7); // below 2^23, with low bits set
            // Writes the value's three low bytes, least significant first, as one WAV 24-bit
            // sample.
            data.append(char(value & 0xFF))
                .append(char((value >> 8) & 0xFF))
                .append(char((value >> 16) & 0xFF));
        }
    }
    auto le32 = [](uint32_t v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char *>(&v), 4);
    };
    auto le16 = [](uint16_t v) {
        v = qToLittleEndian(v);
        return QByteArray(reinterpret_cast<const char *>(&v), 2);
    };
    // Two channels of 3 bytes each give a block align of 6 and a byte rate of 48000 * 6.
    const QByteArray wav = "RIFF" + le32(uint32_t(36 + data.size())) + "WAVEfmt " + le32(16) + le16(1) +
                           le16(2) + le32(48000) + le32(48000 * 6) + le16(6) + le16(24) + "data" +
                           le32(uint32_t(data.size())) + data;
    QByteArray bytes8;
    for (int i = 0; i < frames; ++i)
        bytes8.append(char((i * 7) & 0xFF));
    // One unsigned byte per mono frame gives a byte rate of 8000 and a block align of 1 at 8000
    // Hz.
    const QByteArray wav8 = "RIFF" + le32(uint32_t(36 + bytes8.size())) + "WAVEfmt " + le32(16) + le16(1) +
                            le16(1) + le32(8000) + le32(8000) + le16(1) + le16(8) + "data" +
                            le32(uint32_t(bytes8.size())) + bytes8;
    struct Case {
        const char *name;
        QByteArray file;
        int bits;
        int channels;
        QByteArray pcm;
    };
    const Case cases[] = {{"24-bit stereo", wav, 24, 2, data}, {"8-bit mono", wav8, 8, 1, bytes8}};
    TempDir dir;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MediaReader reader;
        ASSERT_EQ(reader.open(dir.write(QLatin1String(c.name) + QStringLiteral(".wav"), c.file)),
                  ReaderOpen::Opened);
        EXPECT_EQ(reader.format().bits, c.bits);
        EXPECT_EQ(reader.format().channels, c.channels);
        QByteArray all;
        std::unique_ptr<uint8_t[]> block;
        for (int n; (n = reader.read(&block)) > 0;)
            all.append(reinterpret_cast<const char *>(block.get()), n);
        EXPECT_EQ(reader.framesRead(), frames);
        EXPECT_EQ(all.size(), c.pcm.size());
        // The output must equal the source data byte for byte, not merely in length.
        EXPECT_TRUE(all == c.pcm);
    }
}

} // namespace
