// A Matroska save that changes the cover and the tags together: one save, old or new as a whole,
// whatever refuses or stops it; which attachments are covers; and the cover read back by the
// program's own reader whatever FFmpeg makes of the file.
#include "DiskFaults.h"
#include "SaveTestSupport.h"
#include "TagTestSupport.h"
#include "ToolRun.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QStandardPaths>

#include <cerrno>
#include <random>
#include <tuple>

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
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PLINTOR_SAVE_ROOT"), dir.path());
        env.insert(QStringLiteral("PLINTOR_KILL_AT"), QString::number(killAt));
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--gtest_also_run_disabled_tests"),
                     QStringLiteral("--gtest_filter=MatroskaWholeSaveChild.DISABLED_SavesCoverAndTitle")});
        ASSERT_TRUE(child.waitForFinished(60000));
        const bool killed = child.exitStatus() == QProcess::CrashExit;
        if (!killed) {
            ASSERT_EQ(child.exitCode(), 0)
                << child.readAllStandardOutput().constData() << child.readAllStandardError().constData();
        }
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
