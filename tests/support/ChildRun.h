#pragma once
// A piece of work that may hang or crash, run in a child process: it fails a test instead of
// holding or ending the whole suite.
//
// The child is this test program started again (fork, then exec at once) running one disabled
// test of its own, the work's. A child forked from the threaded test and left running would start
// with every lock another thread held at the fork held for good (AddressSanitizer's allocator
// lock, taken by a test server's thread, say), and its first thread would wait on it forever.
#include "ProgramRun.h"

#include <QCoreApplication>
#include <QStringList>

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <sys/resource.h>
#include <unistd.h>

// What the work did in the child.
struct ChildOutcome {
    bool finished = false; // ended by itself within the limit
    bool exitedNormally = false;
    int status = 0;     // exit code, or the signal that ended it
    std::string output; // what the work answered
    // What the child, and any process it started that shares its standard error (a page engine),
    // wrote there: a sanitizer's report among it.
    std::string standardError;
};

namespace childrun {

constexpr const char *kArguments = "PLINTOR_CHILD_ARGUMENTS";
constexpr char kSeparator = '\x1f';
constexpr const char *kAnswerStart = "<child-answer>";
constexpr const char *kAnswerEnd = "</child-answer>";

} // namespace childrun

// Makes an allocation that would take the process's address space past `bytes` fail. Sanitizer
// builds, which reserve vast address ranges, go without it. Async-signal-safe.
inline void limitAddressSpace(size_t bytes)
{
#if defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define PLINTOR_CHILD_SANITIZED
#endif
#endif
#if !defined(__SANITIZE_ADDRESS__) && !defined(__SANITIZE_THREAD__) && !defined(PLINTOR_CHILD_SANITIZED)
    const rlimit limit{bytes, bytes};
    setrlimit(RLIMIT_AS, &limit);
#else
    (void)bytes;
#endif
}

// Runs the disabled test `childTest` ("Suite.DISABLED_Name") of this program in a child and
// waits at most `limitMs` for it; a child still running then is killed. The child test reads
// `arguments` with childArguments() and hands its text (keep it small) back with answerParent().
// A `memoryLimit` (bytes of address space, see limitAddressSpace) makes a runaway allocation fail
// in the child instead of swamping the machine.
inline ChildOutcome runChildTest(int limitMs, const char *childTest, const QStringList &arguments,
                                 size_t memoryLimit = 0)
{
    ProgramOptions options;
    options.environment = {
        {QString::fromLatin1(childrun::kArguments), arguments.join(QChar::fromLatin1(childrun::kSeparator))}};
    options.limitMs = limitMs;
    if (memoryLimit != 0)
        options.inChild = [memoryLimit] { limitAddressSpace(memoryLimit); };
    const ProgramResult result =
        runProgram(QCoreApplication::applicationFilePath(),
                   {QStringLiteral("--gtest_also_run_disabled_tests"),
                    QStringLiteral("--gtest_filter=") + QString::fromLatin1(childTest)},
                   options);
    ChildOutcome outcome;
    if (!result.started) {
        outcome.output = "not started: " + result.whyNotStarted.toStdString();
        return outcome;
    }
    outcome.finished = result.ended && !result.timedOut;
    outcome.exitedNormally = outcome.finished && !result.crashed;
    outcome.status = result.crashed ? result.signal : result.exitCode;
    outcome.standardError = result.err.toStdString();
    const std::string out = result.out.toStdString();
    const size_t start = out.find(childrun::kAnswerStart);
    const size_t end = out.rfind(childrun::kAnswerEnd);
    if (start != std::string::npos && end != std::string::npos && end >= start)
        outcome.output = out.substr(start + std::strlen(childrun::kAnswerStart),
                                    end - start - std::strlen(childrun::kAnswerStart));
    else if (outcome.exitedNormally) // the child test failed before it answered: say why
        outcome.output = "no answer: " + out + result.err.toStdString();
    return outcome;
}

// In a child test: what runChildTest passed. A child test run by itself (not by runChildTest)
// gets none and should skip.
inline QStringList childArguments()
{
    if (!qEnvironmentVariableIsSet(childrun::kArguments))
        return {};
    return qEnvironmentVariable(childrun::kArguments).split(QChar::fromLatin1(childrun::kSeparator));
}

// In a child test: hands `text` to the parent and ends the child at once, leaving any work the
// machine left behind to the end of the process.
[[noreturn]] inline void answerParent(const std::string &text)
{
    const std::string message = childrun::kAnswerStart + text + childrun::kAnswerEnd;
    size_t done = 0;
    while (done < message.size()) {
        const ssize_t n = write(1, message.data() + done, message.size() - done);
        if (n <= 0)
            break;
        done += size_t(n);
    }
    _exit(0);
}
