// Drags on a long file list: lists many files (hard links to two small tagged fixtures, 100 to a
// folder), then prints how long these take on the UI thread: dropping 10,000 new files into the
// middle of the list, moving 10,000 listed rows by one drop (and how many model changes that
// made), building the drag data of 10,000 selected files, and a Ctrl+double-click that selects
// every row of the same artist.
//
//   bench_list_drag [listed files]      (default 100000)
#include "LinkedFiles.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "views/filelist/FileListFiller.h"
#include "views/filelist/FileListModel.h"
#include "views/editor/ViewEdit.h"
#include "views/filelist/ViewFiles.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QMimeData>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <memory>

namespace {

constexpr int kDragged = 10000;

double msSince(const QElapsedTimer &clock)
{
    return double(clock.nsecsElapsed()) / 1e6;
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
    QTemporaryDir fresh;
    if (!dir.isValid() || !fresh.isValid() || !BenchFiles::makeLinkedFiles(dir.path(), listed) ||
        !BenchFiles::makeLinkedFiles(fresh.path(), kDragged)) {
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
    QCoreApplication::processEvents();
    list.OpenFolder(dir.path(), true);
    waitForIdleQueue(queue, std::chrono::minutes(30));
    QCoreApplication::processEvents();
    FileListModel &model = list.fileModel();
    if (model.rowCount() != listed) {
        fprintf(stderr, "%d files listed of %d\n", model.rowCount(), listed);
        return 1;
    }
    int changes = 0;
    QObject::connect(&model, &QAbstractItemModel::layoutChanged, [&] { ++changes; });
    QObject::connect(&model, &QAbstractItemModel::rowsInserted, [&] { ++changes; });
    QObject::connect(&model, &QAbstractItemModel::rowsRemoved, [&] { ++changes; });

    // 10,000 new files dropped in the middle: they are listed at once; their tags are read by
    // the queue afterwards.
    QStringList newPaths;
    for (int i = 0; i < kDragged; ++i)
        newPaths.append(QStringLiteral("%1/album%2/%3.%4")
                            .arg(fresh.path())
                            .arg(i / BenchFiles::kFilesPerFolder, 5, 10, QLatin1Char('0'))
                            .arg(i, 6, 10, QLatin1Char('0'))
                            .arg(i % 2 ? QStringLiteral("flac") : QStringLiteral("mp3")));
    QElapsedTimer clock;
    clock.start();
    list.AddDroppedFiles(newPaths, listed / 2);
    list.repaint();
    const double dropFirst = msSince(clock);
    // The rest is listed in parts, one per turn of the event loop, until every new file has its
    // row: the longest turn is the longest the window could not answer.
    double longestTurn = dropFirst;
    while (model.rowCount() < listed + kDragged) {
        QElapsedTimer turn;
        turn.start();
        QCoreApplication::processEvents();
        longestTurn = std::max(longestTurn, msSince(turn));
    }
    const double dropAll = msSince(clock);
    const int dropNewChanges = std::exchange(changes, 0);
    waitForIdleQueue(queue, std::chrono::minutes(30));
    QCoreApplication::processEvents();
    changes = 0;

    // Every tenth of the first 100,000 rows moved near the end by one drop.
    QStringList movedPaths;
    for (int row = 0; movedPaths.size() < kDragged && row < model.rowCount(); row += 10)
        movedPaths.append(model.fileAt(row)->GetFilePath());
    clock.restart();
    list.AddDroppedFiles(movedPaths, model.rowCount() - 100);
    const double move = msSince(clock);
    list.repaint();
    const double moveShown = msSince(clock);
    const int moveChanges = std::exchange(changes, 0);

    // The drag data of 10,000 selected files.
    list.SelectOnly(-1);
    list.selectionModel()->select(
        QItemSelection(model.index(1000, 0), model.index(1000 + kDragged - 1, model.columnCount() - 1)),
        QItemSelectionModel::Select);
    clock.restart();
    std::unique_ptr<QMimeData> data(list.fileDragData(1000));
    const double dragData = msSince(clock);

    // Ctrl+double-click on an artist: every row of that artist is selected.
    list.SelectOnly(-1);
    const int artistColumn = list.ColumnOfField(FieldArtist);
    clock.restart();
    list.OnDoubleClick(5, artistColumn, QPoint(), Qt::ControlModifier);
    const double sameValue = msSince(clock);
    const size_t same = list.selectedFiles().size();

    printf("%d files listed\n", listed);
    printf("drop %d new files:          first rows shown after %.1f ms, all listed after %.1f ms, longest "
           "UI turn %.1f ms (%d model changes)\n",
           kDragged, dropFirst, dropAll, longestTurn, dropNewChanges);
    printf("move %d listed rows:        %8.1f ms (%.1f ms painted; %d model changes)\n",
           int(movedPaths.size()), move, moveShown, moveChanges);
    printf("drag data of %d files:      %8.1f ms (%lld addresses)\n", kDragged, dragData,
           data ? (long long)data->urls().size() : 0LL);
    printf("select same value:             %8.1f ms (%zu rows)\n", sameValue, same);
    list.SelectOnly(-1);
    return 0;
}
