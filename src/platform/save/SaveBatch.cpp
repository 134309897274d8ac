#include "SaveBatch.h"

#include "DiskWrites.h"

#include <QThread>
#include <QtGlobal>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The turns of all batches' members for their work before the flush.
struct SaveTurns {
    std::mutex mutex;
    std::condition_variable freed; // a turn was given back, or a batch was stopped
    int free = SaveBatch::turns();
    unsigned stops = 0; // batches stopped so far
};

SaveTurns &turnsOfProcess()
{
    static SaveTurns *turns = new SaveTurns; // never destroyed: saves may run while statics go
    return *turns;
}

} // namespace

thread_local SaveBatch::Joined SaveBatch::t_joined;
thread_local bool SaveBatch::t_carries = false;
thread_local bool SaveBatch::t_carriedTurn = false;

SaveBatch::SaveBatch(int members)
    : m_writing(members)
{}

SaveBatch::Member::Member(SaveBatch &batch)
{
    t_joined = {&batch, Stage::Writing, false};
    if (t_carriedTurn) {
        // The thread's turn serves this member; a stopped batch's member needs none.
        t_carriedTurn = false;
        t_joined.hasTurn = true;
        if (batch.stopped())
            giveTurnBack(Keep::Never);
        return;
    }
    batch.takeTurn();
}

SaveBatch::Member::~Member()
{
    if (t_joined.batch)
        t_joined.batch->leave();
    giveTurnBack();
    t_joined = {};
}

int SaveBatch::turns()
{
    return std::max(1, QThread::idealThreadCount());
}

bool SaveBatch::waitForTurn()
{
    SaveTurns &turns = turnsOfProcess();
    std::unique_lock lock(turns.mutex);
    turns.freed.wait(lock, [&] { return turns.free > 0 || stopped(); });
    if (stopped())
        return false;
    --turns.free;
    return true;
}

void SaveBatch::takeTurn()
{
    t_joined.hasTurn = waitForTurn();
}

void SaveBatch::carryTurns()
{
    t_carries = true;
}

bool SaveBatch::takeTurnAhead()
{
    if (t_carriedTurn)
        return true;
    SaveTurns &turns = turnsOfProcess();
    std::unique_lock lock(turns.mutex);
    const unsigned stops = turns.stops;
    turns.freed.wait(lock, [&] { return turns.free > 0 || turns.stops != stops; });
    if (turns.stops != stops)
        return false;
    --turns.free;
    t_carriedTurn = true;
    return true;
}

void SaveBatch::giveCarriedTurnBack()
{
    if (!t_carriedTurn)
        return;
    t_carriedTurn = false;
    releaseTurn();
}

void SaveBatch::giveTurnBack(Keep keep)
{
    if (!t_joined.hasTurn)
        return;
    t_joined.hasTurn = false;
    if (t_carries && keep == Keep::IfCarried) {
        t_carriedTurn = true;
        return;
    }
    releaseTurn();
}

void SaveBatch::releaseTurn()
{
    SaveTurns &turns = turnsOfProcess();
    {
        std::lock_guard lock(turns.mutex);
        ++turns.free;
    }
    turns.freed.notify_one();
}

SaveBatch *SaveBatch::current()
{
    return t_joined.stage == Stage::Writing ? t_joined.batch : nullptr;
}

bool SaveBatch::memberOfStopped()
{
    return t_joined.batch && t_joined.batch->stopped();
}

int SaveBatch::flushTogether(int fd)
{
    // The work before the flush is done; the wait for the others and the flush need no turn.
    giveTurnBack(Keep::Never);
    {
        std::unique_lock lock(m_mutex);
        t_joined.stage = Stage::Flushed;
        ++m_renaming;
        if (--m_writing == 0)
            allWrittenLocked();
        else
            m_changed.wait(lock, [this] { return m_allWritten || stopped(); });
        if (stopped())
            return ECANCELED;
    }
    // Every member flushes at once: the file system writes their data together and commits
    // their changes in as few steps as it can, where one flush after another would each wait
    // for the disk.
    return DiskWrites::syncAll(fd);
}

void SaveBatch::stop()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopped = true;
        m_changed.notify_all();
    }
    // Members waiting for a turn go without one. Under the turns' lock, so that none looks at
    // the stop just before it is made and then sleeps through the word of it.
    SaveTurns &turns = turnsOfProcess();
    {
        std::lock_guard lock(turns.mutex);
        ++turns.stops;
    }
    turns.freed.notify_all();
}

void SaveBatch::renamed(const QByteArray &folder)
{
    std::unique_lock lock(m_mutex);
    if (t_joined.stage != Stage::Flushed)
        return;
    t_joined.stage = Stage::Done;
    if (!folder.isEmpty())
        m_folders.insert(folder);
    if (--m_renaming == 0)
        flushFoldersLocked();
    else
        m_changed.wait(lock, [this] { return m_foldersFlushed; });
}

void SaveBatch::leave()
{
    giveTurnBack();
    switch (t_joined.stage) {
    case Stage::Writing: {
        std::lock_guard lock(m_mutex);
        t_joined.stage = Stage::Done;
        if (--m_writing == 0)
            allWrittenLocked();
        break;
    }
    case Stage::Flushed:
        renamed({});
        break;
    case Stage::Done:
        break;
    }
}

void SaveBatch::allWrittenLocked()
{
    m_allWritten = true;
    m_changed.notify_all();
}

void SaveBatch::flushFoldersLocked()
{
    // The files hold their new tags now; a folder that cannot be flushed only leaves a rename
    // less sure to survive a power cut, which nothing here can change any more.
    for (const QByteArray &folder : m_folders) {
        const int dir = ::open(folder.constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
        if (dir < 0)
            continue;
        if (const int error = DiskWrites::syncAll(dir); error && error != EINVAL)
            qWarning("the folder '%s' could not be flushed after saves in it: %s", folder.constData(),
                     strerrordesc_np(error));
        ::close(dir);
    }
    m_foldersFlushed = true;
    m_changed.notify_all();
}
