#pragma once

#include "web/TagWebSession.h"

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace TagFromWeb {

// The thread the Tag From Web dialog's lookups run on. It owns the session, so the database
// object and its script machine are made, used and destroyed there; the UI thread hands it one
// job at a time and waits in an event loop that takes no user input, so its windows still paint
// while a page downloads. The session may be read on the UI thread between jobs.
class TagWebWorker {
public:
    using Job = std::function<void(TagWebSession &session)>;

    explicit TagWebWorker(TagWebDbSourceList *sources = nullptr);
    // Lets a running job finish, then ends the thread; the session goes with it.
    ~TagWebWorker();
    TagWebWorker(const TagWebWorker &) = delete;
    TagWebWorker &operator=(const TagWebWorker &) = delete;

    // Runs the job on the worker and returns when it is done. Events other than user input are
    // handled meanwhile. Not reentrant: a call while one waits is refused with false.
    bool run(const Job &job);

    // For the UI thread between jobs.
    TagWebSession &session() { return *m_session; }

private:
    void loop(const std::stop_token &stop);

    std::unique_ptr<TagWebSession> m_session;
    std::mutex m_mutex;
    std::condition_variable_any m_wake;
    Job m_job;                    // guarded by m_mutex
    std::function<void()> m_done; // guarded by m_mutex
    bool m_finished = false;      // guarded by m_mutex: the job's writes are published with it
    bool m_busy = false;          // UI thread only
    std::jthread m_thread;
};

} // namespace TagFromWeb
