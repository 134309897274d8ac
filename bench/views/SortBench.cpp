// Lists many files (hard links to two small tagged fixtures, 100 to a folder), gives each a title
// of its own, and sorts the list by Title as clicks on the column's header do, ascending and
// descending in turn. Prints for each way of sorting the time until the rows are painted in their
// new order and the longest the window was held (the event loop's longest gap): the list's own
// sort run on the window's thread (what a click did before), the click as it is now, and the
// click again with half of the rows selected (the selection and the current row follow their
// files). Beside each longest hold, how much of it the window's thread ran and how much it
// waited for a processor (see StallMeter.h; PLINTOR_BENCH_HOLDS=ms lists the long events).
//
//   bench_sort [listed files] [clicks]      (defaults 100000 and 6)
//
// Run it beside other work to see the window on a loaded machine, for example two busy loops
// pinned to each core: `for c in 0 1 2 3 4 5 6 7; do for i in 1 2; do taskset -c $c sh -c
// 'while :; do :; done' & done; done`.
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
#include <QItemSelectionModel>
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

// The rows selected in the list, in row order.
std::vector<int> selectedRows(const CViewFiles &list)
{
    std::vector<int> rows;
    for (const QItemSelectionRange &range : list.selectionModel()->selection())
        if (range.left() == 0)
            for (int row = range.top(); row <= range.bottom(); ++row)
                rows.push_back(row);
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

// Whether the list has painted its rows since they took a new order.
class ShownOrder final : public QObject {
public:
    ShownOrder(const FileListModel &model, QWidget *viewport)
    {
        connect(&model, &QAbstractItemModel::layoutChanged, this, [this] { m_applied = true; });
        viewport->installEventFilter(this);
    }
    void reset() { m_applied = m_painted = false; }
    bool painted() const { return m_painted; }

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && m_applied)
            m_painted = true;
        return false;
    }

private:
    bool m_applied = false;
    bool m_painted = false;
};

// The pause before each click, as between a user's clicks.
constexpr int kPauseMs = 500;

struct Figures {
    double worstShownS = 0;
    double worstHoldMs = 0;
    double cpuOfWorstHoldMs = 0;      // the window thread's own CPU time in that hold
    double runDelayOfWorstHoldMs = 0; // and its time waiting for a processor
    bool allOrdered = true;
    void add(double shownS, const StallMeter &stalls, double holdMs)
    {
        worstShownS = std::max(worstShownS, shownS);
        if (holdMs > worstHoldMs) {
            worstHoldMs = holdMs;
            cpuOfWorstHoldMs = stalls.cpuOfLongestMs();
            runDelayOfWorstHoldMs = stalls.runDelayOfLongestMs();
        }
    }
};

} // namespace

int main(int argc, char **argv)
{
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    TracedApplication app(argc, argv);
    const int listed = argc > 1 ? atoi(argv[1]) : 100000;
    int clicks = argc > 2 ? std::max(2, atoi(argv[2])) : 6;
    clicks += clicks % 2; // each round of clicks ends descending, so that the next starts ascending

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
    ShownOrder shown(model, list.viewport());
    // The list's own sort on the window's thread, as a click ran it before.
    Figures onWindow;
    for (int click = 0; click < clicks; ++click) {
        const bool ascending = click % 2 == 0;
        BenchHolds::pause(kPauseMs);
        stalls.start();
        clock.start();
        shown.reset();
        QTimer::singleShot(0, [&] { model.sortByField(FieldTitle, ascending); });
        while (!shown.painted())
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
        onWindow.add(clock.nsecsElapsed() / 1e9, stalls, stalls.stopMs());
        onWindow.allOrdered = onWindow.allOrdered && ordered(model, ascending);
    }
    // Clicks on the Title header, as the window takes them now: with no row selected, then with
    // half of the rows selected (which the sort scatters) and one of them current.
    const int titleColumn = list.ColumnOfField(FieldTitle);
    bool selectionKept = true;
    auto clickRounds = [&](Figures &figures) {
        app.tracing = true;
        const std::vector<int> selectedBefore = selectedRows(list);
        std::vector<CMediaFile *> selectedFiles;
        for (int row : selectedBefore)
            selectedFiles.push_back(model.fileAt(row));
        std::sort(selectedFiles.begin(), selectedFiles.end());
        CMediaFile *const current = model.fileAt(list.currentIndex().row());
        for (int click = 0; click < clicks; ++click) {
            // The first click on a column sorts ascending, the next descending.
            const bool ascending = click % 2 == 0;
            BenchHolds::pause(kPauseMs);
            stalls.start();
            clock.start();
            shown.reset();
            QTimer::singleShot(0, [&] { list.SortByColumn(titleColumn); });
            // Until the rows have been painted in their new order.
            while (!shown.painted())
                QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
            figures.add(clock.nsecsElapsed() / 1e9, stalls, stalls.stopMs());
            figures.allOrdered = figures.allOrdered && ordered(model, ascending);
            std::vector<CMediaFile *> selectedNow;
            for (int row : selectedRows(list))
                selectedNow.push_back(model.fileAt(row));
            std::sort(selectedNow.begin(), selectedNow.end());
            selectionKept = selectionKept && selectedNow == selectedFiles &&
                            model.fileAt(list.currentIndex().row()) == current;
        }
        app.tracing = false;
    };
    Figures byClick;
    clickRounds(byClick);
    const int half = listed / 2;
    list.selectionModel()->setCurrentIndex(model.index(half / 2, titleColumn), QItemSelectionModel::NoUpdate);
    list.selectionModel()->select(QItemSelection(model.index(0, 0), model.index(half - 1, model.columnCount() - 1)),
                                  QItemSelectionModel::ClearAndSelect);
    QCoreApplication::processEvents();
    Figures withSelection;
    clickRounds(withSelection);

    printf("%d files listed, sorted by Title %d times (ascending and descending in turn); worst of the clicks:\n",
           listed, clicks);
    printf("  sorted on the window's thread (before): order shown after %.3f s, window held %.1f ms\n",
           onWindow.worstShownS, onWindow.worstHoldMs);
    printf("  header click (now):                     order shown after %.3f s, window held %.1f ms   "
           "(target: held within 100 ms)\n",
           byClick.worstShownS, byClick.worstHoldMs);
    printf("  header click, %d rows selected:     order shown after %.3f s, window held %.1f ms   "
           "(target: held within 100 ms)\n",
           half, withSelection.worstShownS, withSelection.worstHoldMs);
    printf("  of the longest holds, the window's thread ran (its CPU time) / waited for a processor: "
           "before %.1f / %.1f ms, click %.1f / %.1f ms, click with rows selected %.1f / %.1f ms\n",
           onWindow.cpuOfWorstHoldMs, onWindow.runDelayOfWorstHoldMs, byClick.cpuOfWorstHoldMs,
           byClick.runDelayOfWorstHoldMs, withSelection.cpuOfWorstHoldMs, withSelection.runDelayOfWorstHoldMs);
    const bool allOrdered = onWindow.allOrdered && byClick.allOrdered && withSelection.allOrdered;
    printf("  every sort left the rows in order: %s; the selected files and the current one stayed so: %s\n",
           allOrdered ? "yes" : "NO", selectionKept ? "yes" : "NO");
    fflush(stdout);
    queue.StopThreads();
    return allOrdered && selectionKept ? 0 : 1;
}
