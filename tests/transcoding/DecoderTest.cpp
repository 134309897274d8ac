#include "transcoding/DecodeJob.h"
#include "transcoding/DecoderPluginMp3.h"
#include "transcoding/DecoderPluginReader.h"
#include "transcoding/WindowsMedia.h"

#include "RecordingEncoder.h"
#include "TempDir.h"
#include "WmaLayer.h"

#include <QBuffer>
#include <QFile>
#include <QImage>

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <random>

using namespace Transcoding;

namespace {

constexpr int64_t N = 24017; // frames in decode/source.wav

enum class Kind { WM, Generic, Mp3 };

SmPtr<CDecoderPlugin> makeDecoder(Kind kind)
{
    switch (kind) {
    case Kind::WM:
        return SmPtr<CDecoderPlugin>(new CDecoderPlugin_WM);
    case Kind::Generic:
        return SmPtr<CDecoderPlugin>(new CDecoderPlugin_Generic);
    case Kind::Mp3:
        break;
    }
    return SmPtr<CDecoderPlugin>(new CDecoderPlugin_Mp3);
}

struct Decoded {
    int open = 0;
    RecorderRef encoder = makeRecorder();
};

// Opens and steps a decoder to the end, as the decode loop does.
Decoded decodeWith(Kind kind, const QString &path)
{
    Decoded result;
    SmPtr<CDecoderPlugin> decoder = makeDecoder(kind);
    result.open = decoder->Open(path);
    if (result.open < 0)
        return result;
    const SmPtr<CEncoder> &encoder = result.encoder.encoder;
    for (bool first = true; decoder->Step(encoder, first); first = false) {
    }
    return result;
}

// The interleaved 16-bit samples of the source WAV's data chunk.
QByteArray sourcePcm()
{
    QFile file(fixturePath(QStringLiteral("decode/source.wav")));
    if (!file.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = file.readAll();
    const qsizetype data = bytes.indexOf("data");
    return data < 0 ? QByteArray() : bytes.mid(data + 8, N * 4);
}

double rms(const QByteArray &pcm, int channel)
{
    const auto *samples = reinterpret_cast<const int16_t *>(pcm.constData());
    const qsizetype frames = pcm.size() / 4;
    double sum = 0;
    for (qsizetype i = 0; i < frames; ++i)
        sum += double(samples[2 * i + channel]) * samples[2 * i + channel];
    return frames ? std::sqrt(sum / double(frames)) : 0.0;
}

struct KindCase {
    const char *name;
    Kind kind;
    const char *file;
    int64_t minFrames;
    int64_t maxFrames;
    bool exactPcm; // lossless: every sample equal to the WAV's
};

TEST(DecoderKinds, DecodeEveryFixtureWithChannelsInOrderAndTheRightLength)
{
    const QByteArray reference = sourcePcm();
    ASSERT_EQ(reference.size(), N * 4);
    const KindCase cases[] = {
        {"wav generic", Kind::Generic, "decode/source.wav", N, N, true},
        {"flac generic", Kind::Generic, "decode/source.flac", N, N, true},
        {"mp3 through FFmpeg", Kind::WM, "decode/source.mp3", N, N, false},
        {"mp3 generic", Kind::Generic, "decode/source.mp3", N, N, false},
        // LAME's decoder gives the encoder's delay and padding too.
        {"mp3 through hip", Kind::Mp3, "decode/source.mp3", N, N + 2 * 1152 + 1105, false},
        // FFmpeg 5.1 drops the first 128 frames of this Vorbis stream (it cannot place the
        // discarded samples on its time line).
        {"ogg generic", Kind::Generic, "decode/source.ogg", N - 128, N, false},
        {"opus generic", Kind::Generic, "decode/source.opus", N, N, false},
        // FFmpeg's WMA encoder (which made the fixture) drops the last part-frame of 2048.
        {"wma through FFmpeg", Kind::WM, "decode/source.wma", N - 2047, N + 2047, false},
    };
    for (const KindCase &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decodeWith(c.kind, fixturePath(QLatin1String(c.file)));
        ASSERT_EQ(decoded.open, 0);
        const RecordingEncoder &out = *decoded.encoder;
        EXPECT_TRUE(out.errors.empty());
        ASSERT_EQ(out.formats.size(), 1u);
        EXPECT_EQ(out.formatBeforeData, 0);
        EXPECT_EQ(out.formats[0].rate, 48000);
        EXPECT_EQ(out.formats[0].channels, 2);
        EXPECT_EQ(out.formats[0].bits, 16);
        EXPECT_GE(out.frames(), c.minFrames);
        EXPECT_LE(out.frames(), c.maxFrames);
        if (c.exactPcm) {
            EXPECT_TRUE(out.data == reference);
        }
        // Left is five times as loud as right: a swap or a byte-order fault shows here.
        const double left = rms(out.data, 0);
        const double right = rms(out.data, 1);
        EXPECT_GT(left, 3.0 * right) << left << " " << right;
        EXPECT_GT(right, 500.0);
        ASSERT_FALSE(out.progress.empty());
        EXPECT_EQ(out.progress.back(), 255);
        for (size_t i = 1; i < out.progress.size(); ++i)
            EXPECT_GE(out.progress[i], out.progress[i - 1]);
    }
}

// Videos whose picture runs 10 s and whose sound stops at 8.5 s (8 kHz mono): the sound
// decodes whole, without a decode error, through the decoder the converter picks and the others
// that take it. ASF stamps the file's length on every stream; MP4 gives the sound its own.
TEST(DecoderKinds, SoundtrackOfAVideoLongerThanItsSound)
{
    struct Case {
        const char *name;
        const char *file;
        Kind kind;
    };
    const Case cases[] = {
        {"wmv through the WMA layer", "decode/clip-wmv2-wma.wmv", Kind::WM},
        {"wmv generic", "decode/clip-wmv2-wma.wmv", Kind::Generic},
        {"mp4 generic", "decode/clip-mpeg4-aac.mp4", Kind::Generic},
        {"mp4 through the WMA layer", "decode/clip-mpeg4-aac.mp4", Kind::WM},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const Decoded decoded = decodeWith(c.kind, fixturePath(QLatin1String(c.file)));
        ASSERT_EQ(decoded.open, 0);
        const RecordingEncoder &out = *decoded.encoder;
        EXPECT_TRUE(out.errors.empty());
        ASSERT_EQ(out.formats.size(), 1u);
        EXPECT_EQ(out.formats[0].rate, 8000);
        EXPECT_EQ(out.formats[0].channels, 1);
        // 68,000 frames, give or take the codec's frame of 1024 (AAC) or 2048 (WMA).
        EXPECT_GE(out.frames(), 68000 - 2048);
        EXPECT_LE(out.frames(), 68000 + 2048);
        ASSERT_FALSE(out.progress.empty());
        EXPECT_EQ(out.progress.back(), 255);
    }
    CDecodeJob job;
    for (const char *clip : {"decode/clip-wmv2-wma.wmv", "decode/clip-mpeg4-aac.mp4"}) {
        SCOPED_TRACE(clip);
        EXPECT_EQ(ChooseDecoder(&job, DecodeSource{fixturePath(QLatin1String(clip))}), 0);
    }
}

// An ID3v2.3 tag with one APIC frame of `pictureBytes` bytes that are full of MPEG frame syncs,
// so a decoder that does not skip the tag plays them.
QByteArray id3WithPicture(int pictureBytes)
{
    QByteArray picture;
    picture.reserve(pictureBytes);
    std::mt19937 random(7);
    while (picture.size() < pictureBytes) {
        static const char sync[] = {char(0xFF), char(0xFB), char(0x90), char(0x64)};
        picture.append(sync, 4);
        for (int i = 0; i < 60; ++i)
            picture.append(char(random() & 0x7F));
    }
    picture.truncate(pictureBytes);
    QByteArray frame = QByteArray("\0image/jpeg\0\x03\0", 14) + picture;
    QByteArray body = "APIC";
    for (int shift = 24; shift >= 0; shift -= 8)
        body.append(char((frame.size() >> shift) & 0xFF));
    body.append(2, '\0');
    body += frame;
    QByteArray tag("ID3\x03\0\0", 6);
    for (int shift = 21; shift >= 0; shift -= 7)
        tag.append(char((body.size() >> shift) & 0x7F));
    return tag + body;
}

TEST(DecoderKinds, Mp3BehindALargePictureDecodesLikeWithout)
{
    TempDir dir;
    QFile plain(fixturePath(QStringLiteral("decode/source.mp3")));
    ASSERT_TRUE(plain.open(QIODevice::ReadOnly));
    const QString tagged =
        dir.write(QStringLiteral("tagged.mp3"), id3WithPicture(300 * 1024) + plain.readAll());
    for (Kind kind : {Kind::Mp3, Kind::WM}) {
        SCOPED_TRACE(kind == Kind::Mp3 ? "hip" : "FFmpeg");
        const Decoded withTag = decodeWith(kind, tagged);
        const Decoded without = decodeWith(kind, plain.fileName());
        ASSERT_EQ(withTag.open, 0);
        EXPECT_TRUE(withTag.encoder->errors.empty());
        ASSERT_EQ(withTag.encoder->formats.size(), 1u);
        EXPECT_EQ(withTag.encoder->formats[0].rate, 48000);
        EXPECT_EQ(withTag.encoder->formats[0].channels, 2);
        EXPECT_EQ(withTag.encoder->frames(), without.encoder->frames());
        EXPECT_TRUE(withTag.encoder->data == without.encoder->data) << "no leading noise from the picture";
    }
}

struct ErrorCase {
    const char *name;
    const char *fixture;
    const char *as;
    std::function<QByteArray(QByteArray)> damage;
    Kind kind;
    int openCode;      // what Open answers
    int decodeError;   // what reaches the encoder (0: none)
    int64_t maxFrames; // decoded frames at most
    int64_t minFrames; // and at least
};

TEST(DecoderErrors, DamagedFilesFailCleanly)
{
    const auto half = [](QByteArray bytes) { return bytes.left(bytes.size() / 2); };
    const auto keep = [](QByteArray bytes) { return bytes; };
    const ErrorCase cases[] = {
        // A WAV or WMA whose header claims more than the file holds gets its length from the
        // file's size in FFmpeg, so what is there converts without a complaint.
        {"wav cut at half", "decode/source.wav", "cut.wav", half, Kind::Generic, 0, 0, N / 2 + 1, N / 4},
        // FFmpeg's FLAC parser salvages only the first frame of a cut file.
        {"flac cut at half", "decode/source.flac", "cut.flac", half, Kind::Generic, 0, DecodeFailed,
         N / 2 + 4608, 4096},
        {"mp3 cut at half (FFmpeg)", "decode/source.mp3", "cut.mp3", half, Kind::WM, 0, DecodeFailed,
         N / 2 + 2304, N / 4},
        // LAME's decoder knows no length: a short file ends early but well.
        {"mp3 cut at half (hip)", "decode/source.mp3", "cut.mp3", half, Kind::Mp3, 0, 0, N / 2 + 4000, N / 4},
        {"wma cut at half", "decode/source.wma", "cut.wma", half, Kind::WM, 0, 0, N / 2 + 4096, N / 4},
        {"png named ogg", nullptr, "picture.ogg", keep, Kind::Generic, DecodeNoAudioStream, 0, 0, 0},
        {"png named mp3 (FFmpeg)", nullptr, "picture.mp3", keep, Kind::WM, DecodeNoAudioStream, 0, 0, 0},
        {"png named mp3 (hip)", nullptr, "picture.mp3", keep, Kind::Mp3, DecodeNoAudioStream, 0, 0, 0},
        {"empty flac", "decode/source.flac", "empty.flac", [](QByteArray) { return QByteArray(); },
         Kind::Generic, DecodeNoAudioStream, 0, 0, 0},
    };
    QByteArray png;
    {
        QImage image(64, 64, QImage::Format_RGB32);
        image.fill(Qt::red);
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        ASSERT_TRUE(image.save(&buffer, "PNG"));
    }
    for (const ErrorCase &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        QByteArray bytes = png;
        if (c.fixture) {
            QFile file(fixturePath(QLatin1String(c.fixture)));
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            bytes = file.readAll();
        }
        const QString path = dir.write(QLatin1String(c.as), c.damage(bytes));
        const Decoded decoded = decodeWith(c.kind, path);
        EXPECT_EQ(decoded.open, c.openCode);
        if (c.decodeError) {
            EXPECT_EQ(decoded.encoder->errors, std::vector<int>{c.decodeError});
        } else {
            EXPECT_TRUE(decoded.encoder->errors.empty());
        }
        EXPECT_LE(decoded.encoder->frames(), c.maxFrames);
        EXPECT_GE(decoded.encoder->frames(), c.minFrames) << "what was there came out";
    }
}

TEST(DecoderErrors, LogTextsOfFilesNoDecoderOpens)
{
    TempDir dir;
    const QString missing = dir.path(QStringLiteral("missing.flac"));
    CDecodeJob job;
    SmPtr<CEncoder> encoder(new RecordingEncoder);
    QString log;
    EXPECT_EQ(job.DecodeFile({missing}, encoder, &log), DecodeCannotOpen);
    EXPECT_EQ(log, missing + QStringLiteral("\r\n\tFailed to open file for decoding\r\n"));
    const QString text = dir.write(QStringLiteral("text.ogg"), "This is no audio at all, only text.\n");
    EXPECT_EQ(job.DecodeFile({text}, encoder, &log), DecodeNoAudioStream);
    EXPECT_EQ(log, text + QStringLiteral("\r\n\tUnable to decode this file format\r\n"));
}

// Damaged copies of every fixture through every kind that takes it: each ends with a code or
// with data, never with a crash or a hang.
TEST(DecoderErrors, CorruptedCopiesNeverCrash)
{
    struct Target {
        const char *file;
        Kind kind;
    };
    const Target targets[] = {
        {"decode/source.mp3", Kind::Mp3},      {"decode/source.mp3", Kind::WM},
        {"decode/source.flac", Kind::Generic}, {"decode/source.ogg", Kind::Generic},
        {"decode/source.opus", Kind::Generic}, {"decode/source.wma", Kind::WM},
        {"decode/source.wav", Kind::Generic},
    };
    std::mt19937 random(2026);
    for (const Target &t : targets) {
        QFile file(fixturePath(QLatin1String(t.file)));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        const QByteArray original = file.readAll();
        TempDir dir;
        for (int round = 0; round < 12; ++round) {
            SCOPED_TRACE(QStringLiteral("%1 round %2").arg(QLatin1String(t.file)).arg(round).toStdString());
            QByteArray bytes = original;
            // A run of garbage in the middle half of the file, where the audio is.
            const qsizetype at = bytes.size() / 4 + qsizetype(random() % quint32(bytes.size() / 2));
            const qsizetype length = std::min<qsizetype>(1 + random() % 400, bytes.size() - at);
            for (qsizetype i = at; i < at + length; ++i)
                bytes[i] = char(random());
            const QString path =
                dir.write(QStringLiteral("damaged-%1.%2").arg(round).arg(QFileInfo(t.file).suffix()), bytes);
            const Decoded decoded = decodeWith(t.kind, path);
            EXPECT_LE(decoded.open, 0);
            EXPECT_LE(decoded.encoder->errors.size(), 1u);
            EXPECT_LE(decoded.encoder->frames(), N + 2 * 1152 + 2048 + 4608);
        }
    }
}

TEST(DecoderProgress, LargeFilesDoNotOverflow)
{
    struct Exposed : CDecoderPlugin {
        int Open(const QString &) override { return 0; }
        int Read(std::unique_ptr<uint8_t[]> *) override { return 0; }
        using CDecoderPlugin::setProgress;
    };
    struct Case {
        int64_t done, total;
        uint8_t expected;
    };
    const Case cases[] = {
        {int64_t(4) << 30, int64_t(8) << 30, 127}, // half of an 8 GB file
        {int64_t(8) << 30, int64_t(8) << 30, 255},
        {14'400'000, 14'400'000, 255}, // a four-hour file in milliseconds
        {7'200'000, 14'400'000, 127},
        {20, 10, 255}, // past the end is held
        {0, 0, 0},
    };
    Exposed decoder;
    for (const Case &c : cases) {
        decoder.setProgress(c.done, c.total);
        EXPECT_EQ(decoder.m_Progress, c.expected) << c.done << "/" << c.total;
    }
}

TEST(WindowsMedia, AvailableHereAndOverridable)
{
    EXPECT_TRUE(IsWindowsMediaAvailable()) << "Debian's FFmpeg has wmav2 and the ASF muxer";
    {
        WmaLayer forced(false);
        EXPECT_FALSE(IsWindowsMediaAvailable());
    }
    EXPECT_TRUE(IsWindowsMediaAvailable());
}

} // namespace
