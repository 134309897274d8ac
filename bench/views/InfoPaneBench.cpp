// Lists many files (hard links to two small tagged fixtures, 100 to a folder), selects all of
// them in the tag editor and prints how long one refresh of each of the info pane's pages takes,
// painted once. The More values and the pictures are read off the UI thread the first time: for
// those pages it prints the first refresh, how long the reading took, the longest the UI thread
// was busy at a stretch meanwhile, and a refresh once everything is in memory. While the More
// values are read it also prints the longest single event the tag editor handled (its rows
// recomputed for the selection) and the longest of any other receiver.
//
//   bench_info_pane [listed files]      (default 100000)
#include "LinkedFiles.h"
#include "actions/QueueThread.h"
#include "views/filelist/FileListFiller.h"
#include "views/filelist/FileListModel.h"
#include "views/info/PictureCache.h"
#include "views/info/ViewDyn.h"
#include "views/editor/ViewEdit.h"
#include "views/filelist/ViewFiles.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>

#include <time.h>
#include <unistd.h>

namespace {

// Times each event delivered on the UI thread in the thread's own CPU time, keeping the longest
// one of the tag editor (its widget and its named timers) and of anything else.
class TimedApplication final : public QApplication {
public:
    using QApplication::QApplication;
    struct Longest {
        double cpuMs = 0;
        QString what;
    };
    Longest editor, other;
    bool timing = false;

    bool notify(QObject *receiver, QEvent *event) override
    {
        if (!timing || m_depth > 0)
            return QApplication::notify(receiver, event);
        ++m_depth;
        timespec before{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &before);
        const bool result = QApplication::notify(receiver, event);
        timespec after{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &after);
        --m_depth;
        const double ms = (after.tv_sec - before.tv_sec) * 1e3 + (after.tv_nsec - before.tv_nsec) / 1e6;
        const bool ofEditor =
            receiver->objectName().startsWith(QLatin1String("editorRows")) || qobject_cast<CViewEdit *>(receiver);
        Longest &longest = ofEditor ? editor : other;
        if (ms > longest.cpuMs) {
            longest.cpuMs = ms;
            longest.what = QStringLiteral("%1 \"%2\", event %3")
                               .arg(QLatin1String(receiver->metaObject()->className()), receiver->objectName())
                               .arg(int(event->type()));
        }
        return result;
    }

private:
    int m_depth = 0;
};

QTableView *moreList(CViewDyn &pane)
{
    return pane.findChild<QTableView *>(QStringLiteral("MoreList"));
}

// One refresh of the current page, painted at once, in milliseconds.
double refreshMs(CViewDyn &pane)
{
    QElapsedTimer clock;
    clock.start();
    pane.UpdateSelectionInfo(1);
    pane.repaint();
    if (moreList(pane)->isVisible())
        moreList(pane)->repaint();
    return clock.nsecsElapsed() / 1e6;
}

// Runs the event loop until `done`: the time it took, and the longest single pass of the loop
// (how long the UI thread was busy at a stretch).
// The longest is also taken in the UI thread's own CPU time, which a loaded machine's
// preemption does not stretch.
struct Waited {
    double ms = 0;
    double longestMs = 0;
    double longestCpuMs = 0;
};
double threadCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return now.tv_sec * 1e3 + now.tv_nsec / 1e6;
}
template <typename Done> Waited waitUntil(Done done)
{
    Waited waited;
    QElapsedTimer clock;
    clock.start();
    while (!done() && clock.elapsed() < 30 * 60 * 1000) {
        QElapsedTimer pass;
        pass.start();
        const double cpu = threadCpuMs();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        waited.longestMs = std::max(waited.longestMs, pass.nsecsElapsed() / 1e6);
        waited.longestCpuMs = std::max(waited.longestCpuMs, threadCpuMs() - cpu);
        if (pass.elapsed() < 1)
            usleep(500);
    }
    waited.ms = clock.nsecsElapsed() / 1e6;
    return waited;
}

bool moreValuesIn(CViewDyn &pane)
{
    const QAbstractItemModel &model = *moreList(pane)->model();
    for (int row = 0; row < std::min(model.rowCount(), 12); ++row)
        if (!(model.flags(model.index(row, 1)) & Qt::ItemIsEditable))
            return false;
    return true;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TimedApplication app(argc, argv);
    const int listed = argc > 1 ? atoi(argv[1]) : 100000;

    QTemporaryDir dir;
    if (!dir.isValid() || !BenchFiles::makeLinkedFiles(dir.path(), listed)) {
        fprintf(stderr, "cannot make the files\n");
        return 1;
    }
    CQueueThread &queue = CQueueThread::instance();
    queue.registerAsActions();
    queue.SetPanesReady();
    CViewFiles list;
    list.findChild<FileListFiller *>()->setTagReading(FileListFiller::TagReading::ScanThread);
    list.resize(1200, 800);
    list.show();
    CViewEdit editor;
    CViewDyn pane(editor);
    pane.hooks().listHasItems = [&list] { return list.fileModel().rowCount() > 0; };
    pane.resize(400, 330);
    pane.show();
    QCoreApplication::processEvents();

    list.OpenFolder(dir.path(), true);
    waitForIdleQueue(queue, std::chrono::minutes(30));
    QCoreApplication::processEvents();
    if (list.fileModel().rowCount() != listed) {
        fprintf(stderr, "%d files listed of %d\n", list.fileModel().rowCount(), listed);
        return 1;
    }
    QElapsedTimer clock;
    clock.start();
    list.SelectAll(false);
    const double selecting = clock.nsecsElapsed() / 1e6;
    if (editor.selection().count() != listed) {
        fprintf(stderr, "%d files selected of %d\n", editor.selection().count(), listed);
        return 1;
    }

    const double info = refreshMs(pane);
    clock.restart();
    pane.ShowPage(PageMore);
    const double moreBuilt = clock.nsecsElapsed() / 1e6;
    moreList(pane)->repaint();
    const double moreFirst = clock.nsecsElapsed() / 1e6;
    app.timing = true;
    const Waited moreRead = waitUntil([&] { return moreValuesIn(pane); });
    app.timing = false;
    moreList(pane)->repaint();
    const double moreAgain = refreshMs(pane);

    clock.restart();
    pane.ShowPage(PageLyrics);
    pane.repaint();
    const double lyrics = clock.nsecsElapsed() / 1e6;

    clock.restart();
    pane.ShowPage(PagePicture);
    pane.repaint();
    const double pictureFirst = clock.nsecsElapsed() / 1e6;
    // Read and looked over once the pane's cache answers for the selection at once.
    PictureCache &pictures = *pane.findChild<PictureCache *>();
    CSmartBuffer common;
    const Waited pictureRead =
        waitUntil([&] { return pictures.commonPicture(editor.selection().files(), common); });
    const double pictureAgain = refreshMs(pane);

    printf("%d files selected in %.0f ms\n", listed, selecting);
    printf("Info page refresh:        %8.1f ms\n", info);
    printf("More page, first build:   %8.1f ms (%d rows; %.1f ms before painting)\n", moreFirst,
           moreList(pane)->model()->rowCount(), moreBuilt);
    printf("  values read off the UI thread in %.1f ms; UI thread busy at most %.1f ms at a stretch"
           " (%.1f ms of its CPU time)\n",
           moreRead.ms, moreRead.longestMs, moreRead.longestCpuMs);
    printf("  meanwhile the tag editor held the UI thread at most %.1f ms of its CPU time in one event (target: "
           "at most 16 ms; %s); any other receiver at most %.1f ms (%s)\n",
           app.editor.cpuMs, qPrintable(app.editor.what), app.other.cpuMs, qPrintable(app.other.what));
    printf("More page, refresh:       %8.1f ms\n", moreAgain);
    printf("Lyrics page, first:       %8.1f ms\n", lyrics);
    printf("Picture page, first:      %8.1f ms\n", pictureFirst);
    printf("  pictures read off the UI thread in %.1f ms; UI thread busy at most %.1f ms at a stretch"
           " (%.1f ms of its CPU time)\n",
           pictureRead.ms, pictureRead.longestMs, pictureRead.longestCpuMs);
    printf("Picture page, cached:     %8.1f ms (%s)\n", pictureAgain,
           common.isEmpty() ? "no common picture" : "common picture shown");
    return 0;
}
