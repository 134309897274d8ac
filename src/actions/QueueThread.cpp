#include "QueueThread.h"

#include "media/MediaFile.h"
#include "media/MediaSettings.h"
#include "media/OperationServices.h"
#include "media/WebLookups.h"
#include "platform/save/SaveBatch.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QScopeGuard>
#include <QThread>

#include <algorithm>
#include <bit>
#include <functional>
#include <optional>
#include <utility>

namespace {

// The queue whose worker runs on this thread, if any: a worker never waits for a file to
// leave the queue, since it may be the one that has to run the file's actions.
thread_local const CQueueThread *t_workerOf = nullptr;
thread_local uint8_t t_workerBit = 0;

constexpr uint8_t classBitOf(int index)
{
    return uint8_t(1u << index);
}

bool isReadOrCompletion(uint16_t code)
{
    return code == CQueueThread::ActionRead || code == CQueueThread::ActionComplete;
}

// Saves, moves and pictures carry the user's changes: a cancel never drops them, so that an
// aborted batch or a reloaded file cannot lose an edit the file still shows as made.
bool isKeptOnCancel(uint16_t code)
{
    return code == CQueueThread::ActionSave || code == CQueueThread::ActionMove ||
           code == CQueueThread::ActionSetPicture;
}

// Threads that run a batch's saves beside the worker that took them: a batch's members wait for
// each other before they flush, so each may need a thread of its own. One set per worker, started
// at its first batch and ended with the worker's thread; threads made afresh for each batch cost
// more than the saves (their stacks are mapped and unmapped every time). A helper takes a save
// only once it has a turn for it (see SaveBatch::carryTurns) and goes on with the batch's next
// save while its turn lasts (a save that flushes gives it back); one helper at a time waits for a
// turn, another being called in when it takes a save and saves remain.
class SaveHelpers {
public:
    explicit SaveHelpers(size_t count)
    {
        for (size_t i = 0; i < count; ++i)
            m_threads.emplace_back([this] { loop(); });
    }
    ~SaveHelpers()
    {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_work.notify_all();
        m_threads.clear(); // joins
    }
    // Starts the jobs on the helpers (at most as many at once as there are helpers).
    void start(std::vector<std::function<void()>> jobs)
    {
        std::lock_guard lock(m_mutex);
        m_pending += jobs.size();
        for (auto &job : jobs)
            m_jobs.push_back(std::move(job));
        m_work.notify_one();
    }
    // Returns once every job started has ended.
    void wait()
    {
        std::unique_lock lock(m_mutex);
        m_done.wait(lock, [this] { return m_pending == 0; });
    }

private:
    void loop()
    {
        SaveBatch::carryTurns();
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_work.wait(lock, [this] { return m_stop || (!m_jobs.empty() && !m_seeking); });
            if (m_stop)
                return;
            m_seeking = true;
            lock.unlock();
            SaveBatch::takeTurnAhead(); // without one (a stop), the save asks for its own
            lock.lock();
            m_seeking = false;
            while (!m_jobs.empty()) {
                std::function<void()> job = std::move(m_jobs.back());
                m_jobs.pop_back();
                if (!m_jobs.empty() && !m_seeking)
                    m_work.notify_one(); // the next helper waits for a turn for the rest
                lock.unlock();
                job();
                lock.lock();
                if (--m_pending == 0)
                    m_done.notify_all();
                if (!SaveBatch::carriesTurn())
                    break;
            }
            lock.unlock();
            SaveBatch::giveCarriedTurnBack();
            lock.lock();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_work;
    std::condition_variable m_done;
    std::vector<std::function<void()>> m_jobs;
    size_t m_pending = 0;
    bool m_seeking = false; // a helper waits for a turn
    bool m_stop = false;
    std::vector<std::jthread> m_threads;
};

thread_local std::unique_ptr<SaveHelpers> t_saveHelpers;

} // namespace

// --- actions

bool CQueueThread::QueueAction::Execute(CMediaFile *file)
{
    return file->DoOperation(m_code);
}

bool CQueueThread::QueueAction_Preset::Execute(CMediaFile *file)
{
    if (OperationServices::PresetRunner *runner = OperationServices::presetRunner()) {
        runner->run(m_preset, file);
        return true;
    }
    qWarning("cannot run a preset on '%s': no presets layer is registered", qPrintable(file->GetFilePath()));
    return false;
}

bool CQueueThread::QueueAction_SetPicture::Execute(CMediaFile *file)
{
    return file->SetPicture(m_picture, true);
}

// --- life

CQueueThread::CQueueThread() = default;

CQueueThread::~CQueueThread()
{
    if (MediaServices::actions() == this)
        MediaServices::setActions(nullptr);
    StopThreads();
    Leftovers out;
    {
        std::lock_guard lock(m_mutex);
        std::vector<CMediaFile *> files;
        for (auto &[file, entry] : m_entries)
            files.push_back(file);
        for (CMediaFile *file : files) {
            FileEntry &entry = m_entries.at(file);
            for (auto &action : entry.actions)
                out.actions.push_back(std::move(action));
            entry.actions.clear();
            dequeueLocked(entry);
            releaseLocked(file, out);
        }
    }
    handle(out);
}

CQueueThread &CQueueThread::instance()
{
    // Never destroyed: the frame stops the workers explicitly, and files may still be released
    // by exit-time code.
    static CQueueThread *queue = new CQueueThread;
    return *queue;
}

void CQueueThread::registerAsActions()
{
    MediaServices::setActions(this);
}

void CQueueThread::startWorkers()
{
    std::lock_guard lock(m_threadsMutex);
    // Once per start: after StopThreads() the workers stay gone until Restart().
    if (m_started)
        return;
    m_started = true;
    for (int i = 0; i < kWorkers; ++i)
        m_threads.emplace_back([this, i] { workerLoop(i); });
}

void CQueueThread::StopThreads()
{
    if (t_workerOf == this) {
        qWarning("the action queue cannot be stopped from one of its own workers");
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        wakeAll();
    }
    std::vector<std::jthread> threads;
    {
        std::lock_guard lock(m_threadsMutex);
        threads.swap(m_threads);
    }
    for (std::jthread &thread : threads)
        thread.join();
}

void CQueueThread::AbandonWaiting()
{
    bool dropped = false;
    {
        std::lock_guard lock(m_mutex);
        // Said once. What it leaves unwritten is counted by whoever ends the program, once the
        // workers have stopped: files waiting now may hold nothing more to write (a save queued
        // behind the one that wrote them), and the stopped batches add theirs.
        dropped = !m_abandoned && (!m_files.empty() || !m_batches.empty());
        m_abandoned = true;
        m_stopping = true;
        for (SaveBatch *batch : m_batches)
            batch->stop();
        wakeAll();
        // A wait for a file to leave would never end now.
        m_changed.notify_all();
        for (const auto &[file, loop] : m_uiWaiters)
            wakeUiWaiter(loop);
    }
    if (dropped)
        qWarning("the work still waiting was dropped and the saves under way were stopped between "
                 "their files: the program ends now");
}

void CQueueThread::Restart()
{
    if (t_workerOf == this) {
        qWarning("the action queue cannot be restarted from one of its own workers");
        return;
    }
    // Workers of the last start still running are stopped first: a restart never doubles them.
    StopThreads();
    std::lock_guard threadsLock(m_threadsMutex);
    std::lock_guard lock(m_mutex);
    m_stopping = false;
    m_abandoned = false;
    m_panesReady = false;
    m_paused = false;
    m_started = false;
}

void CQueueThread::BeginNotingFailedSaves()
{
    std::lock_guard lock(m_mutex);
    m_notingFailedSaves = true;
    m_failedSaves.clear();
}

QStringList CQueueThread::EndNotingFailedSaves()
{
    std::lock_guard lock(m_mutex);
    m_notingFailedSaves = false;
    return std::exchange(m_failedSaves, QStringList());
}

// A save that leaves the file modified did not write its changes (refused, or the file had gone).
void CQueueThread::noteFailedSave(CMediaFile *file)
{
    const QString path = file->GetFilePath();
    std::lock_guard lock(m_mutex);
    if (m_notingFailedSaves && !m_failedSaves.contains(path))
        m_failedSaves.append(path);
}

// --- adding and querying

void CQueueThread::AddAction(CMediaFile *file, std::unique_ptr<QueueAction> action, bool front)
{
    if (!file || !action)
        return;
    startWorkers();
    const bool isSave = action->code() == ActionSave;
    // Worker 1 is kept free for lyrics lookups the user waits for; saving a changed file can
    // wait for another worker.
    if (isSave && file->HasFlag(CMediaFile::FlagModified))
        action->setWorkerClass(ClassNotFirst);
    Leftovers out;
    {
        std::lock_guard lock(m_mutex);
        auto [found, created] = m_entries.try_emplace(file);
        FileEntry &entry = found->second;
        if (created)
            file->AddHolder(CMediaFile::HolderQueue);
        if (front)
            file->SetFlags(CMediaFile::FlagPriority);
        if (isSave) {
            // Only the newest waiting save stays; a running one is not waiting.
            auto &actions = entry.actions;
            for (auto it = actions.begin() + (entry.running ? 1 : 0); it != actions.end();) {
                if ((*it)->code() == ActionSave) {
                    out.actions.push_back(std::move(*it));
                    it = actions.erase(it);
                } else {
                    ++it;
                }
            }
        }
        entry.actions.push_back(std::move(action));
        // A running file is queued again by its worker when the action finishes.
        if (!entry.running) {
            if (front)
                dequeueLocked(entry);
            if (!entry.queued)
                enqueueLocked(file, entry, front);
            wakeFor(entry.actions.front()->workerClass());
        }
    }
    out.actions.clear();
    file->UpdateViews(
        CMediaFile::SkipEditor); // the list row shows the queued state; the editor needs nothing
}

void CQueueThread::QueueCode(CMediaFile *file, uint16_t code, bool front)
{
    AddAction(file, std::make_unique<QueueAction>(code), front);
}

void CQueueThread::QueuePreset(CMediaFile *file, const Presets::PPtr &preset, bool front)
{
    uint32_t workerClass = ClassAny;
    // A lyrics lookup asked for at the front goes to worker 1, which nothing else that waits
    // may take; forms want the workers that are not worker 1.
    if (Presets::FindPreset(preset, 4, 0x100))
        workerClass = front ? ClassFirst : ClassNotFirst;
    else if (Presets::FindPreset(preset, 512, 0))
        workerClass = ClassNotFirst;
    AddAction(file, std::make_unique<QueueAction_Preset>(preset, workerClass), front);
    file->UpdateViews();
}

void CQueueThread::QueueSetPicture(CMediaFile *file, const CSmartBuffer &picture)
{
    AddAction(file, std::make_unique<QueueAction_SetPicture>(picture), false);
}

void CQueueThread::queue(CMediaFile *file, int code)
{
    QueueCode(file, uint16_t(code), false);
}

bool CQueueThread::queueSetPicture(CMediaFile *file, const CSmartBuffer &picture)
{
    QueueSetPicture(file, picture);
    return true;
}

void CQueueThread::cancel(CMediaFile *file, bool wait)
{
    CancelFile(file, wait);
}

bool CQueueThread::HasQueuedAction(const CMediaFile *file, uint16_t code) const
{
    const std::vector<uint16_t> codes = PendingCodes(file);
    return std::find(codes.begin(), codes.end(), code) != codes.end();
}

bool CQueueThread::HasPendingActions(const CMediaFile *file, bool any) const
{
    // The queue holds a file exactly as long as it has actions.
    const std::vector<uint16_t> codes = PendingCodes(file);
    if (any)
        return !codes.empty();
    const bool notOnlySaves =
        std::any_of(codes.begin(), codes.end(), [](uint16_t code) { return code != ActionSave; });
    // Reading a file changed on disk again writes nothing.
    const bool writes = std::any_of(codes.begin(), codes.end(), [](uint16_t code) {
        return code >= ActionSave && code != MediaServices::ActionReadBack;
    });
    return notOnlySaves && writes;
}

std::vector<uint16_t> CQueueThread::PendingCodes(const CMediaFile *file) const
{
    std::lock_guard lock(m_mutex);
    std::vector<uint16_t> codes;
    auto found = m_entries.find(const_cast<CMediaFile *>(file));
    if (found != m_entries.end()) {
        for (const auto &action : found->second.actions)
            codes.push_back(action->code());
    }
    return codes;
}

void CQueueThread::MoveToFront(CMediaFile *file)
{
    std::lock_guard lock(m_mutex);
    auto found = m_entries.find(file);
    if (found == m_entries.end() || found->second.actions.empty())
        return;
    FileEntry &entry = found->second;
    file->SetFlags(CMediaFile::FlagPriority);
    // A running file must not be queued beside its running action; its worker puts it at the
    // head when the action finishes.
    if (!entry.running) {
        dequeueLocked(entry);
        enqueueLocked(file, entry, true);
    }
}

int CQueueThread::CountBusy() const
{
    std::lock_guard lock(m_mutex);
    return int(m_files.size()) + std::popcount(m_busy);
}

int CQueueThread::CountBusyWorkers() const
{
    std::lock_guard lock(m_mutex);
    return std::popcount(m_busy);
}

void CQueueThread::SetPaused(bool paused)
{
    std::lock_guard lock(m_mutex);
    m_paused = paused;
    if (!paused)
        wakeAll();
}

void CQueueThread::SetPanesReady()
{
    std::lock_guard lock(m_mutex);
    m_panesReady = true;
    wakeAll();
}

// --- cancelling

bool CQueueThread::CancelFile(CMediaFile *file, bool wait)
{
    if (!file || !file->IsHeldBy(CMediaFile::HolderQueue))
        return false;
    file->Pin(); // the queue may let go of it below
    Leftovers out;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(file);
        if (found == m_entries.end()) {
            file->Unpin();
            return false;
        }
        FileEntry &entry = found->second;
        if (entry.running) {
            file->SetFlags(CMediaFile::FlagCancel); // the rest is dropped when it finishes
        } else {
            clearActionsLocked(file, entry, out);
            if (entry.actions.empty()) {
                dequeueLocked(entry);
                releaseLocked(file, out);
            }
        }
    }
    handle(out);
    if (wait && CurrentWorkerBit() == 0)
        waitUntilLeft(file);
    file->Unpin();
    return true;
}

bool CQueueThread::AbortFile(CMediaFile *file)
{
    if (!file || !file->IsHeldBy(CMediaFile::HolderQueue))
        return false;
    file->Pin(); // the queue may let go of it below
    Leftovers out;
    bool held = false;
    {
        std::lock_guard lock(m_mutex);
        auto found = m_entries.find(file);
        if (found != m_entries.end()) {
            held = true;
            FileEntry &entry = found->second;
            clearActionsLocked(file, entry, out, Keep::Nothing);
            if (entry.actions.empty()) {
                dequeueLocked(entry);
                releaseLocked(file, out);
            }
        }
    }
    handle(out);
    file->UpdateViews(CMediaFile::SkipEditor);
    file->Unpin();
    return held;
}

void CQueueThread::waitUntilLeft(CMediaFile *file)
{
    QCoreApplication *app = QCoreApplication::instance();
    const bool onUiThread = app && QThread::currentThread() == app->thread();
    std::unique_lock lock(m_mutex);
    if (!onUiThread) {
        ++m_fileWaiters;
        m_changed.wait(lock, [&] { return m_abandoned || !m_entries.contains(file); });
        --m_fileWaiters;
        return;
    }
    // On the UI thread, events keep being delivered while we wait (user input excepted, so the
    // user cannot start another operation meanwhile): a running preset may need the UI thread.
    while (!m_abandoned && m_entries.contains(file)) {
        QEventLoop loop;
        m_uiWaiters.emplace_back(file, &loop);
        lock.unlock();
        loop.exec(QEventLoop::ExcludeUserInputEvents);
        lock.lock();
        std::erase(m_uiWaiters, std::pair<CMediaFile *, QEventLoop *>(file, &loop));
    }
}

// --- workers

bool CQueueThread::mayRun(int index, uint32_t workerClass) const
{
    switch (workerClass) {
    case ClassAny:
        return true;
    case ClassFirst:
        return index == 0;
    case ClassNotFirst:
        return index != 0 || m_stopping;
    default:
        return false;
    }
}

void CQueueThread::workerLoop(int index)
{
    t_workerOf = this;
    const uint8_t bit = classBitOf(index);
    t_workerBit = bit;
    std::unique_lock lock(m_mutex);
    m_wake[index].wait(lock, [this] { return m_panesReady || m_stopping; });
    Leftovers out;
    for (;;) {
        CMediaFile *file = takeLocked(index, out);
        if (!file) {
            if (!out.actions.empty() || !out.resets.empty() || !out.unpins.empty()) {
                lock.unlock();
                handle(out);
                lock.lock();
                continue;
            }
            // After the stop, every worker stays until nothing is left, so that an action only
            // worker 1 may run, or a save another worker queues, still finds its worker.
            if (m_stopping && (isIdleLocked() || m_abandoned))
                break;
            m_asleep |= bit;
            m_wake[index].wait(lock);
            m_asleep &= uint8_t(~bit);
            continue;
        }
        m_busy |= bit;
        QueueAction *action = m_entries.at(file).actions.front().get();
        std::vector<CMediaFile *> saves;
        if (action->code() == ActionSave)
            saves = takeSavesLocked(index, file);
        lock.unlock();
        handle(out);
        if (saves.size() > 1)
            runSaveBatch(index, saves);
        else
            runActions(index, file, action);
        lock.lock();
        m_busy &= uint8_t(~bit);
        if (m_stopping)
            wakeAll(); // the others may be able to end now
        if (isIdleLocked()) {
            lock.unlock();
            if (OperationServices::Panes *panes = OperationServices::panes())
                panes->queueStatusChanged();
            lock.lock();
        }
    }
    wakeAll();
    lock.unlock();
    t_saveHelpers.reset();
    if (WebFinder::Finders *finders = WebFinder::finders())
        finders->releaseThreadMachine();
    t_workerOf = nullptr;
    t_workerBit = 0;
}

// The file's actions run here one after another while nothing more urgent waits (see
// finishAction), with the file's parse kept from one to the next: a read followed by an edit
// and a save parses the file once. The file is pinned, so that the parse can be let go of after
// its last action even when the queue's hold on the file has gone.
void CQueueThread::runActions(int index, CMediaFile *file, QueueAction *action)
{
    file->Pin();
    file->HoldParse();
    for (int run = 0; action; ++run) {
        const bool saving = action->code() == ActionSave;
        action->Execute(file);
        if (saving && file->HasFlag(CMediaFile::FlagModified))
            noteFailedSave(file);
        action = finishAction(file, run + 1 < kMaxActionsInARow ? index : -1);
    }
    file->ReleaseParse();
    file->Unpin();
}

// More files waiting with a save first, taken with `first` to be saved together (see
// runSaveBatch); `first` leads the list.
std::vector<CMediaFile *> CQueueThread::takeSavesLocked(int index, CMediaFile *first)
{
    std::vector<CMediaFile *> files{first};
    if (m_abandoned || (m_paused && !m_stopping))
        return files;
    for (auto it = m_files.begin(); it != m_files.end() && files.size() < kSaveBatch;) {
        CMediaFile *file = *it;
        ++it;
        FileEntry &entry = m_entries.at(file);
        if (!CMediaFile::IsValidPointer(file) || file->HasFlag(CMediaFile::FlagCancel) || entry.actions.empty())
            continue; // left to takeLocked, which deals with them
        const QueueAction &front = *entry.actions.front();
        if (front.code() != ActionSave || !mayRun(index, front.workerClass()))
            continue;
        dequeueLocked(entry);
        entry.running = true;
        file->SetFlags(CMediaFile::FlagRunning);
        files.push_back(file);
    }
    return files;
}

// Saves the files on threads of their own, each file's save one member of a batch: the new
// files the saves write are flushed in one pass rather than one flush each. Each file's next
// action, if any, waits in the queue again.
void CQueueThread::runSaveBatch(int index, const std::vector<CMediaFile *> &files)
{
    SaveBatch batch(int(files.size()));
    {
        // The program's end stops the batch between its files' writes (see AbandonWaiting).
        std::lock_guard lock(m_mutex);
        m_batches.push_back(&batch);
        if (m_abandoned)
            batch.stop();
    }
    const auto unlisted = qScopeGuard([this, &batch] {
        std::lock_guard lock(m_mutex);
        m_batches.erase(std::find(m_batches.begin(), m_batches.end(), &batch));
    });
    const auto save = [this, &batch](CMediaFile *file) {
        std::optional<SaveBatch::Member> member(std::in_place, batch);
        file->Pin();
        file->HoldParse();
        QueueAction *action = nullptr;
        {
            std::lock_guard lock(m_mutex);
            action = m_entries.at(file).actions.front().get();
        }
        // A save the end stopped, or kept from starting, left the file as it was: its edits are
        // among those the program did not write, not a failure of the save.
        if (!batch.stopped())
            action->Execute(file);
        if (file->HasFlag(CMediaFile::FlagModified) && !batch.stopped())
            noteFailedSave(file);
        // Out of the batch before the file goes back to the queue: nothing of the file waits
        // for the others any more.
        member.reset();
        finishAction(file, -1);
        file->ReleaseParse();
        file->Unpin();
    };
    if (!t_saveHelpers)
        t_saveHelpers = std::make_unique<SaveHelpers>(kSaveBatch - 1);
    std::vector<std::function<void()>> jobs;
    const uint8_t bit = classBitOf(index);
    for (size_t i = 1; i < files.size(); ++i) {
        jobs.emplace_back([this, bit, &save, file = files[i]] {
            t_workerOf = this;
            t_workerBit = bit;
            save(file);
            t_workerOf = nullptr;
            t_workerBit = 0;
        });
    }
    t_saveHelpers->start(std::move(jobs));
    save(files.front());
    t_saveHelpers->wait();
}

uint8_t CQueueThread::CurrentWorkerBit()
{
    return t_workerBit;
}

CMediaFile *CQueueThread::takeLocked(int index, Leftovers &out)
{
    if (m_abandoned)
        return nullptr;
    if (m_paused && !m_stopping)
        return nullptr; // the stop overrides the pause, so that shutdown cannot hang
    for (auto it = m_files.begin(); it != m_files.end();) {
        CMediaFile *file = *it;
        ++it; // the node of `file` may be removed below
        auto found = m_entries.find(file);
        FileEntry &entry = found->second;
        if (!CMediaFile::IsValidPointer(file)) {
            qWarning("the action queue held a deleted media file; its actions are dropped");
            dequeueLocked(entry);
            m_entries.erase(found);
            continue;
        }
        if (file->HasFlag(CMediaFile::FlagCancel))
            clearActionsLocked(file, entry, out);
        if (!entry.actions.empty() && isReadOrCompletion(entry.actions.front()->code()) &&
            (m_stopping || !file->IsHeldBy(CMediaFile::HolderList)))
            dropUnneededReadsLocked(entry, out);
        if (entry.actions.empty()) {
            dequeueLocked(entry);
            releaseLocked(file, out);
            continue;
        }
        if (!mayRun(index, entry.actions.front()->workerClass()))
            continue;
        dequeueLocked(entry);
        entry.running = true;
        file->SetFlags(CMediaFile::FlagRunning);
        return file;
    }
    return nullptr;
}

CQueueThread::QueueAction *CQueueThread::finishAction(CMediaFile *file, int index)
{
    Leftovers out;
    std::unique_ptr<QueueAction> done;
    QueueAction *next = nullptr;
    {
        std::lock_guard lock(m_mutex);
        FileEntry &entry = m_entries.at(file);
        done = std::move(entry.actions.front());
        entry.actions.erase(entry.actions.begin());
        entry.running = false;
        file->ClearFlags(CMediaFile::FlagRunning);
        file->Pin(); // alive through the refresh below, whoever lets go of it meanwhile
        out.unpins.push_back(file);
        if (file->HasFlag(CMediaFile::FlagCancel))
            clearActionsLocked(file, entry, out);
        if (index >= 0 && continuesLocked(index, file, entry, out)) {
            entry.running = true;
            file->SetFlags(CMediaFile::FlagRunning);
            next = entry.actions.front().get();
        } else if (entry.actions.empty() &&
                   !(m_stopping && !m_abandoned && queueAutoSaveLocked(file, entry))) {
            releaseLocked(file, out);
        } else {
            enqueueLocked(file, entry, file->HasFlag(CMediaFile::FlagPriority));
            wakeFor(entry.actions.front()->workerClass());
        }
    }
    done.reset();
    std::vector<CMediaFile *> unpins = std::move(out.unpins);
    out.unpins.clear();
    handle(out);
    file->UpdateViews();
    for (CMediaFile *pinned : unpins)
        pinned->Unpin();
    return next;
}

// Whether worker `index` runs the file's next action at once rather than queueing the file
// again: when it may run it, no other file waits at the head for being urgent, and the queue is
// neither paused nor being abandoned. Reads no one needs any more are dropped first, as
// takeLocked drops them.
bool CQueueThread::continuesLocked(int index, CMediaFile *file, FileEntry &entry, Leftovers &out)
{
    if (m_abandoned || (m_paused && !m_stopping) || entry.actions.empty())
        return false;
    if (!m_files.empty() && m_files.front()->HasFlag(CMediaFile::FlagPriority) &&
        !file->HasFlag(CMediaFile::FlagPriority))
        return false;
    if (isReadOrCompletion(entry.actions.front()->code()) &&
        (m_stopping || !file->IsHeldBy(CMediaFile::HolderList)))
        dropUnneededReadsLocked(entry, out);
    return !entry.actions.empty() && mayRun(index, entry.actions.front()->workerClass());
}

// An automatic save still pending when the queue stops is done before the workers end.
bool CQueueThread::queueAutoSaveLocked(CMediaFile *file, FileEntry &entry)
{
    if (!file->HasFlag(CMediaFile::FlagAutoSavePending) || !MediaSettings::autoUpdate())
        return false;
    if (file->IsUnavailable() || file->HasFlag(CMediaFile::FlagCdTrack))
        return false;
    file->ClearFlags(CMediaFile::FlagAutoSavePending);
    const uint32_t workerClass = file->HasFlag(CMediaFile::FlagModified) ? ClassNotFirst : ClassAny;
    entry.actions.push_back(std::make_unique<QueueAction>(ActionSave, workerClass));
    return true;
}

// --- the lists

void CQueueThread::enqueueLocked(CMediaFile *file, FileEntry &entry, bool front)
{
    entry.node = m_files.insert(front ? m_files.begin() : m_files.end(), file);
    entry.queued = true;
}

void CQueueThread::dequeueLocked(FileEntry &entry)
{
    if (entry.queued) {
        m_files.erase(entry.node);
        entry.queued = false;
    }
}

// Forgets the file (dequeued, no actions left) and clears the queue's holder bit. The file is
// pinned meanwhile, so that clearing the bit cannot delete it under the lock.
void CQueueThread::releaseLocked(CMediaFile *file, Leftovers &out)
{
    m_entries.erase(file);
    file->ClearFlags(CMediaFile::FlagPriority | CMediaFile::FlagCancel);
    file->Pin();
    file->RemoveHolder(CMediaFile::HolderQueue);
    out.unpins.push_back(file);
    notifyChangedLocked(file);
}

void CQueueThread::clearActionsLocked(CMediaFile *file, FileEntry &entry, Leftovers &out, Keep keep)
{
    file->ClearFlags(CMediaFile::FlagPriority | CMediaFile::FlagCancel);
    bool reset = false;
    auto &actions = entry.actions;
    for (auto it = actions.begin() + (entry.running ? 1 : 0); it != actions.end();) {
        if (keep == Keep::UsersChanges && isKeptOnCancel((*it)->code())) {
            ++it;
            continue;
        }
        reset = reset || (*it)->code() == ActionReset;
        out.actions.push_back(std::move(*it));
        it = actions.erase(it);
    }
    // A dropped reset still resets the file, at once (after the lock is released).
    if (reset) {
        file->Pin();
        out.resets.push_back(file);
    }
}

// Reads and completions of a file no one lists any more (or while the queue stops) are not
// needed, unless another action waits behind them that needs the tag read.
void CQueueThread::dropUnneededReadsLocked(FileEntry &entry, Leftovers &out)
{
    auto &actions = entry.actions;
    const bool readNeeded = std::any_of(actions.begin(), actions.end(),
                                        [](const auto &a) { return !isReadOrCompletion(a->code()); });
    for (auto it = actions.begin(); it != actions.end();) {
        const uint16_t code = (*it)->code();
        if (code == ActionComplete || (code == ActionRead && !readNeeded)) {
            out.actions.push_back(std::move(*it));
            it = actions.erase(it);
        } else {
            ++it;
        }
    }
}

void CQueueThread::handle(Leftovers &out)
{
    out.actions.clear();
    for (CMediaFile *file : out.resets) {
        file->Reset(true);
        file->Unpin();
    }
    out.resets.clear();
    for (CMediaFile *file : out.unpins)
        file->Unpin();
    out.unpins.clear();
}

// --- waking

void CQueueThread::wakeFor(uint32_t workerClass)
{
    // One sleeping worker that may run it: waking every one for each file queued would have
    // them all reach for the lock at once, and all but one go back to sleep. A worker that is
    // busy looks for more work when its action ends.
    for (int i = 0; i < kWorkers; ++i) {
        if ((m_asleep & classBitOf(i)) && mayRun(i, workerClass)) {
            m_asleep &= uint8_t(~classBitOf(i)); // the next file goes to another one
            m_wake[i].notify_one();
            return;
        }
    }
}

void CQueueThread::wakeAll()
{
    for (auto &wake : m_wake)
        wake.notify_one();
}

void CQueueThread::notifyChangedLocked(CMediaFile *left)
{
    // Only a cancel waiting for its file needs word of every file that leaves: with none
    // waiting, a large batch would wake nothing thousands of times.
    if (m_fileWaiters > 0)
        m_changed.notify_all();
    for (const auto &[file, loop] : m_uiWaiters) {
        if (file == left)
            wakeUiWaiter(loop);
    }
}

// A plain posted event, owned by the event queue from here on: a queued call would share its
// slot object between this thread and the UI thread, and whichever let go of it last would free
// it, possibly while the other still used it. Called under the lock, so the loop still exists:
// its waiter leaves the list under the lock before the loop goes.
void CQueueThread::wakeUiWaiter(QEventLoop *loop)
{
    QCoreApplication::postEvent(loop, new QEvent(QEvent::Quit));
}
