// Lists many files (hard links to two small tagged fixtures, 100 to a folder), selects 10,000 of
// them in the tag editor and renames them by an expression, then undoes the rename, and prints
// both times beside a bare renameat2 loop doing the same renames over the same files. Also
// prints the longest time the window was held still during each (the event loop's longest gap)
// and the time the rename preview of the 10,000 files takes to show its first rows.
//
//   bench_editor [listed files] [renamed files]      (defaults 100000 and 10000)
#include "LinkedFiles.h"
#include "StallMeter.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaServices.h"
#include "views/editor/DlgPreviewRename.h"
#include "views/filelist/FileListFiller.h"
#include "views/filelist/FileListModel.h"
#include "views/editor/ViewEdit.h"
#include "views/filelist/ViewFiles.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#ifndef RENAME_NOREPLACE
#define RENAME_NOREPLACE (1 << 0)
#endif

namespace {

// What the rename appends to each file title.
const char kExpression[] = "<fn> r";
constexpr int kRounds = 3;
// The pause before each rename and undo, as between a user's actions.
constexpr int kPauseMs = 500;

// The best time of the rounds, with its handing-out time, and the worst stall of any round.
struct Timing {
    double best = 1e9;
    double handedOut = 0;
    double worstStallMs = 0;
    double cpuOfWorstStallMs = 0;      // the window thread's own CPU time in that stall
    double runDelayOfWorstStallMs = 0; // and its time waiting for a processor
    void add(double seconds, double handed, const StallMeter &stalls, double stallMs)
    {
        if (seconds < best) {
            best = seconds;
            handedOut = handed;
        }
        if (stallMs > worstStallMs) {
            worstStallMs = stallMs;
            cpuOfWorstStallMs = stalls.cpuOfLongestMs();
            runDelayOfWorstStallMs = stalls.runDelayOfLongestMs();
        }
    }
};

bool allAt(const std::vector<CMediaFile *> &files, const std::vector<QByteArray> &paths)
{
    for (size_t i = 0; i < files.size(); ++i) {
        if (QFile::encodeName(files[i]->GetFilePath()) != paths[i] || !QFile::exists(files[i]->GetFilePath())) {
            fprintf(stderr, "file %zu: object at %s, expected %s, %s on disk\n", i,
                    qPrintable(files[i]->GetFilePath()), paths[i].constData(),
                    QFile::exists(QFile::decodeName(paths[i])) ? "expected path exists" : "expected path missing");
            fprintf(stderr, "  object's path %s on disk; flags %x; pending '%s'\n",
                    QFile::exists(files[i]->GetFilePath()) ? "exists" : "missing", files[i]->flags(),
                    qPrintable(files[i]->GetPendingPath()));
            return false;
        }
    }
    return true;
}

// Runs the event loop until the queue has made every move. The rename and the undo hand their
// moves to the queue before they return (from a worker, the window's events going on meanwhile):
// the time they took is the handing-out time. The stall meter's timer wakes the loop at least
// every millisecond.
double waitUntilDone(CQueueThread &queue, const QElapsedTimer &clock)
{
    const double handedOut = clock.nsecsElapsed() / 1e9;
    while (queue.CountBusy() > 0)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    QCoreApplication::processEvents(); // the row refreshes the moves asked for
    return handedOut;
}

// renameat2 over the same names, to the same new names and back: the floor of what a rename
// can cost on this file system.
double bareLoop(const std::vector<QByteArray> &from, const std::vector<QByteArray> &to)
{
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < from.size(); ++i) {
        if (::renameat2(AT_FDCWD, from[i].constData(), AT_FDCWD, to[i].constData(), RENAME_NOREPLACE) != 0) {
            perror("renameat2");
            return -1;
        }
    }
    return timer.nsecsElapsed() / 1e9;
}

// Notes the moment the preview's list first paints with rows.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget *viewport, const QElapsedTimer &clock)
        : m_clock(clock)
    {
        viewport->installEventFilter(this);
    }
    double seconds = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && seconds < 0)
            seconds = m_clock.nsecsElapsed() / 1e9;
        return false;
    }

private:
    const QElapsedTimer &m_clock;
};

} // namespace

struct PrintErrors final : MediaServices::Errors {
    void report(int stringId, const QString &detail) override
    {
        fprintf(stderr, "error %d %s\n", stringId, qPrintable(detail));
    }
    void notKept(const QString &sentence) override { fprintf(stderr, "%s\n", qPrintable(sentence)); }
    void notPutBack(const QString &sentence) override { notKept(sentence); }
};

int main(int argc, char **argv)
{
    static PrintErrors errors;
    MediaServices::setErrors(&errors);
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracedApplication app(argc, argv);
    const int listed = argc > 1 ? atoi(argv[1]) : 100000;
    const int renamed = std::min(listed, argc > 2 ? atoi(argv[2]) : 10000);

    QTemporaryDir dir;
    if (!dir.isValid() || !BenchFiles::makeLinkedFiles(dir.path(), listed)) {
        fprintf(stderr, "cannot make the files\n");
        return 1;
    }
    ::sync();

    CQueueThread &queue = CQueueThread::instance();
    queue.registerAsActions();
    queue.SetPanesReady();
    CViewFiles list;
    list.findChild<FileListFiller *>()->setTagReading(FileListFiller::TagReading::ScanThread);
    list.resize(1200, 800);
    list.show();
    CViewEdit editor;
    editor.resize(420, 330);
    editor.show();
    QCoreApplication::processEvents();

    QElapsedTimer clock;
    clock.start();
    list.OpenFolder(dir.path(), true);
    waitForIdleQueue(queue, std::chrono::minutes(30));
    QCoreApplication::processEvents();
    const double listing = clock.nsecsElapsed() / 1e9;
    if (list.fileModel().rowCount() != listed) {
        fprintf(stderr, "%d files listed of %d\n", list.fileModel().rowCount(), listed);
        return 1;
    }

    // The first rows are selected; the editor takes them in selection order.
    const FileListModel &model = list.fileModel();
    list.selectionModel()->select(QItemSelection(model.index(0, 0), model.index(renamed - 1, 0)),
                                  QItemSelectionModel::Select | QItemSelectionModel::Rows);
    QCoreApplication::processEvents();
    const std::vector<CMediaFile *> files = editor.selection().files();
    if (int(files.size()) != renamed) {
        fprintf(stderr, "%zu files selected of %d\n", files.size(), renamed);
        return 1;
    }
    std::vector<QByteArray> before, after;
    for (const CMediaFile *file : files) {
        before.push_back(QFile::encodeName(file->GetFilePath()));
        after.push_back(QFile::encodeName(file->GetFilePath(false) + QStringLiteral(" r.") +
                                          file->GetField(FieldExtension)));
    }

    // The preview of the whole selection, as the rename shows it.
    double previewFirstRows = -1;
    {
        clock.restart();
        CDlgPreviewRename preview(QString::fromLatin1(kExpression), files, nullptr);
        FirstPaint paint(preview.findChild<QTableView *>(QStringLiteral("PreviewList"))->viewport(), clock);
        preview.show();
        while (paint.seconds < 0 && clock.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        previewFirstRows = paint.seconds;
    }

    // The media file's own move called directly, one after another, without the queue: what
    // the rename costs beyond the bare call before any queueing.
    clock.restart();
    for (size_t i = 0; i < files.size(); ++i)
        files[i]->MoveOrCopy(QFile::decodeName(after[i]), true);
    const double directRename = clock.nsecsElapsed() / 1e9;
    for (size_t i = 0; i < files.size(); ++i)
        files[i]->MoveOrCopy(QFile::decodeName(before[i]), true);
    // Each file keeps the path it was read from, so the undo below still leads back there.
    QCoreApplication::processEvents();

    // Best of a few rounds for each figure: the machine may be busy with other work.
    StallMeter stalls;
    editor.hooks().renamePreview = [](const QString &, const std::vector<CMediaFile *> &) { return true; };
    Timing rename, undo;
    bool allMoved = true;
    app.tracing = true;
    for (int round = 0; round < kRounds; ++round) {
        BenchHolds::pause(kPauseMs);
        clock.restart();
        stalls.start();
        editor.RenameSelection(QString::fromLatin1(kExpression));
        const double renameHandedOut = waitUntilDone(queue, clock);
        rename.add(clock.nsecsElapsed() / 1e9, renameHandedOut, stalls, stalls.stopMs());
        allMoved = allMoved && allAt(files, after);

        BenchHolds::pause(kPauseMs);
        clock.restart();
        stalls.start();
        editor.RevertField(FieldFileName);
        const double undoHandedOut = waitUntilDone(queue, clock);
        undo.add(clock.nsecsElapsed() / 1e9, undoHandedOut, stalls, stalls.stopMs());
        allMoved = allMoved && allAt(files, before);
    }
    app.tracing = false;

    ::sync();
    double bareRename = 1e9, bareUndo = 1e9;
    for (int round = 0; round < kRounds; ++round) {
        bareRename = std::min(bareRename, bareLoop(before, after));
        bareUndo = std::min(bareUndo, bareLoop(after, before));
    }

    printf("%d files listed in %.2f s; %d of them renamed by \"%s\", best of %d rounds\n", listed, listing,
           renamed, kExpression, kRounds);
    printf("  preview, first rows shown: %.3f s   (target within 0.3 s)\n", previewFirstRows);
    printf("  rename: %.3f s, bare renameat2 loop %.3f s, ratio %.2f   (target within 3)\n", rename.best,
           bareRename, rename.best / bareRename);
    printf("  undo:   %.3f s, bare renameat2 loop %.3f s, ratio %.2f   (target within 3)\n", undo.best,
           bareUndo, undo.best / bareUndo);
    printf("  handed to the queue after: rename %.3f s, undo %.3f s; the file's own move called directly, "
           "without the queue: %.3f s\n",
           rename.handedOut, undo.handedOut, directRename);
    printf(
        "  longest hold of the window in any round: rename %.1f ms, undo %.1f ms   (target within 100 ms)\n",
        rename.worstStallMs, undo.worstStallMs);
    printf("  of those holds, the window's thread ran (its CPU time) / waited for a processor: rename %.1f / %.1f "
           "ms, undo %.1f / %.1f ms\n",
           rename.cpuOfWorstStallMs, rename.runDelayOfWorstStallMs, undo.cpuOfWorstStallMs,
           undo.runDelayOfWorstStallMs);
    printf("  every file at its new name after each rename and back after each undo: %s\n",
           allMoved ? "yes" : "NO");
    fflush(stdout);
    queue.StopThreads();
    return allMoved ? 0 : 1;
}
