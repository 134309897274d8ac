/*
 * Checks which decoder plugin ChooseDecoder picks for a source: by file extension, by whether the
 * WMA layer is forced on or off, and for CD tracks. It also checks that DecodeFile feeds the
 * encoder through the chosen plugin. kindOf tells the plugin classes apart by dynamic_cast,
 * testing the specific classes before falling back to Generic. The last test drives DecodeFile
 * with DecodeSteps. It counts calls to the beginFile hook and sets the cancel flag, to see how
 * each of them bounds what reaches the encoder.
 */
#include "transcoding/DecodeJob.h"
#include "transcoding/DecoderPluginCDDA.h"
#include "transcoding/DecoderPluginMp3.h"
#include "transcoding/DecoderPluginReader.h"
#include "transcoding/WindowsMedia.h"

#include "media/MediaFile.h"
#include "platform/cdrom/CdDriveRegistry.h"

#include "MemoryCdDevice.h"
#include "RecordingEncoder.h"
#include "TempDir.h"
#include "WmaLayer.h"

#include <gtest/gtest.h>

using namespace Transcoding;

namespace {

enum class Expect { WM, Mp3, Generic, Cd };

// The checks run in this order, and a plugin matching none of the three counts as Generic.
Expect kindOf(const CDecoderPlugin *decoder)
{
    if (dynamic_cast<const CDecoderPlugin_WM *>(decoder))
        return Expect::WM;
    if (dynamic_cast<const CDecoderPlugin_Mp3 *>(decoder))
        return Expect::Mp3;
    if (dynamic_cast<const CDecoderPlugin_CDDA *>(decoder))
        return Expect::Cd;
    return Expect::Generic;
}

TEST(ChooseDecoder, ByExtensionAndWmaLayer)
{
    auto cd = std::make_shared<MemoryCdState>();
    // Start sectors 0 and 100 with the end at 200 make two tracks of 100 sectors, so track 2
    // exists.
    cd->toc = makeToc(1, {0, 100, 200});
    const char letter = cdrom::CdDriveRegistry::instance().add(
        QStringLiteral("/memory-cd-choose"), [cd] { return std::make_unique<MemoryCdDevice>(cd); });
    ASSERT_NE(letter, 0);
    TempDir dir;
    struct Case {
        const char *fixture;
        const char *as; // empty: a CD track
        // on is the kind expected with the WMA layer forced on, and off the kind expected without
        // it.
        Expect on;
        Expect off;
    };
    const Case cases[] = {
        {"decode/source.mp3", "a.mp3", Expect::WM, Expect::Mp3},
        {"decode/source.mp3", "b.MP3", Expect::WM, Expect::Mp3},
        {"decode/source.wma", "a.wma", Expect::WM, Expect::Generic},
        {"decode/source.wma", "a.wmv", Expect::WM, Expect::Generic},
        {"decode/source.wma", "a.asf", Expect::WM, Expect::Generic},
        {"decode/source.ogg", "a.ogg", Expect::Generic, Expect::Generic},
        {"decode/source.flac", "a.flac", Expect::Generic, Expect::Generic},
        {"tone.m4a", "a.m4a", Expect::Generic, Expect::Generic},
        {"decode/source.flac", "no-extension", Expect::Generic, Expect::Generic},
        // FFmpeg goes by the content, so a FLAC named ".wma" still decodes.
        {"decode/source.flac", "flac-named.wma", Expect::WM, Expect::Generic},
        // LAME's decoder takes no file without MPEG frames: FFmpeg reads it instead.
        {"decode/source.flac", "flac-named.mp3", Expect::WM, Expect::Generic},
        {nullptr, "", Expect::Cd, Expect::Cd},
    };
    for (bool layer : {true, false}) {
        // It lives for one pass of the outer loop, so every case in that pass sees the same
        // setting.
        WmaLayer forced(layer);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.as) + (layer ? " with the WMA layer" : " without"));
            DecodeSource source;
            if (c.fixture) {
                // Both passes use the same names, so the second pass reuses the copy the first
                // pass made instead of copying the fixture again.
                source.path = dir.exists(QLatin1String(c.as))
                                  ? dir.path(QLatin1String(c.as))
                                  : dir.copyFixture(QLatin1String(c.fixture), QLatin1String(c.as));
            } else {
                source.path = QStringLiteral("/memory-cd-choose/Track 2.cda");
                source.isCdTrack = true;
                source.track = 2;
            }
            // A fresh job per case, so no decoder chosen earlier can carry over.
            CDecodeJob job;
            EXPECT_EQ(ChooseDecoder(&job, source), 0);
            ASSERT_TRUE(job.m_Decoder);
            EXPECT_EQ(kindOf(job.m_Decoder.get()), layer ? c.on : c.off);
            // GetKind gives 0 for a file decoder and KindCd for a CD track.
            EXPECT_EQ(job.m_Decoder->GetKind(), c.fixture ? 0 : CDecoderPlugin::KindCd);
        }
    }
}

TEST(ChooseDecoder, FlacAfterAnMp3ThroughLameDecodes)
{
    WmaLayer forced(false);
    // One job decodes three formats in turn, so the decoder chosen for the MP3 must not carry over
    // to the FLAC and Ogg files.
    CDecodeJob job;
    for (const char *file : {"decode/source.mp3", "decode/source.flac", "decode/source.ogg"}) {
        SCOPED_TRACE(file);
        RecorderRef recorder = makeRecorder();
        QString log;
        EXPECT_EQ(job.DecodeFile({fixturePath(QLatin1String(file))}, recorder.encoder, &log), 0)
            << log.toStdString();
        EXPECT_TRUE(recorder->errors.empty());
        EXPECT_GE(recorder->frames(), 24017 - 128); // Vorbis loses 128 in FFmpeg 5.1
    }
}

TEST(ChooseDecoder, TakesPathAndTrackFromTheMediaFile)
{
    auto cd = std::make_shared<MemoryCdState>();
    cd->toc = makeToc(1, {0, 100, 200});
    const char letter = cdrom::CdDriveRegistry::instance().add(
        QStringLiteral("/memory-cd-file"), [cd] { return std::make_unique<MemoryCdDevice>(cd); });
    ASSERT_NE(letter, 0);
    auto *track = new CMediaFile(QStringLiteral("/memory-cd-file/Track 2.cda"));
    track->AddHolder(CMediaFile::HolderList);
    // Makes the media file track 2, so DecodeSourceOf must carry this number and not only the
    // path.
    track->SetCdTrack(2, 1);
    auto *flac = new CMediaFile(fixturePath(QStringLiteral("decode/source.flac")));
    flac->AddHolder(CMediaFile::HolderList);
    CDecodeJob job;
    EXPECT_EQ(ChooseDecoder(&job, DecodeSourceOf(track)), 0);
    EXPECT_EQ(kindOf(job.m_Decoder.get()), Expect::Cd);
    std::unique_ptr<uint8_t[]> block;
    // A first read returns one full block of 13 sectors.
    EXPECT_EQ(job.m_Decoder->Read(&block), 13 * 2352);
    EXPECT_EQ(reinterpret_cast<const int16_t *>(block.get())[0], 100) << "track 2 starts at sector 100";
    // The same job switches to a decoder for the FLAC file.
    EXPECT_EQ(ChooseDecoder(&job, DecodeSourceOf(flac)), 0);
    EXPECT_EQ(kindOf(job.m_Decoder.get()), Expect::Generic);
    track->RemoveHolder(CMediaFile::HolderList);
    flac->RemoveHolder(CMediaFile::HolderList);
}

TEST(ChooseDecoder, CdTrackOfAnUnknownDriveIsRefused)
{
    CDecodeJob job;
    SmPtr<CEncoder> encoder(new RecordingEncoder);
    QString log;
    // No drive is registered under this root, so choosing a decoder fails and the log gets the
    // path followed by the generic line.
    DecodeSource source{QStringLiteral("/no/such/drive/Track 1.cda"), true, 1};
    EXPECT_EQ(job.DecodeFile(source, encoder, &log), DecodeCdTrackUnavailable);
    EXPECT_EQ(log, source.path + QStringLiteral("\r\n\tUnable to decode this file format\r\n"));
}

} // namespace

TEST(DecodeFile, TheEncodersBeginAndTheCancelBoundWhatGoesOut)
{
    WmaLayer forced(false);
    struct Case {
        const char *name;
        const char *fixture; // null: a file that is not there
        bool begins;
        bool cancelled;
        int expected;
    };
    // In this order: the whole file's length is what the cancelled run stays below.
    const Case cases[] = {
        {"whole file", "decode/source.flac", true, false, 0},
        {"refused by the encoder", "decode/source.flac", false, false, 0},
        {"cancelled", "decode/source.flac", true, true, 0},
        {"no decoder opens it", nullptr, true, false, DecodeCannotOpen},
    };
    TempDir dir;
    int64_t whole = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CDecodeJob job;
        RecorderRef recorder = makeRecorder();
        int begins = 0;
        // Set before decoding starts in the cancelled case, so that run delivers fewer frames than
        // the whole file.
        std::atomic<bool> cancel{c.cancelled};
        DecodeSteps steps;
        // Counts the calls and answers with the case's verdict; false means the encoder refuses
        // the file.
        steps.beginFile = [&] {
            ++begins;
            return c.begins;
        };
        steps.cancel = &cancel;
        const QString path =
            c.fixture ? fixturePath(QLatin1String(c.fixture)) : dir.path(QStringLiteral("gone.flac"));
        QString log;
        EXPECT_EQ(job.DecodeFile({path}, recorder.encoder, &log, steps), c.expected) << log.toStdString();
        // beginFile runs once for a file that opens and never for a missing one.
        EXPECT_EQ(begins, c.fixture ? 1 : 0);
        if (!c.begins || !c.fixture) {
            // Neither a refused file nor an unopened one sends any block to the encoder.
            EXPECT_TRUE(recorder->blockBytes.empty());
        } else if (!c.cancelled) {
            whole = recorder->frames();
            EXPECT_GE(whole, 24017 - 128);
        } else {
            EXPECT_LT(recorder->frames(), whole);
        }
    }
}
