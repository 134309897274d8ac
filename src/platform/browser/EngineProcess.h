#pragma once

// The program's side of the page machine: one page engine process, seen from the program.

#include "platform/browser/wire/EngineWire.h"

#include <QString>

#include <atomic>
#include <cstdint>
#include <memory>

#include <sys/types.h>

namespace platform::browser {

class ScriptNetwork;

class EngineProcess {
public:
    // Starts the engine program (PageEngine::program()) with nothing of the program's but its
    // socket: no other descriptor, no environment. Null with the reason when it cannot start
    // (an engine of another build of the program included).
    // Returns once the engine is loaded and ready: its loading is no part of any operation's time.
    // `stop` ends the wait as a failure.
    static std::unique_ptr<EngineProcess> start(const EngineStart &start, const std::atomic<bool> *stop,
                                                QString *whyNot);
    // Starts engines ahead (PageEngine::prepare), unless they wait already, so that the next
    // starts find them loaded (each start replaces the one it took). Returns at once; any thread.
    static void prepare();
    // Ends the engine at once (it holds nothing worth keeping between operations) and waits for it.
    // Under the sanitizers an idle engine is let end by itself, so that their checks at its end run.
    ~EngineProcess();
    EngineProcess(const EngineProcess &) = delete;
    EngineProcess &operator=(const EngineProcess &) = delete;

    enum class Ran {
        Done,     // the outcome came
        TimedOut, // `untilMs` came first or `stop` was raised: the engine must be ended
        Lost,     // the engine ended or broke the exchange (a crash, memory refused)
    };
    // Hands the engine `op` and serves its pages and downloads through `network` until its
    // outcome comes, until `untilMs` (steady clock) at the latest. A request or an outcome past
    // the wire's bounds is a broken exchange (Lost), taken apart by nothing; so is an engine
    // that ends while one of its requests is served, found out within a twentieth of a second.
    Ran run(const EngineOp &op, int64_t untilMs, const std::atomic<bool> *stop, ScriptNetwork &network,
            int pageTimeoutMs, EngineOutcome *outcome);

    pid_t pid() const { return m_pid; }

private:
    EngineProcess(pid_t pid, int fd)
        : m_pid(pid)
        , m_fd(fd)
    {}

    pid_t m_pid;
    int m_fd;
    bool m_idle = false; // waiting for an operation: its last one is done
    QString m_replaceFor; // the engine program of which one is started ahead at the first operation
};

} // namespace platform::browser
