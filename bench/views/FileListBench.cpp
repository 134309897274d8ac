// Fills the file list with many files (hard links to two small tagged fixtures, 100 to a folder,
// opened with sub-folders) and prints: the time until the first rows are painted, the time until
// every file is listed and its tags read, the time to sort by title and by file name, and the
// resident memory each listed file adds; beside it, a bare TagLib FileRef loop over the same
// files. Each measurement runs in a process of its own, so that memory and caches of one run do
// not reach the next: without arguments the program runs itself for 10,000 and 100,000 files
// and for both ways of reading tags.
//
//   bench_views                      all runs, summary at the end
//   bench_views <files> queue|scan   one run
#include "expressions/FileNameParser.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "actions/QueueThread.h"
#include "views/FileListFiller.h"
#include "views/FileListModel.h"
#include "views/ViewFiles.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <taglib/audioproperties.h>
#include <taglib/fileref.h>
#include <taglib/tag.h>

#include <chrono>
#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

constexpr int kFilesPerFolder = 100;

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

// Hard links to the MP3 and FLAC fixtures, alternating, kFilesPerFolder to a folder.
bool makeFiles(const QString &root, int count, std::vector<QByteArray> &paths)
{
    const QString data = QStringLiteral(PLINTOR_TEST_DATA);
    const QString sources[] = {data + "/tagged.mp3", data + "/tagged.flac"};
    for (int i = 0; i < count; ++i) {
        const QString folder =
            QStringLiteral("%1/album%2").arg(root).arg(i / kFilesPerFolder, 5, 10, QLatin1Char('0'));
        if (i % kFilesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        const QString &source = sources[i % 2];
        const QString path = QStringLiteral("%1/%2%3")
                                 .arg(folder)
                                 .arg(i, 6, 10, QLatin1Char('0'))
                                 .arg(source.mid(source.lastIndexOf('.')));
        const QByteArray encoded = QFile::encodeName(path);
        if (::link(QFile::encodeName(source).constData(), encoded.constData()) != 0 &&
            !QFile::copy(source, path))
            return false;
        paths.push_back(encoded);
    }
    return true;
}

// What the list shows of each file, read by TagLib alone.
double bareLoop(const std::vector<QByteArray> &paths)
{
    QElapsedTimer timer;
    timer.start();
    size_t read = 0;
    for (const QByteArray &path : paths) {
        TagLib::FileRef ref(path.constData(), true, TagLib::AudioProperties::Fast);
        const TagLib::Tag *tag = ref.tag();
        if (!tag || !ref.audioProperties())
            continue;
        read += tag->title().size() + tag->artist().size() + tag->album().size() + tag->genre().size() +
                tag->comment().size() + tag->year() + tag->track() +
                size_t(ref.audioProperties()->lengthInSeconds());
    }
    if (read == 0)
        fprintf(stderr, "the bare loop read nothing\n");
    return timer.nsecsElapsed() / 1e9;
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

int runOne(int count, bool scanReads)
{
    QTemporaryDir dir;
    std::vector<QByteArray> paths;
    paths.reserve(size_t(count));
    if (!dir.isValid() || !makeFiles(dir.path(), count, paths)) {
        fprintf(stderr, "cannot make the files\n");
        return 1;
    }
    ::sync();
    const double bare = bareLoop(paths);

    FileNameSuggestions::install();
    CQueueThread &queue = CQueueThread::instance();
    queue.registerAsActions();
    queue.SetPanesReady();
    CViewFiles view;
    view.filler().setTagReading(scanReads ? FileListFiller::TagReading::ScanThread
                                          : FileListFiller::TagReading::Queue);
    view.resize(1200, 800);
    view.show();
    QCoreApplication::processEvents();
    const long before = residentKb();

    QElapsedTimer clock;
    FirstPaint firstPaint(view.viewport(), view.fileModel(), clock);
    clock.start();
    view.OpenFolder(dir.path(), true);
    const double listed = clock.nsecsElapsed() / 1e9;
    if (!queue.WaitForIdle(std::chrono::minutes(30)))
        fprintf(stderr, "the queue did not finish\n");
    QCoreApplication::processEvents(); // the row refreshes the readers asked for
    const double filled = clock.nsecsElapsed() / 1e9;
    const long after = residentKb();

    int read = 0;
    for (int row = 0; row < view.fileModel().rowCount(); ++row)
        read += view.GetItemFile(row)->HasFlag(CMediaFile::FlagRead) ? 1 : 0;

    QElapsedTimer sortClock;
    sortClock.start();
    view.SortByColumn(view.ColumnOfField(FieldTitle));
    const double sortTitle = sortClock.nsecsElapsed() / 1e9;
    sortClock.restart();
    view.SortByColumn(view.ColumnOfField(FieldFileName));
    const double sortName = sortClock.nsecsElapsed() / 1e9;

    printf(
        "%7d files, tags read by the %-5s: first rows %.3f s, listed %.2f s, filled %.2f s, bare TagLib loop "
        "%.2f s (ratio %.2f), sort by title %.3f s, by file name %.3f s, %.0f bytes per listed file "
        "(%d rows, %d read)\n",
        count, scanReads ? "scan" : "queue", firstPaint.seconds, listed, filled, bare, filled / bare,
        sortTitle, sortName, double(after - before) * 1024.0 / count, view.fileModel().rowCount(), read);
    fflush(stdout);
    queue.StopThreads();
    return read == count && view.fileModel().rowCount() == count ? 0 : 1;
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
    if (argc > 2)
        return runOne(atoi(argv[1]), QByteArray(argv[2]) == "scan");

    printf(
        "Targets: first rows within 0.5 s; filled within 1.4 x the bare loop, linear in the number of files; "
        "sort within 1 s; at most 2048 bytes per listed file.\n");
    fflush(stdout);
    int failures = 0;
    for (const char *mode : {"queue", "scan"}) {
        for (const char *count : {"10000", "100000"}) {
            QProcess run;
            run.setProcessChannelMode(QProcess::ForwardedChannels);
            run.start(QCoreApplication::applicationFilePath(), {QLatin1String(count), QLatin1String(mode)});
            run.waitForFinished(-1);
            failures += run.exitCode() != 0 ? 1 : 0;
        }
    }
    return failures == 0 ? 0 : 1;
}
