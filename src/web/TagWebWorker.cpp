#include "web/TagWebWorker.h"
#include "platform/HandOff.h"

#include <QEventLoop>
#include <QMetaObject>

namespace TagFromWeb {

TagWebWorker::TagWebWorker(TagWebDbSourceList *sources)
    : m_session(std::make_unique<TagWebSession>(sources))
    , m_thread([this](const std::stop_token &stop) { loop(stop); })
{}

TagWebWorker::~TagWebWorker()
{
    m_thread.request_stop();
    m_wake.notify_all();
    m_thread.join();
}

bool TagWebWorker::run(const Job &job)
{
    if (m_busy || !job)
        return false;
    m_busy = true;
    QEventLoop wait;
    {
        std::lock_guard lock(m_mutex);
        m_job = job;
        // Queued to the loop's thread: when the job ends before exec() starts, the call waits
        // in the queue and ends the loop as soon as it runs.
        m_done = [&wait] {
            QMetaObject::invokeMethod(&wait, platform::handOff([&wait] { wait.quit(); }),
                                      Qt::QueuedConnection);
        };
    }
    m_wake.notify_all();
    wait.exec(QEventLoop::ExcludeUserInputEvents);
    {
        // What the job wrote reaches this thread through our own lock, not only through Qt's
        // event queue, whose ordering ThreadSanitizer cannot see.
        std::lock_guard lock(m_mutex);
        m_finished = false;
    }
    m_busy = false;
    return true;
}

void TagWebWorker::loop(const std::stop_token &stop)
{
    for (;;) {
        Job job;
        std::function<void()> done;
        {
            std::unique_lock lock(m_mutex);
            if (!m_wake.wait(lock, stop, [this] { return bool(m_job); }))
                break;
            job = std::exchange(m_job, {});
            done = std::exchange(m_done, {});
        }
        job(*m_session);
        {
            std::lock_guard lock(m_mutex);
            m_finished = true;
        }
        done();
    }
    // The database and its machine belong to this thread.
    m_session.reset();
}

} // namespace TagFromWeb
