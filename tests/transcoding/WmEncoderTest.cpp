/*
 * Tests the Windows Media encoder plugin against two backends. One is a FakeWmaBackend whose codec
 * names and CBR and VBR format lists are set by hand; the other is the FFmpeg-based
 * WmaBackendFfmpeg, which writes real files. The choice tests set the plugin's input rate,
 * channels and bits directly and call FindAudioFormat, which reports a codec index and a format
 * index; values[8] carries a CodecNameHash to prefer one codec. With no backend every entry point
 * refuses. With the FFmpeg one, the written file is probed, decoded and opened with TagLib.
 */
#include "EncodeDriver.h"
#include "FakeWmaBackend.h"
#include "FfmpegDecode.h"
#include "TempDir.h"

#include "transcoding/EncoderPluginWM.h"
#include "transcoding/EncoderSettings.h"
#include "transcoding/WmaBackendFfmpeg.h"

#include <taglib/asffile.h>

#include <QFile>

#include <gtest/gtest.h>

using namespace Transcoding;

namespace {
// Builds one format entry from channels, rate, bits and avg. In the CBR lists avg is bytes per
// second (20000 is 160 kbit/s); in the VBR lists its low byte is the quality the cases select by.
WmaWaveFormat wave(int channels, int rate, int bits, uint32_t avg)
{
    return {true, channels, rate, bits, avg};
}
} // namespace

TEST(WmEncoder, CodecHashSamplesTheName)
{
    // FNV-1 over every unit of a short name (step 1).
    uint32_t h = 2166136261u;
    for (QChar c : QString("WMA 9"))
        h = (h * 16777619u) ^ c.unicode();
    // A 5-unit name is hashed in full, so the expected value is just the plain loop above.
    EXPECT_EQ(CodecNameHash("WMA 9"), h);
    // Step 3 for 20 units: only units 0, 3, 6, ... count.
    EXPECT_EQ(CodecNameHash("aXXbXXcXXdXXeXXfXXgX"), CodecNameHash("aYYbYYcYYdYYeYYfYYgY"));
    // Changing unit 0 does change the hash, so the first unit is always among those sampled.
    EXPECT_NE(CodecNameHash("aXXbXXcXXdXXeXXfXXgX"), CodecNameHash("zXXbXXcXXdXXeXXfXXgX"));
}

TEST(WmEncoder, FormatChoiceFollowsTheScores)
{
    FakeWmaBackend backend;
    // Codec 0's name is the one whose hash the preferring cases pass in values[8].
    backend.names = {"Windows Media Audio 9.2", "Other"};
    // Codec 0 offers stereo at 16000 and 20000 bytes a second, a mono 16000 and a 48 kHz 20000;
    // codec 1 offers a single stereo 20000.
    backend.cbr = {{wave(2, 44100, 16, 16000), wave(2, 44100, 16, 20000), wave(1, 44100, 16, 16000),
                    wave(2, 48000, 16, 20000)},
                   {wave(2, 44100, 16, 20000)}};
    // Codec 0 offers stereo qualities 75, 90 and 98 plus a six-channel 90; codec 1 offers a mono
    // 90.
    backend.vbr = {{wave(2, 44100, 16, 0x1000 | 75), wave(2, 44100, 16, 0x2000 | 90),
                    wave(2, 44100, 16, 0x3000 | 98), wave(6, 44100, 16, 0x4000 | 90)},
                   {wave(1, 44100, 16, 0x1000 | 90)}};
    BackendScope scope(&backend);
    struct Case {
        const char *name;
        // vbr, cbtr (kbit/s), vqul, nchn, smpr and codh go into values[3] to values[8]. channels
        // and rate are the input's layout; codec and format are the expected indices.
        int vbr, cbtr, vqul, nchn, smpr, codh;
        int channels, rate;
        int codec, format;
    };
    const int first = int(CodecNameHash("Windows Media Audio 9.2"));
    // Traces: at 128 kbit/s the wanted 16000 bytes a second match format 0. nchn 1 alone does not
    // pick the mono format, but together with smpr 44100 it picks format 2. nchn 2 with smpr 48000
    // picks the 48 kHz format 3 over the 44.1 kHz ones.
    const Case cases[] = {
        // 160 kbit/s is 20000 bytes a second; equal scores: the last one visited wins.
        {"CBR nearest rate, last of equals", 0, 160, 90, 0, 0, 0, 2, 44100, 1, 0},
        {"CBR preferred codec", 0, 160, 90, 0, 0, first, 2, 44100, 0, 1},
        {"CBR 128 kbit/s", 0, 128, 90, 0, 0, first, 2, 44100, 0, 0},
        {"input channels rule without a rate", 0, 128, 90, 1, 0, 0, 2, 44100, 0, 0},
        {"mono target with a rate", 0, 128, 90, 1, 44100, 0, 2, 44100, 0, 2},
        {"rate target", 0, 160, 90, 2, 48000, 0, 2, 44100, 0, 3},
        {"VBR quality 90, more than two channels passed over", 1, 160, 90, 0, 0, 0, 2, 44100, 0, 1},
        {"VBR quality 98", 1, 160, 98, 0, 0, 0, 2, 44100, 0, 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CEncoderPlugin_WM wm;
        // FindAudioFormat is called without Init, so the input layout is set on the members
        // directly.
        wm.m_rate = c.rate;
        wm.m_channels = c.channels;
        wm.m_bits = 16;
        EncoderSettings s;
        s.type = 1;
        s.values[3] = c.vbr;
        s.values[4] = c.cbtr;
        s.values[5] = c.vqul;
        s.values[6] = c.nchn;
        s.values[7] = c.smpr;
        s.values[8] = c.codh;
        // found must be true for every case. codec indexes names, and format indexes that codec's
        // CBR or VBR list.
        const CEncoderPlugin_WM::Choice choice = wm.FindAudioFormat(&s);
        ASSERT_TRUE(choice.found);
        EXPECT_EQ(choice.codec, c.codec);
        EXPECT_EQ(choice.format, c.format);
    }
}

TEST(WmEncoder, WithoutABackendNothingStarts)
{
    CEncoderPlugin_WM wm;
    wm.m_rate = 44100;
    wm.m_channels = 2;
    wm.m_bits = 16;
    EncoderSettings s;
    s.type = 1;
    // No backend is in place here, so Init fails and each later call reports failure, even with
    // null arguments; Abort still returns true.
    EXPECT_FALSE(wm.Init(&s));
    QFile none;
    EXPECT_FALSE(wm.BeginFile(&none, "x.wma"));
    EXPECT_EQ(wm.Encode(nullptr, 0, nullptr), CEncoderPlugin::EncoderFailed);
    EXPECT_EQ(wm.Finish(nullptr), CEncoderPlugin::EncoderFailed);
    EXPECT_TRUE(wm.Abort());
}

TEST(WmEncoder, WritesWmaThatOtherReadersOpen)
{
    WmaBackendFfmpeg backend;
    BackendScope scope(&backend);
    // The FFmpeg backend must list at least one codec before encoding is tried.
    ASSERT_GT(backend.codecCount(), 0);
    struct Case {
        const char *name;
        int vbr, cbtr, vqul;
    };
    // One CBR run and one VBR run, both stereo 16-bit at 44100 Hz.
    for (const Case &c : {Case{"CBR 128", 0, 128, 90}, Case{"quality 90", 1, 128, 90}}) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        CEncoderPlugin_WM wm;
        EncodeDriver driver{&wm};
        EncoderSettings s;
        s.type = 1;
        s.values[3] = c.vbr;
        s.values[4] = c.cbtr;
        s.values[5] = c.vqul;
        // Three seconds of frames: 3 x 44100 = 132300.
        constexpr int kFrames = 3 * 44100;
        ASSERT_TRUE(driver.init(s, 44100, 2, 16));
        QString why;
        const QString path = dir.path(QStringLiteral("t.wma"));
        ASSERT_TRUE(driver.encodeFile(path, musicLikePcm(44100, 2, kFrames), 16384, &why)) << why.toStdString();
        const ProbeResult probed = probe(path);
        if (!probed.ok)
            GTEST_SKIP() << "ffprobe is not available: " << probed.output.toStdString();
        EXPECT_EQ(probed.codec, QStringLiteral("wmav2"));
        EXPECT_EQ(probed.channels, 2);
        EXPECT_EQ(probed.rate, 44100);
        // What a player hears: FFmpeg's decoder drops the writer's leading frame of silence.
        const DecodedAudio decoded = decodeAudio(path);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        // With 132300 frames written, any count from 130252 to 134348 decoded samples passes.
        EXPECT_NEAR(double(decoded.samples), double(kFrames), 2048.0); // within one WMA frame
        TagLib::ASF::File asf(QFile::encodeName(path).constData());
        // TagLib must accept the ASF container as well.
        EXPECT_TRUE(asf.isValid());
    }
}
