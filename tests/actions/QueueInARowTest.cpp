// A file's actions run one after another on one worker, its parse kept from the read to the save:
// the save still refuses a file another program changed since that read, and a file whose tag
// records the parse dropped.

#include "OpenCounter.h"
#include "OperationFakes.h"
#include "TempDir.h"
#include "fields/Fields.h"

#include <QFile>

#include <gtest/gtest.h>

#include <functional>
#include <mutex>

namespace {

// An action of the test's own: runs `work` on the worker, in its place among the file's actions.
class Step final : public CQueueThread::QueueAction {
public:
    Step(std::function<void(CMediaFile *)> work, uint32_t workerClass = CQueueThread::ClassAny)
        : QueueAction(CQueueThread::ActionPreset, workerClass)
        , m_work(std::move(work))
    {}
    bool Execute(CMediaFile *file) override
    {
        m_work(file);
        return true;
    }

private:
    std::function<void(CMediaFile *)> m_work;
};

std::unique_ptr<Step> setTitle(const QString &title)
{
    return std::make_unique<Step>([title](CMediaFile *file) { file->SetField(FieldTitle, title); });
}

QByteArray bytesOf(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A registered media file of the path that has not been read.
CMediaFile *unread(const QString &path)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    CMediaFile *file = map.GetOrCreate(path);
    file->UpdateFileInfo();
    return file;
}

} // namespace

TEST(QueueInARow, AFilesActionsRunOneAfterAnotherOnOneWorker)
{
    Upstairs up;
    RunningQueue q;
    TempDir dir;
    CMediaFile *a = openRead(dir.copyFixture("tone.mp3", "a.mp3"));
    CMediaFile *b = openRead(dir.copyFixture("tone.mp3", "b.mp3"));
    std::mutex mutex;
    std::vector<std::pair<CMediaFile *, uint8_t>> runs;
    const auto record = [&] {
        // Worker 1 only, so that the order is the one worker's order.
        return std::make_unique<Step>(
            [&](CMediaFile *file) {
                std::lock_guard lock(mutex);
                runs.emplace_back(file, CQueueThread::CurrentWorkerBit());
            },
            CQueueThread::ClassFirst);
    };
    q.queue.SetPaused(true);
    for (CMediaFile *file : {a, b}) {
        q.queue.AddAction(file, record(), false);
        q.queue.AddAction(file, record(), false);
    }
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());
    // Not a, b, a, b: the second action of a file follows its first.
    const std::vector<std::pair<CMediaFile *, uint8_t>> expected{{a, 1}, {a, 1}, {b, 1}, {b, 1}};
    EXPECT_EQ(runs, expected);
    forget(a);
    forget(b);
}

TEST(QueueInARow, ReadEditAndSaveOpenTheFileOnceEach)
{
    Upstairs up;
    RunningQueue q;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    OpenCounter counter(path);
    if (!counter.ok())
        GTEST_SKIP() << "inotify is not available";
    CMediaFile *file = unread(path);
    q.queue.SetPaused(true);
    q.queue.QueueCode(file, CQueueThread::ActionRead, false);
    q.queue.AddAction(file, setTitle(QStringLiteral("In a row")), false);
    q.queue.QueueCode(file, CQueueThread::ActionSave, false);
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());

    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaved));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified | CMediaFile::FlagSaveFailed));
    EXPECT_EQ(titleOnDisk(path), QStringLiteral("In a row"));
    // One open for the read, one for the save: the save's checks and write share its descriptor,
    // and the parse from the read serves the save.
    EXPECT_EQ(counter.opens(), 2);
    forget(file);
}

TEST(QueueInARow, SaveAfterTheReadRefusesWhatTheReadWouldHaveLost)
{
    struct Case {
        const char *name;
        const char *fixture;
        bool changedBetween; // another program rewrites the file after the read
        bool damaged;        // the parse drops a tag record the file holds
    };
    const Case cases[] = {
        {"changed on disk between the read and the save", "tagged.mp3", true, false},
        {"changed on disk, FLAC", "tagged.flac", true, false},
        {"damaged FLAC picture", "damaged-picture.flac", false, true},
        {"damaged Vorbis comment picture", "damaged-picture.ogg", false, true},
        {"damaged Opus comment picture", "damaged-picture.opus", false, true},
        {"joined comment fields", "joined-fields.ogg", false, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        RunningQueue q;
        TempDir dir;
        const QString path = dir.copyFixture(QString::fromLatin1(c.fixture));
        CMediaFile *file = unread(path);
        q.queue.SetPaused(true);
        q.queue.QueueCode(file, CQueueThread::ActionRead, false);
        if (c.changedBetween) {
            q.queue.AddAction(file, std::make_unique<Step>([&path](CMediaFile *) {
                                  QFile other(path);
                                  ASSERT_TRUE(other.open(QIODevice::Append));
                                  other.write(QByteArray(100, '\0'));
                              }),
                              false);
        }
        q.queue.AddAction(file, setTitle(QStringLiteral("Never written")), false);
        q.queue.QueueCode(file, CQueueThread::ActionSave, false);
        q.queue.SetPaused(false);
        ASSERT_TRUE(q.idle());
        const QByteArray before =
            c.changedBetween ? bytesOf(fixturePath(QString::fromLatin1(c.fixture))) + QByteArray(100, '\0')
                             : bytesOf(fixturePath(QString::fromLatin1(c.fixture)));

        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        EXPECT_EQ(file->HasFlag(CMediaFile::FlagTagDamaged), c.damaged);
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified));
        EXPECT_EQ(file->GetRowState(FieldTitle) & 0x1F, CMediaFile::StateChanged); // the edit waits for the next save
        EXPECT_EQ(bytesOf(path), before);

        // The refused parse is gone: the next save reads the file as it is now. A changed file
        // then takes the edit; a damaged one is still refused.
        EXPECT_EQ(file->SaveChanges(true), !c.damaged);
        if (c.damaged)
            EXPECT_EQ(bytesOf(path), before);
        else
            EXPECT_EQ(titleOnDisk(path), QStringLiteral("Never written"));
        forget(file);
    }
}
