// Follows changes made outside the program in a large list: `files` MP3 files (copies of a small
// fixture) in `folders` folders, all listed and watched; then a thread renames, deletes and
// creates `changes` files (a third each, spread over the folders) as another program would.
// Prints the time from the last change until the list matches the disk (renamed files listed
// under their new names, deleted ones gone; files created in one of many opened folders are
// listed only when a folder is read again, so they do not count), and the longest stall of the
// event loop from the first change until then. Then a marking pass of the folder tree over the
// opened folders: its time and longest stall.
//
//   bench_changes [files] [folders] [changes...]    defaults: 100000 1000 1000 10000
//
// PLINTOR_BENCH_DIR chooses where the files are made (the temporary folder by default); with
// PLINTOR_BENCH_LOSE_EVENTS set, each round also reads every opened folder again, as after a loss
// of events in the kernel's queue.
#include "actions/QueueThread.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "platform/watch/ChangeWatcher.h"
#include "views/filelist/FileListChanges.h"
#include "views/filelist/FileListModel.h"
#include "views/tree/FolderTreeChecks.h"
#include "views/tree/FolderTreeModel.h"
#include "views/filelist/ViewFiles.h"
#include "views/tree/ViewTree.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <unistd.h>

namespace {

// The folders the tree shows: its view's model.
FolderTreeModel &treeModel(const CViewTree &tree)
{
    auto *model = qobject_cast<FolderTreeModel *>(tree.model());
    return *model;
}

// The longest gap between two turns of a 5 ms timer.
class StallMeter : public QObject {
public:
    StallMeter()
    {
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_longest = std::max(m_longest, now - m_last);
            m_last = now;
        });
        m_timer.setInterval(5);
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_longest = 0;
        m_timer.start();
    }
    qint64 longest() const { return m_longest; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    qint64 m_longest = 0;
};

QString folderName(const QString &root, int folder)
{
    return QStringLiteral("%1/f%2").arg(root).arg(folder, 4, 10, QLatin1Char('0'));
}

QString fileName(const QString &root, int folders, int file)
{
    return QStringLiteral("%1/%2.mp3")
        .arg(folderName(root, file % folders))
        .arg(file, 6, 10, QLatin1Char('0'));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    const int fd = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    const bool ok = ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size();
    ::close(fd);
    return ok;
}

void runChanges(CViewFiles &view, const QString &root, int folders, int changes, int round,
                const QByteArray &bytes)
{
    const int third = changes / 3;
    // Files chosen from the listed ones, spread over the folders, none chosen twice across rounds.
    std::vector<QString> renamedFrom, renamedTo, deleted;
    const int start = round * changes;
    for (int i = 0; i < third; ++i) {
        renamedFrom.push_back(fileName(root, folders, start + 2 * i));
        renamedTo.push_back(renamedFrom.back() + QStringLiteral(".renamed.mp3"));
        deleted.push_back(fileName(root, folders, start + 2 * i + 1));
    }

    StallMeter stalls;
    stalls.start();
    std::atomic<bool> done{false};
    QElapsedTimer sinceLast;
    std::thread outside([&] {
        for (int i = 0; i < third; ++i) {
            ::rename(QFile::encodeName(renamedFrom[size_t(i)]).constData(),
                     QFile::encodeName(renamedTo[size_t(i)]).constData());
            ::unlink(QFile::encodeName(deleted[size_t(i)]).constData());
            writeFile(QStringLiteral("%1/new-%2-%3.mp3").arg(folderName(root, i % folders)).arg(round).arg(i),
                      bytes);
        }
        done = true;
    });
    while (!done)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    outside.join();
    sinceLast.start();
    // As if the kernel had dropped events: every opened folder is read again as well.
    if (!qEnvironmentVariableIsEmpty("PLINTOR_BENCH_LOSE_EVENTS"))
        emit view.changes().findChild<ChangeWatcher *>()->overflowed();

    const auto matches = [&] {
        CMediaFileMap &map = CMediaFileMap::instance();
        for (size_t i = 0; i < renamedTo.size(); ++i) {
            CMediaFile *file = map.Find(renamedTo[i]);
            if (!file || view.fileModel().rowOf(file) < 0 || view.FindRowOfPath(deleted[i]) >= 0 ||
                view.FindRowOfPath(renamedFrom[i]) >= 0)
                return false;
        }
        return true;
    };
    bool matched = false;
    while (sinceLast.elapsed() < 90000) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        if (matches()) {
            matched = true;
            break;
        }
    }
    printf("changes=%d renames=%d deletes=%d creates=%d matched=%s after_last_change_ms=%lld "
           "longest_stall_ms=%lld\n",
           changes, third, third, third, matched ? "yes" : "NO", sinceLast.elapsed(), stalls.longest());
    fflush(stdout);
}

// The items the tree shows checked below `parent`.
int countChecked(const QAbstractItemModel &model, const QModelIndex &parent = QModelIndex())
{
    int count = 0;
    for (int row = 0; row < model.rowCount(parent); ++row) {
        const QModelIndex item = model.index(row, 0, parent);
        if (item.data(Qt::CheckStateRole).value<Qt::CheckState>() == Qt::Checked)
            ++count;
        count += countChecked(model, item);
    }
    return count;
}

} // namespace

int main(int argc, char **argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int files = argc > 1 ? atoi(argv[1]) : 100000;
    const int folders = argc > 2 ? atoi(argv[2]) : 1000;
    std::vector<int> rounds;
    for (int i = 3; i < argc; ++i)
        rounds.push_back(atoi(argv[i]));
    if (rounds.empty())
        rounds = {1000, 10000};

    const QString base = qEnvironmentVariableIsEmpty("PLINTOR_BENCH_DIR")
                             ? QDir::tempPath()
                             : qEnvironmentVariable("PLINTOR_BENCH_DIR");
    QTemporaryDir dir(base + QStringLiteral("/bench_changes-XXXXXX"));
    const QString root = dir.path();
    QFile fixture(QStringLiteral(PLINTOR_TEST_DATA "/tone.mp3"));
    if (!fixture.open(QIODevice::ReadOnly))
        return 1;
    const QByteArray bytes = fixture.readAll();
    for (int f = 0; f < folders; ++f)
        QDir().mkpath(folderName(root, f));
    for (int i = 0; i < files; ++i) {
        if (!writeFile(fileName(root, folders, i), bytes)) {
            fprintf(stderr, "cannot write the files\n");
            return 1;
        }
    }

    CQueueThread &queue = CQueueThread::instance();
    queue.registerAsActions();
    queue.SetPanesReady();
    auto *view = new CViewFiles;
    view->resize(1200, 800);
    view->show();
    QElapsedTimer clock;
    clock.start();
    view->OpenFolder(root, true);
    waitForIdleQueue(queue, std::chrono::minutes(30));
    QCoreApplication::processEvents();
    printf("files=%d folders=%d listed=%d opened=%d watch_limit=%s fill_s=%.1f\n", files, folders,
           view->fileModel().rowCount(), int(view->openedFolders().size()),
           view->changes().findChild<ChangeWatcher *>()->hitWatchLimit() ? "reached" : "no", clock.nsecsElapsed() / 1e9);
    fflush(stdout);

    int round = 0;
    for (int changes : rounds)
        runChanges(*view, root, folders, changes, round++, bytes);

    // The tree's marks after the opened folders changed in bulk.
    {
        CViewTree tree(*view);
        treeModel(tree).setRoots({root});
        tree.resize(300, 600);
        tree.show();
        QCoreApplication::processEvents();
        StallMeter stalls;
        QElapsedTimer pass;
        bool finished = false;
        QObject::connect(&tree.checks(), &FolderTreeChecks::markingFinished, [&] { finished = true; });
        stalls.start();
        pass.start();
        tree.checks().MarkListedFolders();
        while (!finished && pass.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        printf("marking_pass folders=%d checked=%lld pass_ms=%lld longest_stall_ms=%lld\n",
               int(view->openedFolders().size()), qlonglong(countChecked(treeModel(tree))), pass.elapsed(),
               stalls.longest());
    }
    queue.StopThreads();
    delete view;
    CMediaFileMap::instance().RemoveAll();
    return 0;
}
