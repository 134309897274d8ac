// The formats read through FFmpeg: Shorten (properties and tags, no writing), Matroska
// (properties and tags; its writing is MatroskaWriteTest's) and raw AAC (properties through
// FFmpeg, an ID3v2 tag in front through TagLib).

#include "FfmpegDecode.h"
#include "TagTestSupport.h"

#include "tags/ffmpeg/FfmpegProbe.h"
#include "tags/matroska/Ebml.h"

#include <QFileInfo>
#include <QJsonArray>

#include <algorithm>
#include <cstring>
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
    QByteArray unknown = tone; // the Void element as a run of 45 elements no reader knows
    unknown.replace(121, 92, QByteArray("\x81\x81\x00", 3).repeated(2) + QByteArray("\x81\x80").repeated(43));
    const struct {
        const char *name;
        QByteArray bytes;
        const char *title;
    } cases[] = {
        {"many tags behind the cluster", toneWith(tone.size(), tags), "Typed title"},
        {"many tags before the cluster", toneWith(cluster, tags), "Typed title"},
        {"unknown elements in place of the Void space", unknown, ""},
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
        // The audio's rate, its clusters' bytes over its length: the tags take no part in it.
        EXPECT_GT(file->m_BitRate, 0);
        EXPECT_EQ(file->m_BitRate, plain->m_BitRate);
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

namespace {

// Bytes this thread has read from files so far (FFmpeg reads on the thread that probes).
// A count of this thread's reads in /proc/thread-self/io: "rchar" its bytes, "syscr" its calls.
qint64 readByThread(const QByteArray &counter)
{
    QFile io(QStringLiteral("/proc/thread-self/io"));
    if (!io.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray &line : io.readAll().split('\n')) {
        if (line.startsWith(counter + ':'))
            return line.mid(counter.size() + 1).trimmed().toLongLong();
    }
    return -1;
}

qint64 bytesReadByThread()
{
    return readByThread("rchar");
}

// What points past a film's clusters at the elements behind them. LargeCues: Cues alone, which
// take more than the bytes looked through from the end for them (a Void of kLargeCuesVoid bytes
// before their points, where a film cued at every frame has a million of them).
enum class FilmIndex { SeekHead, CuesAlone, LargeCues, Nothing };
constexpr qint64 kLargeCuesVoid = 3 * Ebml::kMaxCuesWindow;

// A film as mkvmerge lays one out, of `clusters` clusters of a megabyte each whose blocks are
// holes in a sparse file: [SeekHead][Void][Info][Tracks][Attachments: cover.jpg][Void] clusters
// [Cues][Tags: TITLE]. `seekTagsAt` moves the seek head's entry of the tags by that many bytes
// (0: it points at them). Without a seek head, Void space takes its place; without Cues, Void
// space takes theirs. Returns the bytes that are no cluster's.
qint64 writeFilm(const QString &path, int clusters, const QByteArray &cover, qint64 seekTagsAt = 0,
                 FilmIndex index = FilmIndex::SeekHead)
{
    using namespace Ebml;
    constexpr qint64 kBlock = 1 << 20;
    const QByteArray header =
        element(kHeader, element(kDocType, "matroska") + uintElement(0x4287, 4) + uintElement(0x4285, 2));
    QByteArray duration(8, '\0'); // a big-endian double of milliseconds: a second a cluster
    const double ms = 1000.0 * clusters;
    uint64_t bits = 0;
    std::memcpy(&bits, &ms, 8);
    for (int i = 0; i < 8; ++i)
        duration[i] = char(bits >> (56 - 8 * i));
    const QByteArray info = element(kInfo, uintElement(0x2AD7B1, 1000000) + element(0x4489, duration) +
                                               element(0x4D80, "film") + element(0x5741, "film"));
    QByteArray rate(4, '\0'); // 8000.0 as a big-endian float
    const float hz = 8000.0f;
    uint32_t hzBits = 0;
    std::memcpy(&hzBits, &hz, 4);
    for (int i = 0; i < 4; ++i)
        rate[i] = char(hzBits >> (24 - 8 * i));
    const QByteArray tracks = element(
        kTracks, element(0xAE, uintElement(0xD7, 1) + uintElement(0x73C5, 77) + uintElement(0x83, 2) +
                                   element(0x86, "A_PCM/INT/LIT") +
                                   element(0xE1, element(0xB5, rate) + uintElement(0x9F, 1) +
                                                     uintElement(0x6264, 16))));
    const QByteArray attachments =
        element(kAttachments, element(kAttachedFile, element(kFileName, "cover.jpg") +
                                                         element(kFileMimeType, "image/jpeg") +
                                                         element(kFileData, cover) + uintElement(kFileUid, 9)));
    const QByteArray spare = voidElement(1000);
    // Each cluster: its timecode and one block of a second of silence, mostly a hole.
    const auto clusterHead = [&](int i) {
        QByteArray time(4, '\0'); // of a fixed width, so that every cluster has one size
        for (int b = 0; b < 4; ++b)
            time[b] = char((uint32_t(i) * 1000) >> (24 - 8 * b));
        const QByteArray timecode = element(0xE7, time);
        const QByteArray blockHead = idBytes(0xA3) + sizeField(uint64_t(kBlock), 8);
        return idBytes(kCluster) + sizeField(uint64_t(timecode.size() + blockHead.size() + kBlock), 8) + timecode +
               blockHead;
    };
    const qint64 clusterSize = clusterHead(0).size() + kBlock;
    const auto seekHead = [](const std::vector<std::pair<uint32_t, qint64>> &entries) {
        QByteArray seeks;
        for (const auto &[id, position] : entries) {
            QByteArray field(8, '\0');
            for (int i = 0; i < 8; ++i)
                field[i] = char(uint64_t(position) >> (56 - 8 * i));
            seeks += element(kSeek, element(kSeekId, idBytes(id)) + element(kSeekPosition, field));
        }
        return element(kSeekHead, seeks);
    };
    const qint64 headSize = seekHead({{kInfo, 0}, {kTracks, 0}, {kAttachments, 0}, {kCues, 0}, {kTags, 0}}).size();
    const qint64 infoAt = headSize + 4000;
    const qint64 tracksAt = infoAt + info.size();
    const qint64 attachmentsAt = tracksAt + tracks.size();
    const qint64 firstCluster = attachmentsAt + attachments.size() + spare.size();
    QByteArray points;
    for (int i = 0; i < clusters; ++i)
        points += element(0xBB, uintElement(0xB3, uint64_t(i) * 1000) +
                                    element(0xB7, uintElement(0xF7, 1) +
                                                      uintElement(0xF1, uint64_t(firstCluster + i * clusterSize))));
    const QByteArray cues = index == FilmIndex::Nothing     ? voidElement(element(kCues, points).size())
                            : index == FilmIndex::LargeCues ? element(kCues, voidElement(kLargeCuesVoid) + points)
                                                            : element(kCues, points);
    const QByteArray tags = element(
        kTags, element(kTag, element(kTargets, uintElement(kTargetTypeValue, 30)) +
                                 element(kSimpleTag, element(kTagName, "TITLE") + element(kTagString, "Film Title"))));
    const qint64 cuesAt = firstCluster + clusters * clusterSize;
    const qint64 tagsAt = cuesAt + cues.size();
    const QByteArray head = seekHead({{kInfo, infoAt},
                                      {kTracks, tracksAt},
                                      {kAttachments, attachmentsAt},
                                      {kCues, cuesAt},
                                      {kTags, tagsAt + seekTagsAt}});
    const qint64 segmentSize = tagsAt + tags.size();
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly))
        return -1;
    out.write(header + idBytes(kSegment) + sizeField(uint64_t(segmentSize), 8) +
              (index == FilmIndex::SeekHead ? head : voidElement(head.size())) + voidElement(4000) + info +
              tracks + attachments + spare);
    const qint64 segmentData = out.pos() - firstCluster;
    for (int i = 0; i < clusters; ++i) {
        out.seek(segmentData + firstCluster + i * clusterSize);
        out.write(clusterHead(i));
    }
    out.seek(segmentData + cuesAt);
    out.write(cues + tags);
    return segmentData + segmentSize - clusters * clusterSize;
}

} // namespace

TEST(FfmpegBackEnds, AMatroskaFilmIsReadByItsMetadataAndTheHeadersOfItsClustersAlone)
{
    // A film's thousands of clusters of a megabyte hold nothing a tag editor shows: an open reads
    // the elements that hold the tags, the cover and the stream's properties, a few bytes of each
    // cluster at most when the seek heads cannot be trusted and a walk over them finds the tags,
    // and some packets of the audio. Without seek heads, the Cues behind the clusters lead to the
    // tags: a walk over a film's clusters reads a page of the disk for each, one after another,
    // which makes the open of a cold film of thousands of clusters take seconds. What the rows and
    // the cover ask of the file after its parse was let go is not parsed again, and a title save
    // reads no more than the metadata again.
    const QByteArray picture = cover();
    constexpr int kClusters = 1000;
    constexpr qint64 kPackets = 64 * 1024;
    constexpr qint64 kReads = 200; // read calls of an open that walks no cluster
    const struct {
        const char *name;
        qint64 seekTagsAt;
        FilmIndex index;
        qint64 perCluster;      // bytes each cluster may cost
        qint64 readsPerCluster; // read calls each cluster may cost
        qint64 lookedFor;       // bytes read looking for the Cues from the end of the file
        qint64 unread = 0;      // bytes that are no cluster's and that an open leaves unread
        qint64 savePerCluster = -1; // bytes each cluster may cost a save (-1: as an open)
    } cases[] = {
        {"seek heads that point at the tags", 0, FilmIndex::SeekHead, 0, 0, 0},
        {"a seek entry that points past the tags", 3, FilmIndex::SeekHead, 32, 2, 0},
        // As much again as the Cues and the tags: the bytes read from the end double until they
        // hold them.
        {"no seek head: the Cues behind the clusters lead on", 0, FilmIndex::CuesAlone, 0, 0, -1},
        // Cues of any size are found from their end, their last point read alone.
        {"no seek head, Cues larger than the bytes looked through", 0, FilmIndex::LargeCues, 0, 0, 64 * 1024,
         kLargeCuesVoid},
        // The elements behind the clusters are found from the end, and a few clusters walked; a
        // save, which must know every element it writes among, walks them all.
        {"neither seek head nor Cues", 0, FilmIndex::Nothing, 0, 0, Ebml::kMaxCuesWindow, 0, 32},
    };
    TempDir dir;
    bool opened = false;
    openMedia(dir.copyFixture(QStringLiteral("tone.mka")), &opened); // FFmpeg loaded before counting
    ASSERT_TRUE(opened);
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        const QString path = dir.path(QStringLiteral("film.mkv"));
        const qint64 metadata = writeFilm(path, kClusters, picture, c.seekTagsAt, c.index);
        ASSERT_GT(metadata, 0);
        const qint64 lookedFor = c.lookedFor < 0 ? metadata : c.lookedFor;
        ASSERT_GT(QFileInfo(path).size(), qint64(kClusters) << 20);
        CMediaFile file(path);
        qint64 before = bytesReadByThread();
        const qint64 callsBefore = readByThread("syscr");
        ASSERT_GE(before, 0);
        ASSERT_TRUE(backEnd(file)->Open()) << qPrintable(backEnd(file)->lastError());
        const qint64 opening = bytesReadByThread() - before;
        EXPECT_LE(opening, metadata - c.unread + kPackets + c.perCluster * kClusters + lookedFor)
            << "metadata " << metadata;
        EXPECT_LE(readByThread("syscr") - callsBefore, kReads + c.readsPerCluster * kClusters);
        EXPECT_EQ(file.m_Length, kClusters);
        EXPECT_EQ(file.m_SampleRate, 8000);
        EXPECT_EQ(field(file, FieldTitle), QStringLiteral("Film Title"));
        EXPECT_EQ(pictureOf(file), picture);

        backEnd(file)->DropParsedFile();
        before = bytesReadByThread();
        EXPECT_EQ(field(file, FieldTitle), QStringLiteral("Film Title"));
        backEnd(file)->DropParsedFile();
        EXPECT_EQ(pictureOf(file), picture);
        EXPECT_LE(bytesReadByThread() - before, picture.size() + 4096) << "read again after the parse was let go";

        // A save reads the elements it rewrites and those that point at them, and the file once
        // again to show what it holds.
        backEnd(file)->SetField(FieldTitle, QStringLiteral("A longer title of the film"));
        before = bytesReadByThread();
        ASSERT_TRUE(backEnd(file)->Save()) << qPrintable(backEnd(file)->lastError());
        EXPECT_LE(bytesReadByThread() - before,
                  3 * metadata + kPackets + (c.savePerCluster < 0 ? c.perCluster : c.savePerCluster) * kClusters +
                      lookedFor);
        EXPECT_EQ(field(file, FieldTitle), QStringLiteral("A longer title of the film"));
        QFile::remove(path);
    }
}

TEST(FfmpegBackEnds, TheAudioTracksOwnTagsReadAsFfmpegReadsThem)
{
    // FFmpeg reads the tags bound to a track into that track's stream, where the rows find what
    // the file's own tags leave out. Our reader reads them in its stead, as FFmpeg named them.
    using namespace Ebml;
    const auto simple = [](const QByteArray &name, const QByteArray &value, const QByteArray &language = {},
                           bool isDefault = true) {
        return element(kSimpleTag, element(kTagName, name) + element(kTagString, value) +
                                       (language.isEmpty() ? QByteArray() : element(kTagLanguage, language)) +
                                       (isDefault ? QByteArray() : uintElement(kTagDefault, 0)));
    };
    const auto tag = [](const QByteArray &targets, const QByteArray &simples) {
        return element(kTag, element(kTargets, targets) + simples);
    };
    const QByteArray audio = uintElement(kTagTrackUid, 1); // tone.mka's one track
    const struct {
        const char *name;
        QByteArray tags;
        const char *artist;
        const char *genre;
    } cases[] = {
        {"bound to the audio track", tag(audio, simple("ARTIST", "Bound") + simple("GENRE", "Folk")), "Bound",
         "Folk"},
        {"the last of a name", tag(audio, simple("ARTIST", "First") + simple("ARTIST", "Last")), "Last", ""},
        {"another language beside the default one",
         tag(audio, simple("ARTIST", "Künstler", "ger", false) + simple("ARTIST", "Artist", "eng")), "Artist", ""},
        {"the file's own before the track's",
         tag({}, simple("ARTIST", "Own")) + tag(audio, simple("ARTIST", "Bound") + simple("GENRE", "Folk")), "Own",
         "Folk"},
        {"bound to another track", tag(uintElement(kTagTrackUid, 99), simple("ARTIST", "Other")), "", ""},
        {"bound to a chapter of the track", tag(audio + uintElement(kTagChapterUid, 5), simple("ARTIST", "Chapter")),
         "", ""},
    };
    const qsizetype end = fileBytes(fixturePath(QStringLiteral("tone.mka"))).size();
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        bool opened = false;
        auto file = openMedia(dir.write(QStringLiteral("bound.mka"), toneWith(end, element(kTags, c.tags))), &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(field(*file, FieldArtist), QString::fromUtf8(c.artist));
        EXPECT_EQ(field(*file, FieldGenre), QString::fromUtf8(c.genre));
    }
}
