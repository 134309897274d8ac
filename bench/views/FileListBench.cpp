// Fills the file list with 20,000 and 100,000 MP3 files (real copies of a small tagged fixture,
// 100 to a folder) and prints, beside it, a bare TagLib loop that walks the same folders and
// reads what the list shows of each file on as many threads as the list reads with (and on one
// thread, for reference). For the list it prints the time until the first rows are painted,
// until every file is listed with its tags read, the resident memory each listed file adds, the
// time to sort, and the time to let go of every file as the program does at exit. Every run is a
// process of its own, so that the memory and caches of one run do not reach the next; the files
// are made once and read once before the first run, so that every run finds them cached.
//
//   bench_views [rounds]                    every run, `rounds` times (1), summary at the end
//   bench_views bare <folder> <threads>     one bare loop
//   bench_views fill <folder> scan|queue    one fill
//
// PLINTOR_BENCH_DIR chooses where the files are made (the temporary folder by default).
#include "expressions/FileNameParser.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "actions/QueueThread.h"
#include "media/MediaFileMap.h"
#include "views/filelist/FileListFiller.h"
#include "views/filelist/FileListModel.h"
#include "views/filelist/FolderScan.h"
#include "views/filelist/ViewFiles.h"
#include "QueueIdle.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {

constexpr int kFilesPerFolder = 100;
constexpr int kSmall = 20000;
constexpr int kLarge = 100000;

// CPU seconds and minor page faults of this process so far.
std::pair<double, long> cpuAndFaults()
{
    rusage usage{};
    ::getrusage(RUSAGE_SELF, &usage);
    return {double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
            usage.ru_minflt};
}

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

// `count` copies of the MP3 fixture under `root`, kFilesPerFolder to a folder.
bool makeFiles(const QString &root, int first, int count)
{
    const QString source = QStringLiteral(PLINTOR_TEST_DATA "/tagged.mp3");
    for (int i = first; i < first + count; ++i) {
        const QString folder =
            QStringLiteral("%1/album%2").arg(root).arg(i / kFilesPerFolder, 5, 10, QLatin1Char('0'));
        if (i % kFilesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        if (!QFile::copy(source, QStringLiteral("%1/%2.mp3").arg(folder).arg(i, 6, 10, QLatin1Char('0'))))
            return false;
    }
    return true;
}

void walk(const QByteArray &folder, std::vector<QByteArray> &paths)
{
    DIR *dir = ::opendir(folder.constData());
    if (!dir)
        return;
    std::vector<QByteArray> folders;
    while (const dirent *e = ::readdir(dir)) {
        const QByteArray name(e->d_name);
        if (name == "." || name == "..")
            continue;
        if (e->d_type == DT_DIR)
            folders.push_back(folder + '/' + name);
        else if (name.endsWith(".mp3"))
            paths.push_back(folder + '/' + name);
    }
    ::closedir(dir);
    std::sort(folders.begin(), folders.end());
    for (const QByteArray &sub : folders)
        walk(sub, paths);
}

// What the list shows of each file, read by TagLib alone, the files shared out among `threads`
// threads; the walk through the folders counts too.
int runBare(const QString &folder, int threads)
{
    const auto [cpuBefore, faultsBefore] = cpuAndFaults();
    QElapsedTimer timer;
    timer.start();
    std::vector<QByteArray> paths;
    walk(QFile::encodeName(folder), paths);
    std::atomic<size_t> next{0};
    std::atomic<size_t> read{0};
    const auto loop = [&] {
        size_t sum = 0;
        for (size_t i = next++; i < paths.size(); i = next++) {
            TagLib::FileRef ref(paths[i].constData(), true, TagLib::AudioProperties::Fast);
            const TagLib::Tag *tag = ref.tag();
            if (!tag || !ref.audioProperties())
                continue;
            sum += 1 + tag->title().size() + tag->artist().size() + tag->album().size() +
                   tag->genre().size() + tag->comment().size() + tag->year() + tag->track() +
                   size_t(ref.audioProperties()->lengthInSeconds());
        }
        read += sum > 0 ? 1 : 0;
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; ++k)
        pool.emplace_back(loop);
    loop();
    for (std::thread &t : pool)
        t.join();
    const double seconds = timer.nsecsElapsed() / 1e9;
    const auto [cpuAfter, faultsAfter] = cpuAndFaults();
    printf("RESULT files=%zu seconds=%.4f cpu=%.4f faults=%ld\n", paths.size(), seconds, cpuAfter - cpuBefore,
           faultsAfter - faultsBefore);
    return read > 0 ? 0 : 1;
}

// Notes the moment the list's viewport first paints with rows in it.
class FirstPaint final : public QObject {
public:
    FirstPaint(QWidget *viewport, const FileListModel &model, const QElapsedTimer &clock)
        : m_model(model)
        , m_clock(clock)
    {
        viewport->installEventFilter(this);
    }
    double seconds = -1;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint && seconds < 0 && m_model.rowCount() > 0)
            seconds = m_clock.nsecsElapsed() / 1e9;
        return false;
    }

private:
    const FileListModel &m_model;
    const QElapsedTimer &m_clock;
};

int runFill(const QString &folder, bool scanReads)
{
    FileNameSuggestions::install();
    CQueueThread &queue = CQueueThread::instance();
    queue.registerAsActions();
    queue.SetPanesReady();
    auto *view = new CViewFiles;
    view->findChild<FileListFiller *>()->setTagReading(scanReads ? FileListFiller::TagReading::ScanThread
                                                                 : FileListFiller::TagReading::Queue);
    view->resize(1200, 800);
    view->show();
    QCoreApplication::processEvents();
    const long before = residentKb();

    const auto [cpuBefore, faultsBefore] = cpuAndFaults();
    QElapsedTimer clock;
    FirstPaint firstPaint(view->viewport(), view->fileModel(), clock);
    clock.start();
    view->OpenFolder(folder, true);
    if (!waitForIdleQueue(queue, std::chrono::minutes(30)))
        fprintf(stderr, "the queue did not finish\n");
    QCoreApplication::processEvents(); // the row refreshes the readers asked for
    const double filled = clock.nsecsElapsed() / 1e9;
    const auto [cpuAfter, faultsAfter] = cpuAndFaults();
    const long after = residentKb();

    const int rows = view->fileModel().rowCount();
    int read = 0;
    for (int row = 0; row < rows; ++row)
        read += view->GetItemFile(row)->HasFlag(CMediaFile::FlagRead) ? 1 : 0;

    QElapsedTimer other;
    other.start();
    view->SortByColumn(view->ColumnOfField(FieldTitle));
    const double sortTitle = other.nsecsElapsed() / 1e9;
    other.restart();
    view->SortByColumn(view->ColumnOfField(FieldFileName));
    const double sortName = other.nsecsElapsed() / 1e9;

    // As at exit: the list goes with its window, then the registry lets go of every file.
    queue.StopThreads();
    other.restart();
    delete view;
    const double listGone = other.nsecsElapsed() / 1e9;
    other.restart();
    CMediaFileMap &map = CMediaFileMap::instance();
    map.RemoveAll();
    const double registryGone = other.nsecsElapsed() / 1e9;
    int left = 0;
    map.forEach([&left](CMediaFile *) { ++left; });

    printf("RESULT rows=%d read=%d first=%.4f filled=%.4f bytes=%.0f sorttitle=%.4f sortname=%.4f "
           "listgone=%.4f registrygone=%.4f left=%d cpu=%.4f faults=%ld\n",
           rows, read, firstPaint.seconds, filled, double(after - before) * 1024.0 / std::max(rows, 1),
           sortTitle, sortName, listGone, registryGone, left, cpuAfter - cpuBefore,
           faultsAfter - faultsBefore);
    return read == rows && left == 0 ? 0 : 1;
}

using Result = std::map<std::string, double>;

// Runs this program on one measurement and returns what it printed after RESULT.
Result runChild(const QStringList &arguments)
{
    QProcess run;
    run.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    run.start(QCoreApplication::applicationFilePath(), arguments);
    run.waitForFinished(-1);
    Result result;
    for (const QByteArray &line : run.readAllStandardOutput().split('\n')) {
        if (!line.startsWith("RESULT "))
            continue;
        for (const QByteArray &pair : line.mid(7).split(' ')) {
            const qsizetype eq = pair.indexOf('=');
            if (eq > 0)
                result[pair.left(eq).toStdString()] = pair.mid(eq + 1).toDouble();
        }
    }
    result["failed"] = run.exitStatus() != QProcess::NormalExit || run.exitCode() != 0 ? 1 : 0;
    return result;
}

int runAll(int rounds)
{
    const QString base = qEnvironmentVariableIsEmpty("PLINTOR_BENCH_DIR")
                             ? QDir::tempPath()
                             : qEnvironmentVariable("PLINTOR_BENCH_DIR");
    QTemporaryDir dir(base + QStringLiteral("/bench_views-XXXXXX"));
    // The small set is a folder of its own; the large one is it and the rest beside it.
    const QString small = dir.path() + QStringLiteral("/small");
    const QString rest = dir.path() + QStringLiteral("/rest");
    QElapsedTimer making;
    making.start();
    if (!dir.isValid() || !makeFiles(small, 0, kSmall) || !makeFiles(rest, kSmall, kLarge - kSmall)) {
        fprintf(stderr, "cannot make the files in %s\n", qPrintable(base));
        return 1;
    }
    ::sync();
    runChild({QStringLiteral("bare"), dir.path(), QStringLiteral("8")}); // brings every file into the cache
    const int readers = FolderScan::Options().readers;
    printf("%d copies of a %lld-byte MP3 made in %.0f s under %s; the list reads with %d threads, the queue "
           "with %d workers.\n",
           kLarge, QFileInfo(QStringLiteral(PLINTOR_TEST_DATA "/tagged.mp3")).size(),
           making.nsecsElapsed() / 1e9, qPrintable(base), readers, CQueueThread::kWorkers);
    printf("Targets: filled within 1.3 x the bare loop on the same threads; first rows within 0.1 s;\n"
           "at most 2048 bytes per listed file; every file let go of within 0.1 s at 100,000, linear.\n\n");
    fflush(stdout);

    int failures = 0;
    for (int round = 0; round < rounds; ++round) {
        for (const int count : {kSmall, kLarge}) {
            const QString folder = count == kSmall ? small : dir.path();
            const Result one = runChild({QStringLiteral("bare"), folder, QStringLiteral("1")});
            const Result same = runChild({QStringLiteral("bare"), folder, QString::number(readers)});
            printf(
                "%6d files: bare TagLib loop %.3f s on 1 thread, %.3f s on %d threads (%.2f s of CPU, %.0f "
                "page faults)\n",
                count, one.at("seconds"), same.at("seconds"), readers, same.at("cpu"), same.at("faults"));
            for (const char *mode : {"scan", "queue"}) {
                const Result fill = runChild({QStringLiteral("fill"), folder, QLatin1String(mode)});
                failures += int(fill.at("failed") + one.at("failed") + same.at("failed"));
                if (!fill.count("filled")) {
                    printf("  %s: no result\n", mode);
                    continue;
                }
                const double gone = fill.at("listgone") + fill.at("registrygone");
                printf(
                    "  read by the %-5s filled %.3f s = %.2f x the %d-thread loop (%.2f x the 1-thread loop);"
                    " first rows %.3f s; %.0f bytes a file; sort by title %.3f s, by name %.3f s\n",
                    mode, fill.at("filled"), fill.at("filled") / same.at("seconds"), readers,
                    fill.at("filled") / one.at("seconds"), fill.at("first"), fill.at("bytes"),
                    fill.at("sorttitle"), fill.at("sortname"));
                printf(
                    "         %.2f s of CPU = %.2f x the loop's, %.0f page faults\n"
                    "         every file let go of in %.3f s (%.2f us a file): the list %.3f s, the registry "
                    "%.3f s; %.0f rows, %.0f read%s\n",
                    fill.at("cpu"), fill.at("cpu") / same.at("cpu"), fill.at("faults"), gone,
                    gone * 1e6 / count, fill.at("listgone"), fill.at("registrygone"), fill.at("rows"),
                    fill.at("read"), fill.at("left") > 0 ? ", FILES LEFT REGISTERED" : "");
            }
            fflush(stdout);
        }
    }
    return failures == 0 ? 0 : 1;
}

} // namespace

int main(int argc, char **argv)
{
    // The settings stay out of the user's folder; the list needs no display.
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QByteArray mode = argc > 1 ? QByteArray(argv[1]) : QByteArray();
    if (mode == "bare" && argc > 3)
        return runBare(QString::fromLocal8Bit(argv[2]), std::max(1, atoi(argv[3])));
    if (mode == "fill" && argc > 3)
        return runFill(QString::fromLocal8Bit(argv[2]), QByteArray(argv[3]) == "scan");
    return runAll(argc > 1 ? std::max(1, atoi(argv[1])) : 1);
}
