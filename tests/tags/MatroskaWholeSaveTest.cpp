// A Matroska save that changes the cover and the tags together: one save, old or new as a whole,
// whatever refuses or stops it; which attachments are covers; and the cover read back by the
// program's own reader whatever FFmpeg makes of the file.
#include "DiskFaults.h"
#include "LargeCover.h"
#include "SaveTestSupport.h"
#include "TagTestSupport.h"
#include "ToolRun.h"

#include "tags/matroska/Ebml.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <cstring>
#include <random>
#include <tuple>

#include <zlib.h>

namespace {

bool haveReaders()
{
    return haveTools({"ffprobe", "mkvextract", "mkvmerge", "mkvpropedit"});
}

struct Attachment {
    QString name;
    QString mime;
    QByteArray bytes;
    bool operator==(const Attachment &o) const
    {
        return name == o.name && mime == o.mime && bytes == o.bytes;
    }
};

void PrintTo(const Attachment &a, std::ostream *os)
{
    *os << a.name.toStdString() << " (" << a.mime.toStdString() << ", " << a.bytes.size() << " bytes)";
}

// Every attachment as mkvmerge lists it, with its bytes as mkvextract takes them out.
std::vector<Attachment> attachmentsOf(const QString &path, const QString &folder)
{
    const ToolOutput o = runTool(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});
    EXPECT_EQ(o.exitCode, 0) << o.out.constData();
    std::vector<Attachment> out;
    const QJsonArray listed =
        QJsonDocument::fromJson(o.out).object().value(QStringLiteral("attachments")).toArray();
    for (const QJsonValue &value : listed) {
        const QJsonObject a = value.toObject();
        const QString file = folder + QStringLiteral("/extracted");
        QFile::remove(file);
        const ToolOutput x =
            runTool(QStringLiteral("mkvextract"),
                    {path, QStringLiteral("attachments"),
                     QStringLiteral("%1:%2").arg(a.value(QStringLiteral("id")).toInt()).arg(file)});
        EXPECT_EQ(x.exitCode, 0) << x.out.constData();
        out.push_back({a.value(QStringLiteral("file_name")).toString(),
                       a.value(QStringLiteral("content_type")).toString(), fileBytes(file)});
    }
    return out;
}

// The track's TITLE as mkvextract reads the tags (it reads them through the seek head).
QString mkvextractTitle(const QString &path)
{
    const ToolOutput o =
        runTool(QStringLiteral("mkvextract"), {path, QStringLiteral("tags"), QStringLiteral("-")});
    EXPECT_EQ(o.exitCode, 0) << o.out.constData();
    const QString xml = QString::fromUtf8(o.out);
    const qsizetype at =
        xml.indexOf(QLatin1String("<Name>TITLE</Name>"), xml.indexOf(QLatin1String("<TargetTypeValue>30")));
    if (at < 0)
        return {};
    const qsizetype from = xml.indexOf(QLatin1String("<String>"), at) + 8;
    return xml.mid(from, xml.indexOf(QLatin1String("</String>"), from) - from);
}

QString ffprobeTitle(const QString &path)
{
    const ToolOutput o =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("error"), QStringLiteral("-show_format"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    const QJsonObject tags = QJsonDocument::fromJson(o.out)
                                 .object()
                                 .value(QStringLiteral("format"))
                                 .toObject()
                                 .value(QStringLiteral("tags"))
                                 .toObject();
    for (auto it = tags.begin(); it != tags.end(); ++it) {
        if (it.key().compare(QLatin1String("title"), Qt::CaseInsensitive) == 0)
            return it.value().toString();
    }
    return {};
}

// A JPEG's signature before bytes that no room in the fixtures holds: its save grows the file.
QByteArray bigCover(int size = 40000)
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(size, 'k');
}

const QString kTitle = QStringLiteral("Both halves");

// Sets the cover and the title together and saves; the save's error, "" when saved.
QString saveBoth(const QString &path, const QByteArray &cover, const QString &comment = {})
{
    bool opened = false;
    auto file = openMedia(path, &opened);
    if (!opened)
        return QStringLiteral("not opened: ") + backEnd(*file)->lastError();
    EXPECT_TRUE(backEnd(*file)->SetPicture(bufferOf(cover), QStringLiteral("image/jpeg")));
    backEnd(*file)->SetField(FieldTitle, kTitle);
    if (!comment.isEmpty())
        backEnd(*file)->SetField(FieldComment, comment);
    return backEnd(*file)->Save() ? QString() : backEnd(*file)->lastError() + QLatin1Char(' ');
}

// The file is the old one byte for byte, or holds the new cover and the new title both.
void expectOldOrNew(const QString &path, const QByteArray &old, const QByteArray &cover)
{
    const QByteArray now = fileBytes(path);
    if (now == old)
        return;
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(pictureOf(*file), cover) << "a changed file without its new cover";
    EXPECT_EQ(field(*file, FieldTitle), kTitle) << "a changed file without its new title";
}

// Runs the child test `childTest` on the files in `root`, the process killed just before its
// `killAt`-th write to the disk; `killed` says whether it was.
void runKilledSave(const QString &root, int killAt, const char *childTest, bool &killed)
{
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PLINTOR_SAVE_ROOT"), root);
    env.insert(QStringLiteral("PLINTOR_KILL_AT"), QString::number(killAt));
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=") + QLatin1String(childTest)});
    ASSERT_TRUE(child.waitForFinished(60000));
    killed = child.exitStatus() == QProcess::CrashExit;
    if (!killed) {
        ASSERT_EQ(child.exitCode(), 0)
            << child.readAllStandardOutput().constData() << child.readAllStandardError().constData();
    }
}

// Ends the file's segment with a Void element of `size` bytes that was never written, and so is
// a hole on the disk: space set aside as a recorder sets it aside. The segment's size field must be
// 8 bytes wide, as the fixtures' are.
void endSegmentWithHole(const QString &path, qint64 size)
{
    QByteArray bytes = fileBytes(path);
    const auto number = [&bytes](qsizetype at, int width) {
        quint64 value = uchar(bytes[at]) & (0xFF >> width);
        for (int i = 1; i < width; ++i)
            value = (value << 8) | uchar(bytes[at + i]);
        return value;
    };
    const qsizetype segment = 4 + 1 + qsizetype(number(4, 1)); // after an EBML header of 1-byte size
    ASSERT_EQ(bytes.mid(segment, 4), QByteArray("\x18\x53\x80\x67", 4));
    ASSERT_EQ(uchar(bytes[segment + 4]), 0x01) << "the segment size is no 8-byte field";
    const quint64 segmentSize = number(segment + 4, 8);
    ASSERT_EQ(qint64(segment + 12 + segmentSize), bytes.size());
    const auto eightBytes = [](quint64 value) {
        QByteArray field(8, '\0');
        for (int i = 7; i >= 0; --i, value >>= 8)
            field[i] = char(value & 0xFF);
        field[0] = char(field[0] | 0x01);
        return field;
    };
    bytes.replace(segment + 4, 8, eightBytes(segmentSize + 9 + size));
    bytes += char(0xEC) + eightBytes(size);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    ASSERT_EQ(::truncate(QFile::encodeName(path).constData(), bytes.size() + size), 0);
}

class MatroskaWholeSave : public testing::Test {
protected:
    void SetUp() override
    {
        if (!haveReaders())
            GTEST_SKIP() << "ffmpeg or mkvtoolnix is missing (scripts/setup installs them)";
    }
};

} // namespace

TEST_F(MatroskaWholeSave, ACoverAndTagsSavedTogetherAreAllSavedOrNone)
{
    struct Case {
        const char *fixture;
        QByteArray cover;
        QString comment;
        bool saves;
    };
    const Case cases[] = {
        // Its Cues entry's SeekPosition ID lost a byte: the entry is mended, both halves saved.
        {"damaged-seek-position.mka", bigCover(), {}, true},
        // The cover fits where the old one stood; the tags grow past what 3 bytes of segment size
        // hold: refused before anything is written.
        {"segment-narrow.mka", QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(100, 'n'),
         QString(2'200'000, QLatin1Char('c')), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        const QByteArray old = fileBytes(path);
        const QString error = saveBoth(path, c.cover, c.comment);
        EXPECT_EQ(error.isEmpty(), c.saves) << qPrintable(error);
        if (!c.saves) {
            EXPECT_TRUE(error.contains(QLatin1String("left as it is"))) << qPrintable(error);
            EXPECT_TRUE(fileBytes(path) == old) << "a refused save changed the file";
        } else {
            EXPECT_TRUE(fileBytes(path) != old);
        }
        expectOldOrNew(path, old, c.cover);
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
    }
}

TEST_F(MatroskaWholeSave, AFullDiskAtAnyStepLeavesTheFileAsItWas)
{
    const QByteArray cover = bigCover();
    for (int n = 1;; ++n) {
        SCOPED_TRACE(n);
        ASSERT_LT(n, 200) << "the save never got through";
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("chapters.mka"));
        const QByteArray old = fileBytes(path);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(cover), QStringLiteral("image/jpeg")));
        backEnd(*file)->SetField(FieldTitle, kTitle);
        // A comment larger than the tags' room: the tags grow too.
        backEnd(*file)->SetField(FieldComment, QString(6000, QLatin1Char('f')));
        DiskFaults::failCall(n, ENOSPC);
        const bool saved = backEnd(*file)->Save();
        const int calls = DiskFaults::calls();
        DiskFaults::failCall(0, 0);
        if (!saved) {
            EXPECT_TRUE(fileBytes(path) == old) << qPrintable(backEnd(*file)->lastError());
            EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
            continue;
        }
        // Saved: the failing step was one whose failure costs nothing (a folder's flush), or
        // the save was over before it.
        expectOldOrNew(path, old, cover);
        EXPECT_TRUE(fileBytes(path) != old);
        if (calls < n) {
            EXPECT_GT(n, 2); // some step of the save failed first
            break;
        }
    }
}

// Run only as the child of the test below: saves a cover and a title together into each file,
// dying before its PLINTOR_KILL_AT-th write to the disk.
TEST(MatroskaWholeSaveChild, DISABLED_SavesCoverAndTitle)
{
    const QString root = qEnvironmentVariable("PLINTOR_SAVE_ROOT");
    ASSERT_FALSE(root.isEmpty());
    DiskFaults::killAtCall(qEnvironmentVariableIntValue("PLINTOR_KILL_AT"));
    for (const char *name : {"chapters.mka", "attached.mka", "tagged.webm"})
        ASSERT_EQ(saveBoth(root + QLatin1Char('/') + QLatin1String(name), bigCover(),
                           QString(6000, QLatin1Char('k'))),
                  QString());
    DiskFaults::killAtCall(0);
}

TEST_F(MatroskaWholeSave, AKillAtAnyWriteLeavesTheOldFileOrTheNewOneWhole)
{
    const char *const names[] = {"chapters.mka", "attached.mka", "tagged.webm"};
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        ASSERT_LT(killAt, 300) << "the saves never finished";
        FastTempDir dir;
        for (const char *name : names)
            ASSERT_TRUE(QFile::copy(fixturePath(QLatin1String(name)), dir.path(QLatin1String(name))));
        bool killed = false;
        ASSERT_NO_FATAL_FAILURE(
            runKilledSave(dir.path(), killAt, "MatroskaWholeSaveChild.DISABLED_SavesCoverAndTitle", killed));
        int saved = 0;
        for (const char *name : names) {
            SCOPED_TRACE(name);
            const QString path = dir.path(QLatin1String(name));
            const QByteArray old = fileBytes(fixturePath(QLatin1String(name)));
            saved += fileBytes(path) != old ? 1 : 0;
            expectOldOrNew(path, old, bigCover());
        }
        EXPECT_LE(leftoverTemps(dir.path()).size(), 1);
        if (!killed) {
            EXPECT_EQ(saved, int(std::size(names)));
            EXPECT_GT(killAt, 3); // some kill fell within the saves
            printf("killed at each of the combined saves' %d writes to the disk\n", killAt - 1);
            break;
        }
    }
}

TEST_F(MatroskaWholeSave, ADamagedSeekEntryIsMendedSoEveryReaderFindsTheTagsAndAttachments)
{
    // The Cues entry's SeekPosition damaged (its ID lost a byte; its bytes overwritten): FFmpeg
    // gives up the seek head and misses the tags behind the clusters, and mkvextract finds nothing
    // in a seek head whose CRC-32 a save made match again.
    for (const char *fixture : {"damaged-seek-position.mka", "damaged-seek-entry.mka"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        const auto before = attachmentsOf(path, dir.path());
        ASSERT_FALSE(before.empty());
        ASSERT_EQ(saveBoth(path, bigCover()), QString());
        EXPECT_EQ(mkvextractTitle(path), kTitle);
        EXPECT_EQ(ffprobeTitle(path), kTitle);
        const auto after = attachmentsOf(path, dir.path());
        ASSERT_EQ(after.size(), before.size());
        EXPECT_TRUE(std::find(after.begin(), after.end(),
                              Attachment{QStringLiteral("cover.jpg"), QStringLiteral("image/jpeg"),
                                         bigCover()}) != after.end());
        const ToolOutput o = runTool(QStringLiteral("mkvinfo"), {path});
        EXPECT_EQ(o.exitCode, 0) << o.out.right(2000).constData();
    }
}

// --- which attachments are the picture

TEST_F(MatroskaWholeSave, OnlyPicturesNamedAsCoversAreReplacedOrRemoved)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("covers-mixed.mka"));
    const std::vector<Attachment> before = attachmentsOf(path, dir.path());
    std::vector<Attachment> kept;
    for (const Attachment &a : before) {
        if (a.name != QLatin1String("cover.jpg"))
            kept.push_back(a); // cover.pdf, cover.txt, cover.bin, photo.png, font.ttf
    }
    ASSERT_EQ(kept.size(), 5u);
    const QByteArray png = fileBytes(fixturePath(QStringLiteral("cover.png")));
    struct Step {
        const char *name;
        QByteArray cover;
        const char *mime;
    };
    const Step steps[] = {
        {"a new cover", bigCover(), "image/jpeg"},
        {"another", png, "image/png"},
        {"removed", {}, ""},
    };
    for (const Step &step : steps) {
        SCOPED_TRACE(step.name);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(step.cover), QLatin1String(step.mime)));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        std::vector<Attachment> now = attachmentsOf(path, dir.path());
        std::vector<Attachment> covers;
        std::vector<Attachment> others;
        for (const Attachment &a : now)
            (a.name.startsWith(QLatin1String("cover.")) && a.mime.startsWith(QLatin1String("image/"))
                 ? covers
                 : others)
                .push_back(a);
        EXPECT_EQ(others, kept) << "an attachment that is no cover picture changed";
        auto again = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(pictureOf(*again), step.cover);
        ASSERT_EQ(covers.size(), step.cover.isEmpty() ? 0u : 1u);
        if (!step.cover.isEmpty()) {
            EXPECT_EQ(covers[0].bytes, step.cover);
        }
    }
}

TEST_F(MatroskaWholeSave, ThePictureShownIsThePictureRemoved)
{
    // A picture that is not named as a cover is an attachment of the user's: not shown as the
    // file's picture, and so never removed by "remove picture". A cover beside it is both.
    const QByteArray png = fileBytes(fixturePath(QStringLiteral("cover.png")));
    struct Case {
        const char *fixture;
        QByteArray shown;
    };
    const Case cases[] = {{"photo-only.mka", {}},
                          {"covers-mixed.mka", fileBytes(fixturePath(QStringLiteral("cover.jpg")))}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        const std::vector<Attachment> before = attachmentsOf(path, dir.path());
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(pictureOf(*file), c.shown);
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagHasPicture), !c.shown.isEmpty());
        ASSERT_TRUE(backEnd(*file)->SetPicture(CSmartBuffer(), QString()));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        for (int read = 0; read < 2; ++read) {
            auto again = openMedia(path, &opened);
            ASSERT_TRUE(opened);
            EXPECT_TRUE(pictureOf(*again).isEmpty()) << "removed, and still read";
            EXPECT_FALSE(again->HasFlag(CMediaFile::FlagHasPicture));
        }
        const std::vector<Attachment> after = attachmentsOf(path, dir.path());
        EXPECT_EQ(after.size(), before.size() - (c.shown.isEmpty() ? 0 : 1));
        EXPECT_TRUE(std::find(after.begin(), after.end(),
                              Attachment{QStringLiteral("photo.png"), QStringLiteral("image/png"), png}) !=
                    after.end());
    }
}

TEST_F(MatroskaWholeSave, TheCoverIsReadByOurOwnReaderWhateverFfmpegMakesOfIt)
{
    // FFmpeg shows no picture for a JPEG cover typed as plain bytes (nor for any attachment of a
    // file whose track entry it cannot parse); our reader goes by the cover's name and bytes.
    const QByteArray jpeg = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("cover-untyped.mka"));
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(pictureOf(*file), jpeg);
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
    // It is the picture a save replaces.
    ASSERT_EQ(saveBoth(path, bigCover()), QString());
    const auto after = attachmentsOf(path, dir.path());
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].bytes, bigCover());
}

TEST_F(MatroskaWholeSave, ACoverBesideADamagedTrackEntryIsSavedOnlyAsOurReaderReadsItBack)
{
    // A WebM whose Vorbis track entry is damaged: FFmpeg gives up the file and lists none of its
    // attachments, while mkvmerge finds the track and every attachment. A cover saved into it, or
    // added by another tool, is the file's picture all the same.
    const QByteArray jpeg = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    {
        SCOPED_TRACE("saved by us");
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("damaged-track.webm"));
        ASSERT_EQ(saveBoth(path, bigCover()), QString());
        const auto after = attachmentsOf(path, dir.path());
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].bytes, bigCover());
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(pictureOf(*file), bigCover()) << "said saved, and our reader shows another picture";
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
        EXPECT_EQ(field(*file, FieldTitle), kTitle);
    }
    {
        SCOPED_TRACE("added by mkvpropedit");
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("damaged-track.webm"));
        const ToolOutput o =
            runTool(QStringLiteral("mkvpropedit"),
                    {path, QStringLiteral("--attachment-name"), QStringLiteral("cover.jpg"),
                     QStringLiteral("--attachment-mime-type"), QStringLiteral("image/jpeg"),
                     QStringLiteral("--add-attachment"), fixturePath(QStringLiteral("cover.jpg"))});
        ASSERT_EQ(o.exitCode, 0) << o.out.constData();
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(pictureOf(*file), jpeg);
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
    }
}

// --- another program at work on the file

namespace {

void appendTo(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::Append));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// The segment's own title as mkvinfo reads it; "" for none.
QString segmentTitleOf(const QString &path)
{
    const ToolOutput o = runTool(QStringLiteral("mkvinfo"), {path});
    EXPECT_EQ(o.exitCode, 0) << o.out.right(2000).constData();
    for (const QByteArray &line : o.out.split('\n')) {
        if (line.startsWith("| + Title: "))
            return QString::fromUtf8(line.mid(11));
    }
    return {};
}

// A small JPEG that takes less room than the fixtures' covers: its save fits in place.
QByteArray smallCover()
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(60, 's');
}

struct InPlaceSave {
    const char *name; // of the copy in the test's folder
    const char *fixture;
    QByteArray cover; // empty: removed
    // Remuxed by mkvmerge with a segment title, as a large file of another program's comes.
    bool remuxed = false;
    // Once prepared, titled "T" and remuxed by mkvmerge, which leaves no room after the segment
    // information and the tags: the save's longer title grows both out of their places.
    bool shortTitle = false;
    const char *comment = ""; // saved with the title and cover
};

// Combined saves that fit where the old data stood: the cover (replaced or removed), the track's
// title and, where the file has one, the segment's title. Each goes into the fixture as a first
// save left it (see prepareForSmallerSave).
const InPlaceSave kInPlaceSaves[] = {
    {"replaced.mka", "tagged.mka", smallCover()},
    {"removed.mka", "tagged.mka", {}},
    {"two-covers.mka", "attached.mka", smallCover()},
    {"two-covers-removed.mka", "attached.mka", {}},
    // The segment information grows into the Void space before it, and the tags into Void space
    // before the clusters.
    {"grown.mka", "tagged.mka", smallCover(), false, true},
    {"grown-removed.mka", "chapters.mka", {}, false, true},
};

// The same saves into files whose segment title and cover stand before 20 MB of the segment and
// whose tags stand behind them (see prepareFarApart).
const InPlaceSave kFarApartSaves[] = {
    {"far-removed.mka", "tagged.mka", {}},
    {"far-replaced.mka", "attached.mka", smallCover(), true},
};

constexpr qint64 kFarApart = 20 << 20;

// Saves a larger cover and a longer title into the file: a save of a smaller cover and a shorter
// title then fits where they stand.
void prepareForSmallerSave(const QString &path)
{
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(bigCover(3000)), QStringLiteral("image/jpeg")));
    backEnd(*file)->SetField(FieldTitle, QStringLiteral("Title before"));
    ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
}

// The file as mkvmerge writes it anew, with the segment title `title`.
void remuxTitled(const QString &path, const QString &title)
{
    const QString remux = path + QStringLiteral(".remux.mka");
    const ToolOutput o =
        runTool(QStringLiteral("mkvmerge"),
                {QStringLiteral("-q"), QStringLiteral("--deterministic"), QStringLiteral("7"),
                 QStringLiteral("--title"), title, QStringLiteral("-o"), remux, path});
    ASSERT_EQ(o.exitCode, 0) << o.out.constData();
    ASSERT_TRUE(QFile::remove(path));
    ASSERT_TRUE(QFile::rename(remux, path));
}

// Prepares the file as prepareForSmallerSave does, then puts 20 MB of the segment (a hole on the
// disk) behind its cover and moves its tags behind those: the segment's title, the cover and the
// tags a smaller save rewrites lie at its start and 20 MB further on, as in a large file.
void prepareFarApart(const QString &path, bool remuxed)
{
    if (remuxed) {
        ASSERT_NO_FATAL_FAILURE(remuxTitled(path, QStringLiteral("Merged title")));
    }
    ASSERT_NO_FATAL_FAILURE(prepareForSmallerSave(path));
    const qint64 holeAt = QFileInfo(path).size();
    ASSERT_NO_FATAL_FAILURE(endSegmentWithHole(path, kFarApart));
    {
        // Tags that outgrow their room go to the end of the segment, behind the hole.
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        backEnd(*file)->SetField(FieldComment, QString(6000, QLatin1Char('f')));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    const QByteArray bytes = fileBytes(path);
    ASSERT_GT(bytes.indexOf(QByteArray(6000, 'f')), holeAt + kFarApart) << "the tags stand before the hole";
    ASSERT_LT(bytes.indexOf(bigCover(3000)), holeAt) << "the cover stands behind the hole";
    ASSERT_EQ(segmentTitleOf(path), QStringLiteral("Title before"));
}

// Whether the file holds `bytes`, byte for byte (read through a mapping: the files are large).
bool holds(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() != bytes.size())
        return false;
    const uchar *mapped = file.map(0, file.size());
    return mapped && std::memcmp(mapped, bytes.constData(), size_t(bytes.size())) == 0;
}

// A copy of the file that keeps its holes.
void copySparse(const QString &from, const QString &to)
{
    const ToolOutput o = runTool(QStringLiteral("cp"), {QStringLiteral("--sparse=always"), from, to});
    ASSERT_EQ(o.exitCode, 0) << o.out.constData();
}

// The tags other programs read: mkvextract's (its exit code and its whole XML: each Tag element it
// finds, in turn), ffprobe's (the file's tags) and GStreamer's (each value of the file's and the
// stream's tags, as a player meets them). Each must be a whole set, the old one or the new, and
// only once: a reader that finds two Tags elements shows every tag twice.
struct ReaderTags {
    int mkvextractExit = 0;
    QByteArray mkvextract;
    QJsonObject ffprobe;
    QJsonValue gstreamer;
};

ReaderTags readerTags(const QString &path)
{
    ReaderTags out;
    const ToolOutput x =
        runTool(QStringLiteral("mkvextract"), {path, QStringLiteral("tags"), QStringLiteral("-")});
    out.mkvextractExit = x.exitCode;
    out.mkvextract = x.out;
    const ToolOutput f =
        runTool(QStringLiteral("ffprobe"),
                {QStringLiteral("-v"), QStringLiteral("quiet"), QStringLiteral("-show_format"),
                 QStringLiteral("-of"), QStringLiteral("json"), path});
    out.ffprobe = QJsonDocument::fromJson(f.out)
                      .object()
                      .value(QStringLiteral("format"))
                      .toObject()
                      .value(QStringLiteral("tags"))
                      .toObject();
    const ToolOutput g = runTool(QStringLiteral("/usr/bin/python3"),
                                 {fixturePath(QStringLiteral("../support/gst_tags.py")), path});
    EXPECT_EQ(g.exitCode, 0) << g.err.constData();
    const QJsonValue read = QJsonDocument::fromJson(g.out).object().value(QStringLiteral("tags"));
    EXPECT_TRUE(read.isArray()) << "GStreamer reads nothing: " << g.out.constData();
    // Its image is the cover attachment, no tag: whether it goes with the tags is not asked here
    // (the cover is checked once the file is opened again).
    QJsonArray tags;
    for (const QJsonValue &pair : read.toArray()) {
        if (pair.toArray().first().toString() != QLatin1String("image"))
            tags.append(pair);
    }
    out.gstreamer = tags;
    return out;
}

QByteArray compact(const QJsonValue &value)
{
    return value.isArray() ? QJsonDocument(value.toArray()).toJson(QJsonDocument::Compact)
                           : QJsonDocument(value.toObject()).toJson(QJsonDocument::Compact);
}

// Kills the child test `childTest`, which makes `saves` in the files of a folder, before each of
// its writes to the disk in turn, on copies of the files `prepared` holds. After each kill, before
// the program opens the file again, other programs (mkvextract and ffprobe) read the whole of its
// old tags or of its new ones. Once the program has opened it again, every file is the old one
// byte for byte or holds the new cover and titles (as our reader and mkvinfo read them); nothing
// is left beside them; and the saves that ran to their end wrote each file where it stood, making
// no new one.
enum class Between { OldOrNew, OrNone, OrPartOfOld };

// `between`: whether, between the passes of a save that moves the tags, readers may find no tags
// for a moment (the old ones made Void space before the new ones can be met), or, of a save that
// joins several Tags elements into one, part of the old ones (those not yet made Void space): never
// a value the old set did not hold, nor one twice that it held once.
bool partOf(const QByteArray &mkvextractNow, const QByteArray &mkvextractOld)
{
    // Each Tag element mkvextract shows is one of the old ones.
    for (qsizetype at = mkvextractNow.indexOf("<Tag>"); at >= 0;
         at = mkvextractNow.indexOf("<Tag>", at + 1)) {
        const qsizetype end = mkvextractNow.indexOf("</Tag>", at);
        if (end < 0 || !mkvextractOld.contains(mkvextractNow.mid(at, end - at)))
            return false;
    }
    return true;
}

bool partOf(const QJsonObject &now, const QJsonObject &old)
{
    for (auto it = now.begin(); it != now.end(); ++it) {
        if (old.value(it.key()) != it.value())
            return false;
    }
    return true;
}

bool partOf(const QJsonArray &now, const QJsonArray &old)
{
    std::vector<QByteArray> left;
    for (const QJsonValue &pair : old)
        left.push_back(QJsonDocument(pair.toArray()).toJson(QJsonDocument::Compact));
    for (const QJsonValue &pair : now) {
        const auto found =
            std::find(left.begin(), left.end(), QJsonDocument(pair.toArray()).toJson(QJsonDocument::Compact));
        if (found == left.end())
            return false;
        left.erase(found);
    }
    return true;
}

void expectEveryKillLeavesTheOldFileOrTheNewOne(const TempDir &prepared,
                                                const std::vector<InPlaceSave> &saves, const char *childTest,
                                                Between between = Between::OldOrNew)
{
    std::vector<QByteArray> old;
    std::vector<QString> segmentTitles;
    std::vector<ReaderTags> oldTags;
    std::vector<ReaderTags> newTags;
    for (const InPlaceSave &s : saves) {
        const QString path = prepared.path(QLatin1String(s.name));
        old.push_back(fileBytes(path));
        segmentTitles.push_back(segmentTitleOf(path));
        oldTags.push_back(readerTags(path));
        FastTempDir whole;
        ASSERT_NO_FATAL_FAILURE(copySparse(path, whole.path(QStringLiteral("saved.mka"))));
        ASSERT_EQ(saveBoth(whole.path(QStringLiteral("saved.mka")), s.cover, QLatin1String(s.comment)), QString());
        newTags.push_back(readerTags(whole.path(QStringLiteral("saved.mka"))));

        ASSERT_NE(newTags.back().mkvextract, oldTags.back().mkvextract) << s.name;
        ASSERT_NE(newTags.back().ffprobe, oldTags.back().ffprobe) << s.name;
        ASSERT_NE(newTags.back().gstreamer, oldTags.back().gstreamer) << s.name;
    }
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        ASSERT_LT(killAt, 100) << "the saves never finished";
        FastTempDir dir;
        std::vector<ino_t> inodes;
        for (const InPlaceSave &s : saves) {
            ASSERT_NO_FATAL_FAILURE(
                copySparse(prepared.path(QLatin1String(s.name)), dir.path(QLatin1String(s.name))));
            inodes.push_back(inodeOf(dir.path(QLatin1String(s.name))));
        }
        bool killed = false;
        ASSERT_NO_FATAL_FAILURE(runKilledSave(dir.path(), killAt, childTest, killed));
        // What other programs read before the program opens the files again, of the file whose save
        // the kill fell in: the last one changed (the saves run in turn; those before it ended,
        // those after it never began).
        size_t cut = saves.size();
        for (size_t i = 0; i < saves.size(); ++i) {
            if (!holds(dir.path(QLatin1String(saves[i].name)), old[i]))
                cut = i;
        }
        if (killed && cut < saves.size()) {
            SCOPED_TRACE(saves[cut].name);
            const ReaderTags now = readerTags(dir.path(QLatin1String(saves[cut].name)));
            // No tags at all: only what the segment's information gives (its title, muxer, date).
            const bool orNone = between != Between::OldOrNew;
            const bool orPart = between == Between::OrPartOfOld;
            const QStringList ffprobeKeys = now.ffprobe.keys();
            const QJsonArray gstreamerPairs = now.gstreamer.toArray();
            const bool noneInMkvextract = (orNone && !now.mkvextract.contains("<Simple>")) ||
                                          (orPart && partOf(now.mkvextract, oldTags[cut].mkvextract));
            const bool noneInFfprobe =
                (orNone && std::all_of(ffprobeKeys.begin(), ffprobeKeys.end(),
                                       [](const QString &k) { return k == k.toLower(); })) ||
                (orPart && partOf(now.ffprobe, oldTags[cut].ffprobe));
            // Its only title then is the segment's, old or new: any other is a TITLE of the tags.
            const QString segmentTitle = segmentTitles[cut];
            const bool noneInGstreamer =
                (orNone && std::all_of(gstreamerPairs.begin(), gstreamerPairs.end(),
                                       [&segmentTitle](const QJsonValue &pair) {
                                           const QString name = pair.toArray().first().toString();
                                           const QString value = pair.toArray().last().toString();
                                           if (name == QLatin1String("title"))
                                               return !segmentTitle.isEmpty() &&
                                                      (value == segmentTitle || value == kTitle);
                                           // The attached files (GStreamer gives each as a
                                           // tag) are none of the tags.
                                           return name == QLatin1String("container-format") ||
                                                  name == QLatin1String("attachment") ||
                                                  name == QLatin1String("language-code") ||
                                                  name == QLatin1String("datetime");
                                       })) ||
                (orPart && partOf(gstreamerPairs, oldTags[cut].gstreamer.toArray()));
            EXPECT_EQ(now.mkvextractExit, 0);
            EXPECT_TRUE(now.mkvextract == oldTags[cut].mkvextract ||
                        now.mkvextract == newTags[cut].mkvextract || noneInMkvextract)
                << "mkvextract reads " << now.mkvextract.constData();
            EXPECT_TRUE(now.ffprobe == oldTags[cut].ffprobe || now.ffprobe == newTags[cut].ffprobe ||
                        noneInFfprobe)
                << "ffprobe reads " << compact(now.ffprobe).constData();
            // GStreamer takes the segment's own title (its information's) and the tags' TITLE both as its
            // title: one set of tags beside the segment's other title is two titles, no whole set.
            EXPECT_TRUE(now.gstreamer == oldTags[cut].gstreamer || now.gstreamer == newTags[cut].gstreamer ||
                        noneInGstreamer)
                << "GStreamer reads " << compact(now.gstreamer).constData() << "\nold "
                << compact(oldTags[cut].gstreamer).constData() << "\nnew "
                << compact(newTags[cut].gstreamer).constData();
            // What each reader showed at this kill, for the record of a run.
            const auto seen = [orPart](bool isOld, bool isNew, bool none) {
                return isOld   ? "old"
                       : isNew ? "new"
                       : none  ? (orPart ? "none or part of the old" : "none")
                               : "MIXED";
            };
            printf(
                "kill %d, %s: mkvextract %s, ffprobe %s, GStreamer %s\n", killAt, saves[cut].name,
                seen(now.mkvextract == oldTags[cut].mkvextract, now.mkvextract == newTags[cut].mkvextract,
                     noneInMkvextract),
                seen(now.ffprobe == oldTags[cut].ffprobe, now.ffprobe == newTags[cut].ffprobe, noneInFfprobe),
                seen(now.gstreamer == oldTags[cut].gstreamer, now.gstreamer == newTags[cut].gstreamer,
                     noneInGstreamer));
        }
        for (size_t i = 0; i < saves.size(); ++i) {
            const InPlaceSave &s = saves[i];
            SCOPED_TRACE(s.name);
            const QString path = dir.path(QLatin1String(s.name));
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
            if (holds(path, old[i])) {
                EXPECT_TRUE(killed) << "said saved, and unchanged";
                continue;
            }
            EXPECT_EQ(pictureOf(*file), s.cover) << "a changed file without its new cover";
            EXPECT_EQ(field(*file, FieldTitle), kTitle) << "a changed file without its new title";
            if (!segmentTitles[i].isEmpty()) {
                EXPECT_EQ(segmentTitleOf(path), kTitle) << "a changed file without its segment's new title";
            }
            if (!killed) {
                EXPECT_EQ(inodeOf(path), inodes[i]) << "a save that fits in place wrote a new file";
            }
        }
        EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty()) << "a save in place left a file beside the old one";
        if (!killed) {
            EXPECT_GT(killAt, 2); // some kill fell within the saves
            printf("killed at each of the in-place saves' %d writes to the disk\n", killAt - 1);
            break;
        }
    }
}

// Run only as the child of the tests of saves in place: makes each of `saves` in the folder
// PLINTOR_SAVE_ROOT, dying before its PLINTOR_KILL_AT-th write to the disk.
void makeSavesUntilKilled(const std::vector<InPlaceSave> &saves)
{
    const QString root = qEnvironmentVariable("PLINTOR_SAVE_ROOT");
    ASSERT_FALSE(root.isEmpty());
    DiskFaults::killAtCall(qEnvironmentVariableIntValue("PLINTOR_KILL_AT"));
    for (const InPlaceSave &s : saves)
        ASSERT_EQ(saveBoth(root + QLatin1Char('/') + QLatin1String(s.name), s.cover, QLatin1String(s.comment)),
                  QString())
            << s.name;
    DiskFaults::killAtCall(0);
}

} // namespace

TEST_F(MatroskaWholeSave, BytesAnotherProgramAddsWhileASaveRunsAreKeptAndTheSaveFails)
{
    const QByteArray appended(100000, 'a');
    struct Case {
        const char *fixture;
        bool prepared; // by prepareForSmallerSave
        QByteArray cover;
        QString comment;
        // The save's last steps on the disk that nothing makes conditional on the file being as
        // it was: the rename and the folder's flush of a new file; the writes made in place once
        // their journal is down, the file's flush and the journal's removal.
        int unconditional;
    };
    const Case cases[] = {
        // The cover and the tags grow: the save writes a new file.
        {"chapters.mka", false, bigCover(), QString(6000, QLatin1Char('g')), 2},
        // Everything fits in place, in two regions.
        {"tagged.mka", true, smallCover(), {}, 4},
    };
    TempDir prepared;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.fixture);
        const QString source = prepared.copyFixture(QString::fromLatin1(c.fixture));
        if (c.prepared) {
            ASSERT_NO_FATAL_FAILURE(prepareForSmallerSave(source));
        }
        int steps = 0;
        // Counted on the second save: the first of a run also makes the journals' folder.
        for (int run = 0; run < 2; ++run) {
            TempDir dir;
            const QString path = dir.path(QStringLiteral("saved.mka"));
            ASSERT_TRUE(QFile::copy(source, path));
            DiskFaults::failCall(0, 0);
            ASSERT_EQ(saveBoth(path, c.cover, c.comment), QString());
            steps = DiskFaults::calls();
            ASSERT_GE(steps, c.unconditional);
        }
        // At 0 the bytes come after the file was read and before the save began; then before each
        // step up to those.
        for (int n = 0; n <= steps - c.unconditional; ++n) {
            SCOPED_TRACE(n);
            TempDir dir;
            const QString path = dir.path(QStringLiteral("saved.mka"));
            ASSERT_TRUE(QFile::copy(source, path));
            const QByteArray old = fileBytes(path);
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened);
            ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(c.cover), QStringLiteral("image/jpeg")));
            backEnd(*file)->SetField(FieldTitle, kTitle);
            if (!c.comment.isEmpty())
                backEnd(*file)->SetField(FieldComment, c.comment);
            if (n == 0)
                appendTo(path, appended);
            else
                DiskFaults::runAtCall(n, [&] { appendTo(path, appended); });
            const bool saved = backEnd(*file)->Save();
            DiskFaults::failCall(0, 0);
            EXPECT_FALSE(saved) << "saved over another program's bytes";
            EXPECT_TRUE(backEnd(*file)->lastError().contains(QLatin1String("changed on disk")))
                << qPrintable(backEnd(*file)->lastError());
            EXPECT_TRUE(fileBytes(path) == old + appended) << "the other program's file was not kept";
            EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
        }
    }
}

TEST(MatroskaWholeSaveChild, DISABLED_SavesInPlace)
{
    makeSavesUntilKilled({std::begin(kInPlaceSaves), std::end(kInPlaceSaves)});
}

TEST_F(MatroskaWholeSave, AKillAfterAnyWriteOfASaveInPlaceLeavesTheOldFileOrTheNewOne)
{
    TempDir prepared;
    for (const InPlaceSave &s : kInPlaceSaves) {
        const QString path = prepared.copyFixture(QLatin1String(s.fixture), QLatin1String(s.name));
        ASSERT_NO_FATAL_FAILURE(prepareForSmallerSave(path));
        if (s.shortTitle) {
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened);
            backEnd(*file)->SetField(FieldTitle, QStringLiteral("T"));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
            file.reset();
            ASSERT_NO_FATAL_FAILURE(remuxTitled(path, QStringLiteral("T")));
        }
        if (!segmentTitleOf(fixturePath(QLatin1String(s.fixture))).isEmpty()) {
            ASSERT_FALSE(segmentTitleOf(path).isEmpty()); // the segment's title is saved with the rest
        }
    }
    expectEveryKillLeavesTheOldFileOrTheNewOne(prepared, {std::begin(kInPlaceSaves), std::end(kInPlaceSaves)},
                                               "MatroskaWholeSaveChild.DISABLED_SavesInPlace", Between::OrNone);
}

// Saves into files as mkvmerge wrote them, tags behind the clusters, whose longer comment makes the
// tags outgrow their place: they move into the Void space before the clusters.
const InPlaceSave kMovingSaves[] = {
    {"moved.mka", "chapters.mka", smallCover(), false, false, "A comment the tags had no room for"},
    {"moved-removed.mka", "chapters.mka", {}, false, false, "A comment the tags had no room for"},
};

TEST(MatroskaWholeSaveChild, DISABLED_SavesMovingTheTags)
{
    makeSavesUntilKilled({std::begin(kMovingSaves), std::end(kMovingSaves)});
}

// Between the writes of a save that moves the tags, every reader finds one set of tags, the old or
// the new, or for a moment none: never both (mkvextract and GStreamer read every Tags element they
// find, before the clusters and through the seek head).
TEST_F(MatroskaWholeSave, AKillAfterAnyWriteOfASaveThatMovesTheTagsShowsReadersOneSet)
{
    TempDir prepared;
    for (const InPlaceSave &s : kMovingSaves)
        prepared.copyFixture(QLatin1String(s.fixture), QLatin1String(s.name));
    expectEveryKillLeavesTheOldFileOrTheNewOne(prepared, {std::begin(kMovingSaves), std::end(kMovingSaves)},
                                               "MatroskaWholeSaveChild.DISABLED_SavesMovingTheTags",
                                               Between::OrNone);
}

// The file with two Tags elements before the clusters, each in Void space muxers leave there (the
// first behind the tracks, the second before the first cluster), as two programs each adding its
// own leave them: every reader shows both. The first holds `firstName`.
void giveTwoTagsElements(const QString &path, const char *firstName = "ARTIST")
{
    using namespace Ebml;
    QByteArray bytes = fileBytes(path);
    Header h;
    ASSERT_TRUE(readHeader(bytes.constData(), bytes.size(), h));
    qsizetype at = h.headerSize + qsizetype(h.size); // the segment
    ASSERT_TRUE(readHeader(bytes.constData() + at, bytes.size() - at, h));
    at += h.headerSize;
    const auto tags = [](const char *name, const char *value) {
        return element(kTags, element(kTag, element(kTargets, uintElement(kTargetTypeValue, 50)) +
                                                element(kSimpleTag, element(kTagName, name) +
                                                                        element(kTagString, value))));
    };
    const QByteArray first = tags(firstName, "First Program's Value");
    const QByteArray second = tags("COMPOSER", "Second Program's Composer");
    uint32_t before = 0;
    int placed = 0;
    while (at < bytes.size()) {
        ASSERT_TRUE(readHeader(bytes.constData() + at, bytes.size() - at, h));
        const qsizetype total = h.headerSize + qsizetype(h.size);
        if (h.id == kVoid && (before == kTracks || placed == 1)) {
            qsizetype next = at + total;
            Header after;
            ASSERT_TRUE(readHeader(bytes.constData() + next, bytes.size() - next, after));
            if (before == kTracks || after.id == kCluster) {
                const QByteArray &put = placed == 0 ? first : second;
                ASSERT_GE(total, put.size() + 2);
                bytes.replace(at, total, put + voidElement(total - put.size()));
                ++placed;
            }
        }
        if (h.id == kCluster)
            break;
        before = h.id;
        at += total;
    }
    ASSERT_EQ(placed, 2) << "no Void space for the two Tags elements";
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
}

// Saves into files with two Tags elements, which the save joins into one; the second also changes
// the segment's title (mkvmerge gave it one), and its first Tags element holds a TITLE.
const InPlaceSave kJoiningSaves[] = {
    {"joined.mka", "chapters.mka", smallCover(), false, false, "A comment"},
    {"joined-titled.mka", "chapters.mka", smallCover(), true, false, "A comment"},
};

TEST(MatroskaWholeSaveChild, DISABLED_SavesJoiningTheTags)
{
    makeSavesUntilKilled({std::begin(kJoiningSaves), std::end(kJoiningSaves)});
}

// Between the writes of a save that joins several Tags elements into one, readers find the old set
// (or what is left of it as the others are made Void space) or the new one: never the joined one
// beside an old one, nor the segment's new title beside the old tags.
TEST_F(MatroskaWholeSave, AKillAfterAnyWriteOfASaveThatJoinsTheTagsShowsReadersOneSet)
{
    TempDir prepared;
    for (const InPlaceSave &s : kJoiningSaves) {
        SCOPED_TRACE(s.name);
        const QString path = prepared.copyFixture(QLatin1String(s.fixture), QLatin1String(s.name));
        if (s.remuxed) {
            ASSERT_NO_FATAL_FAILURE(remuxTitled(path, QStringLiteral("Merged title")));
        }
        ASSERT_NO_FATAL_FAILURE(giveTwoTagsElements(path, s.remuxed ? "TITLE" : "ARTIST"));
        const ReaderTags both = readerTags(path);
        ASSERT_TRUE(both.mkvextract.contains("First Program") && both.mkvextract.contains("Second Program"))
            << both.mkvextract.constData();
    }
    expectEveryKillLeavesTheOldFileOrTheNewOne(prepared, {std::begin(kJoiningSaves), std::end(kJoiningSaves)},
                                               "MatroskaWholeSaveChild.DISABLED_SavesJoiningTheTags",
                                               Between::OrPartOfOld);
}

TEST(MatroskaWholeSaveChild, DISABLED_SavesFarApart)
{
    makeSavesUntilKilled({std::begin(kFarApartSaves), std::end(kFarApartSaves)});
}

// The segment's title at the start of a large file and its tags behind the clusters: a save of
// the title, the tags and the cover is still made where they stand, together, and readers meet
// neither title beside the other's tags (the old tags are made Void space first, then the title
// is written, then the new tags over that Void space).
TEST_F(MatroskaWholeSave, AKillAfterAnyWriteOfASaveFarApartLeavesTheOldFileOrTheNewOne)
{
    TempDir prepared;
    for (const InPlaceSave &s : kFarApartSaves) {
        SCOPED_TRACE(s.name);
        const QString path = prepared.copyFixture(QLatin1String(s.fixture), QLatin1String(s.name));
        ASSERT_NO_FATAL_FAILURE(prepareFarApart(path, s.remuxed));
    }
    expectEveryKillLeavesTheOldFileOrTheNewOne(
        prepared, {std::begin(kFarApartSaves), std::end(kFarApartSaves)},
        "MatroskaWholeSaveChild.DISABLED_SavesFarApart", Between::OrNone);
}

// A title save of a large file writes a few bytes where they stand: the file is not copied.
TEST_F(MatroskaWholeSave, ATitleSaveOfALargeFileWritesOnlyWhatChanges)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.mka"));
    ASSERT_NO_FATAL_FAILURE(prepareFarApart(path, false));
    const ino_t inode = inodeOf(path);
    const QByteArray old = fileBytes(path);
    const auto written = [] {
        QFile io(QStringLiteral("/proc/self/io"));
        EXPECT_TRUE(io.open(QIODevice::ReadOnly));
        for (const QByteArray &line : io.readAll().split('\n')) {
            if (line.startsWith("wchar:"))
                return line.mid(6).trimmed().toLongLong();
        }
        return qint64(-1);
    };
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    backEnd(*file)->SetField(FieldTitle, kTitle);
    const qint64 before = written();
    ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    EXPECT_LT(written() - before, 1 << 20) << "the save wrote more than its changes and their journal";
    EXPECT_EQ(inodeOf(path), inode) << "the save wrote a new file";
    EXPECT_EQ(mkvextractTitle(path), kTitle);
    EXPECT_EQ(segmentTitleOf(path), kTitle);
    const QByteArray now = fileBytes(path);
    ASSERT_EQ(now.size(), old.size());
    // Only the segment's title and the tags changed: at the start and behind the hole.
    qsizetype first = 0;
    while (now[first] == old[first])
        ++first;
    qsizetype last = now.size() - 1;
    while (now[last] == old[last])
        --last;
    EXPECT_LT(first, 4096);
    EXPECT_GT(last, kFarApart);
    EXPECT_TRUE(now.mid(4096, kFarApart - 4096) == old.mid(4096, kFarApart - 4096));
    EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
}

TEST_F(MatroskaWholeSave, TagsThatOutgrowTheirPlaceAtTheEndTakeVoidSpaceBeforeTheClusters)
{
    // mkvmerge puts the tags behind the clusters and the cues, at the end of a film of gigabytes,
    // and leaves Void space after the tracks. A title longer than the old one makes the tags
    // longer than their place: they go to that Void space, and the save is made where things
    // stand, never by writing the film anew.
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("chapters.mka"));
    const ino_t inode = inodeOf(path);
    const qint64 size = QFileInfo(path).size();
    const QString title = QStringLiteral("A title much longer than the one the track had");
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    backEnd(*file)->SetField(FieldTitle, title);
    ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(inodeOf(path), inode) << "the save wrote a new file";
    EXPECT_EQ(QFileInfo(path).size(), size);
    EXPECT_EQ(mkvextractTitle(path), title);
    EXPECT_EQ(ffprobeTitle(path), title);
    const ToolOutput tags = runTool(QStringLiteral("mkvextract"), {path, QStringLiteral("tags"), QStringLiteral("-")});
    EXPECT_TRUE(tags.out.contains("<String>kept as it is</String>")) << tags.out.constData();
    EXPECT_TRUE(tags.out.contains("<String>Chaptered Album</String>")) << tags.out.constData();
    const ToolOutput info = runTool(QStringLiteral("mkvinfo"), {path});
    EXPECT_EQ(info.exitCode, 0) << info.out.constData();
    EXPECT_FALSE(info.out.contains("rror")) << info.out.constData();
    auto reread = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(field(*reread, FieldTitle), title);
    EXPECT_EQ(field(*reread, FieldAlbum), QStringLiteral("Chaptered Album"));
    EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
}

// --- what is removed is gone

TEST_F(MatroskaWholeSave, ARemovedPictureCannotBeReadFromTheFile)
{
    // A picture of two megabytes, its bytes unlike any other file's.
    std::mt19937 random(69);
    QByteArray picture("\xFF\xD8\xFF\xE0", 4);
    while (picture.size() < (2 << 20))
        picture += char(random());
    const QByteArray tail = picture.right(4096);
    const QByteArray middle = picture.mid(picture.size() / 2, 4096);
    const QByteArray head = picture.mid(4, 4096);
    for (const char *fixture : {"chapters.mka", "attached.mka", "covers-mixed.mka", "tagged.webm"}) {
        SCOPED_TRACE(fixture);
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(fixture));
        {
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened);
            ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(picture), QStringLiteral("image/jpeg")));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        ASSERT_TRUE(fileBytes(path).contains(middle));
        const QByteArray shown = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(backEnd(*file)->SetPicture(CSmartBuffer(), QString()));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        const QByteArray now = fileBytes(path);
        EXPECT_FALSE(now.contains(head)) << "the removed picture's start is still in the file";
        EXPECT_FALSE(now.contains(middle)) << "the removed picture's middle is still in the file";
        EXPECT_FALSE(now.contains(tail)) << "the removed picture's end is still in the file";
        auto again = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(pictureOf(*again).isEmpty());
        const ToolOutput o = runTool(QStringLiteral("mkvinfo"), {path});
        EXPECT_EQ(o.exitCode, 0) << o.out.right(2000).constData();
    }
}

// A cover too large to show is there all the same: the file says it holds a picture, its
// tooltip says why none is shown, and the picture can be removed.
TEST_F(MatroskaWholeSave, ACoverTooLargeToShowIsSaidToBeThereAndCanBeRemoved)
{
    FastTempDir dir;
    const QString path = dir.path(QStringLiteral("a.mkv"));
    ASSERT_NO_FATAL_FAILURE(makeMatroskaWithLargeCover(path, fixturePath(QStringLiteral("tagged.mkv"))));
    const ToolOutput listed = runTool(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});
    ASSERT_TRUE(listed.out.contains("\"file_name\": \"cover.png\"")) << listed.out.constData();
    // Read as the list reads it.
    auto file = std::make_unique<CMediaFile>(path);
    ASSERT_TRUE(file->ReadTags(true));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
    EXPECT_TRUE(pictureOf(*file).isEmpty());
    EXPECT_TRUE(file->GetTooltipText().contains(QLatin1String("too large to show")))
        << qPrintable(file->GetTooltipText());
    // Remove Picture, as the window asks for it.
    ASSERT_TRUE(file->SetPicture(CSmartBuffer(), false));
    ASSERT_TRUE(file->SaveChanges(true)) << qPrintable(backEnd(*file)->lastError());
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasPicture));
    const ToolOutput after = runTool(QStringLiteral("mkvmerge"), {QStringLiteral("-J"), path});
    EXPECT_EQ(after.exitCode, 0) << after.out.constData();
    EXPECT_FALSE(after.out.contains("cover.png")) << after.out.constData();
    auto again = std::make_unique<CMediaFile>(path);
    ASSERT_TRUE(again->ReadTags(true));
    EXPECT_FALSE(again->HasFlag(CMediaFile::FlagHasPicture));
    EXPECT_FALSE(again->GetTooltipText().contains(QLatin1String("too large")));
}

// --- holes

TEST_F(MatroskaWholeSave, ASaveThatWritesANewFileKeepsTheHolesOfASparseOne)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("chapters.mka"));
    constexpr qint64 kHole = qint64(1) << 30;
    ASSERT_NO_FATAL_FAILURE(endSegmentWithHole(path, kHole));
    const QByteArray name = QFile::encodeName(path);
    struct stat before {};
    ASSERT_EQ(::stat(name.constData(), &before), 0);
    if (qint64(before.st_blocks) * 512 >= 1 << 20)
        GTEST_SKIP() << "the file system of the temporary folder keeps no holes";
    ASSERT_EQ(saveBoth(path, bigCover(), QString(6000, QLatin1Char('h'))), QString());
    struct stat after {};
    ASSERT_EQ(::stat(name.constData(), &after), 0);
    EXPECT_NE(after.st_ino, before.st_ino); // it grew: a new file took its place
    EXPECT_GE(after.st_size, before.st_size);
    EXPECT_LT(qint64(after.st_blocks) * 512, 4 << 20) << "the hole was filled";
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    EXPECT_EQ(pictureOf(*file), bigCover());
    EXPECT_EQ(field(*file, FieldTitle), kTitle);
}

// --- read as mkvmerge reads

TEST_F(MatroskaWholeSave, OddAttachmentLayoutsAreReadAndSavedAsMkvmergeReadsThem)
{
    const QByteArray jpeg = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    TempDir dir;
    const QString picture = fixturePath(QStringLiteral("cover.jpg"));
    const auto attach = [](const QString &path, const QStringList &args) {
        const ToolOutput o = runTool(QStringLiteral("mkvpropedit"), QStringList{path} + args);
        ASSERT_EQ(o.exitCode, 0) << o.out.constData();
    };
    {
        SCOPED_TRACE("an empty cover.jpg before a small_cover.jpg");
        const QString path = dir.copyFixture(QStringLiteral("tone.mka"), QStringLiteral("empty-first.mka"));
        const QString empty = dir.write(QStringLiteral("empty.jpg"), {});
        ASSERT_NO_FATAL_FAILURE(
            attach(path, {"--attachment-name", "cover.jpg", "--attachment-mime-type", "image/jpeg",
                          "--add-attachment", empty, "--attachment-name", "small_cover.jpg",
                          "--attachment-mime-type", "image/jpeg", "--add-attachment", picture}));
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        EXPECT_EQ(pictureOf(*file), jpeg) << "the empty cover hid the picture";
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
        ASSERT_EQ(saveBoth(path, bigCover()), QString());
        const auto after = attachmentsOf(path, dir.path());
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0],
                  (Attachment{QStringLiteral("cover.jpg"), QStringLiteral("image/jpeg"), bigCover()}));
    }
    {
        SCOPED_TRACE("an attached file with two names");
        const QString path = dir.copyFixture(QStringLiteral("tone.mka"), QStringLiteral("two-names.mka"));
        ASSERT_NO_FATAL_FAILURE(
            attach(path, {"--attachment-name", "notes.jpg", "--attachment-description", "cover.jpg",
                          "--attachment-mime-type", "image/jpeg", "--add-attachment", picture}));
        // Its description becomes a second file name.
        QByteArray bytes = fileBytes(path);
        const qsizetype at = bytes.indexOf(QByteArray("\x46\x7E\x89"
                                                      "cover.jpg"));
        ASSERT_GE(at, 0);
        bytes[at + 1] = char(0x6E);
        ASSERT_EQ(dir.write(QStringLiteral("two-names.mka"), bytes), path);
        const Attachment notes{QStringLiteral("notes.jpg"), QStringLiteral("image/jpeg"), jpeg};
        ASSERT_EQ(attachmentsOf(path, dir.path()), std::vector<Attachment>{notes});
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        EXPECT_TRUE(pictureOf(*file).isEmpty()) << "notes.jpg taken for a cover";
        ASSERT_EQ(saveBoth(path, bigCover()), QString());
        const auto after = attachmentsOf(path, dir.path());
        EXPECT_TRUE(std::find(after.begin(), after.end(), notes) != after.end())
            << "a cover save took notes.jpg";
        EXPECT_TRUE(std::find(after.begin(), after.end(),
                              Attachment{QStringLiteral("cover.jpg"), QStringLiteral("image/jpeg"),
                                         bigCover()}) != after.end());
    }
    {
        SCOPED_TRACE("a seek entry that names the chapters at the attachments");
        const QString path = dir.copyFixture(QStringLiteral("tone.mka"), QStringLiteral("wrong-seek.mka"));
        const QString notesFile = dir.write(QStringLiteral("notes.txt"), "a note\n");
        ASSERT_NO_FATAL_FAILURE(
            attach(path, {"--attachment-mime-type", "text/plain", "--add-attachment", notesFile}));
        const auto before = attachmentsOf(path, dir.path());
        ASSERT_EQ(before.size(), 1u);
        // Well-formed and wrong, under a CRC-32 that matches, as the writer that got it wrong left it.
        QByteArray bytes = fileBytes(path);
        const qsizetype entry = bytes.indexOf(QByteArray("\x53\xAB\x84\x19\x41\xA4\x69", 7));
        const qsizetype head = bytes.lastIndexOf(QByteArray("\x11\x4D\x9B\x74", 4), entry);
        ASSERT_GE(head, 0);
        ASSERT_TRUE(uchar(bytes[head + 4]) & 0x80) << "the seek head's size is no 1-byte field";
        const qsizetype size = uchar(bytes[head + 4]) & 0x7F;
        ASSERT_EQ(bytes.mid(head + 5, 2), QByteArray("\xBF\x84", 2)) << "the seek head has no CRC-32";
        ASSERT_LT(entry, head + 5 + size);
        bytes.replace(entry + 3, 4, QByteArray("\x10\x43\xA7\x70", 4));
        const QByteArray covered = bytes.mid(head + 11, size - 6);
        const uLong sum =
            ::crc32(0L, reinterpret_cast<const Bytef *>(covered.constData()), uInt(covered.size()));
        for (int i = 0; i < 4; ++i)
            bytes[head + 7 + i] = char((sum >> (8 * i)) & 0xFF);
        ASSERT_EQ(dir.write(QStringLiteral("wrong-seek.mka"), bytes), path);
        // The tags grow: the seek head is written anew.
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        backEnd(*file)->SetField(FieldTitle, kTitle);
        backEnd(*file)->SetField(FieldComment, QString(3000, QLatin1Char('w')));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(attachmentsOf(path, dir.path()), before)
            << "saved, and the attachment is lost to mkvextract";
        EXPECT_EQ(mkvextractTitle(path), kTitle);
        // The seek head written anew names what stands where it points.
        const ToolOutput o = runTool(QStringLiteral("mkvinfo"), {QStringLiteral("--all"), path});
        EXPECT_EQ(o.exitCode, 0) << o.out.right(2000).constData();
        EXPECT_FALSE(o.out.contains("(KaxChapters)")) << "a seek entry for chapters the file does not have";
        EXPECT_TRUE(o.out.contains("(KaxAttachments)"));
    }
}

// --- layouts a save refuses, read all the same

TEST_F(MatroskaWholeSave, TagsAndCoverAreReadFromFilesCutShortTrailedOrOfUnknownSizes)
{
    const QByteArray jpeg = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    const QByteArray tagged = fileBytes(fixturePath(QStringLiteral("tagged.mka")));
    // tagged.mka as FFmpeg writes it: an 8-byte segment size at 40, its tags and cover before
    // its one cluster, whose size field takes 2 bytes.
    ASSERT_EQ(tagged.mid(40, 5), QByteArray("\x18\x53\x80\x67\x01", 5));
    const qsizetype cluster = tagged.indexOf(QByteArray("\x1F\x43\xB6\x75\x47", 5));
    ASSERT_GT(cluster, 0);
    TempDir dir;
    // tone.mka with a cover that mkvpropedit puts behind the cluster, found through the seek head.
    const QString behind = dir.copyFixture(QStringLiteral("tone.mka"), QStringLiteral("behind.mka"));
    {
        const ToolOutput o =
            runTool(QStringLiteral("mkvpropedit"),
                    {behind, QStringLiteral("--attachment-name"), QStringLiteral("cover.jpg"),
                     QStringLiteral("--attachment-mime-type"), QStringLiteral("image/jpeg"),
                     QStringLiteral("--add-attachment"), fixturePath(QStringLiteral("cover.jpg"))});
        ASSERT_EQ(o.exitCode, 0) << o.out.constData();
    }
    const QByteArray coverBehind = fileBytes(behind);
    const qsizetype toneCluster = coverBehind.indexOf(QByteArray("\x1F\x43\xB6\x75", 4));
    ASSERT_GT(toneCluster, 0);
    ASSERT_LT(toneCluster, coverBehind.indexOf(QByteArray("\x19\x41\xA4\x69", 4), toneCluster));
    const auto unknownClusterSize = [](QByteArray bytes, qsizetype at) {
        const int width = (uchar(bytes[at + 4]) & 0x80) ? 1 : (uchar(bytes[at + 4]) & 0x40) ? 2 : 0;
        if (width == 1)
            bytes[at + 4] = char(0xFF);
        if (width == 2)
            bytes.replace(at + 4, 2, QByteArray("\x7F\xFF", 2));
        return width > 0 ? bytes : QByteArray();
    };
    struct Case {
        const char *name;
        QByteArray bytes;
        bool tags; // the file has tags of its own to read
    };
    const Case cases[] = {
        {"an ID3v1 trailer after the segment", tagged + "TAG" + QByteArray(125, ' '), true},
        {"cut short in its clusters", tagged.left(tagged.size() - 300), true},
        {"a segment size of 0", QByteArray(tagged).replace(45, 7, QByteArray(7, '\0')), true},
        {"its cluster of unknown size", unknownClusterSize(tagged, cluster), true},
        {"its cluster of unknown size, the cover behind it", unknownClusterSize(coverBehind, toneCluster),
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_FALSE(c.bytes.isEmpty());
        const QString path = dir.write(QStringLiteral("odd.mka"), c.bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(pictureOf(*file), jpeg);
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
        if (c.tags) {
            EXPECT_EQ(field(*file, FieldArtist), QStringLiteral("Tagged Artist"));
            EXPECT_EQ(field(*file, FieldAlbum), QStringLiteral("Tagged Album"));
        }
    }
}
