#include "CdImages.h"
#include "CueImage.h"
#include "FfmpegDecode.h"
#include "LameTag.h"
#include "TempDir.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "platform/cdrom/CdAudioDrive.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "transcoding/ConversionLog.h"
#include "transcoding/Converter.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

using namespace Transcoding;

namespace {

// The sectors where the tracks of the "offset" image start, and where its last one ends.
constexpr int32_t kStarts[] = {75, 225, 413, 639};

QByteArray ripperReadFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The samples of a WAV file's data chunk, by the chunk's own size (tag chunks may follow it).
QByteArray ripperWavData(const QByteArray &wav)
{
    const qsizetype at = wav.indexOf("data", 12);
    if (at < 0 || at + 8 > wav.size())
        return {};
    const auto *size = reinterpret_cast<const uint8_t *>(wav.constData() + at + 4);
    const qsizetype bytes = size[0] | size[1] << 8 | size[2] << 16 | qsizetype(size[3]) << 24;
    return wav.mid(at + 8, bytes);
}

// Rips the tracks of a generated disc image, listed as the file list lists a disc, with the
// ripper's default naming into a default folder of the test's own.
class Ripper : public testing::Test {
protected:
    void SetUp() override
    {
        m_images = cdImageFolder();
        if (m_images.isEmpty())
            GTEST_SKIP() << "python3 is needed to make the disc images";
        m_letter = cueimage::addDrive(m_images + "/offset.cue");
        ASSERT_NE(m_letter, 0);
        m_savedDefault = MediaSettings::defaultFolder();
        MediaSettings::defaultFolder() = m_dir.path("Music");
    }
    void TearDown() override
    {
        CancelAndWaitForConversions();
        for (CMediaFile *file : m_tracks)
            CMediaFileMap::instance().RemoveFile(file);
        if (!m_images.isEmpty())
            MediaSettings::defaultFolder() = m_savedDefault;
    }
    SmPtr<CConverter> ripAll(int encoderType)
    {
        auto request = CConverter::Create(1);
        QString text, name;
        EXPECT_TRUE(request->GetBuiltInPreset(encoderType, &text, &name)); // default naming
        const QString root = cdrom::CdDriveRegistry::instance().rootOf(m_letter);
        for (int track = 1; track <= 3; ++track) {
            CMediaFile *file =
                CMediaFileMap::instance().GetOrCreate(root + QString("/Track %1.cda").arg(track));
            EXPECT_NE(file, nullptr);
            if (!file)
                continue;
            file->SetCdTrack(track, (kStarts[track] - kStarts[track - 1]) / 75);
            m_tracks.push_back(file);
            request->AddFile(file);
        }
        return request;
    }
    QString run(const SmPtr<CConverter> &request)
    {
        GetProgressLog().takeNewText(); // the text of earlier runs goes
        QString why;
        EXPECT_TRUE(request->QueueRequest(&why)) << why.toStdString();
        WaitForConversions();
        return GetProgressLog().takeNewText();
    }

    TempDir m_dir;
    QString m_images;
    char m_letter = 0;
    QString m_savedDefault;
    std::vector<CMediaFile *> m_tracks;
};

TEST_F(Ripper, WavTracksAreBitExactCopiesOfTheDisc)
{
    const QString log = run(ripAll(2));
    EXPECT_TRUE(log.contains("* 3 files created successffully, 0 failed.")) << log.toStdString();
    const QByteArray image = ripperReadFile(m_images + "/offset.bin");
    ASSERT_FALSE(image.isEmpty());
    for (int track = 1; track <= 3; ++track) {
        SCOPED_TRACE(track);
        const QString made = m_dir.path(QString("Music/%1 - CD Track.wav").arg(track, 2, 10, QChar('0')));
        const QByteArray expected = image.mid(qsizetype(kStarts[track - 1]) * 2352,
                                              qsizetype(kStarts[track] - kStarts[track - 1]) * 2352);
        const QByteArray data = ripperWavData(ripperReadFile(made));
        EXPECT_EQ(data.size(), expected.size()) << made.toStdString();
        EXPECT_TRUE(data == expected);
    }
    for (CMediaFile *file : m_tracks) {
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagRipError));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagConverting));
    }
    EXPECT_EQ(QDir(m_dir.path("Music")).entryList(QDir::Files | QDir::Hidden).size(), 3);
}

TEST_F(Ripper, Mp3TracksAreNamedByTheExpressionUnderTheDefaultFolder)
{
    auto request = ripAll(0);
    // Tags of the disc (as a lookup would give them) feed the folder levels of the expression.
    for (CMediaFile *file : m_tracks) {
        file->SetField(FieldArtist, "Band");
        file->SetField(FieldAlbum, "Disc");
    }
    const QString log = run(request);
    EXPECT_TRUE(log.contains("* 3 files created successffully, 0 failed.")) << log.toStdString();
    const QString folder = m_dir.path("Music/Band/Disc");
    EXPECT_EQ(
        QDir(folder).entryList(QDir::Files | QDir::Hidden, QDir::Name),
        QStringList({"Band - 01 - CD Track.mp3", "Band - 02 - CD Track.mp3", "Band - 03 - CD Track.mp3"}));
    for (int track = 1; track <= 3; ++track) {
        SCOPED_TRACE(track);
        const DecodedAudio decoded =
            decodeAudio(folder + QString("/Band - %1 - CD Track.mp3").arg(track, 2, 10, QChar('0')));
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        const double seconds = (kStarts[track] - kStarts[track - 1]) / 75.0;
        // LAME's frame header tells the decoder its delay and padding; a frame is 26 ms.
        EXPECT_NEAR(decoded.samples / 44100.0, seconds, 0.03);
        // Each track's LAME frame holds the CRC of its own frames, not of the tracks before.
        const InfoFrame info = readInfoFrame(
            ripperReadFile(folder + QString("/Band - %1 - CD Track.mp3").arg(track, 2, 10, QChar('0'))));
        EXPECT_TRUE(info.crcOk);
        EXPECT_TRUE(info.musicCrcOk) << "stored " << info.musicCrc;
    }
    // Nothing is written beside the disc image.
    EXPECT_EQ(QDir(m_images).entryList(QDir::Files).size(), 10);
}

// A disc with a data track after its audio (as a CD-Extra disc has) lists every track; the
// ripper rips the audio and refuses the data track.
TEST_F(Ripper, TheDataTrackIsListedAndRefused)
{
    const char letter = cueimage::addDrive(m_images + "/data.cue");
    ASSERT_NE(letter, 0);
    const std::optional<CdAudioTrackList> list = ReadCdAudioTrackList(letter);
    ASSERT_TRUE(list.has_value());
    EXPECT_EQ(list->first, 1);
    EXPECT_EQ(list->last, 3);
    EXPECT_EQ(list->seconds, (std::vector<int>{2, 2, 3}));
    auto request = CConverter::Create(1);
    QString text, name;
    EXPECT_TRUE(request->GetBuiltInPreset(2, &text, &name));
    const QString root = cdrom::CdDriveRegistry::instance().rootOf(letter);
    for (int track = list->first; track <= list->last; ++track) {
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(root + QString("/Track %1.cda").arg(track));
        ASSERT_NE(file, nullptr);
        file->SetCdTrack(track, list->seconds[size_t(track - list->first)]);
        m_tracks.push_back(file);
        request->AddFile(file);
    }
    const QString log = run(request);
    EXPECT_TRUE(log.contains(root + "/Track 3.cda\r\n\tUnable to decode this file format\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("* 2 files created successffully, 1 failed.")) << log.toStdString();
    EXPECT_FALSE(m_tracks[0]->HasFlag(CMediaFile::FlagRipError));
    EXPECT_FALSE(m_tracks[1]->HasFlag(CMediaFile::FlagRipError));
    EXPECT_TRUE(m_tracks[2]->HasFlag(CMediaFile::FlagRipError));
    EXPECT_EQ(QDir(m_dir.path("Music")).entryList(QDir::Files | QDir::Hidden, QDir::Name),
              QStringList({"01 - CD Track.wav", "02 - CD Track.wav"}));
}

} // namespace
