#include "platform/browser/EngineProcess.h"

#include "platform/browser/PageEngine.h"
#include "platform/browser/ScriptHeap.h"
#include "platform/browser/ScriptNetwork.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

namespace platform::browser {
namespace {

// The descriptor the engine finds its socket on (PageEngineMain.cpp).
constexpr int kEngineFd = 3;
// How long an engine may take to load: a few hundredths of a second on an idle computer.
constexpr int kStartMs = 10000;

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
        *whyNot = QStringLiteral("the page engine cannot be started: %1").arg(QString::fromLocal8Bit(strerror(errno)));
        return std::nullopt;
    }
    // posix_spawn, not a fork of this threaded process: the engine is a new program from its first
    // instruction, and nothing but what is named here crosses into it.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], kEngineFd);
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
    const int spawned = posix_spawn(&pid, program.constData(), &actions, &attributes, argv, environ);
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

// One engine started ahead for the next machine that needs one: its program's loading (most of
// an engine's start) is then done before a lookup waits for it.
std::mutex g_spareMutex;
std::optional<Spawned> g_spare; // guarded by g_spareMutex

std::optional<Spawned> takeSpare(const QString &program)
{
    std::optional<Spawned> spare;
    {
        std::lock_guard lock(g_spareMutex);
        spare = std::exchange(g_spare, std::nullopt);
    }
    // One started for another program, or that ended meanwhile, is of no use.
    if (spare && (spare->program != program || waitpid(spare->pid, nullptr, WNOHANG) != 0)) {
        endSpawned(*spare);
        spare.reset();
    }
    return spare;
}

void startSpare(const QString &program)
{
    QString whyNot;
    std::optional<Spawned> spare = spawnEngine(program, &whyNot);
    if (!spare)
        return;
    std::unique_lock lock(g_spareMutex);
    if (g_spare) {
        lock.unlock();
        endSpawned(*spare);
        return;
    }
    g_spare = spare;
}

} // namespace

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
    startSpare(program);
    std::unique_ptr<EngineProcess> engine(new EngineProcess(spawned->pid, spawned->fd));
    // The engine reads its start first; a socket buffer holds it unless the script is long, and
    // then the engine is reading it.
    const int64_t until = steadyNowMs() + kStartMs;
    const std::function<bool()> stopped = [stop] { return stop && stop->load(); };
    QByteArray ready;
    if (writeMessage(engine->m_fd, encode(start), until, stopped) != WireResult::Ok ||
        readMessage(engine->m_fd, &ready, until, stopped) != WireResult::Ok || kindOf(ready) != WireKind::Ready) {
        *whyNot = QStringLiteral("the page engine %1 did not start").arg(program);
        return nullptr;
    }
    return engine;
}

EngineProcess::~EngineProcess()
{
    close(m_fd);
    kill(m_pid, SIGKILL);
    // Gone within milliseconds once killed: its processor time and memory are given back here.
    while (waitpid(m_pid, nullptr, 0) < 0 && errno == EINTR) {
    }
}

EngineProcess::Ran EngineProcess::run(const EngineOp &op, int64_t untilMs, const std::atomic<bool> *stop,
                                      ScriptNetwork &network, int pageTimeoutMs, EngineOutcome *outcome)
{
    const std::function<bool()> stopped = [stop] { return stop && stop->load(); };
    const auto failed = [](WireResult result) {
        return result == WireResult::TimedOut ? Ran::TimedOut : Ran::Lost;
    };
    WireResult sent = writeMessage(m_fd, encode(op), untilMs, stopped);
    if (sent != WireResult::Ok)
        return failed(sent);
    for (;;) {
        QByteArray message;
        const WireResult read = readMessage(m_fd, &message, untilMs, stopped);
        if (read != WireResult::Ok)
            return failed(read);
        switch (kindOf(message)) {
        case WireKind::Done:
            return decode(message, outcome) ? Ran::Done : Ran::Lost;
        case WireKind::FetchPage: {
            PageRequest request;
            if (!decode(message, &request))
                return Ran::Lost;
            // The engine's own time bounds the transfer, and never past the caller's.
            const int64_t end = request.deadlineMs != 0 ? std::min(request.deadlineMs, untilMs) : untilMs;
            sent = writeMessage(m_fd, encode(network.fetchPage(request.url, end, pageTimeoutMs)), untilMs,
                                stopped);
            break;
        }
        case WireKind::Download: {
            PageRequest request;
            if (!decode(message, &request))
                return Ran::Lost;
            const int64_t end = request.deadlineMs != 0 ? std::min(request.deadlineMs, untilMs) : untilMs;
            sent = writeMessage(m_fd, encode(network.download(request.url, end)), untilMs, stopped);
            break;
        }
        default:
            return Ran::Lost;
        }
        if (sent != WireResult::Ok)
            return failed(sent);
    }
}

} // namespace platform::browser
