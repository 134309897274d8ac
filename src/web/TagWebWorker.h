#pragma once

#include "web/TagWebSession.h"

#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <type_traits>

namespace TagFromWeb {

// The thread the Tag From Web dialog's lookups run on. It owns the session, so the database
// object and its script machine are made, used and destroyed there; the UI thread hands it one
// job at a time and waits in an event loop that drops the user's keyboard and mouse input, so
// its windows still paint, and a request to close a window or end the program is taken while a
// page downloads. The session may be read on the UI thread between jobs.
class TagWebWorker {
public:
    explicit TagWebWorker(TagWebDbSourceList *sources = nullptr);
    // Ends the thread when it is idle. A job given up by run() is never waited for: the thread
    // ends alone once the job does, and the session goes with it.
    ~TagWebWorker();
    TagWebWorker(const TagWebWorker &) = delete;
    TagWebWorker &operator=(const TagWebWorker &) = delete;

    // Runs the job on the worker and answers what it returns once it is done. Nothing when the
    // wait ends first (the program quits): the job then goes on alone, its result is dropped and
    // the worker takes no more jobs (lost()). So the job owns what it uses (values, not
    // references to the caller's locals): it may outlive the caller's frame. Not reentrant:
    // a call while one waits answers nothing at once.
    template <class F> auto run(F job) -> std::optional<std::invoke_result_t<F &, TagWebSession &>>
    {
        using Result = std::invoke_result_t<F &, TagWebSession &>;
        auto out = std::make_shared<std::optional<Result>>();
        if (!start(
                [job = std::move(job), out](TagWebSession &session) mutable { out->emplace(job(session)); }))
            return std::nullopt;
        return std::move(*out);
    }

    // A job was given up and may still run: the session is no longer the UI thread's to read.
    bool lost() const { return m_lost; }

    // For the UI thread between jobs, while not lost().
    TagWebSession &session();

private:
    struct State;
    // True once the job is done; false when it could not start or the wait was given up.
    bool start(std::function<void(TagWebSession &)> job);
    static void loop(const std::shared_ptr<State> &state);

    std::shared_ptr<State> m_state; // shared with the thread, which may outlive this object
    bool m_busy = false;            // UI thread only
    bool m_lost = false;            // UI thread only
    std::thread m_thread;
};

} // namespace TagFromWeb
