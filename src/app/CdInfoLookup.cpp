/*
 * Runs queued CD information lookups on one worker thread, started by the first request, and
 * reports back through the hooks on the object's own thread. request appends a drive and wakes the
 * worker. run takes the drives in order and posts begin before each lookup and end after it. The
 * destructor sets the stop flag, drops the queue and joins the worker.
 */
#include "CdInfoLookup.h"
#include "platform/threads/HandOff.h"

std::optional<QString> CdInfoLookup::pickDrive(const std::vector<Row> &rows)
{
    for (const Row &row : rows) {
        if (row.cdTrack && !row.location.isEmpty())
            return row.location;
    }
    return std::nullopt;
}

CdInfoLookup::CdInfoLookup(LookupCd lookup, Hooks hooks, QObject *parent)
    : QObject(parent)
    , m_lookup(std::move(lookup))
    , m_hooks(std::move(hooks))
{
}

CdInfoLookup::~CdInfoLookup()
{
    {
        std::lock_guard lock(m_mutex);
        m_stopping = true;
        m_waiting.clear();
    }
    m_wake.notify_all();
    if (m_worker.joinable())
        m_worker.join();
}

void CdInfoLookup::request(const QString &drive)
{
    {
        std::lock_guard lock(m_mutex);
        m_waiting.push_back(drive);
    }
    if (!m_worker.joinable())
        m_worker = std::thread([this] { run(); });
    m_wake.notify_one();
}

void CdInfoLookup::run()
{
    for (;;) {
        QString drive;
        {
            std::unique_lock lock(m_mutex);
            // The predicate covers spurious wakeups and a request whose notify came before the
            // worker began waiting.
            m_wake.wait(lock, [this] { return m_stopping || !m_waiting.empty(); });
            if (m_stopping)
                return;
            drive = m_waiting.front();
            m_waiting.pop_front();
        }
        QMetaObject::invokeMethod(this, platform::handOff([this] { begin(); }), Qt::QueuedConnection);
        // The lookup runs without the lock, so request can queue more drives meanwhile; a missing
        // lookup function counts as a failure.
        const unsigned result = m_lookup ? m_lookup(drive) : kFailed;
        QMetaObject::invokeMethod(this, platform::handOff([this, result] { end(result); }),
                                  Qt::QueuedConnection);
    }
}

void CdInfoLookup::begin()
{
    const Status now = m_hooks.status();
    if (now.id != kGetting)
        m_hooks.setStatus(kGetting, true);
}

void CdInfoLookup::end(unsigned result)
{
    // Another sticky text shown during the lookup stays; only our own is taken down.
    const Status now = m_hooks.status();
    // Example: if the pane shows the getting text or any non-sticky text, it is cleared and a
    // success then shows kDownloaded; a sticky text with another id stays and a success adds
    // nothing, while a failure still raises the balloon.
    const bool ours = now.id == kGetting || !now.sticky;
    // The clear is not sticky: a sticky clear would keep the success text below out of the pane.
    if (ours && now.id != 0)
        m_hooks.setStatus(0, false);
    if (result != kDownloaded)
        m_hooks.reportError(kFailed);
    else if (ours)
        m_hooks.setStatus(kDownloaded, false);
}
