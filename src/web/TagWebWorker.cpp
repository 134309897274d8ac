#include "web/TagWebWorker.h"
#include "platform/threads/HandOff.h"
#include "platform/threads/LeftAlone.h"

#include <QCoreApplication>
#include <QEvent>
#include <QEventLoop>
#include <QMetaObject>

#include <condition_variable>
#include <mutex>

namespace TagFromWeb {

namespace {

// Drops the keyboard and mouse input of every window while it lives, as a lookup must not be
// changed under it; a window's close request and every other event still go through.
class InputFilter final : public QObject {
public:
    InputFilter() { QCoreApplication::instance()->installEventFilter(this); }
    ~InputFilter() override { QCoreApplication::instance()->removeEventFilter(this); }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        // Keys, shortcuts, the pointer and drops: everything a hand does but closing a window.
        switch (event->type()) {
        case QEvent::Shortcut:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::Drop:
            return true;
        default:
            return event->isInputEvent();
        }
    }
};

} // namespace

struct TagWebWorker::State {
    std::mutex mutex;
    std::condition_variable wake;
    std::function<void(TagWebSession &)> job; // guarded by mutex
    bool finished = false;                    // guarded: the job's writes are published with it
    bool stop = false;                        // guarded
    QEventLoop *waiting = nullptr;            // guarded: the wait to end when the job is done
    std::unique_ptr<TagWebSession> session;   // the thread's; the UI's between jobs
};

TagWebWorker::TagWebWorker(TagWebDbSourceList *sources)
    : m_state(std::make_shared<State>())
{
    m_state->session = std::make_unique<TagWebSession>(sources);
    m_thread = std::thread([state = m_state] { loop(state); });
}

TagWebWorker::~TagWebWorker()
{
    {
        std::lock_guard lock(m_state->mutex);
        m_state->stop = true;
    }
    m_state->wake.notify_all();
    // The window never waits for a script: a job still running ends alone.
    if (m_lost)
        m_thread.detach();
    else
        m_thread.join();
}

TagWebSession &TagWebWorker::session()
{
    return *m_state->session;
}

bool TagWebWorker::start(std::function<void(TagWebSession &)> job)
{
    if (m_busy || m_lost || !job)
        return false;
    m_busy = true;
    QEventLoop wait;
    const InputFilter noInput;
    {
        std::lock_guard lock(m_state->mutex);
        m_state->job = std::move(job);
        m_state->finished = false;
        m_state->waiting = &wait;
    }
    m_state->wake.notify_all();
    // Ends when the job is done, or at once when the program quits (every loop ends then).
    wait.exec();
    bool done = false;
    {
        // What the job wrote reaches this thread through our own lock, not only through Qt's
        // event queue, whose ordering ThreadSanitizer cannot see.
        std::lock_guard lock(m_state->mutex);
        m_state->waiting = nullptr;
        done = m_state->finished;
    }
    m_busy = false;
    m_lost = !done;
    return done;
}

void TagWebWorker::loop(const std::shared_ptr<State> &state)
{
    const platform::LeftAloneTicket ticket;
    for (;;) {
        std::function<void(TagWebSession &)> job;
        {
            std::unique_lock lock(state->mutex);
            state->wake.wait(lock, [&state] { return state->stop || bool(state->job); });
            if (!state->job)
                break;
            job = std::exchange(state->job, {});
        }
        job(*state->session);
        job = nullptr; // what it holds goes on this thread, before the wait ends
        std::lock_guard lock(state->mutex);
        state->finished = true;
        // Queued to the loop's thread: when the job ends before exec() starts, the call waits
        // in the queue and ends the loop as soon as it runs. A loop that is gone has taken its
        // queued calls with it.
        if (QEventLoop *wait = state->waiting)
            QMetaObject::invokeMethod(wait, platform::handOff([wait] { wait->quit(); }),
                                      Qt::QueuedConnection);
    }
    // The database and its machine belong to this thread.
    state->session.reset();
}

} // namespace TagFromWeb
