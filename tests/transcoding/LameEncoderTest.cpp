/*
 * Encodes generated PCM to MP3 with the LAME plug-in through EncodeDriver and checks each file
 * several ways. These are the Info/Xing frame and both LAME CRCs via readInfoFrame, codec, rate,
 * channels and length via ffprobe and a decode, and byte equality between runs that must match. A
 * table test runs settings texts through settingsFrom and ConfigureLame on fresh LAME handles and
 * reads fields back with the library's getters. Checks that need ffprobe skip themselves or are
 * left out when probe fails.
 */
#include "EncodeDriver.h"
#include "FfmpegDecode.h"
#include "KeyText.h"
#include "LameTag.h"
#include "TempDir.h"

#include "transcoding/EncoderPluginLame.h"
#include "transcoding/KeyExchange.h"

#include <QFile>

#include <gtest/gtest.h>
#include <lame/lame.h>

#include <cmath>
#include <memory>

using namespace Transcoding;

namespace {

// Loads the text through a reading KeyText, so keys missing from it receive the default passed to
// each exchange call.
EncoderSettings settingsFrom(QString text)
{
    EncoderSettings s;
    KeyText keys(&text, false);
    KeyExchangeOver<KeyText> exchange(&keys);
    s.Exchange(&exchange);
    return s;
}

// The pcm member is 441000 stereo 16-bit frames at 44100 Hz, the 10 seconds the length checks
// expect.
class LameFiles : public ::testing::Test {
protected:
    TempDir dir;
    CEncoderPlugin_Lame lame;
    EncodeDriver driver{&lame};
    const int rate = 44100;
    const QByteArray pcm = musicLikePcm(44100, 2, 441000);

    // The length tolerances are 1152 samples, one MPEG-1 layer III frame. The Info frame's frame
    // count must equal the frames actually walked after it.
    void expectGoodMp3(const QString &path, int channels, double seconds)
    {
        // An unreadable file gives an empty array, which then fails the Info frame assertion.
        const QByteArray bytes = [&] {
            QFile f(path);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const InfoFrame info = readInfoFrame(bytes);
        ASSERT_TRUE(info.found) << "no Info/Xing frame at offset 0";
        EXPECT_TRUE(info.crcOk);
        EXPECT_TRUE(info.musicCrcOk) << "stored music CRC " << info.musicCrc;
        EXPECT_EQ(int(info.frames), info.audioFrames);
        const ProbeResult pr = probe(path);
        // GTEST_SKIP returns from this helper only; the calling test continues with its remaining
        // files.
        if (!pr.ok)
            GTEST_SKIP() << "ffprobe is not installed";
        EXPECT_EQ(pr.codec, "mp3");
        EXPECT_EQ(pr.rate, rate);
        EXPECT_EQ(pr.channels, channels);
        // Subtracting the start time leaves the audio length alone, whatever offset the demuxer
        // reports.
        EXPECT_NEAR(pr.duration - pr.startTime, seconds, 1152.0 / rate) << pr.output.toStdString();
        const DecodedAudio decoded = decodeAudio(path);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        EXPECT_NEAR(double(decoded.samples), seconds * rate, 1152);
    }
};

} // namespace

TEST_F(LameFiles, ThreeModesGiveValidFilesOfTheRightLength)
{
    // The three texts are 18, 9 and 28 characters long, and the name below uses that length, so
    // each output gets its own file.
    const char *const modes[] = {"enc:mp3\r\nmode:47\r\n", "enc:mp3\r\n",
                                 "enc:mp3\r\nmode:49\r\nabrm:160\r\n"};
    for (const char *mode : modes) {
        SCOPED_TRACE(mode);
        ASSERT_TRUE(driver.init(settingsFrom(mode), rate, 2, 16));
        QString why;
        const QString path = dir.path(QString("out%1.mp3").arg(QString(mode).size()));
        // 4608 * 4 bytes is 4608 stereo 16-bit frames per call.
        ASSERT_TRUE(driver.encodeFile(path, pcm, 4608 * 4, &why)) << why.toStdString();
        expectGoodMp3(path, 2, 10.0);
        const QByteArray head = dir.read(QFileInfo(path).fileName()).left(3);
        EXPECT_NE(head, "ID3"); // no tag written into the stream
    }
}

TEST_F(LameFiles, SecondFileAfterAGoodOneAndAfterAnAbandonedOne)
{
    // One init serves all four files, so any state the plug-in carries from one file into the next
    // would show in b.mp3 or d.mp3.
    ASSERT_TRUE(driver.init(settingsFrom("enc:mp3\r\nmode:47\r\n"), rate, 2, 16));
    QString why;
    ASSERT_TRUE(driver.encodeFile(dir.path("a.mp3"), pcm, 8192, &why)) << why.toStdString();
    ASSERT_TRUE(driver.encodeFile(dir.path("b.mp3"), pcm, 8192, &why)) << why.toStdString();
    expectGoodMp3(dir.path("b.mp3"), 2, 10.0);
    // Half a file is abandoned; the next file must hold only its own audio.
    ASSERT_TRUE(driver.abandonFile(dir.path("c.mp3"), pcm.left(pcm.size() / 2)));
    ASSERT_TRUE(driver.encodeFile(dir.path("d.mp3"), pcm, 8192, &why)) << why.toStdString();
    expectGoodMp3(dir.path("d.mp3"), 2, 10.0);
    // A fresh handle: the same bytes as the first file of the first handle.
    EXPECT_EQ(dir.read("a.mp3"), dir.read("d.mp3"));
}

TEST_F(LameFiles, OneLargeBlockEqualsManySmallOnes)
{
    const QByteArray input = musicLikePcm(rate, 2, 300000);
    ASSERT_TRUE(driver.init(settingsFrom("enc:mp3\r\nmode:47\r\n"), rate, 2, 16));
    QString why;
    // The whole input goes in one call, so the driver must size its output buffer for all 300000
    // frames.
    ASSERT_TRUE(driver.encodeFile(dir.path("one.mp3"), input, int(input.size()), &why)) << why.toStdString();
    // Sized to LAME's bound for 300,000 samples at once.
    EXPECT_GE(driver.largestOutput, 300000u * 5 / 4 + 7200);
    // A second plug-in, so both files start from a fresh handle.
    CEncoderPlugin_Lame other;
    EncodeDriver second{&other};
    ASSERT_TRUE(second.init(settingsFrom("enc:mp3\r\nmode:47\r\n"), rate, 2, 16));
    // 3000 * 4 bytes is 3000 stereo frames per call, so the same input arrives in 100 calls.
    ASSERT_TRUE(second.encodeFile(dir.path("many.mp3"), input, 3000 * 4, &why)) << why.toStdString();
    EXPECT_EQ(dir.read("one.mp3"), dir.read("many.mp3"));
    // Keeps the equality above from passing on two empty or near-empty files.
    EXPECT_GT(dir.read("one.mp3").size(), 10000);
}

TEST_F(LameFiles, OtherSampleWidthsAndMonoGoThroughTheFloatPath)
{
    // 24-bit mono from the 16-bit tones: each sample shifted up one byte.
    const QByteArray mono16 = musicLikePcm(rate, 1, 88200);
    QByteArray mono24;
    // Each little-endian 16-bit sample gets a zero low byte in front, so the 24-bit value is the
    // 16-bit one times 256.
    for (qsizetype i = 0; i < mono16.size(); i += 2)
        mono24 += QByteArray(1, '\0') + mono16.mid(i, 2);
    ASSERT_TRUE(driver.init(settingsFrom("enc:mp3\r\nmode:47\r\n"), rate, 1, 24));
    QString why;
    // 3 * 1000 bytes is 1000 mono 24-bit frames per call; 88200 frames at 44100 Hz is the 2
    // seconds checked next.
    ASSERT_TRUE(driver.encodeFile(dir.path("mono.mp3"), mono24, 3 * 1000, &why)) << why.toStdString();
    expectGoodMp3(dir.path("mono.mp3"), 1, 2.0);
    EXPECT_FALSE(driver.init(settingsFrom("enc:mp3"), rate, 2, 12)); // no such sample width
    // The failed init must leave the plug-in marked not ready.
    EXPECT_TRUE(lame.m_notReady);
}

// Each case configures a fresh handle from one text and reads back only the fields its check
// names.
TEST(LameSettings, TextsMapOntoTheLibrary)
{
    struct Case {
        const char *name;
        const char *text;
        int channels;
        std::function<void(lame_global_flags *)> check;
    };
    const Case cases[] = {
        {"ABR preset touches nothing else",
         "enc:mp3\r\nmode:46\r\nprst:8\r\npabr:192\r\nchnl:3\r\ncprt:1\r\nqual:0\r\nsmpr:22050\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_VBR(gf), vbr_abr);
             EXPECT_EQ(lame_get_VBR_mean_bitrate_kbps(gf), 192);
             EXPECT_NE(lame_get_mode(gf), MONO);
             EXPECT_EQ(lame_get_copyright(gf), 0);
             // The smpr:22050 in the text has no effect here, so the output rate stays at the
             // 44100 Hz input.
             EXPECT_EQ(lame_get_out_samplerate(gf), 44100);
         }},
        {"standard preset", "enc:mp3\r\nmode:46\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_VBR(gf), vbr_mtrh);
             EXPECT_EQ(lame_get_VBR_q(gf), 2); // what LAME's "standard" sets
         }},
        {"CBR", "enc:mp3\r\nmode:47\r\nbitr:192\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_VBR(gf), vbr_off);
             EXPECT_EQ(lame_get_brate(gf), 192);
             EXPECT_EQ(lame_get_mode(gf), JOINT_STEREO); // same as input, stereo
             EXPECT_EQ(lame_get_quality(gf), 3);
             EXPECT_EQ(lame_get_original(gf), 1);
             EXPECT_EQ(lame_get_strict_ISO(gf), 1);
         }},
        {"VBR with bounds", "enc:mp3\r\nvbrm:2\r\nvbrq:7\r\nvbrl:64\r\nvbrfm:1\r\nvbrh:256\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_VBR(gf), vbr_rh);
             EXPECT_EQ(lame_get_VBR_q(gf), 2);
             EXPECT_EQ(lame_get_VBR_min_bitrate_kbps(gf), 64);
             EXPECT_EQ(lame_get_VBR_max_bitrate_kbps(gf), 256);
             EXPECT_EQ(lame_get_VBR_hard_min(gf), 1);
         }},
        {"VBR minimum off", "enc:mp3\r\nvbrfm:1\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_VBR(gf), vbr_mtrh);
             EXPECT_EQ(lame_get_VBR_q(gf), 4);
             EXPECT_EQ(lame_get_VBR_hard_min(gf), 0);
         }},
        {"ABR", "enc:mp3\r\nmode:49\r\nabrm:160\r\nvbrh:224\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_VBR(gf), vbr_abr);
             EXPECT_EQ(lame_get_VBR_mean_bitrate_kbps(gf), 160);
             EXPECT_EQ(lame_get_VBR_max_bitrate_kbps(gf), 224);
         }},
        {"ratio 11", "enc:mp3\r\nmode:50\r\n", 2,
         [](lame_global_flags *gf) {
             // 1411.2 kbit/s is 44100 Hz times 2 channels times 16 bits; divided by 11 it is about
             // 128.3, hence 128.
             EXPECT_EQ(lame_get_VBR(gf), vbr_off);
             EXPECT_EQ(lame_get_brate(gf), 128); // 1411.2 / 11 kbit/s, nearest rate
         }},
        {"ratio 1 is clamped to 320 kbit/s", "enc:mp3\r\nmode:50\r\nratio:1\r\n", 2,
         [](lame_global_flags *gf) { EXPECT_EQ(lame_get_brate(gf), 320); }},
        {"ratio 192 is clamped to 32 kbit/s", "enc:mp3\r\nmode:50\r\nratio:192\r\n", 2,
         [](lame_global_flags *gf) { EXPECT_EQ(lame_get_brate(gf), 32); }},
        {"same as input, mono", "enc:mp3\r\nmode:47\r\n", 1,
         [](lame_global_flags *gf) { EXPECT_EQ(lame_get_mode(gf), MONO); }},
        {"forced joint stereo", "enc:mp3\r\nmode:47\r\nchnl:6\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_mode(gf), JOINT_STEREO);
             EXPECT_EQ(lame_get_force_ms(gf), 1);
         }},
        {"dual channels, frame bits",
         "enc:mp3\r\nmode:47\r\nchnl:2\r\ncprt:1\r\norig:0\r\nerrp:1\r\nprvt:1\r\nsiso:0\r\nqual:9\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_mode(gf), DUAL_CHANNEL);
             EXPECT_EQ(lame_get_copyright(gf), 1);
             EXPECT_EQ(lame_get_original(gf), 0);
             EXPECT_EQ(lame_get_error_protection(gf), 1);
             EXPECT_EQ(lame_get_extension(gf), 1);
             EXPECT_EQ(lame_get_strict_ISO(gf), 0);
             EXPECT_EQ(lame_get_quality(gf), 0);
         }},
        {"custom filters",
         "enc:mp3\r\nmode:47\r\nadv:1\r\nfltr:53\r\nlpfr:15000\r\nlpwd:500\r\nhpfr:100\r\nhpwd:50\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_lowpassfreq(gf), 15000);
             EXPECT_EQ(lame_get_highpassfreq(gf), 100);
         }},
        {"filters ignored without advanced", "enc:mp3\r\nmode:47\r\nfltr:53\r\nlpfr:15000\r\n", 2,
         [](lame_global_flags *gf) { EXPECT_NE(lame_get_lowpassfreq(gf), 15000); }},
        {"no ATH", "enc:mp3\r\nmode:47\r\nadv:1\r\nath:8\r\n", 2,
         [](lame_global_flags *gf) { EXPECT_EQ(lame_get_noATH(gf), 1); }},
        {"ATH only with type and lowering", "enc:mp3\r\nmode:47\r\nadv:1\r\nath:10\r\natht:2\r\nathl:6\r\n",
         2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_ATHonly(gf), 1);
             EXPECT_EQ(lame_get_ATHtype(gf), 2);
             EXPECT_FLOAT_EQ(lame_get_ATHlower(gf), 6.0f);
             EXPECT_EQ(lame_get_noATH(gf), 0);
         }},
        {"ATH for short blocks", "enc:mp3\r\nmode:47\r\nadv:1\r\nath:11\r\n", 2,
         [](lame_global_flags *gf) { EXPECT_EQ(lame_get_ATHshort(gf), 1); }},
        {"scaling", "enc:mp3\r\nmode:47\r\nadv:1\r\nscal:1\r\nsclb:150\r\nscll:50\r\nsclr:200\r\n", 2,
         [](lame_global_flags *gf) {
             // LAME adjusts the overall scale itself in lame_init_params: compare with a bare
             // handle given the same factor.
             lame_global_flags *bare = lame_init();
             lame_set_VBR(bare, vbr_off);
             // The text's sclb:150 is this factor of 1.5, as scll:50 and sclr:200 give the 0.5 and
             // 2.0 checked below.
             lame_set_scale(bare, 1.5f);
             ASSERT_GE(lame_init_params(bare), 0);
             EXPECT_FLOAT_EQ(lame_get_scale(gf), lame_get_scale(bare));
             EXPECT_NE(lame_get_scale(gf), 1.0f);
             lame_close(bare);
             EXPECT_FLOAT_EQ(lame_get_scale_left(gf), 0.5f);
             EXPECT_FLOAT_EQ(lame_get_scale_right(gf), 2.0f);
         }},
        {"reservoir and experiments", "enc:mp3\r\nmode:47\r\nadv:1\r\ndsrs:1\r\nexpy:1\r\nichr:25\r\n", 2,
         [](lame_global_flags *gf) {
             EXPECT_EQ(lame_get_disable_reservoir(gf), 1);
             EXPECT_EQ(lame_get_experimentalY(gf), 1);
             // ichr:25 maps to 0.25, the same hundredths scale as the scaling factors.
             EXPECT_FLOAT_EQ(lame_get_interChRatio(gf), 0.25f);
         }},
        {"sample rate", "enc:mp3\r\nmode:47\r\nsmpr:32000\r\n", 2,
         [](lame_global_flags *gf) { EXPECT_EQ(lame_get_out_samplerate(gf), 32000); }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // With lame_close as deleter each handle is freed at the end of its iteration, also when
        // an ASSERT returns early.
        const std::unique_ptr<lame_global_flags, int (*)(lame_global_flags *)> gf(lame_init(), lame_close);
        ASSERT_TRUE(gf);
        // The rate is fixed at 44100 Hz; only the channel count varies from case to case.
        ASSERT_TRUE(ConfigureLame(gf.get(), settingsFrom(c.text), 44100, c.channels));
        c.check(gf.get());
    }
}

TEST_F(LameFiles, At32KbpsThereIsNoRoomForTheInfoFrame)
{
    // At 32 kbit/s no frame can hold the Info frame and LAME leaves it out (as the lame
    // command does); the file must still be whole and nothing written over its first frame.
    struct Case {
        const char *text;
        bool infoFrame;
    };
    // 88200 stereo frames, two seconds at 44100 Hz.
    const QByteArray input = musicLikePcm(rate, 2, 88200);
    for (const Case &c : {Case{"enc:mp3\r\nmode:47\r\nbitr:32\r\n", false},
                          Case{"enc:mp3\r\nmode:47\r\nbitr:32\r\nsiso:0\r\n", false}}) {
        SCOPED_TRACE(c.text);
        // Both cases reuse this driver and plug-in and write the same file name, the second
        // overwriting the first.
        ASSERT_TRUE(driver.init(settingsFrom(c.text), rate, 2, 16));
        QString why;
        ASSERT_TRUE(driver.encodeFile(dir.path("low.mp3"), input, 8192, &why)) << why.toStdString();
        EXPECT_EQ(readInfoFrame(dir.read("low.mp3")).found, c.infoFrame);
        const DecodedAudio decoded = decodeAudio(dir.path("low.mp3"));
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        // Without the Info frame no decoder knows the padding: up to two frames more.
        EXPECT_NEAR(double(decoded.samples), 88200.0, c.infoFrame ? 1152 : 2 * 1152 + 1105);
    }
}

TEST_F(LameFiles, TheInfoFrameIsLeftOutOnlyWhereAFrameCannotHoldIt)
{
    // Low sample rates get the frame-count header with the LAME tag as the others do (their
    // frames are larger at a given bit rate). LAME leaves it out only at a constant bit rate
    // whose frames are smaller than the header: frame bytes are 144 (MPEG-1) or 72 (below 32 kHz)
    // times the bit rate over the sample rate, the header 156 bytes after the side information.
    struct Case {
        int rate;
        int channels;
        const char *text;
        bool infoFrame;
    };
    // The sizes in the notes follow the formula above. For 8000 Hz at 16 kbit/s, 72 * 16000 / 8000
    // gives 144 bytes. For 44100 Hz at 56 kbit/s, 144 * 56000 / 44100 gives 182 bytes, and only
    // the latter is large enough.
    const Case cases[] = {
        {8000, 1, "enc:mp3\r\n", true},
        {8000, 2, "enc:mp3\r\nmode:47\r\nbitr:32\r\n", true},
        {8000, 1, "enc:mp3\r\nmode:47\r\nbitr:16\r\n", false}, // 144 bytes
        {11025, 1, "enc:mp3\r\n", true},
        {11025, 2, "enc:mp3\r\nmode:47\r\nbitr:64\r\n", true},
        {11025, 1, "enc:mp3\r\nmode:47\r\nbitr:24\r\n", false}, // 156 bytes
        {12000, 2, "enc:mp3\r\n", true},
        {16000, 1, "enc:mp3\r\nmode:47\r\nbitr:32\r\n", false}, // 144 bytes
        {22050, 2, "enc:mp3\r\n", true},
        {44100, 1, "enc:mp3\r\nmode:47\r\nbitr:48\r\n", false}, // 156 bytes
        {44100, 1, "enc:mp3\r\nmode:47\r\nbitr:56\r\n", true},  // 182 bytes
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(
            QStringLiteral("%1 Hz, %2 channel(s), %3").arg(c.rate).arg(c.channels).arg(c.text).toStdString());
        // A new plug-in and driver for each case, since the rate and channel count change between
        // cases.
        CEncoderPlugin_Lame plugin;
        EncodeDriver encoder{&plugin};
        ASSERT_TRUE(encoder.init(settingsFrom(c.text), c.rate, c.channels, 16));
        QString why;
        const QString name = QStringLiteral("low%1-%2.mp3").arg(c.rate).arg(c.channels);
        ASSERT_TRUE(
            encoder.encodeFile(dir.path(name), musicLikePcm(c.rate, c.channels, c.rate * 3), 4096, &why))
            << why.toStdString();
        const InfoFrame info = readInfoFrame(dir.read(name));
        // ASSERT ends the case on a mismatch, so the CRC checks run only when a frame was expected
        // and found.
        ASSERT_EQ(info.found, c.infoFrame);
        if (c.infoFrame) {
            EXPECT_TRUE(info.crcOk) << "no LAME tag, or a damaged one";
            EXPECT_TRUE(info.musicCrcOk);
            EXPECT_EQ(int(info.frames), info.audioFrames);
        }
        const ProbeResult pr = probe(dir.path(name));
        // Without ffprobe only the rate check is left out, and the remaining cases still run.
        if (pr.ok) {
            EXPECT_EQ(pr.rate, c.rate) << "the file is not at the rate it was made for";
        }
    }
}
