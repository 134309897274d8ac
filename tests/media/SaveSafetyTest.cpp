// Saves of every writable format family where the disk cannot take them: a save that does not
// fit is refused and leaves the file as it was with its changes kept; one that fits goes
// through. And a failure at any single write of a save leaves the old file or the new one,
// never a mix.
#include "AudioHash.h"
#include "DiskFaults.h"
#include "FfmpegDecode.h"
#include "OperationFakes.h"
#include "ProgramRun.h"
#include "SaveTestSupport.h"
#include "TagTestSupport.h"

#include <QCoreApplication>
#include <QtEndian>

#include <functional>

#include <csignal>
#include <sys/resource.h>

namespace {

enum class Growth { InPlace, NewFile };

struct SafetyFamily {
    const char *name;
    const char *fixture;
    const char *as; // the copy's name: its extension picks the back-end
    Growth grows;   // how a tag that outgrows its room is written
    bool pads;      // a grown tag keeps room for a later, longer title
};

const SafetyFamily kSafetyFamilies[] = {
    {"Mpeg", "tagged.mp3", "a.mp3", Growth::NewFile, true},
    {"Flac", "tagged.flac", "a.flac", Growth::NewFile, true},
    {"OggVorbis", "tagged.ogg", "a.ogg", Growth::NewFile, false},
    {"OggOpus", "tagged.opus", "a.opus", Growth::NewFile, false},
    {"OggSpeex", "tagged.spx", "a.spx", Growth::NewFile, false},
    {"OggFlac", "tagged.oga", "a.oga", Growth::NewFile, false},
    {"Musepack", "tagged.mpc", "a.mpc", Growth::NewFile, false},
    {"MonkeysAudio", "tagged.ape", "a.ape", Growth::NewFile, false},
    {"WavPack", "tagged.wv", "a.wv", Growth::NewFile, false},
    {"TrueAudio", "tagged.tta", "a.tta", Growth::NewFile, true},
    {"Wav", "tagged.wav", "a.wav", Growth::NewFile, true},
    {"Aiff", "tagged.aiff", "a.aiff", Growth::NewFile, true},
    {"WindowsMedia", "tagged.wma", "a.wma", Growth::NewFile, false},
    {"Adts", "tagged.aac", "a.aac", Growth::NewFile, true},
    {"Mp4", "tagged.m4a", "a.m4a", Growth::InPlace, true},
    {"Mp4ThroughTagLib", "tagged.m4a", "a.m4r", Growth::NewFile, true},
    {"Dsf", "tagged.dsf", "a.dsf", Growth::NewFile, true},
    {"Dsdiff", "tagged.dff", "a.dff", Growth::NewFile, true},
    {"Matroska", "tagged.mka", "a.mka", Growth::NewFile, false},
    {"MatroskaVideo", "tagged.mkv", "a.mkv", Growth::NewFile, false},
    {"WebM", "tagged.webm", "a.webm", Growth::NewFile, false},
    {"MatroskaTagsAtTheEnd", "chapters.mka", "a.mka", Growth::NewFile, false},
};

void PrintTo(const SafetyFamily &f, std::ostream *os)
{
    *os << f.name;
}

const SafetyFamily *familyNamed(const QString &name)
{
    for (const SafetyFamily &f : kSafetyFamilies) {
        if (name == QLatin1String(f.name))
            return &f;
    }
    return nullptr;
}

// A comment that outgrows any room a tag keeps, as a pasted text would.
QString safetyGrownComment()
{
    return QString(4200, QLatin1Char('g'));
}

const QString kLongTitle = QStringLiteral("A title long enough to grow the tag");

// What a fresh reader of ours finds in the file.
QString onDisk(const QString &path, int row)
{
    bool opened = false;
    auto file = openMedia(path, &opened);
    return opened ? field(*file, row) : QStringLiteral("<unreadable>");
}

// The steps every family goes through on a small disk; `limit` makes the disk small after the
// first save, `unlimit` gives the room back, `reason` is the system's word for it.
void saveOnSmallSpace(const SafetyFamily &f, const QString &folder, const std::function<bool()> &limit,
                      const std::function<void()> &unlimit, const QString &reason)
{
    Upstairs up;
    const QString path = folder + QLatin1Char('/') + QLatin1String(f.as);
    QFile::remove(path);
    ASSERT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(f.fixture)), path));
    const QByteArray audio = audioHash(path);
    CMediaFile *file = openRead(path);
    ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));

    // With room: the tag grows. A file whose end moves is replaced whole (a cut write at the end
    // would leave bytes no reader makes sense of); MP4's own writer grows in place.
    const ino_t original = inodeOf(path);
    file->SetField(FieldComment, safetyGrownComment());
    file->SetField(FieldTitle, kLongTitle);
    ASSERT_TRUE(file->SaveChanges(true)) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(inodeOf(path) == original, f.grows == Growth::InPlace);
    const QByteArray before = fileBytes(path);

    // Too little room: refused, the file as it was, the changes kept for a later save. (30,000
    // characters: Windows Media's description holds no more than 32,766.)
    ASSERT_TRUE(limit());
    file->SetField(FieldComment, QString(30000, QLatin1Char('c')));
    EXPECT_FALSE(file->SaveChanges(true));
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(backEnd(*file)->lastError().contains(reason)) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(up.errors.count(215), 1);
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaveFailed));
    EXPECT_EQ(file->GetRowState(FieldComment) & 0x1F, CMediaFile::StateChanged);
    EXPECT_TRUE(leftoverTemps(folder).isEmpty()) << qPrintable(leftoverTemps(folder).join(' '));

    // A change that fits the tag's room goes through on the same full disk, in place.
    file->SetField(FieldComment, safetyGrownComment());
    file->SetField(FieldTitle,
                   f.pads ? kLongTitle + QStringLiteral(", and then some") : kLongTitle.toUpper());
    const ino_t grown = inodeOf(path);
    EXPECT_TRUE(file->SaveChanges(true)) << qPrintable(backEnd(*file)->lastError());
    unlimit();
    EXPECT_EQ(inodeOf(path), grown);
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified | CMediaFile::FlagSaveFailed));
    EXPECT_EQ(up.errors.count(215), 1);
    forget(file);
    EXPECT_EQ(onDisk(path, FieldTitle),
              f.pads ? kLongTitle + QStringLiteral(", and then some") : kLongTitle.toUpper());
    EXPECT_EQ(onDisk(path, FieldComment), safetyGrownComment());
    EXPECT_EQ(audioHash(path), audio);
}

class SaveOnSmallSpace : public testing::TestWithParam<SafetyFamily> {};

} // namespace

TEST_P(SaveOnSmallSpace, FullFileSystem)
{
    SmallFileSystem fs("1m");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << qPrintable(fs.why());
    const QString folder = fs.path(QStringLiteral("music"));
    ASSERT_TRUE(QDir().mkpath(folder));
    saveOnSmallSpace(
        GetParam(), folder, [&] { return fs.fill(8 * 1024); }, [] {},
        QStringLiteral("No space left on device"));
}

// Run only as the child of the test below: a file-size limit stands in for a full disk.
TEST(SaveOnSmallSpaceChild, DISABLED_UnderFileSizeLimit)
{
    const SafetyFamily *f = familyNamed(qEnvironmentVariable("PLINTOR_SMALL_FAMILY"));
    ASSERT_TRUE(f);
    const QString folder = qEnvironmentVariable("PLINTOR_SMALL_DIR");
    ASSERT_FALSE(folder.isEmpty());
    // Past the limit a write fails with EFBIG instead of the signal ending the process.
    std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const QString path = folder + QLatin1Char('/') + QLatin1String(f->as);
    const auto limit = [&] {
        // The file may grow by a few kilobytes: a longer title fits, a long comment does not.
        struct rlimit small = old;
        small.rlim_cur = rlim_t(QFileInfo(path).size() + 8 * 1024);
        return ::setrlimit(RLIMIT_FSIZE, &small) == 0;
    };
    const auto unlimit = [&] { ::setrlimit(RLIMIT_FSIZE, &old); };
    saveOnSmallSpace(*f, folder, limit, unlimit, QStringLiteral("File too large"));
}

TEST_P(SaveOnSmallSpace, FileSizeLimit)
{
    FastTempDir dir;
    ProgramOptions options;
    options.environment = {{QStringLiteral("PLINTOR_SMALL_FAMILY"), QString::fromLatin1(GetParam().name)},
                           {QStringLiteral("PLINTOR_SMALL_DIR"), dir.path()}};
    const ProgramResult child =
        runProgram(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=SaveOnSmallSpaceChild.DISABLED_UnderFileSizeLimit")},
                   options);
    ASSERT_TRUE(child.ended && !child.timedOut) << qPrintable(child.whyNotStarted);
    const QByteArray said = child.out + child.err;
    EXPECT_TRUE(child.exitedNormally()) << said.constData();
    EXPECT_EQ(child.exitCode, 0) << said.constData();
    EXPECT_TRUE(said.contains("[  PASSED  ] 1 test")) << said.constData();
}

INSTANTIATE_TEST_SUITE_P(EveryFamily, SaveOnSmallSpace, testing::ValuesIn(kSafetyFamilies),
                         [](const testing::TestParamInfo<SafetyFamily> &info) {
                             return std::string(info.param.name);
                         });

TEST(SaveOnSmallSpace, QueuedSaveKeepsItsChanges)
{
    SmallFileSystem fs("1m");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << qPrintable(fs.why());
    Upstairs up;
    RunningQueue q;
    const QString path = fs.path(QStringLiteral("a.mp3"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tagged.mp3")), path));
    const QByteArray before = fileBytes(path);
    CMediaFile *file = openRead(path);
    ASSERT_TRUE(fs.fill(4 * 1024));
    file->SetField(FieldComment, QString(40000, QLatin1Char('c')));
    file->SaveChanges(false);
    ASSERT_TRUE(q.idle());
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_EQ(up.errors.count(215), 1);
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified | CMediaFile::FlagSaveFailed));
    EXPECT_EQ(file->GetField(FieldComment), QString(40000, QLatin1Char('c')));
    forget(file);
}

// --- a failure at each write of a save

namespace {

struct Edit {
    const char *name;
    std::function<void(CTag__ &)> apply;
    QString title;   // what the title reads after the edit
    QString comment; // and the comment
};

} // namespace

TEST(SaveWriteFailure, EachFailedWriteLeavesTheOldFileAndNoneAMix)
{
    const QString title = QStringLiteral("Tagged Title");
    const std::vector<Edit> edits = {
        {"growing",
         [](CTag__ &tag) {
             tag.SetField(FieldTitle, kLongTitle);
             tag.SetField(FieldComment, safetyGrownComment());
         },
         kLongTitle, safetyGrownComment()},
        {"fitting", [](CTag__ &tag) { tag.SetField(FieldTitle, QStringLiteral("TAGGED TITLE")); },
         QStringLiteral("TAGGED TITLE"), QString()},
    };
    FastTempDir dir;
    for (const SafetyFamily &f : kSafetyFamilies) {
        for (const Edit &edit : edits) {
            SCOPED_TRACE(std::string(f.name) + ", " + edit.name);
            const QString path = dir.path(QString::fromLatin1(f.as));
            const QString fixture = fixturePath(QString::fromLatin1(f.fixture));
            const QByteArray original = fileBytes(fixture);
            const QString oldComment = onDisk(fixture, FieldComment);
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(fixture, path));
            const QByteArray audio = audioHash(path); // by the copy's extension
            int n = 1;
            for (;; ++n) {
                SCOPED_TRACE(n);
                QFile::remove(path);
                ASSERT_TRUE(QFile::copy(fixture, path));
                bool opened = false;
                auto file = openMedia(path, &opened);
                ASSERT_TRUE(opened);
                edit.apply(*backEnd(*file));
                DiskFaults::failCall(n, ENOSPC);
                const bool saved = backEnd(*file)->Save();
                const int calls = DiskFaults::calls();
                DiskFaults::failCall(0, 0);
                const QString why = backEnd(*file)->lastError();
                file.reset();
                EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
                const bool isOld = fileBytes(path) == original;
                if (!saved) {
                    EXPECT_TRUE(why.contains(QStringLiteral("No space left on device"))) << qPrintable(why);
                    // The MP4 writer's own steps too: a failure after its new "moov" is live puts
                    // the old one back.
                    ASSERT_TRUE(isOld) << qPrintable(why);
                    continue;
                }
                // Saved: every change is there.
                EXPECT_FALSE(isOld);
                EXPECT_EQ(onDisk(path, FieldTitle), edit.title);
                EXPECT_EQ(onDisk(path, FieldComment), edit.comment.isEmpty() ? oldComment : edit.comment);
                EXPECT_EQ(audioHash(path), audio);
                if (calls < n)
                    break; // the failure was never reached: this was the whole save
            }
            EXPECT_GE(n, 2); // at least one injected failure before the whole save
        }
    }
}

// What the window is told of a save that fails at one of its writes, in every family and at every
// step its save takes the disk through (MP4's steps after its new "moov" is the one readers take
// among them): the file is byte for byte the copy it was, the save says it was not written and
// why, and the edit stays unsaved for the next save.
TEST(SaveWriteFailure, AFailedWriteLeavesTheFileAsItWasAndIsSaidNotWritten)
{
    // MP4 files whose "moov" follows the media data: a save that fits moves the new one down into
    // the old one's room once it is live, and cuts the copy at the end off.
    std::vector<SafetyFamily> families(std::begin(kSafetyFamilies), std::end(kSafetyFamilies));
    families.push_back({"Mp4MoovLast", "mp4-moov-last.m4a", "a.m4a", Growth::InPlace, true});
    families.push_back(
        {"Mp4MoovLastWithFreeSpace", "mp4-moov-last-free.m4a", "a.m4a", Growth::InPlace, true});
    FastTempDir dir;
    for (const SafetyFamily &f : families) {
        for (const bool grows : {true, false}) {
            SCOPED_TRACE(std::string(f.name) + (grows ? ", growing" : ", fitting"));
            const QString path = dir.path(QString::fromLatin1(f.as));
            const QString fixture = fixturePath(QString::fromLatin1(f.fixture));
            const QString title = grows ? kLongTitle : QStringLiteral("TAGGED TITLE");
            int n = 1;
            for (;; ++n) {
                SCOPED_TRACE(n);
                Upstairs up;
                QFile::remove(path);
                ASSERT_TRUE(QFile::copy(fixture, path));
                const QByteArray before = fileBytes(path);
                CMediaFile *file = openRead(path);
                ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
                file->SetField(FieldTitle, title);
                if (grows)
                    file->SetField(FieldComment, safetyGrownComment());
                DiskFaults::failCall(n, ENOSPC);
                const bool saved = file->SaveChanges(true);
                const int calls = DiskFaults::calls();
                DiskFaults::failCall(0, 0);
                int kind = -1;
                const QString why = file->SaveProblem(&kind);
                const bool unsaved = file->IsFieldChanged(FieldTitle);
                forget(file);
                if (calls < n) { // the failure was never reached: this was the whole save
                    EXPECT_TRUE(saved) << qPrintable(why);
                    EXPECT_EQ(onDisk(path, FieldTitle), title);
                    break;
                }
                if (saved)
                    continue; // a failure the save recovered from (a journal it could not remove)
                EXPECT_TRUE(fileBytes(path) == before) << "the file is not as it was: " << qPrintable(why);
                EXPECT_EQ(kind, int(MediaServices::SaveFailure::NotWritten)) << qPrintable(why);
                EXPECT_TRUE(why.contains(QStringLiteral("No space left on device"))) << qPrintable(why);
                EXPECT_TRUE(unsaved) << "the edit was marked saved";
                EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
            }
            EXPECT_GE(n, 2);
        }
    }
}

// --- Matroska covers

namespace {

// A cover far larger than any room a Matroska file keeps (its type is all a reader checks).
QByteArray grownCover()
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40000, 'j');
}

QByteArray pictureOnDisk(const QString &path)
{
    bool opened = false;
    auto file = openMedia(path, &opened);
    return opened ? pictureOf(*file) : QByteArray("<unreadable>");
}

} // namespace

TEST(SaveWriteFailure, ACoverThatGrowsAMatroskaFileLeavesTheOldFileOrTheNewOne)
{
    FastTempDir dir;
    for (const char *as : {"attached.mka", "tagged.mkv", "tagged.webm", "chapters.mka"}) {
        SCOPED_TRACE(as);
        const QString fixture = fixturePath(QLatin1String(as));
        const QString path = dir.path(QLatin1String(as));
        const QByteArray original = fileBytes(fixture);
        const QByteArray oldPicture = pictureOnDisk(fixture);
        QFile::remove(path);
        ASSERT_TRUE(QFile::copy(fixture, path));
        const QByteArray audio = audioHash(path);
        int n = 1;
        for (;; ++n) {
            SCOPED_TRACE(n);
            QFile::remove(path);
            ASSERT_TRUE(QFile::copy(fixture, path));
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened);
            ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(grownCover()), QStringLiteral("image/jpeg")));
            DiskFaults::failCall(n, ENOSPC);
            const bool saved = backEnd(*file)->Save();
            const int calls = DiskFaults::calls();
            DiskFaults::failCall(0, 0);
            const QString why = backEnd(*file)->lastError();
            file.reset();
            EXPECT_TRUE(leftoverTemps(dir.path()).isEmpty());
            if (!saved) {
                EXPECT_TRUE(why.contains(QStringLiteral("No space left on device"))) << qPrintable(why);
                ASSERT_EQ(fileBytes(path), original) << qPrintable(why);
                EXPECT_EQ(pictureOnDisk(path), oldPicture);
                continue;
            }
            EXPECT_EQ(pictureOnDisk(path), grownCover());
            EXPECT_EQ(audioHash(path), audio);
            if (calls < n)
                break; // the failure was never reached: this was the whole save
        }
        EXPECT_GE(n, 2);
    }
}

TEST(SaveOnSmallSpace, ACoverTheDiskCannotTakeIsRefusedAndOneThatFitsGoesIn)
{
    SmallFileSystem fs("1m");
    if (!fs.mounted())
        GTEST_SKIP() << "cannot mount a small file system here: " << qPrintable(fs.why());
    const QString path = fs.path(QStringLiteral("a.mka"));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("attached.mka")), path));
    const QByteArray before = fileBytes(path);
    ASSERT_TRUE(fs.fill(8 * 1024));
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(grownCover()), QStringLiteral("image/jpeg")));
    EXPECT_FALSE(backEnd(*file)->Save());
    EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("No space left on device")))
        << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(fileBytes(path), before);
    EXPECT_TRUE(leftoverTemps(fs.path(QString())).isEmpty());
    // A cover smaller than the old one takes its place, on the same full disk.
    const QByteArray png = fileBytes(fixturePath(QStringLiteral("cover.png")));
    file = openMedia(path, &opened);
    ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(png), QStringLiteral("image/png")));
    EXPECT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(pictureOnDisk(path), png);
}

// --- room for later edits

namespace {

// The padding of the ID3v2 tag at the start of an MP3: the zero bytes after its last frame.
qsizetype id3v2Padding(const QByteArray &d)
{
    if (!d.startsWith("ID3") || d.size() < 10)
        return -1;
    const auto syncsafe = [&](int at) {
        qsizetype n = 0;
        for (int i = 0; i < 4; ++i)
            n = n << 7 | (uchar(d[at + i]) & 0x7F);
        return n;
    };
    const qsizetype end = 10 + syncsafe(6);
    const bool v4 = d[3] == 4;
    qsizetype pos = 10;
    while (pos + 10 <= end && d[pos] != '\0') {
        const qsizetype size =
            v4 ? syncsafe(int(pos + 4)) : qsizetype(qFromBigEndian<quint32>(d.constData() + pos + 4));
        pos += 10 + size;
    }
    return end - pos;
}

} // namespace

TEST(SaveMpeg, AGrownTagKeepsRoomForLaterEdits)
{
    for (const char *fixture : {"tone.mp3", "tagged.mp3"}) {
        SCOPED_TRACE(fixture);
        FastTempDir dir;
        const QString path = dir.path(QStringLiteral("a.mp3"));
        ASSERT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(fixture)), path));
        {
            auto file = openMedia(path);
            ASSERT_TRUE(backEnd(*file)->SetField(FieldComment, safetyGrownComment()));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        const qsizetype padding = id3v2Padding(fileBytes(path));
        EXPECT_GE(padding, 1024);
        EXPECT_LE(padding, 4096);
        // An edit that the padding takes is written in place: the same file, the same size.
        const ino_t inode = inodeOf(path);
        const qint64 size = QFileInfo(path).size();
        {
            auto file = openMedia(path);
            ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QString(padding / 2 - 20, QLatin1Char('t'))));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        EXPECT_EQ(inodeOf(path), inode);
        EXPECT_EQ(QFileInfo(path).size(), size);
        EXPECT_EQ(onDisk(path, FieldTitle), QString(padding / 2 - 20, QLatin1Char('t')));
        EXPECT_EQ(onDisk(path, FieldComment), safetyGrownComment());
    }
}

// --- what TagLib reads back while it saves

namespace {

// The page sequence numbers of an Ogg file's pages, in file order.
std::vector<quint32> oggSequence(const QByteArray &d)
{
    std::vector<quint32> numbers;
    qsizetype pos = 0;
    while (pos + 27 <= d.size() && d.mid(pos, 4) == "OggS") {
        numbers.push_back(qFromLittleEndian<quint32>(d.constData() + pos + 18));
        const int segments = uchar(d[pos + 26]);
        qsizetype size = 0;
        for (int i = 0; i < segments && pos + 27 + i < d.size(); ++i)
            size += uchar(d[pos + 27 + i]);
        pos += 27 + segments + size;
    }
    return numbers;
}

} // namespace

TEST(SaveOgg, ACommentSpanningNewPagesRenumbersEveryPageAfterIt)
{
    // A comment too long for one page adds pages: TagLib then reads every later page back and
    // rewrites its number and checksum, all in the new file.
    for (const char *fixture : {"tagged.ogg", "tagged.opus", "tagged.oga"}) {
        SCOPED_TRACE(fixture);
        FastTempDir dir;
        const QString path = dir.path(QString::fromLatin1(fixture));
        ASSERT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(fixture)), path));
        const QByteArray audio = audioHash(path);
        const size_t pages = oggSequence(fileBytes(path)).size();
        const QString comment(100000, QLatin1Char('p'));
        {
            auto file = openMedia(path);
            ASSERT_TRUE(backEnd(*file)->SetField(FieldComment, comment));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        const std::vector<quint32> numbers = oggSequence(fileBytes(path));
        EXPECT_GT(numbers.size(), pages);
        for (size_t i = 0; i < numbers.size(); ++i)
            EXPECT_EQ(numbers[i], quint32(i)) << "page " << i;
        bool crcOk = false;
        EXPECT_EQ(audioHash(path, &crcOk), audio);
        EXPECT_TRUE(crcOk);
        EXPECT_EQ(onDisk(path, FieldComment), comment);
        EXPECT_TRUE(decodeAudio(path).ok);
    }
}
