#include "platform/browser/engine/EngineRun.h"

#include "platform/browser/engine/EngineSandbox.h"
#include "platform/browser/engine/PageMachine.h"
#include "platform/browser/wire/EngineWire.h"

#include <cstdio>
#include <cstring>
#include <ctime>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

using namespace platform::browser;

namespace {

constexpr int kProgramFd = 3;

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLINTOR_ENGINE_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLINTOR_ENGINE_SANITIZED
#endif

// Address space for the engine: a script's heap is capped at 256 MiB and a page at 16 MiB, and
// what the parse and the engine build from them stays well inside this.
constexpr rlim_t kAddressSpaceBytes = rlim_t(2) * 1024 * 1024 * 1024;

void setLimit(int resource, rlim_t value)
{
    const rlimit limit{value, value};
    setrlimit(resource, &limit);
}

[[noreturn]] void lostProgram()
{
    _exit(0);
}

// Pages and downloads come from the program, asked for over the socket.
class ProgramNetwork : public PageNetwork {
public:
    PageFetch fetchPage(const QString &url, int64_t deadlineMs) override
    {
        QByteArray reply = ask(encode(WireKind::FetchPage, PageRequest{url, deadlineMs}));
        PageFetch fetch;
        if (kindOf(reply) != WireKind::PageFetched || !decode(reply, &fetch))
            lostProgram();
        return fetch;
    }

    DownloadAnswer download(const QString &url, int64_t deadlineMs) override
    {
        QByteArray reply = ask(encode(WireKind::Download, PageRequest{url, deadlineMs}));
        DownloadAnswer answer;
        if (kindOf(reply) != WireKind::Downloaded || !decode(reply, &answer))
            lostProgram();
        return answer;
    }

private:
    static QByteArray ask(const QByteArray &request)
    {
        QByteArray reply;
        if (writeMessage(kProgramFd, request) != WireResult::Ok ||
            readMessage(kProgramFd, &reply, kMaxProgramMessageBytes) != WireResult::Ok)
            lostProgram();
        return reply;
    }
};

// Asked for nothing: the warm-up's page is about:blank and its script asks for no page.
class NoNetwork : public PageNetwork {
public:
    PageFetch fetchPage(const QString &, int64_t) override { return {}; }
    DownloadAnswer download(const QString &, int64_t) override { return {}; }
};

// A page and a call of the engine's own, run once while it waits for its start (an engine is
// mostly started ahead, before a lookup needs it): the code and the data of a page's parse, its
// document and the script compiler are then in memory when the lookup's first operation comes,
// which otherwise pays for them (ten milliseconds, several times that on a busy computer).
void warmUp()
{
    NoNetwork network;
    PageMachine machine(ScriptMachineLimits(), QString(), network, QString());
    if (machine.LoadScript(QStringLiteral("function warm(a) { return document.body ? [a, 'b'].join() : a; }")))
        (void)machine.Eval(QStringLiteral("warm(1);"), nullptr, 0);
}

int serve(PlintorJavascriptNativeMethods::TraceHook trace)
{
    warmUp();
    QByteArray message;
    EngineStart start;
    if (readMessage(kProgramFd, &message, kMaxProgramMessageBytes) != WireResult::Ok ||
        kindOf(message) != WireKind::Start)
        return 2;
    // The version goes back whatever came: a program of another build learns why it is refused.
    const bool understood = decode(message, &start);
    if (writeMessage(kProgramFd, encodeReady()) != WireResult::Ok || !understood)
        return understood ? 0 : 2;
    ProgramNetwork network;
    PageMachine machine(start.limits, start.script, network, start.agent, trace);
    for (;;) {
        if (readMessage(kProgramFd, &message, kMaxProgramMessageBytes) != WireResult::Ok)
            return 0; // the machine is gone
        EngineOp op;
        if (!decode(message, &op))
            return 2;
        EngineOutcome outcome;
        const QString scriptBefore = machine.script();
        machine.setOperationEnd(op.operationEndMs);
        switch (op.kind) {
        case WireKind::LoadScript:
            outcome.ok = machine.LoadScript(op.text);
            break;
        case WireKind::LoadPage:
            outcome.ok = machine.LoadPage(op.text);
            break;
        case WireKind::Eval:
            outcome.code = machine.Eval(op.text, op.wantsAnswer ? &outcome.answer : nullptr, op.depth);
            outcome.ok = true;
            break;
        default:
            return 2;
        }
        machine.setOperationEnd(0);
        // The machine's texts quote the script's (an error's message): only their start goes.
        outcome.lastError = machine.lastError().left(kMaxErrorChars);
        if (machine.script().isEmpty() && !scriptBefore.isEmpty())
            outcome.script = EngineOutcome::Script::Forgotten;
        else if (machine.script() != scriptBefore)
            outcome.script = EngineOutcome::Script::OpText;
        outcome.timings = machine.timings;
        if (writeMessage(kProgramFd, encode(outcome)) != WireResult::Ok)
            return 0;
    }
}

} // namespace

int runPageEngine(int argc, char **argv, PlintorJavascriptNativeMethods::TraceHook trace)
{
    if (argc < 2 || std::strcmp(argv[1], "--page-engine") != 0 || fcntl(kProgramFd, F_GETFD) < 0) {
        std::fprintf(stderr, "plintor-page-engine: Plintor starts this program for its lookups\n");
        return 2;
    }
    // A program that ended without ending its engine (a crash) leaves it with another parent: an
    // engine busy in a step that never returns would otherwise run on.
    const pid_t parent = getppid();
    std::thread([parent] {
        for (;;) {
            sleep(1);
            if (getppid() != parent)
                _exit(0);
        }
    }).detach();
    // Local time is read once here, while files may still be opened.
    tzset();
    const time_t now = time(nullptr);
    tm local{};
    localtime_r(&now, &local);
    setLimit(RLIMIT_CORE, 0);
    // The sanitizers' own work needs files (their reports read the process's maps) and far more
    // address space: their builds run the engine unconfined, as the test helpers run.
#ifndef PLINTOR_ENGINE_SANITIZED
    setLimit(RLIMIT_AS, kAddressSpaceBytes);
    setLimit(RLIMIT_NOFILE, kProgramFd + 1);
    QString whyNot;
    if (!confineEngine(&whyNot)) {
        // Unconfined, it does not run: the program says the engine did not start.
        return 2;
    }
#endif
    return serve(trace);
}
