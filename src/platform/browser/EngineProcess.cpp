#include "platform/browser/EngineProcess.h"

#include "platform/browser/PageEngine.h"
#include "platform/browser/ScriptNetwork.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLINTOR_PROGRAM_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLINTOR_PROGRAM_SANITIZED
#endif

namespace platform::browser {
namespace {

// The descriptor the engine finds its socket on (PageEngineMain.cpp).
constexpr int kEngineFd = 3;
// How long an engine may take to load: a few hundredths of a second on an idle computer.
constexpr int kStartMs = 10000;
// How often a transfer made for an engine looks whether the engine is still there.
constexpr int kWatchMs = 50;

// The engine's environment: none. In a sanitizer build the sanitizers' own settings (where their
// reports go, what they leave out) cross, and the engine keeps standard error, where a report
// comes out, so that an engine's report fails the test that started it.
struct Environment {
    std::vector<QByteArray> texts;
    std::vector<char *> pointers; // into texts, ended by a null
};

Environment engineEnvironment()
{
    Environment environment;
#ifdef PLINTOR_PROGRAM_SANITIZED
    for (const char *name : {"ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS", "TSAN_OPTIONS"})
        if (const char *value = std::getenv(name))
            environment.texts.push_back(QByteArray(name) + '=' + value);
#endif
    for (QByteArray &text : environment.texts)
        environment.pointers.push_back(text.data());
    environment.pointers.push_back(nullptr);
    return environment;
}

// An engine process started and not yet told anything: it waits for its start message.
struct Spawned {
    pid_t pid = 0;
    int fd = -1;
    QString program;
};

void endSpawned(const Spawned &engine)
{
    close(engine.fd);
    kill(engine.pid, SIGKILL);
    while (waitpid(engine.pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

std::optional<Spawned> spawnEngine(const QString &programPath, QString *whyNot)
{
    const QByteArray program = programPath.toLocal8Bit();
    int fds[2];
    if (socketpair(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0, fds) != 0) {
        *whyNot = QStringLiteral("the page engine cannot be started: %1")
                      .arg(QString::fromLocal8Bit(strerror(errno)));
        return std::nullopt;
    }
    // posix_spawn, not a fork of this threaded process: the engine is a new program from its first
    // instruction, and nothing but what is named here crosses into it: its socket, and no
    // standard input, output or error (a sanitizer build keeps standard error: see Environment).
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kEngineFd);
    posix_spawn_file_actions_addclose(&actions, 0);
    posix_spawn_file_actions_addclose(&actions, 1);
#ifndef PLINTOR_PROGRAM_SANITIZED
    posix_spawn_file_actions_addclose(&actions, 2);
#endif
    posix_spawn_file_actions_addclosefrom_np(&actions, kEngineFd + 1);
    posix_spawnattr_t attributes;
    posix_spawnattr_init(&attributes);
    sigset_t none;
    sigemptyset(&none);
    sigset_t all;
    sigfillset(&all);
    posix_spawnattr_setsigmask(&attributes, &none);
    posix_spawnattr_setsigdefault(&attributes, &all);
    posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
    char *argv[] = {const_cast<char *>(program.constData()), const_cast<char *>("--page-engine"), nullptr};
    pid_t pid = 0;
    Environment environment = engineEnvironment();
    const int spawned =
        posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environment.pointers.data());
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attributes);
    close(fds[1]);
    if (spawned != 0) {
        close(fds[0]);
        *whyNot = QStringLiteral("the page engine %1 cannot be started: %2")
                      .arg(programPath, QString::fromLocal8Bit(strerror(spawned)));
        return std::nullopt;
    }
    fcntl(fds[0], F_SETFL, fcntl(fds[0], F_GETFL) | O_NONBLOCK);
    return Spawned{pid, fds[0], programPath};
}

// Engines started ahead for the next machines that need one: their program's loading (most of an
// engine's start, and several times longer on a busy computer) is then done before a lookup waits
// for it. Two: a dialog's first search may need one to read a lookup script of the user's (the
// program's own is known without one) and one for the lookup itself. Each waits for its start message with nothing but its socket (confined as
// every engine is), and ends by itself when the program ends, however it ends: its socket closes.
constexpr size_t kReadyEngines = 2;
std::mutex g_spareMutex;
std::vector<Spawned> g_spares; // guarded by g_spareMutex; the oldest first

std::optional<Spawned> takeSpare(const QString &program)
{
    for (;;) {
        std::optional<Spawned> spare;
        {
            std::lock_guard lock(g_spareMutex);
            if (g_spares.empty())
                return std::nullopt;
            spare = g_spares.front();
            g_spares.erase(g_spares.begin());
        }
        // One started for another program, or that ended meanwhile, is of no use.
        if (spare->program == program && waitpid(spare->pid, nullptr, WNOHANG) == 0)
            return spare;
        endSpawned(*spare);
    }
}

// Starts engines until kReadyEngines of `program` wait.
void startSpares(const QString &program)
{
    for (;;) {
        std::vector<Spawned> other;
        bool enough = false;
        {
            std::lock_guard lock(g_spareMutex);
            // Those of another program are of no use any more.
            const auto mine = std::stable_partition(g_spares.begin(), g_spares.end(),
                                                    [&](const Spawned &s) { return s.program == program; });
            other.assign(mine, g_spares.end());
            g_spares.erase(mine, g_spares.end());
            enough = g_spares.size() >= kReadyEngines;
        }
        for (const Spawned &engine : other)
            endSpawned(engine);
        if (enough)
            return;
        QString whyNot;
        std::optional<Spawned> spare = spawnEngine(program, &whyNot);
        if (!spare)
            return;
        std::unique_lock lock(g_spareMutex);
        if (g_spares.size() >= kReadyEngines) {
            // Another thread filled them meanwhile.
            lock.unlock();
            endSpawned(*spare);
            return;
        }
        g_spares.push_back(*spare);
    }
}

#ifdef PLINTOR_PROGRAM_SANITIZED
// How long an engine told to end may take: the sanitizers' checks at its end, on a loaded machine.
constexpr int kSanitizedEndMs = 60000;

// Waits for the engine to end by itself, at most kSanitizedEndMs; true when it did and was reaped.
// A sanitizer's report makes it end with a failing code: that is said too.
bool endedBySelf(pid_t pid)
{
    const int handle = int(syscall(SYS_pidfd_open, pid, 0));
    if (handle < 0)
        return false;
    pollfd ended{handle, POLLIN, 0};
    int polled;
    while ((polled = poll(&ended, 1, kSanitizedEndMs)) < 0 && errno == EINTR) {
    }
    close(handle);
    if (polled <= 0)
        return false;
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        std::fprintf(stderr, "plintor: the page engine %d ended with %s %d\n", int(pid),
                     WIFEXITED(status) ? "code" : "signal", WIFEXITED(status) ? WEXITSTATUS(status) : WTERMSIG(status));
    return true;
}
#endif

} // namespace

void EngineProcess::prepare()
{
    if (PageEngine::programProblem().isEmpty())
        startSpares(PageEngine::program());
}

std::unique_ptr<EngineProcess> EngineProcess::start(const EngineStart &start, const std::atomic<bool> *stop,
                                                    QString *whyNot)
{
    const QString problem = PageEngine::programProblem();
    if (!problem.isEmpty()) {
        *whyNot = problem;
        return nullptr;
    }
    const QString program = PageEngine::program();
    std::optional<Spawned> spawned = takeSpare(program);
    if (!spawned)
        spawned = spawnEngine(program, whyNot);
    if (!spawned)
        return nullptr;
    std::unique_ptr<EngineProcess> engine(new EngineProcess(spawned->pid, spawned->fd));
    engine->m_replaceFor = program;
    // The engine reads its start first; a socket buffer holds it unless the script is long, and
    // then the engine is reading it.
    const int64_t until = steadyNowMs() + kStartMs;
    const std::function<bool()> stopped = [stop] { return stop && stop->load(); };
    QByteArray ready;
    if (writeMessage(engine->m_fd, encode(start), until, stopped) != WireResult::Ok ||
        readMessage(engine->m_fd, &ready, 64, until, stopped) != WireResult::Ok ||
        kindOf(ready) != WireKind::Ready) {
        *whyNot = QStringLiteral("the page engine %1 did not start").arg(program);
        return nullptr;
    }
    if (versionOf(ready) != kWireVersion) {
        *whyNot = QStringLiteral("the page engine %1 is of another build of the program (its protocol is "
                                 "version %2, the program's %3)")
                      .arg(program)
                      .arg(versionOf(ready))
                      .arg(kWireVersion);
        return nullptr;
    }
    engine->m_idle = true;
    return engine;
}

EngineProcess::~EngineProcess()
{
    close(m_fd);
#ifdef PLINTOR_PROGRAM_SANITIZED
    // Under the sanitizers an engine whose last operation is done ends by itself once its socket is
    // closed, so that their checks at its end (LeakSanitizer's) run and any report reaches standard
    // error, which it shares with the program, before the program goes on: a report fails the test
    // that started the engine. One still busy (a call given up) is killed as in the program.
    if (m_idle && endedBySelf(m_pid))
        return;
#endif
    kill(m_pid, SIGKILL);
    // Gone within milliseconds once killed: its processor time and memory are given back here.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

namespace {

// Watches an engine's socket while the program serves a request of it: the transfer is aborted as
// soon as the engine is gone (or the caller's stop is raised), not when it would have ended. Its
// end wakes it at once: the answer goes to the engine without waiting for its next look.
class EngineWatch {
public:
    EngineWatch(int fd, const std::atomic<bool> *stop)
        : m_wake(eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
        , m_thread([this, fd, stop](std::stop_token ending) {
            while (!ending.stop_requested()) {
                if (stop && stop->load()) {
                    m_abort = true;
                    return;
                }
                // Without its wake (no descriptor to be had) it notices its end at the next look.
                pollfd p[2] = {{fd, POLLRDHUP, 0}, {m_wake, POLLIN, 0}};
                if (poll(p, 2, kWatchMs) > 0 && (p[0].revents & (POLLRDHUP | POLLHUP | POLLERR))) {
                    m_abort = true;
                    m_lost = true;
                    return;
                }
            }
        })
    {}
    ~EngineWatch()
    {
        m_thread.request_stop();
        if (m_wake >= 0) {
            const uint64_t one = 1;
            (void)!write(m_wake, &one, sizeof one);
        }
        m_thread.join();
        if (m_wake >= 0)
            close(m_wake);
    }
    EngineWatch(const EngineWatch &) = delete;
    EngineWatch &operator=(const EngineWatch &) = delete;
    // The flag a transfer made meanwhile ends on.
    const std::atomic<bool> *abortFlag() const { return &m_abort; }
    bool engineLost() const { return m_lost; }

private:
    std::atomic<bool> m_abort = false;
    std::atomic<bool> m_lost = false;
    const int m_wake; // readable once the watch is to end
    std::jthread m_thread; // last: it starts once the rest is there
};

} // namespace

EngineProcess::Ran EngineProcess::run(const EngineOp &op, int64_t untilMs, const std::atomic<bool> *stop,
                                      ScriptNetwork &network, int pageTimeoutMs, EngineOutcome *outcome)
{
    const std::function<bool()> stopped = [stop] { return stop && stop->load(); };
    const auto failed = [](WireResult result) {
        return result == WireResult::TimedOut ? Ran::TimedOut : Ran::Lost;
    };
    m_idle = false;
    WireResult sent = writeMessage(m_fd, encode(op), untilMs, stopped);
    if (sent != WireResult::Ok)
        return failed(sent);
    // The engine taken from those started ahead is replaced while it runs its first operation:
    // neither waits for the other.
    if (!m_replaceFor.isEmpty())
        startSpares(std::exchange(m_replaceFor, QString()));
    for (;;) {
        // What the engine sends is bounded before a byte of it is decoded, and its texts before
        // anything takes them apart: an engine that sends more is broken (or not ours).
        QByteArray message;
        const WireResult read = readMessage(m_fd, &message, kMaxEngineMessageBytes, untilMs, stopped);
        if (read != WireResult::Ok)
            return failed(read);
        const WireKind kind = kindOf(message);
        if (kind == WireKind::Done) {
            if (!decode(message, outcome) || !withinBounds(*outcome))
                return Ran::Lost;
            m_idle = true;
            return Ran::Done;
        }
        PageRequest request;
        if ((kind != WireKind::FetchPage && kind != WireKind::Download) || !decode(message, &request) ||
            !withinBounds(request))
            return Ran::Lost;
        // The engine's own time bounds the transfer, and never past the caller's.
        const int64_t end = request.deadlineMs != 0 ? std::min(request.deadlineMs, untilMs) : untilMs;
        QByteArray answer;
        {
            const EngineWatch watch(m_fd, stop);
            network.setStop(watch.abortFlag());
            answer = kind == WireKind::FetchPage ? encode(network.fetchPage(request.url, end, pageTimeoutMs))
                                                 : encode(network.download(request.url, end));
            network.setStop(stop);
            if (watch.engineLost())
                return Ran::Lost;
        }
        sent = writeMessage(m_fd, answer, untilMs, stopped);
        if (sent != WireResult::Ok)
            return failed(sent);
    }
}

} // namespace platform::browser
