#pragma once

#include "media/MediaServices.h"
#include "platform/memory/SmartBuffer.h"
#include "settings/Preset.h"

#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <memory>
#include <mutex>
#include <thread>
#include <unordered_map>
#include <vector>

class CMediaFile;
class QEventLoop;
class SaveBatch;

// The background queue of per-file actions: reading, completing, saving, moving, setting
// pictures, running presets and resetting. Four workers (class bits 1, 2, 4 and 8) take the
// first queued file whose first action they may run, run that one action and queue the file
// again while actions remain, so one file's actions run one at a time and in order while
// different files run in parallel. The queue keeps each file's action list itself (a map from
// file to actions beside the ordered list of waiting files); one mutex guards both and is never
// held while an action runs or while a file is read or written. A queued file carries the
// queue's holder bit until its last action is done. One instance serves the program
// (instance()); tests make their own.
class CQueueThread final : public MediaServices::Actions {
public:
    enum QueueActionCode : uint16_t {
        ActionRead = MediaServices::ActionRead,
        ActionComplete = MediaServices::ActionComplete,
        ActionSave = MediaServices::ActionSave,
        ActionMove = MediaServices::ActionMove,
        ActionSetPicture = MediaServices::ActionSetPicture,
        ActionPreset = MediaServices::ActionPreset,
        ActionReset = MediaServices::ActionReset,
    };

    // Worker classes: 0 any worker, 1 worker 1 only, 2 any but worker 1 (any after the stop).
    enum WorkerClass : uint32_t { ClassAny = 0, ClassFirst = 1, ClassNotFirst = 2 };

    // One pending action of a file; the plain ones run through CMediaFile::DoOperation.
    class QueueAction {
    public:
        explicit QueueAction(uint16_t code, uint32_t workerClass = ClassAny)
            : m_code(code)
            , m_class(workerClass)
        {}
        virtual ~QueueAction() = default;
        QueueAction(const QueueAction &) = delete;
        QueueAction &operator=(const QueueAction &) = delete;

        virtual bool Execute(CMediaFile *file);
        uint16_t code() const { return m_code; }
        uint32_t workerClass() const { return m_class; }
        void setWorkerClass(uint32_t workerClass) { m_class = workerClass; }

    private:
        uint16_t m_code;
        uint32_t m_class;
    };

    // Runs a preset or macro on the file through the presets layer.
    class QueueAction_Preset final : public QueueAction {
    public:
        QueueAction_Preset(const Presets::PPtr &preset, uint32_t workerClass)
            : QueueAction(ActionPreset, workerClass)
            , m_preset(preset)
        {}
        bool Execute(CMediaFile *file) override;

    private:
        Presets::PPtr m_preset;
    };

    // Sets the picture it holds a shared copy of.
    class QueueAction_SetPicture final : public QueueAction {
    public:
        explicit QueueAction_SetPicture(const CSmartBuffer &picture)
            : QueueAction(ActionSetPicture)
            , m_picture(picture)
        {}
        bool Execute(CMediaFile *file) override;

    private:
        CSmartBuffer m_picture;
    };

    CQueueThread();
    // Stops the workers (see StopThreads) and lets go of files still queued.
    ~CQueueThread() override;
    CQueueThread(const CQueueThread &) = delete;
    CQueueThread &operator=(const CQueueThread &) = delete;

    // The program's queue; never destroyed (the frame stops it at shutdown).
    static CQueueThread &instance();
    // Makes this queue the one media files queue their actions on; unregisters itself when
    // destroyed.
    void registerAsActions();

    // Adds an action at the end of the file's actions; a new save replaces the saves still
    // waiting. `front` puts the file at the head of the queue. Any thread.
    void AddAction(CMediaFile *file, std::unique_ptr<QueueAction> action, bool front);
    void QueueCode(CMediaFile *file, uint16_t code, bool front);
    void QueuePreset(CMediaFile *file, const Presets::PPtr &preset, bool front);
    void QueueSetPicture(CMediaFile *file, const CSmartBuffer &picture);
    // Drops the file's pending reads, completions, presets and resets (a dropped reset resets
    // the file at once); a running action finishes first. Saves, moves and pictures are the
    // user's changes and stay. With `wait`, returns once the queue holds the file no more
    // (keeping the UI responsive on the UI thread; at once on a worker). False when the queue
    // does not hold the file.
    bool CancelFile(CMediaFile *file, bool wait);
    // Drops every waiting action of the file, saves, moves and pictures too: the program ends
    // and the user chose not to wait for them. A running action finishes whole, so no file is
    // left half-written. False when the queue does not hold the file. Any thread.
    bool AbortFile(CMediaFile *file);

    bool HasQueuedAction(const CMediaFile *file, uint16_t code) const;
    // `any`: whether the file has any pending or running action. Otherwise whether it has an
    // action other than a save and one of code 3 or more (what refuses removing it from the list).
    bool HasPendingActions(const CMediaFile *file, bool any) const;
    // The codes of the file's actions in order, the running one first.
    std::vector<uint16_t> PendingCodes(const CMediaFile *file) const;
    void MoveToFront(CMediaFile *file);
    // Files waiting plus workers running an action.
    int CountBusy() const;
    // Workers running an action now.
    int CountBusyWorkers() const;

    // While paused (the file list is filling), workers take no new action.
    void SetPaused(bool paused);
    // Workers begin taking work once the panes exist.
    void SetPanesReady();
    // Workers finish what is queued (dropping reads and completions no one needs, queueing the
    // automatic saves still pending) and end; returns when all have ended. Not from a worker.
    void StopThreads();
    // For a program that must end now: what waits is dropped (saves too), the batches of saves
    // under way stop before their files' next write (each file stays as it was or is saved
    // whole), and the workers end as soon as their running actions are done, so that no file is
    // left half-written; a running or later StopThreads() returns then. Any thread.
    void AbandonWaiting();
    // Makes a stopped queue take work again, as at its first start: the program can start again
    // in the same process (the queue outlives the program objects). Its workers start with the
    // next action and wait for the next window's panes. Not from a worker; UI thread.
    void Restart();
    // From BeginNotingFailedSaves until EndNotingFailedSaves, which returns them, the paths of
    // files whose save left changes unsaved are noted, each once: a close names them in one
    // report rather than in a warning each after its window has gone.
    void BeginNotingFailedSaves();
    QStringList EndNotingFailedSaves();

    // How many workers run the actions.
    static constexpr int kWorkers = 4;
    // The class bit of the worker running on the calling thread; 0 on any other thread.
    static uint8_t CurrentWorkerBit();

    // MediaServices::Actions
    void queue(CMediaFile *file, int code) override;
    void cancel(CMediaFile *file, bool wait) override;
    bool queueSetPicture(CMediaFile *file, const CSmartBuffer &picture) override;

private:
    using FileList = std::list<CMediaFile *>;
    struct FileEntry {
        // The running one first. A vector: a file has a few actions, and a deque's first block
        // alone would cost half a kilobyte for each of the thousands a filling list queues.
        std::vector<std::unique_ptr<QueueAction>> actions;
        FileList::iterator node;                          // valid while queued
        bool queued = false;                              // in m_files (waiting, not running)
        bool running = false;                             // its first action runs on a worker
    };
    // What a locked section leaves to do once the lock is released.
    struct Leftovers {
        std::vector<std::unique_ptr<QueueAction>> actions; // dropped, destroyed unlocked
        std::vector<CMediaFile *> resets;                  // pinned; reset, then unpinned
        std::vector<CMediaFile *> unpins;                  // files the queue let go of
    };

    void startWorkers();
    void workerLoop(int index);
    CMediaFile *takeLocked(int index, Leftovers &out);
    void runActions(int index, CMediaFile *file, QueueAction *action);
    std::vector<CMediaFile *> takeSavesLocked(int index, CMediaFile *first);
    void runSaveBatch(int index, const std::vector<CMediaFile *> &files);
    // Ends the file's running action; returns the next one when worker `index` runs it at once
    // (-1: never), having queued the file again or let go of it otherwise.
    QueueAction *finishAction(CMediaFile *file, int index);
    bool continuesLocked(int index, CMediaFile *file, FileEntry &entry, Leftovers &out);
    void noteFailedSave(CMediaFile *file);
    void handle(Leftovers &out);

    bool mayRun(int index, uint32_t workerClass) const;
    void enqueueLocked(CMediaFile *file, FileEntry &entry, bool front);
    void dequeueLocked(FileEntry &entry);
    void releaseLocked(CMediaFile *file, Leftovers &out);
    enum class Keep { UsersChanges, Nothing };
    void clearActionsLocked(CMediaFile *file, FileEntry &entry, Leftovers &out,
                            Keep keep = Keep::UsersChanges);
    void dropUnneededReadsLocked(FileEntry &entry, Leftovers &out);
    bool queueAutoSaveLocked(CMediaFile *file, FileEntry &entry);
    void wakeFor(uint32_t workerClass);
    void wakeAll();
    void notifyChangedLocked(CMediaFile *left);
    static void wakeUiWaiter(QEventLoop *loop);
    void waitUntilLeft(CMediaFile *file);
    bool isIdleLocked() const { return m_files.empty() && m_busy == 0; }

    // A file's actions that one worker runs in a row before the file goes to the back of the
    // queue: a read, an edit, a save and a move fit, an endless stream of them does not.
    static constexpr int kMaxActionsInARow = 8;
    // Saves waiting together that one worker runs as a batch, each on a thread of its own, so
    // that their new files are flushed together (see SaveBatch).
    static constexpr size_t kSaveBatch = 32;

    mutable std::mutex m_mutex;
    std::condition_variable m_wake[kWorkers];  // one per worker: work it may run, or the stop
    mutable std::condition_variable m_changed; // a file left the queue
    int m_fileWaiters = 0;                     // threads waiting for a file to leave the queue
    std::unordered_map<CMediaFile *, FileEntry> m_entries;
    FileList m_files; // waiting files, in the order they are taken
    std::vector<std::pair<CMediaFile *, QEventLoop *>> m_uiWaiters; // CancelFile waits on the UI
    uint8_t m_busy = 0;   // class bits of the workers running an action
    uint8_t m_asleep = 0; // class bits of the workers waiting for work, not yet woken
    bool m_paused = false;
    bool m_panesReady = false;
    bool m_stopping = false;
    bool m_abandoned = false;
    std::vector<SaveBatch *> m_batches; // the batches running their saves
    bool m_notingFailedSaves = false;
    QStringList m_failedSaves;
    std::vector<std::jthread> m_threads;
    bool m_started = false;    // the workers were started since the last Restart()
    std::mutex m_threadsMutex; // guards m_threads and m_started between the start and the stop
};
