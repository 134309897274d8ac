// Matroska and WebM tags written by our own writer, read back by our reader and by other
// programs' readers (FFmpeg's ffprobe, mkvtoolnix's mkvextract and mkvinfo), with the audio
// packets, attachments, chapters and every tag we did not change kept as they were.
#include "SaveTestSupport.h"
#include "TagTestSupport.h"
#include "ToolRun.h"

#include "tags/matroska/Ebml.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>
#include <QXmlStreamReader>
#include <QtEndian>

#include <zlib.h>

#include <random>
#include <tuple>

namespace {

bool haveMkvReaders()
{
    return haveTools({"ffprobe", "ffmpeg", "mkvextract", "mkvinfo"});
}

// ffprobe's container tags ("ALBUM/TITLE" for a TITLE whose target type is "ALBUM").
QMap<QString, QString> ffprobeTags(const QString &path)
{
    const ToolOutput o =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    EXPECT_EQ(o.exitCode, 0) << o.err.constData();
    EXPECT_TRUE(o.err.isEmpty()) << o.err.constData();
    const QJsonObject tags = QJsonDocument::fromJson(o.out)
                                 .object()
                                 .value(QStringLiteral("format"))
                                 .toObject()
                                 .value(QStringLiteral("tags"))
                                 .toObject();
    QMap<QString, QString> out;
    for (auto it = tags.begin(); it != tags.end(); ++it)
        out.insert(it.key().toUpper(), it.value().toString());
    return out;
}

// A simple tag as mkvextract reads it: the target's level and type, its name and text.
struct Simple {
    int level = 50;
    QString type;
    bool global = true;
    QString name;
    QString value;
    bool operator==(const Simple &o) const
    {
        return level == o.level && type == o.type && global == o.global && name == o.name && value == o.value;
    }
};

void PrintTo(const Simple &s, std::ostream *os)
{
    *os << s.level << "/" << s.type.toStdString() << (s.global ? "" : " (targeted)") << " "
        << s.name.toStdString() << "=" << s.value.toStdString();
}

std::vector<Simple> mkvextractTags(const QString &path)
{
    const ToolOutput o =
        runTool(QStringLiteral("mkvextract"), {path, QStringLiteral("tags"), QStringLiteral("-")});
    EXPECT_EQ(o.exitCode, 0) << o.out.constData() << o.err.constData();
    std::vector<Simple> out;
    if (o.out.trimmed().isEmpty())
        return out; // a file without tags
    QXmlStreamReader xml(o.out);
    Simple target;
    QString element;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement()) {
            element = xml.name().toString();
            if (element == QLatin1String("Tag"))
                target = Simple();
            else if (element == QLatin1String("TrackUID") || element == QLatin1String("ChapterUID") ||
                     element == QLatin1String("AttachmentUID") || element == QLatin1String("EditionUID"))
                target.global = false;
            else if (element == QLatin1String("TargetTypeValue"))
                target.level = xml.readElementText().toInt();
            else if (element == QLatin1String("TargetType"))
                target.type = xml.readElementText();
            else if (element == QLatin1String("Name"))
                target.name = xml.readElementText();
            else if (element == QLatin1String("String")) {
                target.value = xml.readElementText();
                out.push_back(target);
            }
        }
    }
    EXPECT_FALSE(xml.hasError()) << qPrintable(xml.errorString());
    return out;
}

bool holds(const std::vector<Simple> &tags, const Simple &s)
{
    return std::find(tags.begin(), tags.end(), s) != tags.end();
}

// Every packet of every audio and video stream, as it is stored. FFmpeg shows a picture
// attachment as one more video stream ("0:v" has it, "0:V" not): a cover change changes it.
QByteArray framemd5(const QString &path)
{
    const ToolOutput o = runTool(QStringLiteral("ffmpeg"),
                                 {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-i"), path,
                                  QStringLiteral("-map"), QStringLiteral("0:a"), QStringLiteral("-map"),
                                  QStringLiteral("0:V?"), QStringLiteral("-c"), QStringLiteral("copy"),
                                  QStringLiteral("-f"), QStringLiteral("framemd5"), QStringLiteral("-")});
    EXPECT_EQ(o.exitCode, 0) << o.err.constData();
    return o.out;
}

QByteArray chaptersOf(const QString &path)
{
    const ToolOutput o =
        runTool(QStringLiteral("mkvextract"), {path, QStringLiteral("chapters"), QStringLiteral("-s")});
    EXPECT_EQ(o.exitCode, 0) << o.out.constData();
    return o.out;
}

QByteArray attachmentOf(const QString &path, const QString &folder)
{
    const QString out = folder + QStringLiteral("/attached");
    QFile::remove(out);
    const ToolOutput o = runTool(QStringLiteral("mkvextract"),
                                 {path, QStringLiteral("attachments"), QStringLiteral("1:") + out});
    return o.exitCode == 0 ? fileBytes(out) : QByteArray();
}

// mkvinfo reads the whole file without a warning or an error.
void expectMkvinfoClean(const QString &path)
{
    const ToolOutput o = runTool(QStringLiteral("mkvinfo"), {QStringLiteral("-v"), path});
    EXPECT_EQ(o.exitCode, 0) << o.out.right(2000).constData();
    EXPECT_FALSE(o.out.contains("Error")) << o.out.right(2000).constData();
}

// The structure our writer must keep right: the segment's size, each top-level element inside
// it, every CRC-32 element matching what follows it in its parent.
void expectSoundStructure(const QString &path)
{
    const QByteArray d = fileBytes(path);
    Ebml::Header h;
    ASSERT_TRUE(Ebml::readHeader(d.constData(), d.size(), h));
    qsizetype pos = h.headerSize + qsizetype(h.size);
    ASSERT_TRUE(Ebml::readHeader(d.constData() + pos, d.size() - pos, h));
    ASSERT_EQ(h.id, Ebml::kSegment);
    const qsizetype data = pos + h.headerSize;
    const qsizetype end = h.unknownSize ? d.size() : data + qsizetype(h.size);
    EXPECT_EQ(end, d.size());
    for (pos = data; pos < end;) {
        ASSERT_TRUE(Ebml::readHeader(d.constData() + pos, end - pos, h)) << pos;
        ASSERT_FALSE(h.unknownSize);
        ASSERT_LE(qsizetype(h.size), end - pos - h.headerSize) << pos;
        const QByteArray content = d.mid(pos + h.headerSize, qsizetype(h.size));
        Ebml::Header first;
        if (h.id != Ebml::kCluster && h.id != Ebml::kVoid &&
            Ebml::readHeader(content.constData(), content.size(), first) && first.id == Ebml::kCrc32 &&
            first.size == 4) {
            const QByteArray rest = content.mid(first.headerSize + 4);
            const uLong sum = ::crc32(::crc32(0L, Z_NULL, 0),
                                      reinterpret_cast<const Bytef *>(rest.constData()), uInt(rest.size()));
            const QByteArray stored = content.mid(first.headerSize, 4);
            EXPECT_EQ(qFromLittleEndian<quint32>(stored.constData()), quint32(sum)) << "element at " << pos;
        }
        pos += h.headerSize + qsizetype(h.size);
    }
}

struct Fixture {
    const char *file;
    const char *as;
    bool attachment;
    bool chapters;
    std::vector<Simple> kept;    // tags the edits below leave alone
    std::vector<Simple> unowned; // tags no attribute reads, which removing the tags leaves too
};

const std::vector<Fixture> &fixtures()
{
    static const std::vector<Fixture> list = {
        {"tagged.mka",
         "a.mka",
         true,
         false,
         {{50, "", true, "COMPOSER", "Dvořák Æsir"}, {50, "", false, "DURATION", "00:00:00.500000000"}},
         {{50, "", false, "DURATION", "00:00:00.500000000"}}},
        {"tagged.mkv", "a.mkv", false, false, {}, {}},
        {"tagged.webm", "a.webm", false, false, {}, {}},
        {"bare.webm", "a.webm", false, false, {}, {}},
        {"chapters.mka",
         "a.mka",
         true,
         true,
         {{30, "", true, "ENCODER_SETTINGS", "kept as it is"}},
         {{30, "", true, "ENCODER_SETTINGS", "kept as it is"}}},
    };
    return list;
}

struct Written {
    int row;
    QString value;
    Simple simple;       // where mkvextract finds it
    const char *ffprobe; // ffprobe's name for it
};

const std::vector<Written> &written()
{
    static const std::vector<Written> list = {
        {FieldTitle, QStringLiteral("Neues Lied ö"), {30, "", true, "TITLE", {}}, "TITLE"},
        {FieldArtist, QStringLiteral("Künstlerin"), {30, "", true, "ARTIST", {}}, "ARTIST"},
        {FieldAlbum, QStringLiteral("Album Ω"), {50, "ALBUM", true, "TITLE", {}}, "ALBUM/TITLE"},
        {25, QStringLiteral("Various Artists"), {50, "ALBUM", true, "ARTIST", {}}, "ALBUM/ARTIST"},
        {FieldYear, QStringLiteral("1999"), {50, "ALBUM", true, "DATE_RELEASED", {}}, "ALBUM/DATE_RELEASED"},
        {FieldGenre, QStringLiteral("Ambient"), {30, "", true, "GENRE", {}}, "GENRE"},
        {FieldComment, QStringLiteral("Written by us"), {30, "", true, "COMMENT", {}}, "COMMENT"},
        {FieldTrack, QStringLiteral("7"), {30, "", true, "PART_NUMBER", {}}, "TRACK"},
        {55, QStringLiteral("2/3"), {30, "", true, "DISCNUMBER", {}}, "DISCNUMBER"},
        {FieldLyrics, QStringLiteral("One line\nAnother"), {30, "", true, "LYRICS", {}}, "LYRICS"},
    };
    return list;
}

// Saves through a fresh back-end; returns its error ("" when saved).
QString save(const QString &path, const std::function<void(CTag__ &)> &edit)
{
    bool opened = false;
    auto file = openMedia(path, &opened);
    if (!opened)
        return QStringLiteral("not opened: ") + backEnd(*file)->lastError();
    edit(*backEnd(*file));
    return backEnd(*file)->Save() ? QString() : backEnd(*file)->lastError() + QStringLiteral(" ");
}

class MatroskaWrite : public testing::TestWithParam<Fixture> {
protected:
    void SetUp() override
    {
        if (!haveMkvReaders())
            GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing (scripts/setup installs them)";
    }
};

} // namespace

TEST_P(MatroskaWrite, EveryValueReadsBackEverywhereAndTheRestIsKept)
{
    const Fixture &f = GetParam();
    TempDir dir;
    const QString path = dir.copyFixture(QString::fromLatin1(f.file), QString::fromLatin1(f.as));
    const QByteArray packets = framemd5(path);
    const QByteArray chapters = f.chapters ? chaptersOf(path) : QByteArray();
    ASSERT_FALSE(packets.isEmpty());
    ASSERT_EQ(save(path,
                   [](CTag__ &tag) {
                       for (const Written &w : written())
                           EXPECT_TRUE(tag.SetField(w.row, w.value)) << w.row;
                   }),
              QString());

    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    const QMap<QString, QString> probed = ffprobeTags(path);
    const std::vector<Simple> extracted = mkvextractTags(path);
    for (const Written &w : written()) {
        SCOPED_TRACE(w.row);
        EXPECT_EQ(field(*file, w.row), w.value);
        EXPECT_EQ(probed.value(QLatin1String(w.ffprobe)), w.value);
        Simple s = w.simple;
        s.value = w.value;
        EXPECT_TRUE(holds(extracted, s)) << testing::PrintToString(s);
        // Each value is written once: no older simple tag goes on saying something else.
        EXPECT_EQ(std::count_if(extracted.begin(), extracted.end(),
                                [&](const Simple &e) { return e.global && e.value == w.value; }),
                  1);
    }
    // FFmpeg's own names for what it wrote are gone with their old values.
    for (const char *old : {"ALBUM", "DATE", "ALBUM_ARTIST", "DISC"})
        EXPECT_FALSE(probed.contains(QLatin1String(old))) << old;
    for (const Simple &kept : f.kept)
        EXPECT_TRUE(holds(extracted, kept)) << testing::PrintToString(kept);
    EXPECT_EQ(framemd5(path), packets);
    if (f.chapters) {
        EXPECT_EQ(chaptersOf(path), chapters);
    }
    if (f.attachment) {
        EXPECT_EQ(attachmentOf(path, dir.path()), fileBytes(fixturePath(QStringLiteral("cover.jpg"))));
    }
    expectMkvinfoClean(path);
    expectSoundStructure(path);
}

TEST_P(MatroskaWrite, GrowingShrinkingAndRemovingKeepTheFileWhole)
{
    const Fixture &f = GetParam();
    TempDir dir;
    const QString path = dir.copyFixture(QString::fromLatin1(f.file), QString::fromLatin1(f.as));
    const QByteArray packets = framemd5(path);
    const QString longComment(20000, QLatin1Char('c')); // far more than any Void space
    const QString grownTitle = QStringLiteral("A grown title");

    // Growing: the tags move to the end of the segment (or grow there).
    ASSERT_EQ(save(path,
                   [&](CTag__ &tag) {
                       tag.SetField(FieldComment, longComment);
                       tag.SetField(FieldTitle, grownTitle);
                   }),
              QString());
    EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("COMMENT")), longComment);
    EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("TITLE")), grownTitle);
    EXPECT_EQ(framemd5(path), packets);
    expectMkvinfoClean(path);
    expectSoundStructure(path);

    // A change that fits where the tags stand is written in place: the same file, the same size.
    const ino_t inode = inodeOf(path);
    const qint64 size = QFileInfo(path).size();
    ASSERT_EQ(save(path, [&](CTag__ &tag) { tag.SetField(FieldTitle, grownTitle.toUpper()); }), QString());
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("TITLE")), grownTitle.toUpper());

    // Shrinking leaves Void space behind the tags, in place.
    ASSERT_EQ(save(path, [&](CTag__ &tag) { tag.SetField(FieldComment, QStringLiteral("short")); }),
              QString());
    EXPECT_EQ(inodeOf(path), inode);
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("COMMENT")), QStringLiteral("short"));
    expectMkvinfoClean(path);
    expectSoundStructure(path);

    // Removing the tags removes every value the back-end writes, and nothing else.
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(backEnd(*file)->RemoveTag()) << qPrintable(backEnd(*file)->lastError());
    for (const Written &w : written())
        EXPECT_EQ(field(*file, w.row), QString()) << w.row;
    const std::vector<Simple> extracted = mkvextractTags(path);
    for (const Simple &kept : f.unowned)
        EXPECT_TRUE(holds(extracted, kept)) << testing::PrintToString(kept);
    for (const Simple &s : extracted)
        EXPECT_TRUE(holds(f.unowned, s) || !s.global)
            << "outlived the removal: " << testing::PrintToString(s);
    EXPECT_EQ(framemd5(path), packets);
    // The cover goes with the tags, as every format's picture does.
    EXPECT_EQ(attachmentOf(path, dir.path()), QByteArray());
    EXPECT_TRUE(pictureOf(*openMedia(path)).isEmpty());
    expectMkvinfoClean(path);
    expectSoundStructure(path);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MatroskaWrite, testing::ValuesIn(fixtures()),
                         [](const testing::TestParamInfo<Fixture> &info) {
                             QString name = QString::fromLatin1(info.param.file);
                             name.replace(QLatin1Char('.'), QLatin1Char('_'));
                             return name.toStdString();
                         });

// The track is a number; the year is the album's release date, which Matroska keeps as a date.
TEST(MatroskaWriteRules, TheTrackIsANumberTheYearADateAndUnmappedRowsAreRefused)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.mka"));
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    CTag__ &tag = *backEnd(*file);
    EXPECT_TRUE(tag.SetField(FieldTrack, QStringLiteral("07/12")));
    EXPECT_TRUE(tag.SetField(FieldYear, QStringLiteral("2003-05-01")));
    EXPECT_FALSE(tag.SetField(FieldLength, QStringLiteral("3"))); // not a tag at all
    EXPECT_EQ(field(*file, FieldTrack), QStringLiteral("7"));     // until saved, as it will be
    ASSERT_TRUE(tag.SetField(FieldYear, QStringLiteral("2003-05-01")));
    ASSERT_TRUE(tag.Save()) << qPrintable(tag.lastError());
    auto again = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(field(*again, FieldTrack), QStringLiteral("7"));
    EXPECT_EQ(field(*again, FieldYear), QStringLiteral("2003-05-01"));
    // An empty year is no value: it is removed, and says so.
    EXPECT_FALSE(backEnd(*again)->SetField(FieldYear, QString()));
    ASSERT_TRUE(backEnd(*again)->Save());
    auto third = openMedia(path, &opened);
    EXPECT_EQ(field(*third, FieldYear), QString());
    EXPECT_EQ(field(*third, FieldTrack), QStringLiteral("7"));
}

TEST(MatroskaWriteRules, AClearedTitleLeavesNoOldTitleInTheSegment)
{
    // FFmpeg keeps the title in the segment's information, where every reader looks too.
    if (!haveMkvReaders())
        GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing";
    for (const QString &title : {QString(), QStringLiteral("T"), QString(300, QLatin1Char('t'))}) {
        SCOPED_TRACE(title.size());
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("tagged.mka"));
        ASSERT_EQ(save(path, [&](CTag__ &tag) { tag.SetField(FieldTitle, title); }), QString());
        bool opened = false;
        auto file = openMedia(path, &opened);
        EXPECT_EQ(field(*file, FieldTitle), title);
        EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("TITLE")), title);
        const ToolOutput info = runTool(QStringLiteral("mkvinfo"), {path});
        EXPECT_FALSE(info.out.contains("Title: Tagged Title")) << info.out.constData();
        expectSoundStructure(path);
    }
}

namespace {

// The segment's own title, as mkvmerge reads it ("" for none).
QString mkvmergeTitle(const QString &path)
{
    const ToolOutput o = runTool(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});
    EXPECT_EQ(o.exitCode, 0) << o.out.constData();
    return QJsonDocument::fromJson(o.out)
        .object()
        .value(QStringLiteral("container"))
        .toObject()
        .value(QStringLiteral("properties"))
        .toObject()
        .value(QStringLiteral("title"))
        .toString();
}

} // namespace

// A title longer than the old one stays the segment's title, where players and tools take it
// from: the segment information grows into the Void space before it, or moves to the end of the
// segment with the seek head pointing there, and grows there at the next save.
TEST(MatroskaWriteRules, ALongerTitleKeepsTheSegmentTitle)
{
    if (!haveMkvReaders() || !haveTools({"mkvmerge"}))
        GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing";
    struct Case {
        const char *file; // as FFmpeg or mkvmerge made it, titled "Tagged Title"
        const char *as;
    };
    const Case cases[] = {{"tagged.mka", "a.mka"}, {"tagged.webm", "a.webm"}, {"attached.mkv", "a.mkv"}};
    const QString old = QStringLiteral("Tagged Title");
    const QStringList titles = {old + QLatin1Char('!'), QString(300, QLatin1Char('t')),
                                QString(301, QLatin1Char('u')), QStringLiteral("T"), old};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.file), QString::fromLatin1(c.as));
        ASSERT_EQ(mkvmergeTitle(path), old);
        const QByteArray packets = framemd5(path);
        const QByteArray attached = attachmentOf(path, dir.path());
        // Each title saved over the one before.
        for (const QString &title : titles) {
            SCOPED_TRACE(title.size());
            ASSERT_EQ(save(path, [&](CTag__ &tag) { tag.SetField(FieldTitle, title); }), QString());
            EXPECT_EQ(mkvmergeTitle(path), title);
            EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("TITLE")), title);
            bool opened = false;
            auto file = openMedia(path, &opened);
            EXPECT_EQ(field(*file, FieldTitle), title);
            EXPECT_EQ(framemd5(path), packets);
            EXPECT_EQ(attachmentOf(path, dir.path()), attached);
            expectMkvinfoClean(path);
            expectSoundStructure(path);
        }
    }
}

namespace {

// tagged.mka with a seek head that fills its room exactly (its Void space taken by a padded
// entry) and that does not name the tags, which FFmpeg's reader finds before the clusters.
QByteArray fullSeekHead(const QByteArray &d)
{
    Ebml::Header h;
    Ebml::readHeader(d.constData(), d.size(), h);
    qsizetype pos = h.headerSize + qsizetype(h.size);
    Ebml::readHeader(d.constData() + pos, d.size() - pos, h);
    const qsizetype seekAt = pos + h.headerSize;
    Ebml::Header seek, gap;
    Ebml::readHeader(d.constData() + seekAt, d.size() - seekAt, seek);
    const qsizetype voidAt = seekAt + seek.headerSize + qsizetype(seek.size);
    Ebml::readHeader(d.constData() + voidAt, d.size() - voidAt, gap);
    if (seek.id != Ebml::kSeekHead || gap.id != Ebml::kVoid)
        return {};
    const qsizetype room = voidAt + gap.headerSize + qsizetype(gap.size) - seekAt;
    const QByteArray content = d.mid(seekAt + seek.headerSize, qsizetype(seek.size));
    std::vector<Ebml::Child> kids;
    Ebml::children(content, kids);
    QByteArray entries, first;
    for (const Ebml::Child &c : kids) {
        if (c.id != Ebml::kSeek)
            continue;
        if (c.content(content).contains(Ebml::idBytes(Ebml::kTags)))
            continue;
        entries += c.whole(content);
        if (first.isEmpty())
            first = c.content(content);
    }
    for (qint64 pad = 2; pad < room; ++pad) {
        const QByteArray head = Ebml::master(
            Ebml::kSeekHead, entries + Ebml::element(Ebml::kSeek, first + Ebml::voidElement(pad)), true);
        if (head.size() == room)
            return d.left(seekAt) + head + d.mid(seekAt + room);
    }
    return {};
}

} // namespace

TEST(MatroskaWriteRules, ASeekHeadWithoutRoomMovesBehindTheTags)
{
    if (!haveMkvReaders())
        GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing";
    TempDir dir;
    const QByteArray variant = fullSeekHead(fileBytes(fixturePath(QStringLiteral("tagged.mka"))));
    ASSERT_FALSE(variant.isEmpty());
    const QString path = dir.write(QStringLiteral("a.mka"), variant);
    EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("ARTIST")), QStringLiteral("Tagged Artist"));
    const QByteArray packets = framemd5(path);
    const QString comment(5000, QLatin1Char('s'));
    ASSERT_EQ(save(path, [&](CTag__ &tag) { tag.SetField(FieldComment, comment); }), QString());
    EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("COMMENT")), comment);
    EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("ARTIST")), QStringLiteral("Tagged Artist"));
    bool opened = false;
    auto file = openMedia(path, &opened);
    EXPECT_EQ(field(*file, FieldComment), comment);
    EXPECT_TRUE(holds(mkvextractTags(path), {30, "", true, "COMMENT", comment}));
    EXPECT_EQ(framemd5(path), packets);
    expectMkvinfoClean(path);
    expectSoundStructure(path);
}

TEST(MatroskaWriteRules, DamagedFilesAreRefusedAndLeftAsTheyAre)
{
    const QByteArray original = fileBytes(fixturePath(QStringLiteral("chapters.mka")));
    std::vector<std::pair<std::string, QByteArray>> copies = {
        {"cut in the tags", original.left(original.size() - 40)},
        {"not matroska", QByteArray("\x1A\x45\xDF\xA3\x84\x42\x82\x81x", 9) + original.mid(9)},
    };
    // A segment claiming more than the file holds, and an element size running past its parent.
    QByteArray big = original;
    const qsizetype segment = big.indexOf(QByteArray::fromHex("18538067"));
    big[segment + 4] = char(0x01);
    big.replace(segment + 5, 7, QByteArray::fromHex("00000000FFFFF0"));
    copies.emplace_back("segment past the end", big);
    std::mt19937 random(11);
    for (int i = 0; i < 40; ++i) {
        QByteArray bytes = original;
        const qsizetype at = qsizetype(random() % size_t(original.size()));
        bytes[at] = char(bytes[at] ^ char(1 << (random() % 8)));
        copies.emplace_back("flip at " + std::to_string(at), bytes);
    }
    for (const auto &[name, bytes] : copies) {
        SCOPED_TRACE(name);
        TempDir dir;
        const QString path = dir.write(QStringLiteral("a.mka"), bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        if (!opened)
            continue; // FFmpeg refused it: nothing to save
        backEnd(*file)->SetField(FieldComment, QString(3000, QLatin1Char('d')));
        if (backEnd(*file)->Save()) {
            auto again = openMedia(path, &opened);
            EXPECT_TRUE(opened);
            EXPECT_EQ(field(*again, FieldComment), QString(3000, QLatin1Char('d')));
        } else {
            EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("left as it is")))
                << qPrintable(backEnd(*file)->lastError());
            EXPECT_EQ(fileBytes(path), bytes);
        }
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
    }
}

TEST(MatroskaWriteRules, ASegmentOfUnknownSizeTakesTheTagsAtItsEnd)
{
    // A recording written live leaves its segment's size unknown: the segment runs to the end of
    // the file, and tags appended there belong to it without any size to set.
    if (!haveMkvReaders())
        GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing";
    for (const char *fixture : {"tagged.mka", "chapters.mka"}) {
        SCOPED_TRACE(fixture);
        QByteArray bytes = fileBytes(fixturePath(QString::fromLatin1(fixture)));
        const qsizetype segment = bytes.indexOf(QByteArray::fromHex("18538067"));
        ASSERT_GT(segment, 0);
        ASSERT_EQ(uchar(bytes[segment + 4]), 0x01); // an 8-byte size field
        bytes.replace(segment + 4, 8, QByteArray::fromHex("01FFFFFFFFFFFFFF"));
        TempDir dir;
        const QString path = dir.write(QStringLiteral("a.mka"), bytes);
        const QByteArray packets = framemd5(path);
        const QString comment(6000, QLatin1Char('u'));
        ASSERT_EQ(save(path,
                       [&](CTag__ &tag) {
                           tag.SetField(FieldComment, comment);
                           tag.SetField(FieldAlbum, QStringLiteral("Unknown Size"));
                       }),
                  QString());
        const QByteArray after = fileBytes(path);
        EXPECT_EQ(after.mid(segment + 4, 8), QByteArray::fromHex("01FFFFFFFFFFFFFF"));
        EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("COMMENT")), comment);
        EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("ALBUM/TITLE")), QStringLiteral("Unknown Size"));
        EXPECT_TRUE(holds(mkvextractTags(path), {50, "ALBUM", true, "TITLE", "Unknown Size"}));
        EXPECT_EQ(framemd5(path), packets);
        expectSoundStructure(path);
    }
}

namespace {

// GStreamer's tags of the file, as its discoverer (and so a player built on it) reads them: one
// "name=value" line each. Empty when Debian's python3 has no GStreamer bindings.
QStringList gstreamerTags(const QString &path)
{
    static const char *script = R"(
import sys, gi
gi.require_version('Gst', '1.0'); gi.require_version('GstPbutils', '1.0')
from gi.repository import Gst, GstPbutils
Gst.init(None)
info = GstPbutils.Discoverer.new(10 * Gst.SECOND).discover_uri(Gst.filename_to_uri(sys.argv[1]))
tags = info.get_tags()
tags.foreach(lambda l, t: [print(t + '=' + str(l.get_value_index(t, i))) for i in range(l.get_tag_size(t))])
)";
    const ToolOutput o =
        runTool(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), QLatin1String(script), path});
    if (o.exitCode != 0)
        return {};
    return QString::fromUtf8(o.out).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
}

} // namespace

TEST(MatroskaWriteRules, TagsMarkedByTheirTypeAreReadAndReplacedWhereTheyStand)
{
    // mkvmerge's layout with the track marked "TRACK" and the album "ALBUM", a track title whose
    // default language comes second, an album title in two languages with a nested sort name,
    // an artist with one, and a tag bound to the track's UID. An edit replaces the value shown and
    // keeps its translation.
    if (!haveMkvReaders())
        GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing";
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("typed.mka"));
    const QByteArray packets = framemd5(path);
    bool opened = false;
    auto before = openMedia(path, &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*before)->lastError());
    EXPECT_EQ(field(*before, FieldTitle), QStringLiteral("Old Typed Track Title"));
    EXPECT_EQ(field(*before, FieldArtist), QStringLiteral("Typed Artist"));
    EXPECT_EQ(field(*before, FieldAlbum), QStringLiteral("Typed Album"));

    const QString title = QStringLiteral("New Title");
    const QString album = QStringLiteral("New Album");
    ASSERT_EQ(save(path,
                   [&](CTag__ &tag) {
                       tag.SetField(FieldTitle, title);
                       tag.SetField(FieldAlbum, album);
                       tag.SetField(FieldArtist, QStringLiteral("Typed Artist")); // as it was
                   }),
              QString());

    auto after = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(field(*after, FieldTitle), title);
    EXPECT_EQ(field(*after, FieldAlbum), album);
    EXPECT_EQ(field(*after, FieldArtist), QStringLiteral("Typed Artist"));

    const std::vector<Simple> extracted = mkvextractTags(path);
    const auto titlesAt = [&](int level) {
        std::vector<QString> out;
        for (const Simple &s : extracted) {
            if (s.global && s.level == level && s.name == QLatin1String("TITLE"))
                out.push_back(s.value);
        }
        return out;
    };
    // The German translations stay, after the new values.
    EXPECT_EQ(titlesAt(30), (std::vector<QString>{title, QStringLiteral("Alter Typed Titel")}));
    EXPECT_EQ(titlesAt(50), (std::vector<QString>{album, QStringLiteral("Getipptes Album")}));
    const std::vector<Simple> kept = {
        {30, "TRACK", true, "ARTIST", "Typed Artist"}, // unchanged: stays with its nested tag
        {30, "TRACK", true, "SORT_WITH", "Artist, Typed"},
        {30, "", false, "TITLE", "Bound Track Title"}, // the track's own tag
        {30, "TRACK", true, "TITLE", title},           // where the old title stood
        {50, "ALBUM", true, "TITLE", album},
    };
    for (const Simple &s : kept)
        EXPECT_TRUE(holds(extracted, s)) << testing::PrintToString(s);
    // The changed album title's nested sort name went with its old value.
    EXPECT_FALSE(holds(extracted, {50, "ALBUM", true, "SORT_WITH", "Album, Typed"}));

    const QMap<QString, QString> probed = ffprobeTags(path);
    EXPECT_EQ(probed.value(QStringLiteral("TRACK/TITLE")), title);
    EXPECT_EQ(probed.value(QStringLiteral("ALBUM/TITLE")), album);
    const QStringList gst = gstreamerTags(path);
    if (!gst.isEmpty()) {
        EXPECT_TRUE(gst.contains(QStringLiteral("title=") + title)) << qPrintable(gst.join(QLatin1Char('|')));
        for (const char *old : {"Old Typed Track Title", "Typed Album"})
            EXPECT_FALSE(gst.contains(QStringLiteral("title=") + QLatin1String(old))) << old;
    }
    EXPECT_EQ(framemd5(path), packets);
    expectMkvinfoClean(path);
    expectSoundStructure(path);
}

TEST(MatroskaWriteRules, TensOfThousandsOfSimpleTagsAreReadAndSavedAsTheFileHoldsThem)
{
    // FFmpeg's dictionary takes longer for each name it holds (20,000 took most of a minute), so a
    // Tags element of more than 100,000 elements was not shown to it, and our own reader kept the
    // first 10,000 names alone. A TITLE on an untyped level-50 target is the file's title to
    // FFmpeg and GStreamer, as one on an empty target is. Each file reads as it is, values just
    // saved included, and a saved title leaves one TITLE in the file.
    if (!haveMkvReaders())
        GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing";
    using namespace Ebml;
    const auto simple = [](const QByteArray &name, const QByteArray &value) {
        return element(kSimpleTag, element(kTagName, name) + element(kTagString, value));
    };
    const QByteArray hostile = simple("TITLE", "Hostile Title");
    const struct {
        const char *name;
        int count;
        bool ownNames;   // each simple tag has a name of its own (FFmpeg takes seconds to read them)
        bool titleFirst; // before the many, else after them
        int row;         // saved
        const char *value;
    } cases[] = {
        {"34,000 simple tags of one name", 34'000, false, true, FieldTitle, "New Title"},
        {"34,000 simple tags of their own names, the title after them", 34'000, true, false, FieldTitle,
         "New Title"},
        {"60,012 simple tags of their own names, an album saved", 60'012, true, true, FieldAlbum, "New Album"},
    };
    // Behind the cues, where a tool that leaves the seek head as it was puts them.
    const qsizetype end = fileBytes(fixturePath(QStringLiteral("tone.mka"))).size();
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray many;
        for (int i = 0; i < c.count; ++i)
            many += simple(c.ownNames ? "NOTE" + QByteArray::number(i) : QByteArray("NOTE"), "x");
        const QByteArray tags =
            element(kTags, element(kTag, element(kTargets, uintElement(kTargetTypeValue, 50)) +
                                             (c.titleFirst ? hostile + many : many + hostile)));
        TempDir dir;
        const QString path = dir.write(QStringLiteral("many.mka"), toneWith(end, tags));
        bool opened = false;
        auto before = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*before)->lastError());
        EXPECT_EQ(field(*before, FieldTitle), QStringLiteral("Hostile Title"));
        before.reset();

        const QString value = QString::fromLatin1(c.value);
        ASSERT_EQ(save(path, [&](CTag__ &tag) { tag.SetField(c.row, value); }), QString());
        auto after = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(field(*after, c.row), value);
        const QString title = c.row == FieldTitle ? value : QStringLiteral("Hostile Title");
        EXPECT_EQ(field(*after, FieldTitle), title);

        std::vector<QString> titles;
        for (const Simple &s : mkvextractTags(path)) {
            if (s.global && s.name == QLatin1String("TITLE") && s.type.isEmpty())
                titles.push_back(s.value);
        }
        EXPECT_EQ(titles, std::vector<QString>{title});
        if (c.row == FieldAlbum) {
            EXPECT_TRUE(holds(mkvextractTags(path), {50, "ALBUM", true, "TITLE", value}));
        }
        if (!c.ownNames) {
            EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("TITLE")), title);
        }
    }
}

TEST(MatroskaWriteRules, ASegmentSizeSayingLessThanItsElementsIsRefusedAndTheFileKept)
{
    // FFmpeg and mkvinfo read on past such a size; what a save put where the size says would be
    // where they never look.
    for (const char *fixture : {"segment-zero.webm", "segment-zero.mka", "segment-short.webm"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        const QByteArray bytes = fileBytes(path);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_FALSE(field(*file, FieldTitle).isEmpty()); // read as FFmpeg reads it
        backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never Written"));
        backEnd(*file)->SetField(FieldComment, QString(4000, QLatin1Char('n')));
        EXPECT_FALSE(backEnd(*file)->Save());
        EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("size field")))
            << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(fileBytes(path), bytes);
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
    }
}

TEST(MatroskaWriteRules, ALongRunOfVoidSpaceIsTakenWithoutRewritingIt)
{
    // mkvmerge's layout, its tags ending the segment, then 100,000 empty Void elements: the
    // grown tags take the room in place, and only a Void header goes down over the rest.
    if (!haveMkvReaders())
        GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing";
    QByteArray bytes = fileBytes(fixturePath(QStringLiteral("chapters.mka")));
    const qsizetype segment = bytes.indexOf(QByteArray::fromHex("18538067"));
    ASSERT_EQ(uchar(bytes[segment + 4]), 0x01); // an 8-byte size field
    const qint64 voids = 100'000;
    bytes += QByteArray("\xEC\x80", 2).repeated(voids);
    bytes.replace(segment + 4, 8, Ebml::sizeField(quint64(bytes.size() - segment - 12), 8));
    TempDir dir;
    const QString path = dir.write(QStringLiteral("a.mka"), bytes);
    const QByteArray packets = framemd5(path);
    const ino_t inode = inodeOf(path);
    const QString comment(5000, QLatin1Char('v'));
    ASSERT_EQ(save(path, [&](CTag__ &tag) { tag.SetField(FieldComment, comment); }), QString());
    EXPECT_EQ(inodeOf(path), inode);
    const QByteArray after = fileBytes(path);
    ASSERT_EQ(after.size(), bytes.size());
    qsizetype changed = 0;
    for (qsizetype i = 0; i < after.size(); ++i)
        changed += after[i] != bytes[i];
    EXPECT_LT(changed, 12000); // the tags and a Void header, not the 200 KB of Void space
    EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("COMMENT")), comment);
    EXPECT_TRUE(holds(mkvextractTags(path), {30, "", true, "COMMENT", comment}));
    bool opened = false;
    auto file = openMedia(path, &opened);
    EXPECT_EQ(field(*file, FieldComment), comment);
    EXPECT_EQ(framemd5(path), packets);
    expectMkvinfoClean(path);
    expectSoundStructure(path);
}

TEST(MatroskaWriteRules, FilesWhereReadersWouldMissTheNewTagsAreRefusedAndKept)
{
    // Shapes the writer's fuzzing found saved as "saved" while FFmpeg did not read the values
    // back: bytes after a segment of size 0, targets damaged behind a TrackUID cut to nothing. (A
    // damaged seek entry, the third, is now mended: see MatroskaWholeSave.)
    struct Case {
        const char *fixture;
        const char *reason;
    };
    const Case cases[] = {
        {"segment-junk.mka", "lie after the end its size field gives"},
        {"damaged-targets.webm", "its tags are damaged"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        const QByteArray bytes = fileBytes(path);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        backEnd(*file)->SetField(FieldTitle, QStringLiteral("Fuzzed title"));
        backEnd(*file)->SetField(FieldComment, QString(5000, QLatin1Char('c')));
        EXPECT_FALSE(backEnd(*file)->Save());
        EXPECT_TRUE(backEnd(*file)->lastError().contains(QLatin1String(c.reason)))
            << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(fileBytes(path), bytes);
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
    }
}

// --- covers

namespace {

struct WrittenAttachment {
    int id = 0;
    QString name;
    QString mime;
    QByteArray bytes;
};

// Every attachment as mkvmerge lists it, with its bytes as mkvextract takes them out.
std::vector<WrittenAttachment> writtenAttachmentsOf(const QString &path, const QString &folder)
{
    const ToolOutput o = runTool(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});
    EXPECT_EQ(o.exitCode, 0) << o.out.constData();
    std::vector<WrittenAttachment> out;
    const QJsonArray listed =
        QJsonDocument::fromJson(o.out).object().value(QStringLiteral("attachments")).toArray();
    for (const QJsonValue &value : listed) {
        const QJsonObject a = value.toObject();
        WrittenAttachment attachment{a.value(QStringLiteral("id")).toInt(),
                              a.value(QStringLiteral("file_name")).toString(),
                              a.value(QStringLiteral("content_type")).toString(),
                              {}};
        const QString file = folder + QStringLiteral("/extracted");
        QFile::remove(file);
        const ToolOutput x =
            runTool(QStringLiteral("mkvextract"), {path, QStringLiteral("attachments"),
                                                   QStringLiteral("%1:%2").arg(attachment.id).arg(file)});
        EXPECT_EQ(x.exitCode, 0) << x.out.constData();
        attachment.bytes = fileBytes(file);
        EXPECT_EQ(attachment.bytes.size(), a.value(QStringLiteral("size")).toInteger())
            << qPrintable(attachment.name);
        out.push_back(attachment);
    }
    return out;
}

bool isCover(const WrittenAttachment &a)
{
    const QString stem = a.name.section(QLatin1Char('.'), 0, -2).toLower();
    return stem == QLatin1String("cover") || stem == QLatin1String("small_cover") ||
           stem == QLatin1String("cover_land") || stem == QLatin1String("small_cover_land");
}

// The attachments a cover change must leave alone: name, type and bytes, in their order.
std::vector<std::tuple<QString, QString, QByteArray>> others(const std::vector<WrittenAttachment> &all)
{
    std::vector<std::tuple<QString, QString, QByteArray>> out;
    for (const WrittenAttachment &a : all) {
        if (!isCover(a))
            out.emplace_back(a.name, a.mime, a.bytes);
    }
    return out;
}

// A JPEG far larger than any room a file keeps: the save that sets it grows the file.
QByteArray largeJpeg()
{
    QImage image(256, 256, QImage::Format_RGB32);
    std::mt19937 random(5);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x)
            image.setPixel(x, y, qRgb(int(random() % 256), int(random() % 256), 200));
    }
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG", 95);
    return bytes;
}

struct CoverFixture {
    const char *file;
    const char *as;
    QByteArray pictureAfterRemoval; // the first picture left that is no cover
};

class MatroskaCover : public testing::TestWithParam<CoverFixture> {
protected:
    void SetUp() override
    {
        if (!haveMkvReaders() || QStandardPaths::findExecutable(QStringLiteral("mkvmerge")).isEmpty())
            GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing (scripts/setup installs them)";
    }
};

QString setCover(const QString &path, const QByteArray &bytes, const QString &mime, const QString &title = {})
{
    return save(path, [&](CTag__ &tag) {
        EXPECT_TRUE(tag.SetPicture(bufferOf(bytes), mime)) << qPrintable(tag.lastError());
        if (!title.isEmpty())
            tag.SetField(FieldTitle, title);
    });
}

} // namespace

TEST_P(MatroskaCover, ACoverIsWrittenReplacedAndRemovedBesideTheOtherAttachments)
{
    const CoverFixture &f = GetParam();
    TempDir dir;
    const QString path = dir.copyFixture(QString::fromLatin1(f.file), QString::fromLatin1(f.as));
    const QByteArray packets = framemd5(path);
    const auto kept = others(writtenAttachmentsOf(path, dir.path()));
    const QByteArray jpeg = largeJpeg();
    const QByteArray png = fileBytes(fixturePath(QStringLiteral("cover.png")));
    ASSERT_GT(jpeg.size(), 20000);
    ASSERT_FALSE(png.isEmpty());

    struct Step {
        const char *name;
        QByteArray bytes;
        const char *mime;
        const char *coverName;
    };
    const Step steps[] = {
        {"a large cover, with a title in the same save", jpeg, "image/jpeg", "cover.jpg"},
        {"a second cover replaces the first", png, "image/png", "cover.png"},
        {"removed", {}, "", nullptr},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        const ino_t inode = inodeOf(path);
        const qint64 size = QFileInfo(path).size();
        ASSERT_EQ(setCover(path, step.bytes, QLatin1String(step.mime),
                           step.coverName && step.bytes == jpeg ? QStringLiteral("With a cover") : QString()),
                  QString());
        const std::vector<WrittenAttachment> now = writtenAttachmentsOf(path, dir.path());
        std::vector<WrittenAttachment> covers;
        std::copy_if(now.begin(), now.end(), std::back_inserter(covers), isCover);
        EXPECT_EQ(others(now), kept) << "an attachment that is no cover changed";
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        if (step.coverName) {
            ASSERT_EQ(covers.size(), 1u);
            EXPECT_EQ(covers[0].name, QLatin1String(step.coverName));
            EXPECT_EQ(covers[0].mime, QLatin1String(step.mime));
            EXPECT_EQ(covers[0].bytes, step.bytes);
            EXPECT_EQ(pictureOf(*file), step.bytes);
            EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
        } else {
            EXPECT_TRUE(covers.empty());
            EXPECT_EQ(pictureOf(*file), f.pictureAfterRemoval);
            EXPECT_EQ(file->HasFlag(CMediaFile::FlagHasPicture), !f.pictureAfterRemoval.isEmpty());
        }
        if (step.bytes == jpeg) {
            EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("With a cover"));
            EXPECT_EQ(ffprobeTags(path).value(QStringLiteral("TITLE")), QStringLiteral("With a cover"));
        } else {
            // A smaller cover, or none, takes the old one's place.
            EXPECT_EQ(inodeOf(path), inode);
            EXPECT_EQ(QFileInfo(path).size(), size);
        }
        EXPECT_EQ(framemd5(path), packets);
        expectMkvinfoClean(path);
        expectSoundStructure(path);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Fixtures, MatroskaCover,
    testing::Values(CoverFixture{"attached.mka", "a.mka", {}}, CoverFixture{"attached.mkv", "a.mkv", {}},
                    CoverFixture{"tagged.webm", "a.webm", {}}, CoverFixture{"chapters.mka", "a.mka", {}},
                    CoverFixture{"bare.webm", "a.webm", {}}, CoverFixture{"tone.mka", "a.mka", {}}),
    [](const testing::TestParamInfo<CoverFixture> &info) {
        QString name = QString::fromLatin1(info.param.file);
        name.replace(QLatin1Char('.'), QLatin1Char('_'));
        return name.toStdString();
    });

TEST(MatroskaCoverRules, ThePictureIsTheCoverNotAnyPicture)
{
    const QByteArray jpeg = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    const struct {
        const char *file;
        QByteArray picture;
    } cases[] = {
        {"attached.mka", jpeg}, // "cover.jpg", though "small_cover.png" comes first
        {"attached.mkv", {}},   // "front.png" is a picture, but no cover
        {"chapters.mka", jpeg}, {"tone.mka", {}}, {"tagged.webm", {}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.file);
        bool opened = false;
        auto file = openMedia(fixturePath(QString::fromLatin1(c.file)), &opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(pictureOf(*file), c.picture);
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagHasPicture), !c.picture.isEmpty());
    }
}

TEST(MatroskaCoverRules, OnlyJpegAndPngAreCoversAndShortenHoldsNone)
{
    TempDir dir;
    const QString mka = dir.copyFixture(QStringLiteral("tone.mka"));
    const QString shn = dir.copyFixture(QStringLiteral("tone.shn"));
    bool opened = false;
    auto file = openMedia(mka, &opened);
    ASSERT_TRUE(opened);
    EXPECT_TRUE(backEnd(*file)->CanHoldPicture());
    EXPECT_FALSE(backEnd(*file)->SetPicture(bufferOf("GIF89a-not-really"), QStringLiteral("image/gif")));
    EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("JPEG or PNG")))
        << qPrintable(backEnd(*file)->lastError());
    auto shorten = openMedia(shn, &opened);
    ASSERT_TRUE(opened);
    const QByteArray before = fileBytes(shn);
    EXPECT_FALSE(backEnd(*shorten)->CanHoldPicture());
    EXPECT_FALSE(backEnd(*shorten)->SetPicture(bufferOf(fileBytes(fixturePath(QStringLiteral("cover.jpg")))),
                                               QStringLiteral("image/jpeg")));
    EXPECT_TRUE(backEnd(*shorten)->lastError().contains(QStringLiteral("cannot hold a picture")))
        << qPrintable(backEnd(*shorten)->lastError());
    EXPECT_EQ(fileBytes(shn), before);
}
