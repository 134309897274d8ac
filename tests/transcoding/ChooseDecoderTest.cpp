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

#include <gtest/gtest.h>

using namespace Transcoding;

namespace {

enum class Expect { WM, Mp3, Generic, Cd };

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

// Gives the WMA layer's answer back to the machine when a test ends.
struct WmaLayer {
    explicit WmaLayer(bool on) { OverrideWindowsMediaAvailable(on); }
    ~WmaLayer() { OverrideWindowsMediaAvailable(std::nullopt); }
};

TEST(ChooseDecoder, ByExtensionAndWmaLayer)
{
    auto cd = std::make_shared<MemoryCdState>();
    cd->toc = makeToc(1, {0, 100, 200});
    const char letter = cdrom::CdDriveRegistry::instance().add(
        QStringLiteral("/memory-cd-choose"), [cd] { return std::make_unique<MemoryCdDevice>(cd); });
    ASSERT_NE(letter, 0);
    TempDir dir;
    struct Case {
        const char *fixture;
        const char *as; // empty: a CD track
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
        WmaLayer forced(layer);
        for (const Case &c : cases) {
            SCOPED_TRACE(std::string(c.as) + (layer ? " with the WMA layer" : " without"));
            DecodeSource source;
            if (c.fixture) {
                source.path = dir.exists(QLatin1String(c.as))
                                  ? dir.path(QLatin1String(c.as))
                                  : dir.copyFixture(QLatin1String(c.fixture), QLatin1String(c.as));
            } else {
                source.path = QStringLiteral("/memory-cd-choose/Track 2.cda");
                source.isCdTrack = true;
                source.track = 2;
            }
            CDecodeJob job;
            EXPECT_EQ(ChooseDecoder(&job, source), 0);
            ASSERT_TRUE(job.m_Decoder);
            EXPECT_EQ(kindOf(job.m_Decoder.get()), layer ? c.on : c.off);
            EXPECT_EQ(job.m_Decoder->GetKind(), c.fixture ? 0 : CDecoderPlugin::KindCd);
        }
    }
}

TEST(ChooseDecoder, FlacAfterAnMp3ThroughLameDecodes)
{
    WmaLayer forced(false);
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
    track->SetCdTrack(2, 1);
    auto *flac = new CMediaFile(fixturePath(QStringLiteral("decode/source.flac")));
    flac->AddHolder(CMediaFile::HolderList);
    CDecodeJob job;
    EXPECT_EQ(ChooseDecoder(&job, track), 0);
    EXPECT_EQ(kindOf(job.m_Decoder.get()), Expect::Cd);
    std::unique_ptr<uint8_t[]> block;
    EXPECT_EQ(job.m_Decoder->Read(&block), 13 * 2352);
    EXPECT_EQ(reinterpret_cast<const int16_t *>(block.get())[0], 100) << "track 2 starts at sector 100";
    EXPECT_EQ(ChooseDecoder(&job, flac), 0);
    EXPECT_EQ(kindOf(job.m_Decoder.get()), Expect::Generic);
    track->RemoveHolder(CMediaFile::HolderList);
    flac->RemoveHolder(CMediaFile::HolderList);
}

TEST(ChooseDecoder, CdTrackOfAnUnknownDriveIsRefused)
{
    CDecodeJob job;
    SmPtr<CEncoder> encoder(new RecordingEncoder);
    QString log;
    DecodeSource source{QStringLiteral("/no/such/drive/Track 1.cda"), true, 1};
    EXPECT_EQ(job.DecodeFile(source, encoder, &log), DecodeCdTrackUnavailable);
    EXPECT_EQ(log, source.path + QStringLiteral("\r\n\tUnable to decode this file format\r\n"));
}

} // namespace
