// Lists many files (hard links to two small tagged fixtures, 100 to a folder), selects all of
// them in the tag editor and prints how long one refresh of the info pane's Info page and of its
// More page take (the More list's first build, then a refresh that only re-reads its values,
// painted once).
//
//   bench_info_pane [listed files]      (default 100000)
#include "LinkedFiles.h"
#include "actions/QueueThread.h"
#include "views/FileListFiller.h"
#include "views/FileListModel.h"
#include "views/ViewDyn.h"
#include "views/ViewEdit.h"
#include "views/ViewFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTableView>
#include <QTemporaryDir>

#include <chrono>
#include <cstdio>

#include <unistd.h>

namespace {


// One refresh of the current page, painted at once, in milliseconds.
double refreshMs(CViewDyn &pane)
{
    QElapsedTimer clock;
    clock.start();
    pane.UpdateSelectionInfo(1);
    pane.repaint();
    if (pane.moreList()->isVisible())
        pane.moreList()->repaint();
    return clock.nsecsElapsed() / 1e6;
}

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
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
    list.filler().setTagReading(FileListFiller::TagReading::ScanThread);
    list.resize(1200, 800);
    list.show();
    CViewEdit editor;
    CViewDyn pane(editor);
    pane.hooks().listHasItems = [&list] { return list.fileModel().rowCount() > 0; };
    pane.resize(400, 330);
    pane.show();
    QCoreApplication::processEvents();

    list.OpenFolder(dir.path(), true);
    queue.WaitForIdle(std::chrono::minutes(30));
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
    pane.moreList()->repaint();
    const double moreFirst = clock.nsecsElapsed() / 1e6;
    const double moreAgain = refreshMs(pane);
    printf("%d files selected in %.0f ms\n", listed, selecting);
    printf("Info page refresh:        %8.1f ms\n", info);
    printf("More page, first build:   %8.1f ms (%d rows; %.1f ms before painting)\n", moreFirst,
           pane.moreModel().rowCount(), moreBuilt);
    printf("More page, refresh:       %8.1f ms\n", moreAgain);
    return 0;
}
