// Length, bit rate, sample rate and channels of a file several seconds long, one per back-end
// family, against what FFmpeg says of the same file (tests/data/long-fixtures.json, written by
// describe-long.py when the fixtures are made, so the tests do not need ffprobe).
//
// How close is close enough:
// - length: the program keeps whole seconds, cut or rounded by the library, so the stored
//   figure must be less than one second away from the seconds FFmpeg decodes;
// - bit rate: compared with FFmpeg's payload rate (the audio packets' bytes over the length).
//   Some readers also count the container (Ogg pages, Matroska clusters, FLAC frame
//   headers) and all keep whole kbit/s, so the stored figure may be 2 kbit/s or 2 % away,
//   whichever is more;
// - sample rate exactly (DSD as its 1-bit rate), channels as mono or stereo.
//
// The properties are the audio's own, whatever else the file holds: some rows are made at test
// time from a fixture given a large cover (whose audio is the fixture's), or as films whose
// audio is encoded at a constant rate, so that its rate is known.

#include "TagTestSupport.h"
#include "ToolRun.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

// How a row's file is made at test time; None: the fixture as it is.
enum class Make {
    None,
    LargeCover,      // the fixture given a cover of 2 MB by mutagen
    LargeAttachment, // the Matroska fixture given a cover of 8 MB by mkvmerge
    LateAudioFilm,   // a 720p film by ffmpeg whose AC-3 audio (192 kbit/s) starts 0.3 s late
    StatisticsFilm,  // a 720p film with Opus audio at 96 kbit/s, laid out by mkvmerge (its BPS tags)
    FfmpegFilm,      // the same film by ffmpeg alone: no statistics, and no rate in Opus frames
    FfmpegMp3Film,   // the same with VBR MP3 audio: its frames' rates are not the stream's
    LongVbrMp3,      // 2.6 minutes of VBR MP3 frames without a Xing frame, written by the test
    CopiedStatistics // the mkvmerge film with its audio encoded again by ffmpeg, which copies the old BPS
};

// The audio of a film made at test time, which long-fixtures.json does not describe.
struct FilmAudio {
    double seconds = 0;
    double kbps = 0; // 0: the file tells no rate of its audio, and none is shown
    int sampleRate = 0;
    int channels = 0;
};

struct PropertyCase {
    const char *name;
    const char *fixture; // the fixture described in long-fixtures.json (null for films)
    uint16_t kind;       // which back-end family the factory must pick
    Make make = Make::None;
    FilmAudio film = {};
};

const std::vector<PropertyCase> &propertyCases()
{
    static const std::vector<PropertyCase> cases = {
        {"Mp3Vbr", "long-vbr.mp3", TagKindId3v2}, // length from the Xing header
        {"Mp3Cbr", "long-cbr.mp3", TagKindId3v2}, // no Xing header: length from the file size
        {"AdtsAac", "long.aac", TagKindId3v2},
        {"Flac", "long.flac", TagKindXiph},
        {"Vorbis", "long.ogg", TagKindXiph},
        {"Opus", "long.opus", TagKindXiph},
        {"Speex", "long.spx", TagKindXiph},
        {"Musepack", "long.mpc", TagKindApe},
        {"MonkeysAudio", "long.ape", TagKindApe},
        {"WavPack", "long.wv", TagKindOther},
        {"TrueAudio", "long.tta", TagKindOther},
        {"Wav", "long.wav", TagKindOther},
        {"Aiff", "long.aiff", TagKindOther},
        {"Dsf", "long.dsf", TagKindOther},
        {"Dsdiff", "long.dff", TagKindOther},
        {"Matroska", "long.mka", TagKindOther},
        {"Shorten", "long.shn", TagKindOther},
        {"Mp4", "long.m4a", TagKindMp4},
        {"WindowsMedia", "long.wma", TagKindWindowsMedia},
        // Files whose declared figures are not the audio's: FFmpeg's ALAC cookie gives the PCM
        // rate as its average; a VBR MP3 stream's first frame tells a rate that is not the
        // stream's, in an MP3 file without a Xing frame (nor is the length from it) and in
        // Matroska; FFmpeg's Ogg FLAC header counts no samples.
        {"AlacByFfmpeg", "long-alac.m4a", TagKindMp4},
        {"Mp3VbrWithoutXing", "long-noxing.mp3", TagKindId3v2},
        {"Mp3VbrInMatroskaByMkvmerge", "long-mp3-mkvmerge.mka", TagKindOther},
        {"Mp3VbrInMatroskaByFfmpeg", "long-mp3-ffmpeg.mka", TagKindOther},
        {"OggFlacByFfmpeg", "long-ffmpeg.oga", TagKindXiph},
        {"VorbisLargeCover", "long.ogg", TagKindXiph, Make::LargeCover},
        {"OpusLargeCover", "long.opus", TagKindXiph, Make::LargeCover},
        {"FlacLargeCover", "long.flac", TagKindXiph, Make::LargeCover},
        {"Mp4LargeCover", "long.m4a", TagKindMp4, Make::LargeCover},
        {"MatroskaLargeAttachment", "long.mka", TagKindOther, Make::LargeAttachment},
        {"FilmAudioStartsLate", nullptr, TagKindOther, Make::LateAudioFilm, {3.0, 192, 48000, 2}},
        {"FilmWithStatistics", nullptr, TagKindOther, Make::StatisticsFilm, {3.0, 96, 48000, 2}},
        {"FilmWithoutStatistics", nullptr, TagKindOther, Make::FfmpegFilm, {3.0, 0, 48000, 2}},
        {"FilmWithVbrMp3WithoutStatistics", nullptr, TagKindOther, Make::FfmpegMp3Film, {3.0, 0, 48000, 2}},
        // Too long to count every frame: its rate is estimated from frames read across it. 6,000
        // frames of 1,152 samples at 44.1 kHz, 1,666,627 bytes (see writeLongVbrMp3).
        {"Mp3VbrWithoutXingLong", nullptr, TagKindId3v2, Make::LongVbrMp3, {156.735, 85.07, 44100, 2}},
        {"FilmWithCopiedStatistics", nullptr, TagKindOther, Make::CopiedStatistics, {3.0, 0, 48000, 2}},
    };
    return cases;
}

// The fixtures' entries of long-fixtures.json by file name.
const QJsonArray &describedFiles()
{
    static const QJsonArray files = [] {
        QFile json(fixturePath(QStringLiteral("long-fixtures.json")));
        if (!json.open(QIODevice::ReadOnly))
            return QJsonArray();
        return QJsonDocument::fromJson(json.readAll()).object().value(QStringLiteral("long")).toArray();
    }();
    return files;
}

QJsonObject described(const QString &fixture)
{
    for (const QJsonValue &entry : describedFiles())
        if (entry.toObject().value(QStringLiteral("file")).toString() == fixture)
            return entry.toObject();
    return {};
}

class AudioProperties : public testing::TestWithParam<PropertyCase> {};

void PrintTo(const PropertyCase &c, std::ostream *os)
{
    *os << c.name;
}

void runs(const QString &program, const QStringList &arguments)
{
    const ToolOutput o = runTool(program, arguments);
    ASSERT_EQ(o.exitCode, 0) << program.toStdString() << ": " << o.err.constData();
}

// Three seconds of 720p video whose frames take some tens of kilobytes each, and of audio.
QStringList filmInputs(double audioDelay)
{
    return {"-nostdin",   "-loglevel",
            "error",      "-y",
            "-f",         "lavfi",
            "-i",         "testsrc2=s=1280x720:r=25:d=3",
            "-itsoffset", QString::number(audioDelay),
            "-f",         "lavfi",
            "-i",         "sine=f=440:r=48000:d=3",
            "-c:v",       "libx264",
            "-preset",    "ultrafast",
            "-g",         "50",
            "-ac",        "2"};
}

const QStringList kOpusCbr = {"-c:a", "libopus", "-b:a", "96k", "-vbr", "off"};

// MPEG-1 Layer III frames at 44.1 kHz, stereo, of silence: a first frame of 320 kbit/s, then
// 128, 64 and 64 kbit/s in turn (417, 208 and 208 bytes), 6,000 frames in all, and no Xing frame.
QByteArray longVbrMp3()
{
    const auto frame = [](int bitrateIndex, int bytes) {
        QByteArray f(bytes, '\0');
        f[0] = char(0xFF);
        f[1] = char(0xFB); // MPEG-1, Layer III, no CRC
        f[2] = char(bitrateIndex << 4); // 44.1 kHz, no padding
        return f;
    };
    QByteArray out = frame(14, 1044);
    for (int i = 1; i < 6000; ++i)
        out += i % 3 == 0 ? frame(9, 417) : frame(5, 208);
    return out;
}

// The file of the row, made in `dir`.
void makeFile(const PropertyCase &c, const TempDir &dir, QString &path)
{
    switch (c.make) {
    case Make::LongVbrMp3:
        path = dir.write(QStringLiteral("long-vbr.mp3"), longVbrMp3());
        return;
    case Make::None:
        path = dir.copyFixture(QString::fromLatin1(c.fixture));
        return;
    case Make::LargeCover:
        path = dir.copyFixture(QString::fromLatin1(c.fixture));
        corpusScript({QStringLiteral("cover"), path, QString::number(2 << 20)});
        return;
    case Make::LargeAttachment: {
        const QString cover =
            dir.write(QStringLiteral("cover.jpg"), QByteArray("\xFF\xD8\xFF\xE0") + QByteArray(8 << 20, 'x'));
        path = dir.path(QStringLiteral("covered.mka"));
        runs(QStringLiteral("mkvmerge"),
             {"-q", "-o", path, "--attachment-mime-type", "image/jpeg", "--attachment-name", "cover.jpg",
              "--attach-file", cover, fixturePath(QString::fromLatin1(c.fixture))});
        return;
    }
    case Make::LateAudioFilm:
        path = dir.path(QStringLiteral("late.mkv"));
        runs(QStringLiteral("ffmpeg"), filmInputs(0.3) + QStringList{"-c:a", "ac3", "-b:a", "192k", path});
        return;
    case Make::FfmpegFilm:
        path = dir.path(QStringLiteral("ffmpeg.mkv"));
        runs(QStringLiteral("ffmpeg"), filmInputs(0) + kOpusCbr + QStringList{path});
        return;
    case Make::FfmpegMp3Film:
        path = dir.path(QStringLiteral("ffmpeg-mp3.mkv"));
        runs(QStringLiteral("ffmpeg"), filmInputs(0) + QStringList{"-c:a", "libmp3lame", "-q:a", "2", path});
        return;
    case Make::StatisticsFilm:
    case Make::CopiedStatistics: {
        const QString encoded = dir.path(QStringLiteral("encoded.mkv"));
        runs(QStringLiteral("ffmpeg"), filmInputs(0) + kOpusCbr + QStringList{encoded});
        path = dir.path(QStringLiteral("mkvmerge.mkv"));
        runs(QStringLiteral("mkvmerge"), {"-q", "-o", path, encoded});
        if (c.make == Make::CopiedStatistics) {
            const QString again = dir.path(QStringLiteral("again.mkv"));
            runs(QStringLiteral("ffmpeg"), {"-nostdin", "-loglevel", "error", "-y", "-i", path, "-c:v",
                                            "copy", "-c:a", "libopus", "-b:a", "48k", "-vbr", "off", again});
            path = again;
        }
        return;
    }
    }
}

// What the row's file holds: the fixture's description, or the film's audio as it was made.
FilmAudio expectedOf(const PropertyCase &c)
{
    if (!c.fixture)
        return c.film;
    const QJsonObject expected = described(QString::fromLatin1(c.fixture));
    FilmAudio out;
    out.seconds = expected.value(QStringLiteral("duration")).toDouble();
    out.kbps = expected.value(QStringLiteral("bit_rate_kbps"))
                   .toObject()
                   .value(QStringLiteral("payload"))
                   .toDouble();
    out.sampleRate = expected.value(QStringLiteral("sample_rate")).toInt();
    out.channels = expected.value(QStringLiteral("channels")).toInt();
    return out;
}

} // namespace

TEST_P(AudioProperties, MatchWhatFfmpegSays)
{
    const PropertyCase &c = GetParam();
    if (c.make != Make::None && c.make != Make::LargeCover && c.make != Make::LongVbrMp3 &&
        !haveTools({"ffmpeg", "mkvmerge"}))
        GTEST_SKIP() << "ffmpeg and mkvmerge make this file";
    ASSERT_TRUE(!c.fixture || !described(QString::fromLatin1(c.fixture)).isEmpty())
        << c.fixture << " is not in long-fixtures.json";
    const FilmAudio expected = expectedOf(c);
    ASSERT_GT(expected.seconds, 1.0); // the point of these files: a length that is not 0 s
    ASSERT_TRUE(expected.kbps > 0.0 || !c.fixture);

    TempDir dir;
    QString path;
    makeFile(c, dir, path);
    if (HasFatalFailure())
        return;
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(file->GetTagType(), c.kind);
    EXPECT_LT(std::abs(file->m_Length.load() - expected.seconds), 1.0)
        << "the audio lasts " << expected.seconds << " s";
    if (expected.kbps > 0)
        EXPECT_NEAR(file->m_BitRate.load(), expected.kbps, std::max(2.0, expected.kbps * 0.02));
    else
        EXPECT_EQ(file->m_BitRate.load(), 0) << "the file tells no rate of its audio";
    EXPECT_EQ(file->m_SampleRate, expected.sampleRate);
    ASSERT_TRUE(expected.channels == 1 || expected.channels == 2) << expected.channels;
    EXPECT_EQ(file->m_ChannelMode, expected.channels == 1 ? 4 : 1); // Mono, Stereo
}

INSTANTIATE_TEST_SUITE_P(LongFixtures, AudioProperties, testing::ValuesIn(propertyCases()),
                         [](const testing::TestParamInfo<PropertyCase> &info) {
                             return std::string(info.param.name);
                         });

TEST(AudioPropertiesFixtures, EveryDescribedFileIsTested)
{
    // A fixture added to the script but not to the table above would go untested.
    std::set<QString> described;
    for (const QJsonValue &entry : describedFiles())
        described.insert(entry.toObject().value(QStringLiteral("file")).toString());
    std::set<QString> tested;
    for (const PropertyCase &c : propertyCases()) {
        if (c.fixture)
            tested.insert(QString::fromLatin1(c.fixture));
    }
    EXPECT_FALSE(described.empty());
    EXPECT_EQ(described, tested);
}
