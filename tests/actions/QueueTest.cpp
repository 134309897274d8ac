/*
 * Tests of the file action queue, driven through its public calls: reads, saves, moves,
 * completions, resets and presets are queued per file and run by worker threads, and each test
 * checks the files on disk, the file flags and the queue's own answers afterwards. Most tests
 * build the Upstairs fakes, a RunningQueue and a TempDir of fixture copies, pause the queue while
 * they queue work so the order is fixed, unpause, wait for idle, and call forget() on every file
 * at the end. RecordingRunner takes the place of the presets layer, so a preset run can be
 * recorded and held open while the test acts on a running file. The later sections kill a child
 * process in the middle of moves and drive 500 files from two threads at once.
 */
#include "OperationFakes.h"
#include "ProgramRun.h"
#include "QueueIdle.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaSettings.h"
#include "platform/files/Shell.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>

#include <gtest/gtest.h>

#include <map>
#include <random>

#include <signal.h>

namespace {

using Codes = std::vector<uint16_t>;

// The presets layer: records which file ran on which worker, and can hold a run until the test
// lets it finish.
class RecordingRunner final : public OperationServices::PresetRunner {
public:
    // One call into the runner: the file, the bit of the worker thread that made the call, and the
    // preset's name, which the tests match on.
    struct Run {
        CMediaFile *file;
        uint8_t workerBit;
        QString preset;
    };
    // Registers itself for its whole life. In every test it is declared before the queue, so the
    // queue is destroyed first and no worker can call in after the registration is cleared.
    RecordingRunner() { OperationServices::setPresetRunner(this); }
    ~RecordingRunner() override { OperationServices::setPresetRunner(nullptr); }

    // Records the run and wakes waitForRuns before it blocks, so a test learns that a preset
    // started even while it holds that preset. While closed, the worker stays inside this call and
    // its file stays the running one.
    void run(const Presets::PPtr &preset, CMediaFile *file) override
    {
        std::unique_lock lock(m_mutex);
        m_runs.push_back({file, CQueueThread::CurrentWorkerBit(), preset->m_name});
        m_entered.notify_all();
        m_open.wait(lock, [this] { return !m_closed; });
    }
    // Only runs that start after this call are held. A run already past its wait finishes
    // normally.
    void close()
    {
        std::lock_guard lock(m_mutex);
        m_closed = true;
    }
    // Notifies every waiter, because several workers can be held at the same time. Later runs pass
    // until close is called again.
    void open()
    {
        std::lock_guard lock(m_mutex);
        m_closed = false;
        m_open.notify_all();
    }
    // Counts every run since construction, not only new ones. Gives up after 10 s and returns
    // false, so a test fails through ASSERT instead of hanging.
    bool waitForRuns(size_t count)
    {
        std::unique_lock lock(m_mutex);
        return m_entered.wait_for(lock, std::chrono::seconds(10), [&] { return m_runs.size() >= count; });
    }
    // Returns a copy taken under the lock, so callers can read it while workers keep appending.
    std::vector<Run> runs() const
    {
        std::lock_guard lock(m_mutex);
        return m_runs;
    }

private:
    // Mutable so that the const runs() can still take the lock.
    mutable std::mutex m_mutex;
    std::condition_variable m_entered;
    std::condition_variable m_open;
    // Starts open, so runs pass straight through until a test closes the runner.
    bool m_closed = false;
    std::vector<Run> m_runs;
};

// CreatePreset fills the pointer it is given. Type and flags are passed on exactly as the caller
// gives them, and the remaining arguments are empty or zero.
Presets::PPtr makePreset(uint32_t type, uint32_t flags, const QString &name)
{
    Presets::PPtr preset;
    Presets::CreatePreset(preset, type, flags, QString(), 0, name, QString());
    return preset;
}

// A macro holding a form node somewhere below its top.
Presets::PPtr makeFormMacro()
{
    Presets::PPtr macro = makePreset(32, 0, QStringLiteral("form"));
    // Appended as a child and not used as the preset itself, so anything that looks for the form
    // has to search below the macro's top.
    macro->m_children.append(makePreset(512, 0, QStringLiteral("the form")));
    return macro;
}

} // namespace

// 30 files cycle through three formats (i % 3), so file 4 is "4-tagged.flac". Each save is queued
// while the queue is paused, and all of them are written only after the unpause.
TEST(Queue, SavesByWorkersAreOnDiskWhenIdle)
{
    Upstairs up;
    RunningQueue q;
    TempDir dir;
    const char *fixtures[] = {"tagged.mp3", "tagged.flac", "tagged.ogg"};
    std::vector<std::pair<QString, CMediaFile *>> files;
    q.queue.SetPaused(true);
    for (int i = 0; i < 30; ++i) {
        const QString fixture = QString::fromLatin1(fixtures[i % 3]);
        const QString path = dir.copyFixture(fixture, QStringLiteral("%1-%2").arg(i).arg(fixture));
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead)) << qPrintable(path);
        EXPECT_TRUE(file->SetField(FieldTitle, QStringLiteral("Title %1").arg(i)));
        EXPECT_TRUE(file->SaveChanges(false));
        files.emplace_back(path, file);
    }
    // Queued, not written: the calling thread did no disk work.
    EXPECT_EQ(titleOnDisk(files[0].first), "Tagged Title");
    // One pending save for each of the 30 files.
    EXPECT_EQ(q.queue.CountBusy(), 30);
    q.queue.SetPaused(false);

    ASSERT_TRUE(q.idle());
    EXPECT_EQ(q.queue.CountBusy(), 0);
    for (size_t i = 0; i < files.size(); ++i) {
        const auto &[path, file] = files[i];
        SCOPED_TRACE(qPrintable(path));
        EXPECT_EQ(titleOnDisk(path), QStringLiteral("Title %1").arg(i));
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagSaved));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified | CMediaFile::FlagSaveFailed));
        EXPECT_EQ(file->GetRowState(FieldTitle) & 0x1F, CMediaFile::StateSaved);
        // Once the file's last action ends, the queue releases its hold and nothing is left
        // pending for it.
        EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderQueue));
        EXPECT_FALSE(q.queue.HasPendingActions(file, true));
        forget(file);
    }
    // No error was reported and no suppressed message is left over.
    EXPECT_TRUE(up.errors.ids().empty());
    EXPECT_EQ(up.filter.stillSuppressed(), 0);
}

// Five SaveChanges calls made while paused merge into one ActionSave. The one write suspends and
// resumes the player once, and it stores the title set last.
TEST(Queue, FiveSavesOfOneFileAreOneWrite)
{
    Upstairs up;
    RunningQueue q;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    CMediaFile *file = openRead(path);
    file->AddHolder(CMediaFile::HolderPlayer); // the player steps aside once per write
    q.queue.SetPaused(true);
    for (int take = 1; take <= 5; ++take) {
        file->SetField(FieldTitle, QStringLiteral("Take %1").arg(take));
        EXPECT_TRUE(file->SaveChanges(false));
    }
    EXPECT_EQ(q.queue.PendingCodes(file), Codes{CQueueThread::ActionSave});
    q.queue.SetPaused(false);

    ASSERT_TRUE(q.idle());
    EXPECT_EQ(up.player.suspends(), 1);
    EXPECT_EQ(up.player.resumes(), 1);
    EXPECT_EQ(titleOnDisk(path), "Take 5");
    file->RemoveHolder(CMediaFile::HolderPlayer);
    forget(file);
}

// The closed player stops the first save inside its write, after the suspend. The test then edits
// the file and asks for a save twice while that save is still running.
TEST(Queue, SaveQueuedWhileTheFileSavesRunsAfterIt)
{
    Upstairs up;
    RunningQueue q;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    CMediaFile *file = openRead(path);
    file->AddHolder(CMediaFile::HolderPlayer);
    up.player.close(); // the first write stops inside, before the tag is written
    file->SetField(FieldTitle, QStringLiteral("First"));
    file->SaveChanges(false);
    // The first save is now inside the player suspend, and the file is marked as running.
    ASSERT_TRUE(up.player.waitForSuspends(1));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagRunning));

    file->SetField(FieldTitle, QStringLiteral("Second")); // edited while the save runs
    file->SaveChanges(false);
    file->SaveChanges(false);
    // The running save plus one new one: the two new calls merge with each other but not with the
    // running save. "Second" therefore gets its own write, which is why there are two suspends
    // below.
    EXPECT_EQ(q.queue.PendingCodes(file), (Codes{CQueueThread::ActionSave, CQueueThread::ActionSave}));
    up.player.open();

    ASSERT_TRUE(q.idle());
    EXPECT_EQ(up.player.suspends(), 2);
    EXPECT_EQ(titleOnDisk(path), "Second");
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
    EXPECT_EQ(file->GetRowState(FieldTitle) & 0x1F, CMediaFile::StateSaved);
    file->RemoveHolder(CMediaFile::HolderPlayer);
    forget(file);
}

// The queue holds, in order, a preset, a save, a move, a read and a completion. Cancelling keeps
// only the save and the move.
TEST(Queue, CancelDropsWorkButKeepsSavesMovesAndPictures)
{
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3", "in/a.mp3");
    const QString target = dir.path("out/a.mp3");
    CMediaFile *file = openRead(path);
    file->AddHolder(CMediaFile::HolderList);
    q.queue.SetPaused(true);
    q.queue.QueuePreset(file, makePreset(1, 0, QStringLiteral("plain")), false);
    file->SetField(FieldTitle, QStringLiteral("Kept"));
    file->SaveChanges(false);
    EXPECT_TRUE(file->MoveOrCopy(target, false));
    q.queue.QueueCode(file, CQueueThread::ActionRead, false);
    q.queue.QueueCode(file, CQueueThread::ActionComplete, false);
    // The codes follow the order of queuing: preset, save, move, read, completion.
    EXPECT_EQ(q.queue.PendingCodes(file), (Codes{6, 3, 4, 1, 2}));

    EXPECT_TRUE(q.queue.CancelFile(file, false));
    EXPECT_EQ(q.queue.PendingCodes(file), (Codes{3, 4}));
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());

    // The cancelled preset never reached the runner, while the kept save and move both reached the
    // disk.
    EXPECT_TRUE(runner.runs().empty());
    EXPECT_FALSE(QFile::exists(path));
    EXPECT_EQ(titleOnDisk(target), "Kept");
    EXPECT_EQ(file->GetFilePath(), target);
    EXPECT_FALSE(q.queue.CancelFile(file, false)); // no longer queued
    file->RemoveHolder(CMediaFile::HolderList);
    forget(file);
}

// The "running" preset is held inside the runner. The edit, the second preset and the reset are
// queued behind it, and then the cancel arrives.
TEST(Queue, CancelWhileRunningFinishesTheActionAndAResetStillResets)
{
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3");
    CMediaFile *file = openRead(path);
    runner.close();
    q.queue.QueuePreset(file, makePreset(1, 0, QStringLiteral("running")), false);
    ASSERT_TRUE(runner.waitForRuns(1));
    file->SetField(FieldTitle, QStringLiteral("Never saved"));
    q.queue.QueuePreset(file, makePreset(1, 0, QStringLiteral("dropped")), false);
    q.queue.QueueCode(file, CQueueThread::ActionReset, false);

    // The cancel succeeds while an action runs; FlagCancel stays set until the run ends, and it is
    // clear by the check below.
    EXPECT_TRUE(q.queue.CancelFile(file, false));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagCancel));
    runner.open();
    ASSERT_TRUE(q.idle());

    // Only the preset that was already running reached the runner; "dropped" did not.
    ASSERT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(runner.runs()[0].preset, "running");
    // The reset was dropped, and still happened: the edit is forgotten and the tag read again.
    EXPECT_EQ(file->GetField(FieldTitle), "Tagged Title");
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified | CMediaFile::FlagCancel));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagRead));
    EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderQueue));
    forget(file);
}

// CancelFile with waiting on may only return after the running preset ends. The queued lambda that
// opens the runner runs only if this thread delivers events while it waits.
TEST(Queue, WaitingForACancelledFileKeepsTheUiThreadServing)
{
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    CMediaFile *file = openRead(dir.copyFixture("tone.mp3"));
    runner.close();
    q.queue.QueuePreset(file, makePreset(1, 0, QStringLiteral("running")), false);
    q.queue.QueuePreset(file, makePreset(1, 0, QStringLiteral("dropped")), false);
    ASSERT_TRUE(runner.waitForRuns(1));
    // The running preset can only end through an event this thread delivers while it waits.
    bool openedByUi = false;
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [&] {
            openedByUi = true;
            runner.open();
        },
        Qt::QueuedConnection);
    std::mutex mutex;
    std::condition_variable finished;
    bool done = false;
    // Opens the runner after 10 s if the wait never delivers the event. In that case openedByUi
    // stays false and the test fails instead of hanging.
    std::thread watchdog([&] {
        std::unique_lock lock(mutex);
        if (!finished.wait_for(lock, std::chrono::seconds(10), [&] { return done; }))
            runner.open(); // a hung wait fails the test instead of hanging it
    });

    // Blocks until the file has left the queue.
    EXPECT_TRUE(q.queue.CancelFile(file, true));

    {
        std::lock_guard lock(mutex);
        done = true;
    }
    finished.notify_all();
    watchdog.join();
    // Proves that the running preset was released by the event delivered during the wait, not by
    // the watchdog.
    EXPECT_TRUE(openedByUi);
    EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderQueue));
    ASSERT_EQ(runner.runs().size(), 1u);
    EXPECT_EQ(runner.runs()[0].preset, "running");
    forget(file);
}

// The queue stays paused, so nothing runs before StopThreads. The stop itself has to carry out the
// save and move queued behind a read, the save after a completion, and the automatic save still
// pending when the file's preset ends.
TEST(Queue, StopDoesSavesAndMovesQueuedBehindReads)
{
    Upstairs up;
    RecordingRunner runner;
    TempDir dir;
    // With this setting on, an edit alone marks the file for an automatic save, as the ASSERT
    // below checks.
    MediaSettings::autoUpdate() = true;
    CQueueThread queue;
    queue.registerAsActions();
    queue.SetPanesReady();
    queue.SetPaused(true); // nothing runs before the stop: the stop itself must do it all

    // Read, then save and move, of a file the file list no longer holds.
    const QString readPath = dir.copyFixture("tagged.mp3", "read.mp3");
    CMediaFile *readFirst = openRead(readPath);
    queue.QueueCode(readFirst, CQueueThread::ActionRead, false);
    readFirst->SetField(FieldTitle, QStringLiteral("Saved at the stop"));
    readFirst->SaveChanges(false);
    readFirst->MoveOrCopy(dir.path("moved/read.mp3"), false);
    // A completion, then a save.
    const QString completePath = dir.copyFixture("tagged.flac", "complete.flac");
    CMediaFile *completeFirst = openRead(completePath);
    queue.QueueCode(completeFirst, CQueueThread::ActionComplete, false);
    completeFirst->SetField(FieldArtist, QStringLiteral("Saved too"));
    completeFirst->SaveChanges(false);
    // An automatic save still pending when the file's last action ends.
    const QString autoPath = dir.copyFixture("tagged.ogg", "auto.ogg");
    CMediaFile *autoSaved = openRead(autoPath);
    autoSaved->SetField(FieldTitle, QStringLiteral("Auto-saved"));
    ASSERT_TRUE(autoSaved->HasFlag(CMediaFile::FlagAutoSavePending));
    queue.QueuePreset(autoSaved, makePreset(1, 0, QStringLiteral("last")), false);

    queue.StopThreads();

    EXPECT_EQ(titleOnDisk(dir.path("moved/read.mp3")), "Saved at the stop");
    EXPECT_FALSE(QFile::exists(readPath));
    // The FLAC's artist is read straight through TagLib, because the change made to that file was
    // to the artist.
    TagLib::FileRef flac(QFile::encodeName(completePath).constData());
    ASSERT_FALSE(flac.isNull());
    EXPECT_EQ(flac.tag()->artist(), "Saved too");
    EXPECT_EQ(titleOnDisk(autoPath), "Auto-saved");
    // The preset "last" ran during the stop too; it is the only preset queued here.
    EXPECT_EQ(runner.runs().size(), 1u);
    for (CMediaFile *file : {readFirst, completeFirst, autoSaved}) {
        EXPECT_FALSE(file->IsHeldBy(CMediaFile::HolderQueue));
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
        forget(file);
    }
}

// The close names the files whose save could not write their changes: a save refused because
// the file was cut short or deleted since it was read counts, a good save does not, and nothing
// is noted outside the span the close asks for.
TEST(Queue, SavesThatLeaveChangesUnsavedAreNotedWhileAsked)
{
    // The queue is built here, not through RunningQueue, so the test controls when noting of
    // failed saves starts, when the queue pauses and when it stops.
    Upstairs up;
    RecordingRunner runner;
    TempDir dir;
    MediaSettings::autoUpdate() = true;
    CQueueThread queue;
    queue.registerAsActions();
    queue.SetPanesReady();
    const auto edited = [&](const char *name) {
        CMediaFile *file = openRead(dir.copyFixture("tagged.mp3", name));
        EXPECT_TRUE(file->SetField(FieldTitle, QStringLiteral("Edited")));
        return file;
    };

    // Before the span: refused, reported as ever, but not noted.
    CMediaFile *early = edited("early.mp3");
    // The file is deleted before its save, so the save is refused and the file stays modified.
    ASSERT_TRUE(QFile::remove(early->GetFilePath()));
    early->SaveChanges(false);
    ASSERT_TRUE(waitForIdleQueue(queue, std::chrono::seconds(10)));
    EXPECT_TRUE(early->HasFlag(CMediaFile::FlagModified));

    // Only saves refused from here on go into the list that EndNotingFailedSaves returns.
    queue.BeginNotingFailedSaves();
    queue.SetPaused(true); // everything below runs inside the stop, as at a close
    CMediaFile *good = edited("good.mp3");
    good->SaveChanges(false);
    CMediaFile *cut = edited("cut.mp3");
    // The file is cut to its first 600 bytes, so it is shorter than it was at the read.
    dir.write("cut.mp3", dir.read("cut.mp3").left(600));
    cut->SaveChanges(false);
    CMediaFile *gone = edited("gone.mp3");
    ASSERT_TRUE(QFile::remove(gone->GetFilePath()));
    gone->SaveChanges(false);
    // Two saves of the deleted file, yet the expected list holds its path once; the exact
    // comparison below would fail on a path listed twice.
    gone->SaveChanges(false);
    CMediaFile *pending = edited("pending.mp3"); // saved automatically by the stop, and refused
    ASSERT_TRUE(pending->HasFlag(CMediaFile::FlagAutoSavePending));
    ASSERT_TRUE(QFile::remove(pending->GetFilePath()));
    queue.QueuePreset(pending, makePreset(1, 0, QStringLiteral("last")), false);
    queue.StopThreads();
    // Returns the noted paths in no stated order, hence the sort of both lists.
    QStringList noted = queue.EndNotingFailedSaves();
    noted.sort();

    QStringList expected{cut->GetFilePath(), gone->GetFilePath(), pending->GetFilePath()};
    expected.sort();
    EXPECT_EQ(noted, expected);
    EXPECT_EQ(titleOnDisk(good->GetFilePath()), "Edited");
    EXPECT_TRUE(queue.EndNotingFailedSaves().isEmpty()); // taken once
    for (CMediaFile *file : {early, good, cut, gone, pending})
        forget(file);
}

// A program that must end now drops what waits, saves included; the running action finishes
// and the stop returns right after it.
TEST(Queue, AbandonedWorkIsDroppedAndTheStopEndsAfterTheRunningAction)
{
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    MediaSettings::autoUpdate() = true;
    CMediaFile *running = openRead(dir.copyFixture("tagged.mp3", "running.mp3"));
    runner.close();
    q.queue.QueuePreset(running, makePreset(1, 0, QStringLiteral("running")), false);
    ASSERT_TRUE(runner.waitForRuns(1));
    // From here on no idle worker takes work. The six saves below wait while the one worker stays
    // held in "running".
    q.queue.SetPaused(true); // the other workers take nothing
    std::vector<CMediaFile *> waiting;
    for (int i = 0; i < 6; ++i) {
        CMediaFile *file = openRead(dir.copyFixture("tagged.mp3", QStringLiteral("w%1.mp3").arg(i)));
        file->SetField(FieldTitle, QStringLiteral("Never written"));
        file->SaveChanges(false);
        waiting.push_back(file);
    }
    // AbandonWaiting is called from a thread other than the test's own.
    std::thread other([&] { q.queue.AbandonWaiting(); });
    other.join();
    runner.open();
    q.queue.StopThreads(); // without the abandon, the stop would run every save still waiting

    // Only the preset that was running reached the runner. None of the six waiting saves wrote,
    // and each file keeps its changes in memory.
    EXPECT_EQ(runner.runs().size(), 1u);
    for (CMediaFile *file : waiting) {
        EXPECT_EQ(titleOnDisk(file->GetFilePath()), "Tagged Title");
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified));
    }
    // A wait for a file to leave a queue that will never run it again returns.
    EXPECT_TRUE(q.queue.CancelFile(waiting.front(), true));
    for (CMediaFile *file : waiting)
        forget(file);
    forget(running);
}

// Aborting a file at the close drops every waiting action, the user's saves, moves and pictures
// too; an action already running finishes whole and nothing after it runs.
TEST(Queue, AbortDropsEverythingWaitingAndLetsTheRunningActionFinish)
{
    // One file waits with a save and a move queued, and another file is running a preset with a
    // save queued behind it. Both are aborted.
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    const QString path = dir.copyFixture("tagged.mp3", "in/a.mp3");
    CMediaFile *waiting = openRead(path);
    waiting->AddHolder(CMediaFile::HolderList);
    CMediaFile *running = openRead(dir.copyFixture("tagged.mp3", "running.mp3"));
    runner.close();
    q.queue.QueuePreset(running, makePreset(1, 0, QStringLiteral("running")), false);
    ASSERT_TRUE(runner.waitForRuns(1));
    running->SetField(FieldTitle, QStringLiteral("Never written"));
    // This save is queued behind the preset that is running, and it is the part the abort removes
    // from this file.
    running->SaveChanges(false);
    q.queue.SetPaused(true);
    waiting->SetField(FieldTitle, QStringLiteral("Never written"));
    waiting->SaveChanges(false);
    EXPECT_TRUE(waiting->MoveOrCopy(dir.path("out/a.mp3"), false));
    EXPECT_EQ(q.queue.PendingCodes(waiting), (Codes{3, 4}));

    // Returns true when something was queued for the file, and false on a second call, once
    // nothing is left.
    EXPECT_TRUE(q.queue.AbortFile(waiting));
    EXPECT_TRUE(q.queue.AbortFile(running));
    EXPECT_FALSE(q.queue.AbortFile(waiting)); // no longer queued
    EXPECT_TRUE(q.queue.PendingCodes(waiting).empty());
    // Only the running preset is left; the save queued behind it is gone.
    EXPECT_EQ(q.queue.PendingCodes(running), (Codes{6})); // the running preset only
    q.queue.SetPaused(false);
    runner.open();
    ASSERT_TRUE(q.idle());

    EXPECT_EQ(runner.runs().size(), 1u);
    // Neither file was written, and the move never happened.
    EXPECT_EQ(titleOnDisk(path), "Tagged Title");
    EXPECT_FALSE(QFile::exists(dir.path("out/a.mp3")));
    EXPECT_EQ(titleOnDisk(running->GetFilePath()), "Tagged Title");
    EXPECT_TRUE(waiting->HasFlag(CMediaFile::FlagModified)); // the changes stay in memory only
    EXPECT_FALSE(running->IsHeldBy(CMediaFile::HolderQueue));
    waiting->RemoveHolder(CMediaFile::HolderList);
    forget(waiting);
    forget(running);
}

// Twelve files each get four presets, so 48 runs are expected. The two lyrics presets differ only
// in how they are queued: queued at the front, a lyrics preset must run on worker bit 1; queued at
// the back, it and the form macro must never run on worker 1. The plain preset has no constraint.
TEST(Queue, WorkerClassesOfPresets)
{
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    const Presets::PPtr lyricsFront = makePreset(4, 0x100, QStringLiteral("lyrics at the front"));
    const Presets::PPtr lyricsBack = makePreset(4, 0x100, QStringLiteral("lyrics at the back"));
    const Presets::PPtr form = makeFormMacro();
    const Presets::PPtr plain = makePreset(1, 0, QStringLiteral("plain"));
    struct Case {
        const char *name;
        Presets::PPtr preset;
        bool front;
        int mustRunOn; // class bit, or 0 for any
        bool neverOnFirst;
    };
    const Case cases[] = {
        {"lyrics at the front", lyricsFront, true, 1, false},
        {"lyrics at the back", lyricsBack, false, 0, true},
        {"form", form, false, 0, true},
    };
    std::vector<CMediaFile *> files;
    q.queue.SetPaused(true);
    for (int i = 0; i < 12; ++i) {
        CMediaFile *file = openRead(dir.copyFixture("tone.mp3", QStringLiteral("%1.mp3").arg(i)));
        files.push_back(file);
        // Presets go in the order of the cases, and each is queued at the front or the back as its
        // case says.
        for (const Case &c : cases)
            q.queue.QueuePreset(file, c.preset, c.front);
        q.queue.QueuePreset(file, plain, false);
    }
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());

    const std::vector<RecordingRunner::Run> runs = runner.runs();
    EXPECT_EQ(runs.size(), files.size() * 4);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        for (const RecordingRunner::Run &run : runs) {
            if (run.preset != c.preset->m_name)
                continue;
            // A mustRunOn of 0 means no worker is required.
            if (c.mustRunOn) {
                EXPECT_EQ(run.workerBit, c.mustRunOn);
            }
            if (c.neverOnFirst) {
                EXPECT_NE(run.workerBit, 1);
            }
        }
    }
    for (CMediaFile *file : files)
        forget(file);
}

// While a runs, b and then c are queued at the front, so c goes ahead of b. Queuing a at the front
// again while it runs marks a as priority, so it takes the head as soon as its running action
// ends. The order is a, a, c, b.
TEST(Queue, FileQueuedAtTheFrontWhileRunningGoesFirstAfterwards)
{
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    // Lyrics lookups asked for at the front all run on worker 1, one after another.
    const Presets::PPtr lyrics = makePreset(4, 0x100, QStringLiteral("lyrics"));
    CMediaFile *a = openRead(dir.copyFixture("tone.mp3", "a.mp3"));
    CMediaFile *b = openRead(dir.copyFixture("tone.mp3", "b.mp3"));
    CMediaFile *c = openRead(dir.copyFixture("tone.mp3", "c.mp3"));
    runner.close();
    q.queue.QueuePreset(a, lyrics, true);
    ASSERT_TRUE(runner.waitForRuns(1));
    q.queue.QueuePreset(b, lyrics, true);
    q.queue.QueuePreset(c, lyrics, true); // c before b
    q.queue.QueuePreset(a, lyrics, true); // a runs: at the head once its action ends
    EXPECT_TRUE(a->HasFlag(CMediaFile::FlagPriority));
    runner.open();
    ASSERT_TRUE(q.idle());

    std::vector<CMediaFile *> order;
    for (const auto &run : runner.runs())
        order.push_back(run.file);
    EXPECT_EQ(order, (std::vector<CMediaFile *>{a, a, c, b}));
    for (CMediaFile *file : {a, b, c})
        forget(file);
}

// Eight presets are queued while paused. After 300 ms the queue is still not idle, nothing has
// run, and all eight files count as busy.
TEST(Queue, NothingRunsWhilePaused)
{
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    q.queue.SetPaused(true);
    std::vector<CMediaFile *> files;
    for (int i = 0; i < 8; ++i) {
        files.push_back(openRead(dir.copyFixture("tone.mp3", QStringLiteral("%1.mp3").arg(i))));
        q.queue.QueuePreset(files.back(), makePreset(1, 0, QStringLiteral("p")), false);
    }
    // Waits only 300 ms, because a queue that stays idle-free must show that by running out the
    // wait.
    EXPECT_FALSE(waitForIdleQueue(q.queue, std::chrono::milliseconds(300)));
    EXPECT_TRUE(runner.runs().empty());
    EXPECT_EQ(q.queue.CountBusy(), 8);
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());
    EXPECT_EQ(runner.runs().size(), 8u);
    for (CMediaFile *file : files)
        forget(file);
}

TEST(Queue, PendingActionQueriesAndSaveCoalescing)
{
    Upstairs up;
    RunningQueue q;
    TempDir dir;
    struct Case {
        const char *name;
        Codes queued;
        Codes pending; // after coalescing
        bool anyPending;
        bool refusesRemoval; // HasPendingActions(file, false)
    };
    // Repeated saves merge into one. A save queued before a move merges into the save after it, so
    // "save, move, save" leaves a move and then one save. Whether removal is refused follows each
    // row's own value, as listed.
    const Case cases[] = {
        {"nothing", {}, {}, false, false},
        {"one save", {3}, {3}, true, false},
        {"two saves", {3, 3}, {3}, true, false},
        {"read only", {1}, {1}, true, false},
        {"read and save", {1, 3}, {1, 3}, true, true},
        {"move", {4}, {4}, true, true},
        {"save, move, save", {3, 4, 3}, {4, 3}, true, true},
        {"move, save, save", {4, 3, 3}, {4, 3}, true, true},
        {"completion", {2}, {2}, true, false},
    };
    q.queue.SetPaused(true);
    std::vector<CMediaFile *> files;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CMediaFile *file = openRead(dir.copyFixture("tone.mp3", QStringLiteral("%1.mp3").arg(files.size())));
        files.push_back(file);
        for (uint16_t code : c.queued)
            q.queue.QueueCode(file, code, false);
        EXPECT_EQ(q.queue.PendingCodes(file), c.pending);
        EXPECT_EQ(q.queue.HasPendingActions(file, true), c.anyPending);
        EXPECT_EQ(q.queue.HasPendingActions(file, false), c.refusesRemoval);
        // HasQueuedAction for a save is true exactly when 3 appears among the pending codes.
        EXPECT_EQ(q.queue.HasQueuedAction(file, CQueueThread::ActionSave),
                  std::count(c.pending.begin(), c.pending.end(), 3) > 0);
        // The queue holds the file exactly when it has any pending action.
        EXPECT_EQ(file->IsHeldBy(CMediaFile::HolderQueue), c.anyPending);
    }
    // The priority flag set here is cleared again once the file's actions have run, as the final
    // loop checks.
    q.queue.MoveToFront(files[1]);
    EXPECT_TRUE(files[1]->HasFlag(CMediaFile::FlagPriority));
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());
    for (CMediaFile *file : files) {
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagPriority));
        forget(file);
    }
}

// --- moves killed at random points

namespace {

// 500 files are moved, and 25 of their targets already hold another file.
constexpr int kKillFiles = 500;
constexpr int kBystanders = 25;

QString killSource(const QString &root, int i)
{
    // For example, i = 7 gives root/src/f007.mp3.
    return root + QStringLiteral("/src/f%1.mp3").arg(i, 3, 10, QLatin1Char('0'));
}

QString killTarget(const QString &root, int i)
{
    // For example, i = 7 gives root/dst/7/f007.mp3 and i = 123 gives root/dst/3/f123.mp3, so the
    // targets spread over ten folders.
    return root + QStringLiteral("/dst/%1/f%2.mp3").arg(i % 10).arg(i, 3, 10, QLatin1Char('0'));
}

// Every tenth target name is taken by another file, which must survive; those moves get ".1".
bool hasBystander(int i)
{
    // True for i = 0, 20, 40 and so on up to 480, which is 25 files, matching kBystanders.
    return i % 20 == 0 && i / 20 < kBystanders;
}

QString numbered(const QString &path)
{
    // Drops the last four characters and appends ".1.mp3", so dst/0/f020.mp3 becomes
    // dst/0/f020.1.mp3. This assumes a four-character extension.
    return path.left(path.size() - 4) + QStringLiteral(".1.mp3");
}

// Writes every source file with the fixture audio. For each bystander index it creates the target
// folder and a short text file holding that index.
void prepareKillRun(const QString &root, const QByteArray &audio)
{
    QDir().mkpath(root + "/src");
    for (int i = 0; i < kKillFiles; ++i) {
        QFile out(killSource(root, i));
        // An ASSERT failure returns from this helper only; the caller goes on.
        ASSERT_TRUE(out.open(QIODevice::WriteOnly));
        out.write(audio);
        if (hasBystander(i)) {
            QDir().mkpath(QFileInfo(killTarget(root, i)).path());
            QFile other(killTarget(root, i));
            ASSERT_TRUE(other.open(QIODevice::WriteOnly));
            other.write("bystander " + QByteArray::number(i));
        }
    }
}

// Each file is at its source or at its target exactly once, whole; no other file was touched.
// Returns how many had moved.
int checkKillRun(const QString &root, const QByteArray &audio, bool complete)
{
    // Each file number has exactly two places it may legitimately be: its source, or its target,
    // with ".1" added when a bystander holds the plain name.
    int moved = 0;
    std::map<QString, int> expected; // path -> file number
    for (int i = 0; i < kKillFiles; ++i) {
        expected[killSource(root, i)] = i;
        expected[hasBystander(i) ? numbered(killTarget(root, i)) : killTarget(root, i)] = i;
    }
    std::vector<int> seen(kKillFiles, 0);
    int bystanders = 0;
    QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        // Skipped so that a copy cut off by the kill does not count as a user's file.
        if (it.fileName().startsWith(QLatin1String(platform::kTempPrefix)))
            continue; // an unfinished copy's temporary file, never a user's file
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::ReadOnly)) << qPrintable(path);
        const QByteArray bytes = file.readAll();
        auto found = expected.find(path);
        if (found == expected.end()) {
            // A path not in the map is checked as a bystander. The base name "f020" of
            // dst/0/f020.mp3 gives 20, and any other name is reported as unexpected.
            const int i = QFileInfo(path).baseName().mid(1).toInt();
            if (!hasBystander(i) || path != killTarget(root, i)) {
                ADD_FAILURE() << "unexpected file " << qPrintable(path);
                continue;
            }
            EXPECT_EQ(bytes, "bystander " + QByteArray::number(i));
            ++bystanders;
            continue;
        }
        // Counts each sighting, so a file found at both its source and its target shows up as 2 in
        // the check below.
        ++seen[size_t(found->second)];
        moved += path == killSource(root, found->second) ? 0 : 1;
        EXPECT_EQ(bytes, audio) << qPrintable(path);
        // Only after a run that was not killed must every file have left its source.
        if (complete) {
            EXPECT_NE(path, killSource(root, found->second));
        }
    }
    EXPECT_EQ(bystanders, kBystanders);
    for (int i = 0; i < kKillFiles; ++i)
        EXPECT_EQ(seen[size_t(i)], 1) << "file " << i;
    return moved;
}

} // namespace

// Run only as the child of the test below: moves the prepared files through the queue.
TEST(QueueCrash, DISABLED_ChildMovesFiles)
{
    // The root comes from the environment set by the parent test. All moves are queued while
    // paused before "moving" is printed, so the parent's timer covers only the moves themselves.
    const QString root = qEnvironmentVariable("PLINTOR_MOVE_ROOT");
    ASSERT_FALSE(root.isEmpty());
    RunningQueue q;
    q.queue.SetPaused(true);
    std::vector<CMediaFile *> files;
    for (int i = 0; i < kKillFiles; ++i) {
        files.push_back(openRead(killSource(root, i)));
        ASSERT_TRUE(files.back()->MoveOrCopy(killTarget(root, i), false));
    }
    printf("moving\n");
    // Flushed so that the parent, which reads the child's output, sees the line at once.
    fflush(stdout);
    q.queue.SetPaused(false);
    ASSERT_TRUE(q.idle());
    printf("done\n");
    fflush(stdout);
}

// Run 0 finishes and measures how long all the moves take. Runs 1 to 5 are killed at a random time
// between 0 and that length, and each run's folder is then checked with checkKillRun.
TEST(QueueCrash, MovesKilledAtRandomPointsLoseNothing)
{
    QFile fixture(fixturePath("tone.mp3"));
    ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
    const QByteArray audio = fixture.readAll();
    // A fixed seed, so that for the same measured length the kill times repeat from one test run
    // to the next.
    std::mt19937 random(20240601);
    qint64 fullRunMs = 0;
    for (int run = 0; run < 6; ++run) {
        SCOPED_TRACE(run);
        TempDir dir;
        prepareKillRun(dir.path(), audio);
        ChildProgram child;
        ProgramOptions options;
        options.environment = {{QStringLiteral("PLINTOR_MOVE_ROOT"), dir.path()}};
        // Starts this same test program with only the disabled child test selected, and with the
        // folder passed through the environment.
        ASSERT_TRUE(child.start(QCoreApplication::applicationFilePath(),
                                {QStringLiteral("--gtest_also_run_disabled_tests"),
                                 QStringLiteral("--gtest_filter=QueueCrash.DISABLED_ChildMovesFiles")},
                                options))
            << qPrintable(child.result().whyNotStarted);
        const QByteArray &said = child.result().out;
        // Up to 60 s for the child to finish queuing its moves.
        ASSERT_TRUE(child.waitFor([&] { return said.contains("moving\n"); }, 60000))
            << said.constData() << child.result().err.constData();
        QElapsedTimer timer;
        timer.start();
        // The first run finishes and tells how long all moves take; the others are killed at a
        // random point within that time.
        const bool killed = run > 0;
        if (killed) {
            // The upper bound is at least 1, so a run 0 measured at 0 ms still gives a valid
            // range.
            std::uniform_int_distribution<qint64> when(0, std::max<qint64>(fullRunMs, 1));
            std::this_thread::sleep_for(std::chrono::milliseconds(when(random)));
            child.signal(SIGKILL);
        }
        ASSERT_TRUE(child.waitForEnd(120000));
        if (!killed) {
            fullRunMs = timer.elapsed();
            // The exit code is checked only when the child was not killed.
            ASSERT_EQ(child.result().exitCode, 0) << said.constData() << child.result().err.constData();
        }
        const int moved = checkKillRun(dir.path(), audio, !killed);
        printf("run %d: %s after %lld ms with %d of %d files moved\n", run, killed ? "killed" : "finished",
               qint64(timer.elapsed()), moved, kKillFiles);
    }
}

// --- many files, all workers, saves, moves and cancels interleaved

TEST(QueueStress, SavesMovesAndCancelsOfFiveHundredFiles)
{
    // 500 files, each held by the list for the whole test. Two producer threads each own the even
    // or the odd files, and over four shuffled rounds they pick one of five requests per file
    // while the workers run.
    Upstairs up;
    RecordingRunner runner;
    RunningQueue q;
    TempDir dir;
    constexpr int kFiles = 500;
    constexpr int kRounds = 4;
    const char *fixtures[] = {"tagged.mp3", "tagged.flac", "tagged.ogg"};
    struct Expected {
        CMediaFile *file;
        QString title;
        QString path;
    };
    std::vector<Expected> expected;
    for (int i = 0; i < kFiles; ++i) {
        const QString fixture = QString::fromLatin1(fixtures[i % 3]);
        const QString path = dir.copyFixture(fixture, QStringLiteral("src/%1-%2").arg(i).arg(fixture));
        CMediaFile *file = openRead(path);
        ASSERT_TRUE(file->HasFlag(CMediaFile::FlagRead));
        file->AddHolder(CMediaFile::HolderList);
        expected.push_back({file, QStringLiteral("Tagged Title"), path});
    }
    const Presets::PPtr plain = makePreset(1, 0, QStringLiteral("plain"));
    // Two threads, each with its own half of the files, ask for work in a random order while the
    // workers run it; every file's final state is known from its last save and last move.
    auto produce = [&](int half) {
        // Each half has its own seed, so the two threads draw different but repeatable sequences.
        std::mt19937 random(1000 + half);
        std::vector<int> mine;
        for (int i = half; i < kFiles; i += 2)
            mine.push_back(i);
        for (int round = 0; round < kRounds; ++round) {
            std::shuffle(mine.begin(), mine.end(), random);
            for (int i : mine) {
                Expected &e = expected[size_t(i)];
                // 0 edits and saves, 1 moves, 2 queues a preset and a completion and then cancels
                // without waiting, 3 cancels and waits, and anything else moves the file to the
                // front. Only cases 0 and 1 change what is expected, because cancels keep saves
                // and moves.
                switch (random() % 5) {
                case 0:
                    e.title = QStringLiteral("T%1-%2").arg(i).arg(round);
                    e.file->SetField(FieldTitle, e.title);
                    e.file->SaveChanges(false);
                    break;
                case 1:
                    // The new path keeps the file's name. For i = 7, whose fixture is 7 % 3 = 1, a
                    // move in round 2 goes to r2/7-tagged.flac, so no two files ever share a
                    // target.
                    e.path = dir.path(QStringLiteral("r%1/%2").arg(round).arg(QFileInfo(e.path).fileName()));
                    e.file->MoveOrCopy(e.path, false);
                    break;
                case 2:
                    q.queue.QueuePreset(e.file, plain, random() % 2 == 0);
                    q.queue.QueueCode(e.file, CQueueThread::ActionComplete, false);
                    q.queue.CancelFile(e.file, false);
                    break;
                case 3:
                    q.queue.CancelFile(e.file, true);
                    break;
                default:
                    q.queue.MoveToFront(e.file);
                    break;
                }
            }
        }
    };
    std::thread first(produce, 0);
    std::thread second(produce, 1);
    first.join();
    second.join();
    ASSERT_TRUE(q.idle());

    for (const Expected &e : expected) {
        SCOPED_TRACE(qPrintable(e.path));
        EXPECT_EQ(e.file->GetFilePath(), e.path);
        EXPECT_EQ(titleOnDisk(e.path), e.title);
        // A run that ended by being cancelled must leave no failure and no running mark behind.
        EXPECT_FALSE(e.file->HasFlag(CMediaFile::FlagModified | CMediaFile::FlagSaveFailed |
                                     CMediaFile::FlagMoveFailed | CMediaFile::FlagRunning));
        EXPECT_FALSE(e.file->IsHeldBy(CMediaFile::HolderQueue));
    }
    int onDisk = 0;
    QDirIterator it(dir.path(), QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        ++onDisk;
    }
    // Counts hidden files too, so a leftover temporary copy would also fail this check.
    EXPECT_EQ(onDisk, kFiles); // nothing lost, nothing doubled
    EXPECT_TRUE(up.errors.ids().empty());
    EXPECT_EQ(up.filter.stillSuppressed(), 0);
    for (const Expected &e : expected) {
        // The list's hold is released before forget, in the reverse order of setup.
        e.file->RemoveHolder(CMediaFile::HolderList);
        forget(e.file);
    }
}
