// Starts the real plintor binary and prints how long it takes to show its window, beside a bare
// Qt program that shows an empty main window; then starts it on a folder of 100,000 MP3 files
// (real copies of a small tagged fixture), waits until the list is filled, closes it as a
// session manager would (SIGTERM closes the window cleanly) and prints how long the exit takes.
// Plintor runs with QT_QPA_PLATFORM=offscreen, its settings in a temporary folder, and
// PLINTOR_TRACE set, which makes it say on standard error when its window first paints and when
// a list is filled.
//
//   bench_app [files]       files in the folder, 100,000 by default
//
// PLINTOR_BENCH_DIR chooses where the files are made (the temporary folder by default).
#include "ChildProcess.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

struct StartTimes {
    double painted = -1; // from the start to the first paint of the window
    double closed = -1;  // from the close to the end of the process
    double cpu = 0;
};

// Starts the program, waits for its window, closes it (the bare window closes itself).
StartTimes startOnce(const std::string &binary, const QString &home, bool closeIt)
{
    StartTimes times;
    Child child({binary}, environmentWith(home.toStdString()));
    if (!child.running())
        return times;
    const double painted = child.waitForLine("plintor: window painted", 60);
    if (painted < 0)
        return times;
    times.painted = painted - child.started;
    const double closing = now();
    if (closeIt)
        child.terminate();
    const double ended = child.finish();
    times.closed = ended < 0 ? -1 : ended - closing;
    times.cpu = child.cpuSeconds;
    return times;
}

void benchStart(const QString &home)
{
    constexpr int kRuns = 7;
    std::vector<double> bare, plintor, plintorClose, plintorCpu, bareCpu;
    startOnce(PLINTOR_BINARY, home, true); // the first start writes the settings
    for (int i = 0; i < kRuns; ++i) {
        const StartTimes b = startOnce(BARE_WINDOW_BINARY, home, false);
        const StartTimes p = startOnce(PLINTOR_BINARY, home, true);
        bare.push_back(b.painted);
        bareCpu.push_back(b.cpu);
        plintor.push_back(p.painted);
        plintorClose.push_back(p.closed);
        plintorCpu.push_back(p.cpu);
    }
    printf("Start to a painted window (median of %d, best in brackets):\n", kRuns);
    printf("  bare Qt main window  %.3f s (%.3f s); the whole process %.3f s of CPU\n", median(bare),
           *std::min_element(bare.begin(), bare.end()), median(bareCpu));
    printf(
        "  plintor, empty list  %.3f s (%.3f s) = %.2f x the bare window; closed %.3f s after SIGTERM; the "
        "whole process %.3f s of CPU\n",
        median(plintor), *std::min_element(plintor.begin(), plintor.end()), median(plintor) / median(bare),
        median(plintorClose), median(plintorCpu));
    fflush(stdout);
}

bool makeFiles(const QString &folder, int count)
{
    const QString source = QStringLiteral(PLINTOR_TEST_DATA "/tagged.mp3");
    if (!QDir().mkpath(folder))
        return false;
    for (int i = 0; i < count; ++i)
        if (!QFile::copy(source, QStringLiteral("%1/%2.mp3").arg(folder).arg(i, 6, 10, QLatin1Char('0'))))
            return false;
    return true;
}

int benchExit(const QString &home, int count)
{
    const QString base = qEnvironmentVariableIsEmpty("PLINTOR_BENCH_DIR")
                             ? QDir::tempPath()
                             : qEnvironmentVariable("PLINTOR_BENCH_DIR");
    QTemporaryDir dir(base + QStringLiteral("/bench_app-XXXXXX"));
    const QString folder = dir.path() + QStringLiteral("/music");
    if (!dir.isValid() || !makeFiles(folder, count)) {
        fprintf(stderr, "cannot make the files under %s\n", qPrintable(base));
        return 1;
    }
    ::sync();
    int failures = 0;
    const std::string filled = "plintor: list filled, " + std::to_string(count) + " files";
    for (int round = 0; round < 3; ++round) {
        Child child({PLINTOR_BINARY, folder.toStdString()}, environmentWith(home.toStdString()));
        const double listed = child.waitForLine(filled, 600);
        if (listed < 0) {
            fprintf(stderr, "plintor did not report the list filled\n");
            return 1;
        }
        const double closing = now();
        child.terminate();
        const double ended = child.finish();
        if (ended < 0 || !child.exitedCleanly)
            ++failures;
        printf("  %d files in one folder: started, listed and read in %.2f s; exited %.3f s after SIGTERM "
               "(target: within 1 s)%s; the whole process %.2f s of CPU\n",
               count, listed - child.started, ended - closing, child.exitedCleanly ? "" : ", NOT CLEANLY",
               child.cpuSeconds);
        fflush(stdout);
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir home;
    if (!home.isValid())
        return 1;
    benchStart(home.path());
    printf("Exit after a filled list:\n");
    fflush(stdout);
    return benchExit(home.path(), count);
}
