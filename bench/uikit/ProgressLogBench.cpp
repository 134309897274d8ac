// Appends lines to a shown progress log from four worker threads while the UI thread runs its
// event loop, and prints how long it took until every line was in the log and the longest time
// the UI thread went without serving a 1-ms timer (its longest stall). Run for each line count
// given (10,000 and 100,000 by default) so that the growth with the count shows.
//
//   bench_progress_log [lines...]
//   bench_progress_log --hold MS [lines]   then shows a log of that many lines (2,000 by default)
//                                          part way through its work for MS milliseconds, for a
//                                          screenshot (scripts/screenshot-progress)
//
// Runs offscreen unless QT_QPA_PLATFORM says otherwise.
#include "uikit/DlgProgressLog.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPlainTextEdit>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kThreads = 4;

struct Figures {
    double totalMs = 0;   // from the first line to the last one shown
    double writersMs = 0; // until every worker had handed over its lines
    double longestStallMs = 0;
};

Figures run(int lines)
{
    MiscMFC::CDlgProgressLog dialog;
    dialog.Start(QStringLiteral("Audio File Encoder"), false);
    auto *log = dialog.findChild<QPlainTextEdit *>(QStringLiteral("c1200"));
    QCoreApplication::processEvents();

    Figures figures;
    QElapsedTimer clock;
    QElapsedTimer sinceTick;
    QEventLoop loop;
    QTimer ticker;
    ticker.setTimerType(Qt::PreciseTimer);
    ticker.setInterval(1);
    QObject::connect(&ticker, &QTimer::timeout, &loop, [&] {
        figures.longestStallMs = std::max(figures.longestStallMs, sinceTick.nsecsElapsed() / 1e6);
        sinceTick.restart();
        // The log holds one block more than its lines: the empty one after the last break.
        if (log->blockCount() - 1 >= lines)
            loop.quit();
    });

    clock.start();
    sinceTick.start();
    ticker.start();
    std::vector<std::thread> writers;
    std::atomic<int> writing{kThreads};
    std::atomic<qint64> writersDoneNs{0};
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([&, t] {
            for (int i = t; i < lines; i += kThreads)
                dialog.Log(
                    QStringLiteral("worker %1: converted track %2 of the album to MP3\r\n").arg(t).arg(i));
            if (writing.fetch_sub(1) == 1)
                writersDoneNs.store(clock.nsecsElapsed());
        });
    }
    loop.exec();
    figures.totalMs = clock.nsecsElapsed() / 1e6;
    figures.writersMs = writersDoneNs.load() / 1e6;
    for (std::thread &writer : writers)
        writer.join();
    return figures;
}

// A log as a user sees it during a conversion, kept on screen for `ms` milliseconds.
void hold(int ms, int lines)
{
    MiscMFC::CDlgProgressLog dialog;
    dialog.Start(QStringLiteral("Audio File Encoder"), false);
    dialog.resize(560, 340);
    for (int i = 1; i <= lines; ++i)
        dialog.Log(
            QStringLiteral("Track %1 - Late Sessions.flac -> Track %1 - Late Sessions.mp3: done\r\n").arg(i));
    dialog.SetProgress(0, 3, 4);
    dialog.SetProgress(1, 1, 3);
    dialog.SetStatusText(QStringLiteral("Converting: Track %1 - Late Sessions.flac").arg(lines + 1));
    // Ending the run closes the window, which asks before it cancels work that still runs.
    QTimer::singleShot(ms, qApp, [&dialog] {
        dialog.Finish(QString(), QStringLiteral("Close"));
        QCoreApplication::quit();
    });
    QCoreApplication::exec();
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    if (argc >= 3 && std::string(argv[1]) == "--hold") {
        hold(std::atoi(argv[2]), argc >= 4 ? std::max(1, std::atoi(argv[3])) : 2000);
        return 0;
    }
    std::vector<int> counts;
    for (int i = 1; i < argc; ++i)
        counts.push_back(std::max(1, std::atoi(argv[i])));
    if (counts.empty())
        counts = {10000, 100000};

    std::printf("%10s %12s %12s %14s %16s\n", "lines", "total ms", "writers ms", "us per line",
                "longest stall ms");
    for (int lines : counts) {
        const Figures f = run(lines);
        std::printf("%10d %12.1f %12.1f %14.2f %16.1f\n", lines, f.totalMs, f.writersMs,
                    f.totalMs * 1000 / lines, f.longestStallMs);
    }
    return 0;
}
