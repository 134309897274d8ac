// Lists many files (hard links to two small tagged fixtures, 100 to a folder), gives each a title
// of its own, and sorts the list by Title as clicks on the column's header do, ascending and
// descending in turn. Prints for each way of sorting the time until the new order shows and the
// longest the window was held (the event loop's longest gap): the list's own sort run on the
// window's thread (what a click did before), and the click as it is now.
//
//   bench_sort [listed files] [clicks]      (defaults 100000 and 6)
//
// Run it beside other work to see the window on a loaded machine, for example eight busy loops
// pinned one to a core: `for c in 0 1 2 3 4 5 6 7; do taskset -c $c sh -c 'while :; do :; done' & done`.
#include "LinkedFiles.h"
#include "StallMeter.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "views/filelist/FileListFiller.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/ViewFiles.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Whether the rows show the titles in order.
bool ordered(const FileListModel &model, bool ascending)
{
    for (int row = 1; row < model.rowCount(); ++row) {
        const int result = model.fileAt(row - 1)->Compare(*model.fileAt(row), FieldTitle, true);
        if (ascending ? result > 0 : result < 0)
            return false;
    }
    return true;
}

struct Figures {
    double worstShownS = 0;
    double worstHoldMs = 0;
    bool allOrdered = true;
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int listed = argc > 1 ? atoi(argv[1]) : 100000;
    const int clicks = argc > 2 ? std::max(2, atoi(argv[2])) : 6;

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
    QCoreApplication::processEvents();
    list.OpenFolder(dir.path(), true);
    waitForIdleQueue(queue, std::chrono::minutes(30));
    QCoreApplication::processEvents();
    FileListModel &model = list.fileModel();
    if (model.rowCount() != listed) {
        fprintf(stderr, "%d files listed of %d\n", model.rowCount(), listed);
        return 1;
    }
    // Titles of their own, as a collection has (the fixtures all hold one).
    QRandomGenerator random(11);
    static const char *const kWords[] = {"blue", "Night", "river", "Ämber", "echo", "Zero", "light", "Öl", "stone"};
    for (int row = 0; row < listed; ++row) {
        QString title;
        for (int w = 0; w < 3; ++w)
            title += QString::fromUtf8(kWords[random.bounded(int(std::size(kWords)))]) + QLatin1Char(' ');
        title += QString::number(random.bounded(100000));
        model.fileAt(row)->SetField(FieldTitle, title);
    }
    QCoreApplication::processEvents();

    StallMeter stalls;
    QElapsedTimer clock;
    // The list's own sort on the window's thread, as a click ran it before.
    Figures onWindow;
    for (int click = 0; click < clicks; ++click) {
        const bool ascending = click % 2 == 0;
        stalls.start();
        clock.start();
        bool done = false;
        QTimer::singleShot(0, [&] {
            model.sortByField(FieldTitle, ascending);
            done = true;
        });
        while (!done)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        onWindow.worstShownS = std::max(onWindow.worstShownS, clock.nsecsElapsed() / 1e9);
        onWindow.worstHoldMs = std::max(onWindow.worstHoldMs, stalls.stopMs());
        onWindow.allOrdered = onWindow.allOrdered && ordered(model, ascending);
    }
    // Clicks on the Title header, as the window takes them now.
    Figures byClick;
    const int titleColumn = list.ColumnOfField(FieldTitle);
    for (int click = 0; click < clicks; ++click) {
        // The first click on a column sorts ascending, the next descending.
        const bool ascending = click % 2 == 0;
        stalls.start();
        clock.start();
        bool clicked = false;
        QTimer::singleShot(0, [&] {
            list.SortByColumn(titleColumn);
            clicked = true;
        });
        while (!clicked || model.isSorting())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        byClick.worstShownS = std::max(byClick.worstShownS, clock.nsecsElapsed() / 1e9);
        byClick.worstHoldMs = std::max(byClick.worstHoldMs, stalls.stopMs());
        byClick.allOrdered = byClick.allOrdered && ordered(model, ascending);
    }

    printf("%d files listed, sorted by Title %d times (ascending and descending in turn); worst of the clicks:\n",
           listed, clicks);
    printf("  sorted on the window's thread (before): order shown after %.3f s, window held %.1f ms\n",
           onWindow.worstShownS, onWindow.worstHoldMs);
    printf("  header click (now):                     order shown after %.3f s, window held %.1f ms   "
           "(target: held within 100 ms)\n",
           byClick.worstShownS, byClick.worstHoldMs);
    printf("  every sort left the rows in order: %s\n", onWindow.allOrdered && byClick.allOrdered ? "yes" : "NO");
    fflush(stdout);
    queue.StopThreads();
    return onWindow.allOrdered && byClick.allOrdered ? 0 : 1;
}
