/*
 * Tests CD audio ripping through CDecodeJob against an in-memory drive registered under a path
 * root, and against a disc image when python3 can make one. The fixture registers a factory whose
 * devices all share one MemoryCdState. Because of that, the tests can read counters such as opens,
 * trayLocked and openHandles across every device the decoder creates. Each track is decoded into a
 * recording encoder and checked for its format, its byte count, the size of each block and a
 * progress that never falls.
 */
#include "transcoding/DecodeJob.h"
#include "transcoding/DecoderPluginCDDA.h"

#include "platform/cdrom/CdAudioDrive.h"
#include "platform/cdrom/CdDriveRegistry.h"

#include "CdImages.h"
#include "CueImage.h"
#include "MemoryCdDevice.h"
#include "RecordingEncoder.h"

#include <QFile>

#include <gtest/gtest.h>

using namespace Transcoding;

namespace {

class CdDecoder : public ::testing::Test {
protected:
    void SetUp() override
    {
        // Start sectors 0, 100 and 250 with the end at 300 give tracks 1 to 3 of 100, 150 and 50
        // sectors, the lengths the first test expects.
        m_state->toc = makeToc(1, {0, 100, 250, 300});
        m_letter =
            cdrom::CdDriveRegistry::instance().add(QStringLiteral("/memory-cd-rip"), [state = m_state] {
                return std::make_unique<MemoryCdDevice>(state);
            });
        // The registry returns the drive letter, or 0 when it refuses the root, and the test stops
        // on 0.
        ASSERT_NE(m_letter, 0);
    }

    // The true marks the path as a CD track, and the track number travels beside the path.
    static DecodeSource track(int number)
    {
        return {QStringLiteral("/memory-cd-rip/Track %1.cda").arg(number), true, number};
    }

    // Shared with every device the factory makes, so its counters outlive each device.
    std::shared_ptr<MemoryCdState> m_state = std::make_shared<MemoryCdState>();
    char m_letter = 0;
};

TEST_F(CdDecoder, ConsecutiveTracksShareOneLockedDrive)
{
    CDecodeJob job;
    const int sectors[] = {100, 150, 50};
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        RecorderRef recorder = makeRecorder();
        QString log;
        ASSERT_EQ(job.DecodeFile(track(number), recorder.encoder, &log), 0);
        EXPECT_TRUE(m_state->trayLocked) << "locked between tracks";
        ASSERT_EQ(recorder->formats.size(), 1u);
        EXPECT_EQ(recorder->formats[0].rate, 44100);
        EXPECT_EQ(recorder->formats[0].channels, 2);
        EXPECT_EQ(recorder->formats[0].bits, 16);
        const int count = sectors[number - 1];
        EXPECT_EQ(recorder->data.size(), count * 2352);
        // Blocks hold up to 13 sectors of 2352 bytes. For 100 sectors that is 8 blocks: seven full
        // ones and a last one of 9 sectors; 150 sectors end with 7, and 50 with 11.
        ASSERT_EQ(recorder->blockBytes.size(), size_t((count + 12) / 13));
        for (size_t i = 0; i + 1 < recorder->blockBytes.size(); ++i)
            EXPECT_EQ(recorder->blockBytes[i], 13 * 2352);
        EXPECT_EQ(recorder->blockBytes.back(), (count % 13 ? count % 13 : 13) * 2352);
        for (size_t i = 1; i < recorder->progress.size(); ++i)
            EXPECT_GE(recorder->progress[i], recorder->progress[i - 1]);
        // Progress runs on a scale that ends at 255 once the track is done.
        EXPECT_EQ(recorder->progress.back(), 255);
        const auto *samples = reinterpret_cast<const int16_t *>(recorder->data.constData());
        // The first 16-bit sample must equal the track's start sector, so reading from a wrong
        // position shows here.
        EXPECT_EQ(samples[0], m_state->toc.entries[size_t(number - 1)].lsn);
    }
    // One open across three tracks: the job keeps its decoder's drive from one track to the next.
    EXPECT_EQ(m_state->opens, 1);
    // Dropping the decoder releases the last holder of the drive.
    job.m_Decoder = {};
    EXPECT_FALSE(m_state->trayLocked) << "the last holder unlocks";
    EXPECT_EQ(m_state->openHandles, 0);
}

TEST_F(CdDecoder, ReadFailureAbortsTheTrackAndTheNextOneRips)
{
    // Sector 60 lies in the fifth block, sectors 52 to 64, so only the four blocks before it (52
    // sectors) reach the encoder.
    m_state->failingSector = 60;
    CDecodeJob job;
    RecorderRef broken = makeRecorder();
    QString log;
    // DecodeFile still returns 0 here: the read failure reaches the encoder as an error code
    // instead.
    ASSERT_EQ(job.DecodeFile(track(1), broken.encoder, &log), 0);
    EXPECT_EQ(broken->errors, std::vector<int>{DecodeCdReadFailed});
    EXPECT_EQ(broken->data.size(), 52 * 2352) << "the four blocks before the bad sector";
    RecorderRef next = makeRecorder();
    // The same job then rips track 2 whole.
    ASSERT_EQ(job.DecodeFile(track(2), next.encoder, &log), 0);
    EXPECT_TRUE(next->errors.empty());
    EXPECT_EQ(next->data.size(), 150 * 2352);
}

TEST_F(CdDecoder, MissingTrackIsRefused)
{
    CDecodeJob job;
    SmPtr<CEncoder> encoder(new RecordingEncoder);
    QString log;
    // The table ends at track 3, so track 4 is refused before anything is encoded.
    EXPECT_EQ(job.DecodeFile(track(4), encoder, &log), DecodeCdTrackUnavailable);
    CDecoderPlugin_CDDA decoder{SmPtr<CCdAudioDrive>(new CCdAudioDrive)};
    // Opening by path alone is refused even for a track that exists.
    EXPECT_EQ(decoder.Open(QStringLiteral("/memory-cd-rip/Track 1.cda")), DecodeCdTrackUnavailable)
        << "only OpenTrack opens a CD decoder";
}

TEST(CdDecoderImage, RipsAnImageBitExact)
{
    const QString folder = cdImageFolder();
    if (folder.isEmpty())
        GTEST_SKIP() << "python3 is needed to make the disc images";
    const QString cue = folder + QStringLiteral("/offset.cue");
    ASSERT_NE(cueimage::addDrive(cue), 0);
    QFile bin(folder + QStringLiteral("/offset.bin"));
    ASSERT_TRUE(bin.open(QIODevice::ReadOnly));
    const QByteArray image = bin.readAll();
    CDecodeJob job;
    // These are the start sectors of tracks 1 to 3 in offset.bin, followed by the end of track 3.
    // Track n is the bytes from starts[n-1]*2352 up to starts[n]*2352; track 1, for example,
    // covers 150 sectors from byte 176400.
    const int32_t starts[] = {75, 225, 413, 639};
    for (int number = 1; number <= 3; ++number) {
        SCOPED_TRACE(number);
        RecorderRef recorder = makeRecorder();
        QString log;
        ASSERT_EQ(job.DecodeFile({cue + QStringLiteral("/Track %1.cda").arg(number), true, number},
                                 recorder.encoder, &log),
                  0);
        const qsizetype from = qsizetype(starts[number - 1]) * 2352;
        const qsizetype bytes = qsizetype(starts[number] - starts[number - 1]) * 2352;
        EXPECT_EQ(recorder->data.size(), bytes);
        EXPECT_TRUE(recorder->data == image.mid(from, bytes));
    }
}

} // namespace
