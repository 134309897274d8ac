/*
 * Runs whole conversions through CConverter and checks their results. These include the progress
 * log's exact text and summaries, the flags on source files, tags and pictures as mutagen reads
 * them, and lengths found by decoding. They also include bit-exact WAV copies, MP3 CRCs, the
 * queuing and racing of several requests, cancelling, and the settings text. Each test builds a
 * request with CConverter::Create, sets fields such as m_exp and m_settings.type, adds media
 * files, queues the request and waits for all conversions. The fixture's TearDown cancels and
 * waits before removing from the media file map the files a test opened. Its run helper returns
 * only the log text that the request added.
 */
#include "EncodeDriver.h"
#include "FfmpegDecode.h"
#include "KeyText.h"
#include "LameTag.h"
#include "OperationFakes.h"
#include "TagTestSupport.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "platform/files/Shell.h"

#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "transcoding/ConversionLog.h"
#include "transcoding/Converter.h"
#include "transcoding/ConverterHost.h"
#include "transcoding/KeyExchange.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>

#include <gtest/gtest.h>

#include <atomic>
#include <map>
#include <thread>

using namespace Transcoding;

namespace {

// The bytes of a WAV file's data chunk.
QByteArray wavData(const QByteArray &wav)
{
    // The search starts at offset 12, past the RIFF header. The 8 bytes of the chunk's id and size
    // are skipped, and a file with no data chunk gives an empty result.
    const qsizetype at = wav.indexOf("data", 12);
    if (at < 0)
        return {};
    return wav.mid(at + 8);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // An unreadable file reads as empty.
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Title, artist, album and the picture's digest as mutagen reads them, from an ID3v2 tag or from
// Vorbis comments.
std::map<QString, QString> mutagenBasics(const QString &path)
{
    const QJsonObject tags = mutagenTags(path);
    std::map<QString, QString> out;
    // The JSON is read in one of two shapes: an id3 object keyed by frame, or else a comments list
    // of key and value pairs.
    if (tags.contains("id3") && tags["id3"].isObject()) {
        const QJsonObject frames = tags["id3"].toObject()["frames"].toObject();
        // Only the first value of each frame counts, and only the first picture's digest.
        for (const auto &[frame, name] : {std::pair{"TIT2", "title"}, {"TPE1", "artist"}, {"TALB", "album"}})
            out[name] = frames[frame].toArray().first().toString();
        out["picture"] = tags["id3"].toObject()["pictures"].toArray().first().toObject()["md5"].toString();
    } else {
        for (const QJsonValue &pair : tags["comments"].toArray()) {
            // Comment keys are matched without regard to case.
            const QString key = pair.toArray().at(0).toString().toLower();
            if (key == "title" || key == "artist" || key == "album")
                out[key] = pair.toArray().at(1).toString();
        }
        out["picture"] = tags["pictures"].toArray().first().toObject()["md5"].toString();
    }
    return out;
}

class Converter : public testing::Test {
protected:
    void TearDown() override
    {
        CancelAndWaitForConversions();
        for (CMediaFile *file : m_files)
            CMediaFileMap::instance().RemoveFile(file);
    }
    CMediaFile *open(const QString &path)
    {
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        // A null file is not recorded; the tests assert on it themselves.
        if (file)
            m_files.push_back(file);
        return file;
    }
    // Runs one request to its end; the log text it added.
    QString run(const SmPtr<CConverter> &request)
    {
        GetProgressLog().takeNewText(); // the text of earlier runs goes
        QString why;
        EXPECT_TRUE(request->QueueRequest(&why)) << why.toStdString();
        WaitForConversions();
        return GetProgressLog().takeNewText();
    }
    TempDir m_dir;
    std::vector<CMediaFile *> m_files;
};

TEST_F(Converter, ConvertsGoodFilesAndReportsTheOthers)
{
    const QString wav = m_dir.copyFixture("long.wav", "in/a.wav");
    const QString flac = m_dir.copyFixture("tagged.flac", "in/b.flac");
    // PNG bytes under an .ogg name, which no decoder takes.
    const QString png = m_dir.write("in/c.ogg", QByteArray("\x89PNG\r\n\x1a\n", 8) + QByteArray(200, 'x'));
    const QString gone = m_dir.write("in/d.mp3", "x");
    const QString mp3 = m_dir.copyFixture("tagged.mp3", "in/e.mp3");
    auto request = CConverter::Create(0);
    request->m_exp = "Cnv. <fn>";
    request->m_settings.type = 0;
    // Files that fail to open come first: their lines come from the decode thread, the others'
    // from the encoder's, so only this order is fixed.
    CMediaFile *files[5] = {open(png), open(gone), open(wav), open(flac), open(mp3)};
    for (CMediaFile *file : files) {
        ASSERT_NE(file, nullptr);
        request->AddFile(file);
    }
    // Removed after AddFile, so the request holds a file that can no longer be opened; four
    // sources stay in the folder.
    QFile::remove(gone);
    const QString log = run(request);
    const QString in = m_dir.path("in");
    // The exact text: first the two files that fail to open, then each created file by its full
    // path, then a summary of 3 made and 2 failed.
    EXPECT_EQ(log.toStdString(), QString("* Preparing to encode 5 files\r\n" + png +
                                         "\r\n\tUnable to decode this file format\r\n" + gone +
                                         "\r\n\tFailed to open file for decoding\r\n" + in +
                                         "/Cnv. a.mp3\r\n\tSuccessfully created.\r\n" + in +
                                         "/Cnv. b.mp3\r\n\tSuccessfully created.\r\n" + in +
                                         "/Cnv. e.mp3\r\n\tSuccessfully created.\r\n"
                                         "\r\n* 3 files created successffully, 2 failed.\r\n\r\n")
                                     .toStdString());
    // The finished status of a run that ends on its own is Completed.
    EXPECT_EQ(GetProgressLog().finishedStatus(), "Completed");
    // Both files that could not be opened carry the failed flag, and the three that were converted
    // do not.
    EXPECT_TRUE(files[0]->HasFlag(CMediaFile::FlagConvertFailed));
    EXPECT_TRUE(files[1]->HasFlag(CMediaFile::FlagConvertFailed));
    EXPECT_FALSE(files[2]->HasFlag(CMediaFile::FlagConvertFailed));
    EXPECT_FALSE(files[3]->HasFlag(CMediaFile::FlagConvertFailed));
    EXPECT_FALSE(files[4]->HasFlag(CMediaFile::FlagConvertFailed));
    // The new files carry their sources' tags and pictures, as an independent reader sees them.
    for (const auto &[made, source] :
         {std::pair{in + "/Cnv. b.mp3", flac}, std::pair{in + "/Cnv. e.mp3", mp3}}) {
        const auto want = mutagenBasics(source);
        // The sources must have a title and a picture, so that the equality below compares
        // something.
        ASSERT_FALSE(want.at("title").isEmpty());
        ASSERT_FALSE(want.at("picture").isEmpty());
        EXPECT_EQ(mutagenBasics(made), want) << made.toStdString();
    }
    // No file keeps the converting flag once the run ends.
    for (CMediaFile *file : files)
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagConverting));
    for (const auto &[made, source] :
         {std::pair{in + "/Cnv. a.mp3", wav}, std::pair{in + "/Cnv. b.mp3", flac},
          std::pair{in + "/Cnv. e.mp3", mp3}}) {
        const ProbeResult got = probe(made), want = probe(source);
        // Without ffprobe, the rest of the test is skipped.
        if (!got.ok)
            GTEST_SKIP() << "ffprobe is not available";
        EXPECT_EQ(got.codec, "mp3");
        // Counted by decoding: at 8 kHz LAME writes no frame-count header, so ffprobe's figure
        // is a guess from the size. An MP3 frame there lasts 72 ms, and the encoder's delay and
        // padding count in.
        const DecodedAudio decoded = decodeAudio(made), original = decodeAudio(source);
        ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
        // The sample rates of source and output must match before the durations are compared.
        ASSERT_TRUE(original.ok && want.rate > 0 && got.rate == want.rate);
        // Both durations, in seconds, must agree within 0.2 s.
        EXPECT_NEAR(double(decoded.samples) / got.rate, double(original.samples) / want.rate, 0.2)
            << made.toStdString();
    }
    // No temporary file is left beside the new ones.
    EXPECT_EQ(QDir(in).entryList(QDir::Files | QDir::Hidden).size(), 7);
}

// A RIFF WAVE file of PCM samples as given.
QByteArray wavFile(const QByteArray &pcm, int rate, int channels, int bits)
{
    const auto le = [](uint32_t v, int bytes) {
        QByteArray out;
        for (int i = 0; i < bytes; ++i)
            out.append(char((v >> (8 * i)) & 0xFF));
        return out;
    };
    // Bytes per frame: 24-bit stereo gives 6, and so a byte rate of 264600 at 44100 Hz.
    const int align = channels * bits / 8;
    return "RIFF" + le(uint32_t(36 + pcm.size()), 4) + "WAVEfmt " + le(16, 4) + le(1, 2) + le(channels, 2) +
           le(rate, 4) + le(rate * align, 4) + le(align, 2) + le(bits, 2) + "data" +
           le(uint32_t(pcm.size()), 4) + pcm;
}

TEST_F(Converter, WavToWavKeepsTheSourcesSampleWidthBitExact)
{
    // 24-bit stereo whose samples use all three bytes, the low one too.
    QByteArray pcm24;
    for (int i = 0; i < 9000; ++i) {
        // Two channel values per frame that change with every frame; each is written as three
        // little-endian bytes.
        for (const int32_t value : {i * 731 - 3'000'000, 5'000'000 - i * 997}) {
            pcm24.append(char(value & 0xFF))
                .append(char((value >> 8) & 0xFF))
                .append(char((value >> 16) & 0xFF));
        }
    }
    struct Case {
        const char *name;
        QString source;
        int bits;
    };
    const Case cases[] = {
        {"8-bit mono", m_dir.copyFixture("long.wav", "a.wav"), 8},
        {"24-bit stereo", m_dir.write("b.wav", wavFile(pcm24, 44100, 2, 24)), 24},
    };
    auto request = CConverter::Create(0);
    request->m_exp = "Cnv. <fn>";
    request->m_settings.type = 2;
    for (const Case &c : cases)
        request->AddFile(open(c.source));
    const QString log = run(request);
    EXPECT_TRUE(log.contains("2 files created successffully, 0 failed.")) << log.toStdString();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QByteArray source = readFile(c.source);
        const QByteArray made = readFile(m_dir.path("Cnv. " + QFileInfo(c.source).fileName()));
        ASSERT_GE(made.size(), 44);
        // Offset 34 is the bits-per-sample field of the 44-byte header.
        EXPECT_EQ(uint8_t(made[34]), c.bits) << "bits per sample";
        // Bytes 20 to 35 are the body of the format chunk.
        EXPECT_EQ(made.mid(20, 16), source.mid(20, 16)) << "the same format chunk";
        const QByteArray data = wavData(source);
        ASSERT_FALSE(data.isEmpty());
        EXPECT_EQ(wavData(made).size(), data.size());
        // The data chunk must match byte for byte.
        EXPECT_TRUE(wavData(made) == data);
    }
}

// Videos whose picture runs 10 s and whose sound stops at 8.5 s: the soundtrack converts whole.
TEST_F(Converter, SoundtrackOfAVideoLongerThanItsSoundConvertsToTheSoundsLength)
{
    for (const char *clip : {"decode/clip-wmv2-wma.wmv", "decode/clip-mpeg4-aac.mp4"}) {
        // Type 2 makes WAV and type 0 makes MP3, as the names of the made files below show.
        for (int type : {2, 0}) {
            SCOPED_TRACE(std::string(clip) + (type ? " to WAV" : " to MP3"));
            const QString source =
                m_dir.copyFixture(clip, QString("%1/%2").arg(type).arg(QFileInfo(clip).fileName()));
            auto request = CConverter::Create(0);
            request->m_exp = "Cnv. <fn>";
            request->m_settings.type = type;
            request->AddFile(open(source));
            const QString log = run(request);
            EXPECT_TRUE(log.contains("1 file created successffully, 0 failed.")) << log.toStdString();
            const QString made = QFileInfo(source).path() + "/Cnv. " + QFileInfo(source).completeBaseName() +
                                 (type ? ".wav" : ".mp3");
            const DecodedAudio decoded = decodeAudio(made);
            ASSERT_TRUE(decoded.ok) << decoded.error.toStdString();
            // 8.5 s at 8 kHz; AAC and WMA frames and MP3's delay are below 0.3 s.
            EXPECT_NEAR(double(decoded.samples) / 8000, 8.5, 0.3);
        }
    }
}

// LAME 3.100 keeps the music CRC across lame_init_bitstream: each file of a request must carry
// the CRC of its own frames, checked here by our own CRC over them.
TEST_F(Converter, EveryMp3OfARequestCarriesTheMusicCrcOfItsOwnFrames)
{
    auto request = CConverter::Create(0);
    request->m_exp = "Cnv. <fn>";
    request->m_settings.type = 0;
    for (int i = 0; i < 3; ++i) {
        // Lengths of 44100, 64100 and 84100 frames give each file a different set of frames.
        const QByteArray pcm = musicLikePcm(44100, 2, 44100 + 20000 * i);
        request->AddFile(open(m_dir.write(QString("in%1.wav").arg(i), wavFile(pcm, 44100, 2, 16))));
    }
    const QString log = run(request);
    EXPECT_TRUE(log.contains("3 files created successffully, 0 failed.")) << log.toStdString();
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const InfoFrame info = readInfoFrame(readFile(m_dir.path(QString("Cnv. in%1.mp3").arg(i))));
        ASSERT_TRUE(info.found);
        EXPECT_TRUE(info.crcOk);
        EXPECT_TRUE(info.musicCrcOk) << "stored " << info.musicCrc;
        // The frame count stored in the info frame must match the audio frames found in the file.
        EXPECT_EQ(int(info.frames), info.audioFrames);
    }
}

// A file that fails while it is decoded or encoded is named by its full path in the log.
TEST_F(Converter, ALogLineOfAFailedFileNamesTheFile)
{
    QFile flac(fixturePath("decode/source.flac"));
    ASSERT_TRUE(flac.open(QIODevice::ReadOnly));
    const QByteArray whole = flac.readAll();
    // The first half of a valid FLAC file.
    const QString cut = m_dir.write("in/cut.flac", whole.left(whole.size() / 2));
    // A WAV without samples gives the encoder nothing to make a file of.
    const QString empty = m_dir.write("in/empty.wav", wavFile(QByteArray(), 44100, 2, 16));
    auto request = CConverter::Create(0);
    request->m_exp = "Cnv. <fn>";
    request->m_settings.type = 0;
    request->AddFile(open(cut));
    request->AddFile(open(empty));
    const QString log = run(request);
    // The cut file fails in decoding and the empty WAV in encoding; each line names the file by
    // its full path.
    EXPECT_TRUE(log.contains(cut + "\r\n\tAn error occured while decoding file. File aborted.\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains(empty + "\r\n\tAn error occured while encoding new file. File aborted.\r\n"))
        << log.toStdString();
    EXPECT_TRUE(log.contains("0 files created successffully, 2 failed.")) << log.toStdString();
}

// What the converter says of a new file names the file it makes, never the temporary name it is
// written under: a target folder it cannot write into, and values the new file's format cannot
// keep (said in the window's status line).
TEST_F(Converter, WhatItSaysOfANewFileNamesTheNewFile)
{
    Upstairs up;
    const QString flac = m_dir.copyFixture("tagged.flac", "in/e.flac");
    // A row an MP3 file's tag does not keep and a FLAC file's does, given to the source before
    // the conversion.
    CMediaFile *mp3 = open(m_dir.copyFixture("tone.mp3", "probe.mp3"));
    CMediaFile *source = open(flac);
    ASSERT_TRUE(mp3->ReadTags(true));
    ASSERT_TRUE(source->ReadTags(true));
    int refused = -1;
    // Scans rows from FieldTrack for the first writable row that the MP3 file refuses and the FLAC
    // source accepts.
    for (int row = FieldTrack; row < kFieldCount && refused < 0; ++row)
        if (g_Fields[row].IsWritable && !mp3->FieldRefusal(row).isEmpty() &&
            source->FieldRefusal(row).isEmpty())
            refused = row;
    ASSERT_GE(refused, 0) << "an MP3 file keeps every row a FLAC file keeps";
    // The value is set on the source before the conversion, so the MP3 output cannot keep it.
    ASSERT_TRUE(source->SetField(refused, QStringLiteral("7")));
    // A plain file named blocker stands where the first case's expression wants a folder.
    m_dir.write("in/blocker", "a file where the converter wants a folder");
    struct Case {
        const char *what;
        const char *expression;
        int type;
        const char *made;   // the new file, in in/
        const char *saying; // the log's line of it
    };
    const Case cases[] = {
        {"a folder that cannot be written", "blocker/Cnv. <fn>", 2, "blocker/Cnv. e.wav",
         "Could not open file for writing. File aborted."},
        {"a value an MP3 file does not keep", "Cnv. <fn>", 0, "Cnv. e.mp3", "Successfully created."},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        // Cleared for each case, so each case checks only its own sentences.
        up.errors.clear();
        auto request = CConverter::Create(0);
        request->m_exp = QLatin1String(c.expression);
        request->m_settings.type = c.type;
        request->AddFile(source);
        const QString log = run(request);
        // Paths in the log are full paths under in/.
        const QString made = m_dir.path("in/") + QLatin1String(c.made);
        EXPECT_TRUE(log.contains(made + "\r\n\t" + QLatin1String(c.saying))) << log.toStdString();
        // The temporary prefix must appear nowhere in the log and nowhere in the sentences about
        // values that were not kept.
        EXPECT_FALSE(log.contains(QLatin1String(platform::kTempPrefix))) << log.toStdString();
        for (const QString &sentence : up.errors.unkept()) {
            EXPECT_FALSE(sentence.contains(QLatin1String(platform::kTempPrefix))) << sentence.toStdString();
            // Each such sentence names the made file.
            EXPECT_TRUE(sentence.contains(QFileInfo(made).fileName())) << sentence.toStdString();
        }
        // Only the MP3 case has a value that the new format cannot keep.
        if (c.type == 0) {
            EXPECT_FALSE(up.errors.unkept().empty()) << "the value the MP3 file did not keep was not said";
        }
    }
}

TEST_F(Converter, RefusesAnEmptyRequestAndMissingAttributes)
{
    auto empty = CConverter::Create(0);
    QString why;
    EXPECT_FALSE(empty->QueueRequest(&why));
    // An empty request is refused with this reason.
    EXPECT_EQ(why, "No files to encode");

    auto request = CConverter::Create(0);
    // The file offers no album to fill the expression, so the whole request is refused and nothing
    // is flagged.
    request->m_exp = "<album>";
    CMediaFile *file = open(m_dir.copyFixture("long.wav", "a.wav"));
    request->AddFile(file);
    EXPECT_FALSE(request->QueueRequest(&why));
    EXPECT_EQ(why, "The filenaming expression requires attributes that are missing in one or more files.");
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagConverting));
    empty->Discard();
    request->Discard();
}

TEST_F(Converter, SecondRequestWaitsThenRuns)
{
    auto first = CConverter::Create(0), second = CConverter::Create(0);
    for (auto *r : {&first, &second}) {
        (*r)->m_exp = "Cnv. <fn>";
        (*r)->m_settings.type = 2;
    }
    first->AddFile(open(m_dir.copyFixture("long.wav", "a.wav")));
    second->AddFile(open(m_dir.copyFixture("long.wav", "b.wav")));
    GetProgressLog().takeNewText(); // the text of earlier runs goes
    QString why;
    ASSERT_TRUE(first->QueueRequest(&why));
    ASSERT_TRUE(second->QueueRequest(&why));
    WaitForConversions();
    const QString log = GetProgressLog().takeNewText();
    // The second request, queued while the first runs, is logged as queued; each request then logs
    // its own summary.
    EXPECT_TRUE(log.contains("* New request queued\r\n"));
    EXPECT_EQ(log.count("1 file created successffully, 0 failed."), 2) << log.toStdString();
    EXPECT_TRUE(QFile::exists(m_dir.path("Cnv. a.wav")));
    EXPECT_TRUE(QFile::exists(m_dir.path("Cnv. b.wav")));
    // Once every conversion is done, the converter reports that it is idle.
    EXPECT_FALSE(IsConverting());
}

// The progress log follows a run: the file being encoded by name, its bar, and the share of the
// run's files done; a second run starts from empty bars, not from the first one's "Completed".
TEST_F(Converter, ProgressLogShowsTheFileItsProgressAndTheFilesDone)
{
    auto first = CConverter::Create(0);
    first->m_exp = "Cnv. <fn>";
    first->m_settings.type = 2;
    for (const char *name : {"a.wav", "b.wav", "c.wav"})
        first->AddFile(open(m_dir.copyFixture("long.wav", name)));
    struct Seen {
        QString status;
        int overall;
        int file;
    };
    // The log as each new file is placed, seen where the new file is given its row.
    struct Host : ConverterHost {
        std::vector<Seen> seen; // the encoder's thread only, read after the run
        bool confirm(const QString &) override { return true; }
        void insertFile(const QString &, CMediaFile *) override
        {
            ConversionLog &log = GetProgressLog();
            // progress(0) is the run's share of files done and progress(1) the current file's bar,
            // both on a scale of 0 to 255.
            seen.push_back({log.statusText(), log.progress(0), log.progress(1)});
        }
        void removeFile(CMediaFile *) override {}
        bool selectionHasCdTrack() override { return false; }
        bool selectCdTracks() override { return false; }
        void openDrive(const QString &) override {}
    } host;
    // Installed for the first run only and removed before the second.
    SetConverterHost(&host);
    const std::vector<Seen> &seen = host.seen;
    first->m_opn = 1; // each new file gets a row
    run(first);
    SetConverterHost(nullptr);
    // With m_opn at 1, the host gets one insertFile call per new file.
    ASSERT_EQ(seen.size(), 3u);
    const QString names[] = {"a.wav", "b.wav", "c.wav"};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(seen[size_t(i)].status, names[i]);
        // i * 255 / 3 gives 0, 85 and 170 for the three files.
        EXPECT_EQ(seen[size_t(i)].overall, i * 255 / 3); // the files placed before this one
        EXPECT_GT(seen[size_t(i)].file, 0);
    }
    // After the run, the log reads Completed with both bars full at 255.
    EXPECT_EQ(GetProgressLog().statusText(), "Completed");
    EXPECT_EQ(GetProgressLog().progress(0), 255);
    EXPECT_EQ(GetProgressLog().progress(1), 255);

    // The next run is held before its file until `release`: meanwhile the log is a new run's.
    auto second = CConverter::Create(0);
    second->m_exp = "Cnv. <fn>";
    second->m_settings.type = 2;
    second->AddFile(open(m_dir.copyFixture("long.wav", "d.wav")));
    std::atomic<bool> release{false};
    // Holds the file while release is false, so the waiting run must already show a fresh log.
    second->m_hasPendingActions = [&release](const CMediaFile *) { return !release.load(); };
    QString why;
    ASSERT_TRUE(second->QueueRequest(&why)) << why.toStdString();
    // The new run has cleared the first run's finished status and its bars.
    EXPECT_TRUE(GetProgressLog().finishedStatus().isEmpty());
    EXPECT_NE(GetProgressLog().statusText(), "Completed");
    EXPECT_EQ(GetProgressLog().progress(0), 0);
    EXPECT_EQ(GetProgressLog().progress(1), 0);
    // Lets the held file through so the second run can finish.
    release = true;
    WaitForConversions();
    EXPECT_EQ(GetProgressLog().finishedStatus(), "Completed");
    EXPECT_TRUE(QFile::exists(m_dir.path("Cnv. d.wav")));
}

TEST_F(Converter, CancelFailsEveryWaitingFile)
{
    auto first = CConverter::Create(0), second = CConverter::Create(0);
    std::vector<CMediaFile *> files;
    for (auto *r : {&first, &second}) {
        (*r)->m_exp = "Cnv. <fn>";
        (*r)->m_settings.type = 0;
    }
    for (int i = 0; i < 3; ++i) {
        files.push_back(open(m_dir.copyFixture("long.wav", QString("a%1.wav").arg(i))));
        first->AddFile(files.back());
    }
    files.push_back(open(m_dir.copyFixture("long.wav", "b.wav")));
    second->AddFile(files.back());
    QString why;
    ASSERT_TRUE(first->QueueRequest(&why));
    ASSERT_TRUE(second->QueueRequest(&why));
    CancelAndWaitForConversions();
    // The finished status names the cancel.
    EXPECT_EQ(GetProgressLog().finishedStatus(), "Cancelled");
    for (CMediaFile *file : files)
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagConverting));
    // The second request's file is marked failed by the cancel, and its output is never made.
    EXPECT_TRUE(files.back()->HasFlag(CMediaFile::FlagConvertFailed));
    EXPECT_FALSE(QFile::exists(m_dir.path("Cnv. b.mp3")));
    // No temporary file survives the cancel.
    for (const QString &name : QDir(m_dir.path()).entryList(QDir::Files | QDir::Hidden))
        EXPECT_FALSE(name.endsWith(".tmp")) << name.toStdString();
}

} // namespace

namespace {

TEST_F(Converter, TwoRacingRequestsStartOneSupervisor)
{
    auto first = CConverter::Create(0), second = CConverter::Create(0);
    for (auto *r : {&first, &second}) {
        (*r)->m_exp = "Cnv. <fn>";
        (*r)->m_settings.type = 2;
    }
    first->AddFile(open(m_dir.copyFixture("long.wav", "a.wav")));
    second->AddFile(open(m_dir.copyFixture("long.wav", "b.wav")));
    GetProgressLog().takeNewText(); // the text of earlier runs goes
    std::atomic<int> ready{0};
    // Spins until both threads are ready, so the two QueueRequest calls race.
    auto start = [&](SmPtr<CConverter> request) {
        ++ready;
        while (ready < 2) {
        }
        QString why;
        EXPECT_TRUE(request->QueueRequest(&why));
    };
    std::thread a(start, first), b(start, second);
    a.join();
    b.join();
    WaitForConversions();
    const QString log = GetProgressLog().takeNewText();
    // Exactly one request is logged as queued behind the other, and both still prepare their file;
    // the singular line carries a trailing space.
    EXPECT_EQ(log.count("* New request queued\r\n"), 1) << log.toStdString();
    EXPECT_EQ(log.count("* Preparing to encode 1 file \r\n"), 2) << log.toStdString();
    EXPECT_TRUE(QFile::exists(m_dir.path("Cnv. a.wav")));
    EXPECT_TRUE(QFile::exists(m_dir.path("Cnv. b.wav")));
}

TEST(ConverterText, DescribesItsOptions)
{
    auto request = CConverter::Create(0);
    request->m_exp = "Cnv. <fn>";
    request->m_ovw = 1;
    request->m_opn = 0;
    QString text;
    request->DescribeRequest(text);
    EXPECT_EQ(text,
              "+ Encode To:  \"Cnv. <fn>\"\r\n+ Overwite existing files\r\n+ Don't open new files\r\n\r\n");
    request->m_mov = CConverter::MoveReplace;
    request->m_ovw = 0;
    request->m_opn = 1;
    request->m_del = 1;
    text.clear();
    request->DescribeRequest(text);
    // Replacing drops the expression line, and opn at 1 and ovw at 0 add no line.
    EXPECT_EQ(text, "+ Replace original files\r\n+ Delete original files if successful\r\n\r\n");
    request->m_settings.type = 3; // ogg has no encoder
    text.clear();
    request->DescribeRequest(text);
    // With such a type the description is empty.
    EXPECT_TRUE(text.isEmpty());
    request->Discard();
}

} // namespace

namespace {

TEST(ConverterText, SettingsLoadDefaultsAndStoreOnlyChanges)
{
    for (int mode : {0, 1}) {
        auto request = CConverter::Create(mode);
        // Only del and enc are given, so every other setting must keep its default.
        QString text = "del:1\r\nenc:wav\r\n";
        {
            KeyText keys(&text, false);
            KeyExchangeOver<KeyText> exchange(&keys);
            request->SerializeSettings(&exchange);
        }
        EXPECT_EQ(request->m_mov, int(CConverter::MoveNew));
        EXPECT_EQ(request->m_opn, 1);
        EXPECT_EQ(request->m_del, 1);
        // enc:wav loads as type 2.
        EXPECT_EQ(request->m_settings.type, 2);
        // The default expression depends on the mode.
        EXPECT_EQ(request->m_exp, mode == 0
                                      ? QString("Cnv. <fn>")
                                      : QString("DEF:{<band|artist>\\}{{(<year>) }<album>\\}{<artist> - }"
                                                "{<track> - }{<title>|CD Track}"));
        request->m_ovw = 1;
        QString stored;
        {
            KeyText keys(&stored, true);
            KeyExchangeOver<KeyText> exchange(&keys);
            request->SerializeSettings(&exchange);
        }
        EXPECT_TRUE(stored.contains("del:1\r\n"));
        EXPECT_TRUE(stored.contains("ovw:1\r\n"));
        EXPECT_TRUE(stored.contains("enc:wav\r\n"));
        // Storing writes only values that differ from their defaults, so mov and exp, left at
        // theirs, are absent.
        EXPECT_FALSE(stored.contains("mov:")) << stored.toStdString();
        EXPECT_FALSE(stored.contains("exp:")) << stored.toStdString();
        request->Discard();
    }
}

} // namespace
