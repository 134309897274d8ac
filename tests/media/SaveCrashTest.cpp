// A process killed while its queue saves hundreds of files with growing tags: every file must
// still play, with the very audio it had, and hold its old tags or its new ones.
#include "AudioHash.h"
#include "DiskFaults.h"
#include "FfmpegDecode.h"
#include "OperationFakes.h"
#include "ProgramRun.h"
#include "SaveTestSupport.h"
#include "TagTestSupport.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>

#include <map>
#include <random>
#include <thread>

#include <signal.h>

namespace {

constexpr int kCrashFiles = 300;
// Formats written as a new file (MP3, FLAC, Ogg, Matroska) and in place (WavPack and WAV, whose
// tags end the file), and the other containers of an ID3v2 tag.
const char *const kCrashFixtures[] = {"tagged.mp3", "tagged.flac", "tagged.ogg", "tagged.wv",  "tagged.wav",
                                      "tagged.mka", "tagged.tta",  "tagged.aiff", "tagged.dsf", "tagged.dff"};
constexpr int kFixtureCount = int(std::size(kCrashFixtures));

QString crashFile(const QString &root, int i)
{
    const QString fixture = QString::fromLatin1(kCrashFixtures[i % kFixtureCount]);
    return root + QStringLiteral("/%1-%2").arg(i, 3, 10, QLatin1Char('0')).arg(fixture);
}

const QString kNewTitle = QStringLiteral("Saved before the crash");

QString newComment()
{
    return QString(4200, QLatin1Char('k'));
}

// What a file's bytes hold, worked out once per distinct content (the copies of one fixture
// are alike before and after their save).
struct Content {
    bool decodes = false;
    QString error;
    QByteArray decoded; // hash of the decoded samples
    QByteArray audio;   // hash of the audio bytes
    QString title;
};

class ContentCache {
public:
    const Content &of(const QString &path, const QByteArray &bytes)
    {
        const QByteArray key =
            QCryptographicHash::hash(bytes, QCryptographicHash::Md5) + QFileInfo(path).suffix().toUtf8();
        auto found = m_known.find(key);
        if (found != m_known.end())
            return found->second;
        Content c;
        const DecodedAudio decoded = decodeAudio(path);
        c.decodes = decoded.ok;
        c.error = decoded.error;
        c.decoded = decoded.hash;
        c.audio = audioHash(path);
        bool opened = false;
        auto file = openMedia(path, &opened);
        c.title = opened ? field(*file, FieldTitle) : QStringLiteral("<unreadable>");
        return m_known.emplace(key, c).first->second;
    }

private:
    std::map<QByteArray, Content> m_known;
};

} // namespace

// Run only as the child of the test below: saves the prepared files through the queue.
TEST(SaveCrash, DISABLED_ChildSavesFiles)
{
    const QString root = qEnvironmentVariable("PLINTOR_SAVE_ROOT");
    ASSERT_FALSE(root.isEmpty());
    RunningQueue q;
    q.queue.SetPaused(true);
    std::vector<CMediaFile *> files;
    for (int i = 0; i < kCrashFiles; ++i) {
        CMediaFile *file = openRead(crashFile(root, i));
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        file->SetField(FieldTitle, kNewTitle);
        file->SetField(FieldComment, newComment());
        file->SaveChanges(false);
        files.push_back(file);
    }
    printf("saving\n");
    fflush(stdout);
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());
    for (CMediaFile *file : files)
        ASSERT_FALSE(file->HasFlag(CMediaFile::FlagModified | CMediaFile::FlagSaveFailed));
    printf("done\n");
    fflush(stdout);
}

TEST(SaveCrash, SavesKilledAtRandomPointsLeaveEveryFileWhole)
{
    ContentCache contents;
    std::vector<QByteArray> originals;
    for (const char *fixture : kCrashFixtures)
        originals.push_back(fileBytes(fixturePath(QString::fromLatin1(fixture))));
    std::mt19937 random(20260213); // fixed seed: the same kill points on every run
    qint64 fullRunMs = 0;
    for (int run = 0; run < 11; ++run) {
        SCOPED_TRACE(run);
        FastTempDir dir;
        for (int i = 0; i < kCrashFiles; ++i)
            ASSERT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(kCrashFixtures[i % kFixtureCount])),
                                    crashFile(dir.path(), i)));
        ChildProgram child;
        ProgramOptions options;
        options.environment = {{QStringLiteral("PLINTOR_SAVE_ROOT"), dir.path()}};
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_also_run_disabled_tests"),
                                 QStringLiteral("--gtest_filter=SaveCrash.DISABLED_ChildSavesFiles")},
                                options))
            << qPrintable(child.result().whyNotStarted);
        const QByteArray &said = child.result().out;
        ASSERT_TRUE(child.waitFor([&] { return said.contains("saving\n"); }, 60000))
            << said.constData() << child.result().err.constData();
        QElapsedTimer timer;
        timer.start();
        // The first run finishes and tells how long all saves take; the others are killed at a
        // random point within that time.
        const bool killed = run > 0;
        if (killed) {
            std::uniform_int_distribution<qint64> when(0, std::max<qint64>(fullRunMs, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(when(random)));
            child.signal(SIGKILL);
        }
        ASSERT_TRUE(child.waitForEnd(120000));
        if (!killed) {
            fullRunMs = timer.elapsed();
            ASSERT_EQ(child.result().exitCode, 0) << said.constData() << child.result().err.constData();
        }

        int saved = 0;
        for (int i = 0; i < kCrashFiles; ++i) {
            const QString path = crashFile(dir.path(), i);
            const QByteArray bytes = fileBytes(path);
            const QByteArray &original = originals[size_t(i % kFixtureCount)];
            if (bytes == original)
                continue;
            ++saved;
            const Content &now = contents.of(path, bytes);
            const Content &before =
                contents.of(fixturePath(QString::fromLatin1(kCrashFixtures[i % kFixtureCount])), original);
            EXPECT_TRUE(now.decodes) << qPrintable(path) << ": " << qPrintable(now.error);
            EXPECT_EQ(now.decoded, before.decoded) << qPrintable(path);
            EXPECT_EQ(now.audio, before.audio) << qPrintable(path);
            // Formats whose tag sits after the audio grow it in place: a kill in the middle of
            // that write can cost the new tag, never the audio. Every other save replaces the
            // file whole, so it has the new title.
            const bool tagAfterAudio = path.endsWith(QLatin1String(".wav")) || path.endsWith(QLatin1String(".wv"));
            if (!killed || !tagAfterAudio) {
                EXPECT_EQ(now.title, kNewTitle) << qPrintable(path);
            }
        }
        if (!killed) {
            EXPECT_EQ(saved, kCrashFiles);
        }
        // Each worker's batch may be cut between naming a new file and renaming it into place;
        // such a file has the recognisable temporary name and is never a user's file.
        EXPECT_LE(leftoverTemps(dir.path()).size(), 4);
        printf("run %d: %s after %lld ms with %d of %d files saved\n", run, killed ? "killed" : "finished",
               qint64(timer.elapsed()), saved, kCrashFiles);
    }
}

namespace {

// An MP3 and a FLAC file written as new files, a WavPack file written in place; and saves that
// write after the library's own: a TrueAudio file's ID3v2.3 tag put in place of the ID3v2.4 one
// TagLib writes, an APE tag's empty item.
const struct BatchFile {
    const char *fixture;
    const char *writer; // how tag_corpus.py tags it; none: the fixture as it is
} kBatchFiles[] = {
    {"tagged.mp3", nullptr}, {"tagged.flac", nullptr}, {"tagged.wv", nullptr},
    {"tone.tta", "id3v23"},  {"tone.wv", "ape-odd"},
};

QString batchFile(const QString &root, int i)
{
    return root + QStringLiteral("/%1-%2").arg(i).arg(QString::fromLatin1(kBatchFiles[i].fixture));
}

} // namespace

// Run only as the child of the test below: saves those files through the queue, all of them
// taken as one batch, and dies before its PLINTOR_KILL_AT-th write to the disk.
TEST(SaveCrash, DISABLED_ChildSavesOneBatch)
{
    const QString root = qEnvironmentVariable("PLINTOR_SAVE_ROOT");
    ASSERT_FALSE(root.isEmpty());
    RunningQueue q;
    q.queue.SetPaused(true);
    for (int i = 0; i < int(std::size(kBatchFiles)); ++i) {
        CMediaFile *file = openRead(batchFile(root, i));
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        file->SetField(FieldTitle, kNewTitle);
        file->SetField(FieldComment, newComment());
        file->SaveChanges(false);
    }
    DiskFaults::killAtCall(qEnvironmentVariableIntValue("PLINTOR_KILL_AT"));
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());
    DiskFaults::killAtCall(0);
}

// The batch's files are written, flushed together, then renamed one by one: a kill before any
// of its writes to the disk, whichever it is, leaves each file with its old bytes or whole with
// its new tags, and at most one new file under its temporary name.
TEST(SaveCrash, AKillAtAnyWriteOfABatchLeavesEachFileOldOrNew)
{
    ContentCache contents;
    constexpr int kFiles = int(std::size(kBatchFiles));
    FastTempDir sources; // the files as the batch starts from them
    std::vector<QByteArray> originals;
    for (int i = 0; i < kFiles; ++i) {
        const QString source = batchFile(sources.path(), i);
        ASSERT_TRUE(QFile::copy(fixturePath(QString::fromLatin1(kBatchFiles[i].fixture)), source));
        if (kBatchFiles[i].writer)
            corpusScript({QStringLiteral("write"), QString::fromLatin1(kBatchFiles[i].writer), source});
        originals.push_back(fileBytes(source));
    }
    int partly = 0; // runs killed with some files saved and some not
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        ASSERT_LT(killAt, 500) << "the batch never finished";
        FastTempDir dir;
        for (int i = 0; i < kFiles; ++i)
            ASSERT_TRUE(QFile::copy(batchFile(sources.path(), i), batchFile(dir.path(), i)));
        ProgramOptions options;
        options.environment = {{QStringLiteral("PLINTOR_SAVE_ROOT"), dir.path()},
                               {QStringLiteral("PLINTOR_KILL_AT"), QString::number(killAt)}};
        const ProgramResult child =
            runProgram(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=SaveCrash.DISABLED_ChildSavesOneBatch")},
                       options);
        ASSERT_TRUE(child.ended && !child.timedOut) << qPrintable(child.whyNotStarted);
        const bool killed = child.crashed;
        if (!killed) {
            ASSERT_EQ(child.exitCode, 0) << child.out.constData() << child.err.constData();
        }
        int saved = 0;
        for (int i = 0; i < kFiles; ++i) {
            const QString path = batchFile(dir.path(), i);
            const QByteArray bytes = fileBytes(path);
            if (bytes == originals[size_t(i)])
                continue;
            ++saved;
            const Content &now = contents.of(path, bytes);
            const Content &before = contents.of(batchFile(sources.path(), i), originals[size_t(i)]);
            EXPECT_TRUE(now.decodes) << qPrintable(path) << ": " << qPrintable(now.error);
            EXPECT_EQ(now.decoded, before.decoded) << qPrintable(path);
            EXPECT_EQ(now.audio, before.audio) << qPrintable(path);
            // A tag after the audio grows in place: a kill within that write may cost the tag.
            const bool tagAfterAudio = path.endsWith(QLatin1String(".wav")) || path.endsWith(QLatin1String(".wv"));
            if (!killed || !tagAfterAudio) {
                EXPECT_EQ(now.title, kNewTitle) << qPrintable(path);
            }
        }
        EXPECT_LE(leftoverTemps(dir.path()).size(), 1);
        if (!killed) {
            EXPECT_EQ(saved, kFiles);
            EXPECT_GT(killAt, 2 * kFiles); // every file's save was cut at some point
            printf("killed at each of the batch's %d writes to the disk\n", killAt - 1);
            break;
        }
        partly += saved > 0 && saved < kFiles ? 1 : 0;
    }
    EXPECT_GT(partly, 0); // some kill fell between the renames
}

namespace {

// Matroska files whose cover save grows them: one with attachments to keep, one without any.
const char *const kCoverFixtures[] = {"attached.mka", "tagged.webm"};

QByteArray crashCover()
{
    return QByteArray("\xFF\xD8\xFF\xE0", 4) + QByteArray(40000, 'k');
}

} // namespace

// Run only as the child of the test below: sets a large cover on each file and saves, dying
// before its PLINTOR_KILL_AT-th write to the disk.
TEST(SaveCrash, DISABLED_ChildSavesCovers)
{
    const QString root = qEnvironmentVariable("PLINTOR_SAVE_ROOT");
    ASSERT_FALSE(root.isEmpty());
    DiskFaults::killAtCall(qEnvironmentVariableIntValue("PLINTOR_KILL_AT"));
    for (const char *name : kCoverFixtures) {
        bool opened = false;
        auto file = openMedia(root + QLatin1Char('/') + QLatin1String(name), &opened);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(crashCover()), QStringLiteral("image/jpeg")));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    DiskFaults::killAtCall(0);
}

TEST(SaveCrash, AKillAtAnyWriteOfACoverSaveLeavesTheOldFileOrTheNewOne)
{
    ContentCache contents;
    for (int killAt = 1;; ++killAt) {
        SCOPED_TRACE(killAt);
        ASSERT_LT(killAt, 200) << "the saves never finished";
        FastTempDir dir;
        for (const char *name : kCoverFixtures)
            ASSERT_TRUE(QFile::copy(fixturePath(QLatin1String(name)), dir.path(QLatin1String(name))));
        ProgramOptions options;
        options.environment = {{QStringLiteral("PLINTOR_SAVE_ROOT"), dir.path()},
                               {QStringLiteral("PLINTOR_KILL_AT"), QString::number(killAt)}};
        const ProgramResult child =
            runProgram(QCoreApplication::applicationFilePath(),
                       {QStringLiteral("--gtest_also_run_disabled_tests"),
                        QStringLiteral("--gtest_filter=SaveCrash.DISABLED_ChildSavesCovers")},
                       options);
        ASSERT_TRUE(child.ended && !child.timedOut) << qPrintable(child.whyNotStarted);
        const bool killed = child.crashed;
        if (!killed) {
            ASSERT_EQ(child.exitCode, 0) << child.out.constData() << child.err.constData();
        }
        int saved = 0;
        for (const char *name : kCoverFixtures) {
            SCOPED_TRACE(name);
            const QString path = dir.path(QLatin1String(name));
            const QString fixture = fixturePath(QLatin1String(name));
            const QByteArray bytes = fileBytes(path);
            if (bytes == fileBytes(fixture))
                continue;
            ++saved;
            const Content &now = contents.of(path, bytes);
            const Content &before = contents.of(fixture, fileBytes(fixture));
            EXPECT_TRUE(now.decodes) << qPrintable(now.error);
            EXPECT_EQ(now.decoded, before.decoded);
            EXPECT_EQ(now.audio, before.audio);
            EXPECT_EQ(now.title, before.title);
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened);
            EXPECT_EQ(pictureOf(*file), crashCover()) << "a changed file without its new cover";
        }
        EXPECT_LE(leftoverTemps(dir.path()).size(), 1);
        if (!killed) {
            EXPECT_EQ(saved, int(std::size(kCoverFixtures)));
            EXPECT_GT(killAt, 2); // some kill fell within the saves
            printf("killed at each of the cover saves' %d writes to the disk\n", killAt - 1);
            break;
        }
    }
}
