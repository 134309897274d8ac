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

#include "TagTestSupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <set>

namespace {

struct PropertyCase {
    const char *name;
    const char *fixture;
    uint16_t kind; // which back-end family the factory must pick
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
    *os << c.fixture;
}

} // namespace

TEST_P(AudioProperties, MatchWhatFfmpegSays)
{
    const PropertyCase &c = GetParam();
    const QString fixture = QString::fromLatin1(c.fixture);
    const QJsonObject expected = described(fixture);
    ASSERT_FALSE(expected.isEmpty()) << c.fixture << " is not in long-fixtures.json";
    const double seconds = expected.value(QStringLiteral("duration")).toDouble();
    const double kbps = expected.value(QStringLiteral("bit_rate_kbps"))
                            .toObject()
                            .value(QStringLiteral("payload"))
                            .toDouble();
    const int channels = expected.value(QStringLiteral("channels")).toInt();
    ASSERT_GT(seconds, 1.0); // the point of these fixtures: a length that is not 0 s
    ASSERT_GT(kbps, 0.0);

    TempDir dir;
    bool opened = false;
    auto file = openMedia(dir.copyFixture(fixture), &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(file->GetTagType(), c.kind);
    EXPECT_LT(std::abs(file->m_Length.load() - seconds), 1.0) << "FFmpeg decodes " << seconds << " s";
    EXPECT_NEAR(file->m_BitRate.load(), kbps, std::max(2.0, kbps * 0.02));
    EXPECT_EQ(file->m_SampleRate, expected.value(QStringLiteral("sample_rate")).toInt());
    ASSERT_TRUE(channels == 1 || channels == 2) << channels;
    EXPECT_EQ(file->m_ChannelMode, channels == 1 ? 4 : 1); // Mono, Stereo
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
    for (const PropertyCase &c : propertyCases())
        tested.insert(QString::fromLatin1(c.fixture));
    EXPECT_FALSE(described.empty());
    EXPECT_EQ(described, tested);
}
