// The formats read through FFmpeg: Shorten (properties and tags, no writing), Matroska
// (properties and tags; its writing is MatroskaWriteTest's) and raw AAC (properties through
// FFmpeg, an ID3v2 tag in front through TagLib).

#include "FfmpegDecode.h"
#include "TagTestSupport.h"

#include "tags/Ebml.h"
#include "tags/FfmpegProbe.h"

#include <QJsonArray>

#include <algorithm>
#include <random>

namespace {

const QByteArray &cover()
{
    static const QByteArray bytes = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    return bytes;
}

struct RowValue {
    int row;
    QString value;
};

// The tag set of the tagged fixtures (tests/data/README.md).
const std::vector<RowValue> &taggedValues()
{
    static const std::vector<RowValue> values = {
        {FieldTrack, QStringLiteral("3/12")},
        {FieldTitle, QStringLiteral("Tagged Title")},
        {FieldArtist, QStringLiteral("Tagged Artist")},
        {FieldAlbum, QStringLiteral("Tagged Album")},
        {FieldGenre, QStringLiteral("Jazz")},
        {FieldYear, QStringLiteral("2001")},
        {FieldComment, QStringLiteral("Tagged comment")},
        {25, QStringLiteral("Tagged Album Artist")},
        {27, QStringLiteral("Dvořák Æsir")},
        {55, QStringLiteral("1/2")},
        {FieldLyrics, QStringLiteral("First line\nSecond line")},
    };
    return values;
}

QStringList id3Frame(const QJsonObject &tags, const char *id)
{
    QStringList out;
    const QJsonArray values = tags.value(QStringLiteral("id3"))
                                  .toObject()
                                  .value(QStringLiteral("frames"))
                                  .toObject()
                                  .value(QLatin1String(id))
                                  .toArray();
    for (const QJsonValue &v : values)
        out.append(v.toString());
    return out;
}

} // namespace

TEST(FfmpegBackEnds, ShortenAndMatroskaListTheirPropertiesAndTags)
{
    const struct {
        const char *fixture;
        const char *as;
        bool tagged;
        bool picture;
    } cases[] = {
        {"tone.shn", "a.shn", false, false}, {"tagged.shn", "a.shn", true, false},
        {"tone.mka", "a.mka", false, false}, {"tagged.mka", "a.mka", true, true},
        {"tagged.mka", "a.mkv", true, true}, {"tagged.mka", "a.webm", true, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.fixture) + " as " + c.as);
        TempDir dir;
        bool opened = false;
        auto file =
            openMedia(dir.copyFixture(QString::fromLatin1(c.fixture), QString::fromLatin1(c.as)), &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(file->GetTagType(), TagKindOther);
        EXPECT_EQ(file->m_SampleRate, 8000);
        EXPECT_EQ(file->m_ChannelMode, 4);
        EXPECT_EQ(file->m_Length, 0); // half a second
        EXPECT_GT(file->m_BitRate, 0);
        for (const RowValue &v : taggedValues()) {
            SCOPED_TRACE(v.row);
            QString value;
            EXPECT_EQ(backEnd(*file)->GetField(v.row, value), c.tagged);
            EXPECT_EQ(value, c.tagged ? v.value : QString());
        }
        EXPECT_EQ(pictureOf(*file), c.picture ? cover() : QByteArray());
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagHasLyrics), c.tagged);
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagHasPicture), c.picture);
    }
}

TEST(FfmpegBackEnds, MatroskaFilesOfManyElementsReadAsTheirPlainForm)
{
    using namespace Ebml;
    // tone.mka as FFmpeg writes it: an 8-byte segment size at 44, a Void element of 92 bytes at
    // 121 behind the seek head, no tags, one cluster.
    const QByteArray tone = fileBytes(fixturePath(QStringLiteral("tone.mka")));
    ASSERT_EQ(tone.mid(40, 5), QByteArray("\x18\x53\x80\x67\x01", 5));
    ASSERT_EQ(tone.mid(121, 9), QByteArray("\xEC\x01\x00\x00\x00\x00\x00\x00\x53", 9));
    const qsizetype cluster = tone.indexOf(QByteArray("\x1F\x43\xB6\x75", 4));
    ASSERT_GT(cluster, 0);
    // More Tag elements than a save rewrites, one of them the track's marked by its type text,
    // which FFmpeg would name "TRACK/TITLE".
    const auto target = [](uint64_t level, const QByteArray &type) {
        return element(kTargets, uintElement(kTargetTypeValue, level) +
                                     (type.isEmpty() ? QByteArray() : element(kTargetType, type)));
    };
    const auto simple = [](const QByteArray &name, const QByteArray &value) {
        return element(kSimpleTag, element(kTagName, name) + element(kTagString, value));
    };
    const QByteArray filler = element(kTag, target(50, {}) + simple("F", "x"));
    QByteArray crowd;
    for (int i = 0; i < 60'000; ++i)
        crowd += filler;
    const QByteArray tags =
        element(kTags, crowd + element(kTag, target(30, "TRACK") + simple("TITLE", "Typed title")));
    // `bytes` at `at`, the segment's size grown by them.
    const auto inserted = [&tone](qsizetype at, const QByteArray &bytes) {
        QByteArray out = tone;
        out.insert(at, bytes);
        uint64_t size = 0;
        for (int i = 45; i < 52; ++i)
            size = (size << 8) | uchar(tone[i]);
        return out.replace(44, 8, sizeField(size + uint64_t(bytes.size()), 8));
    };
    QByteArray unknown = tone; // the Void element as a run of 45 elements no reader knows
    unknown.replace(121, 92, QByteArray("\x81\x81\x00", 3).repeated(2) + QByteArray("\x81\x80").repeated(43));
    const struct {
        const char *name;
        QByteArray bytes;
        const char *title;
        bool sameSize; // the bitrate FFmpeg reckons from the file's size is tone.mka's
    } cases[] = {
        {"many tags behind the cluster", inserted(tone.size(), tags), "Typed title", false},
        {"many tags before the cluster", inserted(cluster, tags), "Typed title", false},
        {"unknown elements in place of the Void space", unknown, "", true},
    };
    TempDir dir;
    bool opened = false;
    auto plain = openMedia(dir.copyFixture(QStringLiteral("tone.mka")), &opened);
    ASSERT_TRUE(opened);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        auto file = openMedia(dir.write(QStringLiteral("many.mka"), c.bytes), &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(file->m_SampleRate, plain->m_SampleRate);
        EXPECT_EQ(file->m_ChannelMode, plain->m_ChannelMode);
        EXPECT_EQ(file->m_Length, plain->m_Length);
        EXPECT_GT(file->m_BitRate, 0);
        if (c.sameSize) {
            EXPECT_EQ(file->m_BitRate, plain->m_BitRate);
        }
        QString title;
        backEnd(*file)->GetField(FieldTitle, title);
        EXPECT_EQ(title, QLatin1String(c.title));
    }
}

TEST(FfmpegBackEnds, ShortenLengthComesFromTheWaveHeaderItCarries)
{
    // FFmpeg reports no duration for Shorten; the stream carries its WAVE header.
    for (const char *fixture : {"tone.shn", "tagged.shn"}) {
        SCOPED_TRACE(fixture);
        uint64_t frames = 0;
        int rate = 0;
        ASSERT_TRUE(shortenLength(fixturePath(QString::fromLatin1(fixture)), frames, rate));
        EXPECT_EQ(frames, 4000u); // 0.5 s at 8 kHz
        EXPECT_EQ(rate, 8000);
    }
    uint64_t frames = 0;
    int rate = 0;
    EXPECT_FALSE(shortenLength(fixturePath(QStringLiteral("tone.flac")), frames, rate));
}

TEST(FfmpegBackEnds, SavingShortenReportsFailureAndLeavesTheFileAsItIs)
{
    for (const char *fixture : {"tagged.shn"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        const QByteArray before = fileBytes(path);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_FALSE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never written")));
        EXPECT_FALSE(backEnd(*file)->SetPicture(bufferOf(cover()), QStringLiteral("image/jpeg")));
        EXPECT_FALSE(backEnd(*file)->Save());
        EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("cannot be written")));
        EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("the file was left as it is")));
        EXPECT_FALSE(backEnd(*file)->RemoveTag());
        // Through the media file: the save fails and the change stays unsaved.
        ASSERT_TRUE(file->ReadTags(true));
        ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Never written")));
        EXPECT_FALSE(file->SaveChanges(true));
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaveFailed));
        EXPECT_EQ(file->GetRowState(FieldTitle) & 0x1F, CMediaFile::StateChanged);
        EXPECT_EQ(fileBytes(path), before);
        EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("Tagged Title"));
    }
}

TEST(AdtsBackEnd, ReadsPropertiesThroughFfmpegAndTheTagInFront)
{
    const struct {
        const char *fixture;
        bool tagged;
    } cases[] = {{"tone.aac", false}, {"tagged.aac", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        bool opened = false;
        auto file = openMedia(dir.copyFixture(QString::fromLatin1(c.fixture)), &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(file->GetTagType(), TagKindId3v2);
        EXPECT_EQ(file->m_SampleRate, 44100);
        EXPECT_EQ(file->m_ChannelMode, 1);
        EXPECT_EQ(file->m_BitRate, 65);
        EXPECT_EQ(backEnd(*file)->presence(), c.tagged ? PresenceId3v2 : 0);
        for (const RowValue &v : taggedValues())
            EXPECT_EQ(field(*file, v.row), c.tagged ? v.value : QString()) << v.row;
        EXPECT_EQ(pictureOf(*file), c.tagged ? cover() : QByteArray());
    }
}

TEST(AdtsBackEnd, WritesAnId3TagInFrontThatOthersReadAndPlay)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.aac"));
    const QByteArray untagged = fileBytes(path);
    const DecodedAudio audio = decodeAudio(path);
    ASSERT_TRUE(audio.ok) << qPrintable(audio.error);
    const std::vector<RowValue> values = {
        {FieldTrack, QStringLiteral("7/12")},  {FieldTitle, QStringLiteral("Motörhead")},
        {FieldArtist, QStringLiteral("東京")}, {FieldYear, QStringLiteral("2001")},
        {25, QStringLiteral("Band ö")},        {FieldLyrics, QStringLiteral("Line one\nLine two")},
    };
    {
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        for (const RowValue &v : values)
            EXPECT_TRUE(backEnd(*file)->SetField(v.row, v.value)) << v.row;
        // Mood has no ID3v2.3 frame: the back-end says so, and the media file refuses it by that.
        EXPECT_TRUE(backEnd(*file)->FieldRefusal(39).contains(QStringLiteral("ID3v2.3")));
        ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(cover()), QStringLiteral("image/jpeg")));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    for (const RowValue &v : values)
        EXPECT_EQ(field(*file, v.row), v.value) << v.row;
    EXPECT_EQ(pictureOf(*file), cover());
    EXPECT_EQ(backEnd(*file)->presence(), PresenceId3v2);
    const QJsonObject tags = mutagenTags(path);
    EXPECT_EQ(tags.value(QStringLiteral("id3")).toObject().value(QStringLiteral("version")).toInt(), 3);
    EXPECT_EQ(id3Frame(tags, "TIT2"), QStringList{QStringLiteral("Motörhead")});
    EXPECT_EQ(id3Frame(tags, "TRCK"), QStringList{QStringLiteral("7/12")});
    EXPECT_EQ(id3Frame(tags, "TPE2"), QStringList{QStringLiteral("Band ö")});
    const DecodedAudio decoded = decodeAudio(path);
    EXPECT_TRUE(decoded.ok) << qPrintable(decoded.error);
    EXPECT_EQ(decoded.hash, audio.hash);
    EXPECT_TRUE(fileBytes(path).endsWith(untagged)); // the stream itself is untouched

    // A tag of the same size is written over the old one; removing it leaves the bare stream.
    const qint64 size = fileBytes(path).size();
    ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Motorhead!")));
    ASSERT_TRUE(backEnd(*file)->Save());
    EXPECT_EQ(fileBytes(path).size(), size);
    EXPECT_TRUE(fileBytes(path).endsWith(untagged));
    EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("Motorhead!"));
    ASSERT_TRUE(backEnd(*file)->RemoveTag()) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(fileBytes(path), untagged);
    EXPECT_EQ(backEnd(*file)->presence(), 0);
}

TEST(AdtsBackEnd, AFileThatIsNoAacStreamFailsCleanly)
{
    for (const char *fixture : {"not-audio.mp3", "tone.flac", "empty.flac"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture), QStringLiteral("a.aac"));
        const QByteArray before = fileBytes(path);
        bool opened = true;
        auto file = openMedia(path, &opened);
        EXPECT_FALSE(opened);
        EXPECT_FALSE(backEnd(*file)->lastError().isEmpty());
        EXPECT_FALSE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("x")));
        EXPECT_FALSE(backEnd(*file)->Save());
        EXPECT_EQ(fileBytes(path), before);
    }
}

TEST(FfmpegBackEnds, DamagedCopiesFailCleanly)
{
    // Windows Media files go through TagLib's ASF classes, the others through FFmpeg (and, for
    // AAC, TagLib's ID3v2 classes): none may crash on damage, and a refused save writes nothing.
    for (const char *fixture : {"tagged.wma", "tagged.shn", "tagged.mka", "tagged.aac"}) {
        const QByteArray original = fileBytes(fixturePath(QString::fromLatin1(fixture)));
        std::vector<std::pair<std::string, QByteArray>> copies;
        for (const qsizetype cut :
             {qsizetype(0), qsizetype(10), qsizetype(64), original.size() / 3, original.size() / 2})
            copies.emplace_back("cut at " + std::to_string(cut), original.left(cut));
        std::mt19937 random(5); // fixed seed: the same damage on every run
        for (int i = 0; i < 25; ++i) {
            QByteArray bytes = original;
            const qsizetype at = qsizetype(random() % std::min<size_t>(size_t(original.size()), 1500));
            bytes[at] = char(bytes[at] ^ char(1 << (random() % 8)));
            copies.emplace_back("flip at " + std::to_string(at), bytes);
        }
        for (const auto &[name, bytes] : copies) {
            SCOPED_TRACE(std::string(fixture) + " " + name);
            TempDir dir;
            const QString path = dir.write(QString::fromLatin1(fixture), bytes);
            bool opened = false;
            auto file = openMedia(path, &opened);
            if (!opened) {
                EXPECT_FALSE(backEnd(*file)->lastError().isEmpty());
                EXPECT_FALSE(backEnd(*file)->Save());
                EXPECT_EQ(fileBytes(path), bytes);
                continue;
            }
            QString value;
            for (int row = 1; row < kFieldCount; ++row)
                backEnd(*file)->GetField(row, value);
            backEnd(*file)->GetPicture();
            backEnd(*file)->GetInfoText();
            const bool set = backEnd(*file)->SetField(FieldTitle, QStringLiteral("Fuzz"));
            if (backEnd(*file)->Save()) {
                bool again = false;
                auto reread = openMedia(path, &again);
                EXPECT_TRUE(again) << qPrintable(backEnd(*reread)->lastError());
                if (set) {
                    EXPECT_EQ(field(*reread, FieldTitle), QStringLiteral("Fuzz"));
                }
            } else if (backEnd(*file)->lastError().contains(QStringLiteral("left as it is"))) {
                EXPECT_EQ(fileBytes(path), bytes);
            }
        }
    }
}
