#include "platform/browser/JavascriptMachine.h"

#include "FaultEngine.h"
#include "HttpTestServer.h"
#include "ScriptMachineHand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include <signal.h>

// The page engine holds nothing but its socket to the program: no other descriptor, no
// environment, and whatever native code it runs can open no file or socket and start nothing.

namespace {

#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLINTOR_TEST_SANITIZED
#endif
#endif
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PLINTOR_TEST_SANITIZED
#endif

constexpr const char *kReturn =
    "function Ret(c, t) { document.body._returnCode = c; document.body._returnText = t; }\n";

// What Plintor.trace(text) answers in the tests' engine, in brackets.
QString traced(const char *text)
{
    CJavascriptMachine machine;
    if (!machine.LoadScript(QString::fromLatin1(kReturn)))
        return QStringLiteral("no script: ") + machine.lastError();
    QString answer;
    const int code = machine.Eval(QStringLiteral("Ret(2, '[' + Plintor.trace(%1) + ']');")
                                      .arg(MakeScriptStringLiteral(QLatin1String(text))),
                                  &answer);
    return code == 2 ? answer : QStringLiteral("code %1: %2").arg(code).arg(machine.lastError());
}

} // namespace

// A native step that frees descriptors below the engine's limit and then opens a file, makes a
// socket, connects the one it has elsewhere or starts a process: each is refused.
TEST(EngineBoundary, ANativeStepCannotOpenAFileOrASocketInsideTheEngine)
{
#ifdef PLINTOR_TEST_SANITIZED
    GTEST_SKIP() << "the sanitizers' builds run the engine unconfined";
#endif
    const FaultEngine faults;
    EXPECT_EQ(traced(kTryToEscape).toStdString(),
              "[open: EPERM; openat: EPERM; socket: EPERM; unix socket: EPERM; connect: EPERM; fork: EPERM]");
}

// The engine starts with its socket alone and no environment (a sanitizer build keeps standard
// error and the sanitizers' settings, so that a report of the engine reaches its test).
TEST(EngineBoundary, TheEngineHasItsSocketAloneAndNoEnvironment)
{
    const FaultEngine faults;
    // The program's environment holds what it must not hand on: here a variable of the test's.
    qputenv("PLINTOR_TEST_NOT_FOR_THE_ENGINE", "secret");
#ifdef PLINTOR_TEST_SANITIZED
    EXPECT_EQ(traced(kDescriptors).toStdString(), "[2 3]");
    EXPECT_FALSE(traced(kEnvironment).contains(QStringLiteral("PLINTOR_TEST_NOT_FOR_THE_ENGINE")));
#else
    EXPECT_EQ(traced(kDescriptors).toStdString(), "[3]");
    EXPECT_EQ(traced(kEnvironment).toStdString(), "[(none)]");
#endif
    qunsetenv("PLINTOR_TEST_NOT_FOR_THE_ENGINE");
}

// An engine that ends (a crash, a kill) while the program makes a download for it is noticed
// within a second or two (libcurl looks at its abort flag about once a second on a silent
// connection), not when the download would have ended: the call answers that the engine ended,
// and the download is given up.
TEST(EngineBoundary, AnEngineEndedWhileItsDownloadIsMadeIsNoticedAtOnce)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    TestRoute silent;
    silent.stall = true;
    server.setRoute("/stall", silent);
    CJavascriptMachine::Limits limits;
    limits.hostSpacingMs = 0;
    limits.scriptTimeoutMs = 20000;
    CJavascriptMachine machine(limits);
    machine.setLocalTargetsAllowed(true);
    platform::http::HttpOptions http;
    http.totalTimeoutMs = 15000;
    machine.setHttpOptions(http);
    ASSERT_TRUE(machine.LoadScript(QString::fromLatin1(kReturn)));
    const pid_t engine = ScriptMachineHand::engine(machine);
    ASSERT_NE(engine, 0);
    std::chrono::steady_clock::time_point killed;
    std::thread killer([&] {
        while (server.hits("/stall") == 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        killed = std::chrono::steady_clock::now();
        kill(engine, SIGKILL);
    });
    const int code = machine.Eval(QStringLiteral("Plintor.download(%1); Ret(2, 'came');")
                                      .arg(MakeScriptStringLiteral(server.url(QStringLiteral("/stall")))));
    const auto answered = std::chrono::steady_clock::now();
    killer.join();
    EXPECT_EQ(code, CJavascriptMachine::kScriptError);
    EXPECT_EQ(machine.lastError().toStdString(),
              "-30 Script Error: \"the page engine ended unexpectedly\"\n");
    EXPECT_LT(std::chrono::duration_cast<std::chrono::milliseconds>(answered - killed).count(), 2000);
}
