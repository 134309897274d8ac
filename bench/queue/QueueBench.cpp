// Saves a changed title into 2,000 MP3 copies through the action queue and with a bare TagLib loop
// (open, set, save) over the same files, and prints files per second for both. Each way runs
// twice, alternating; the better run counts.
#include "fields/Fields.h"
#include "SafeSaveBench.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "actions/QueueThread.h"
#include "QueueIdle.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double bareLoop(const std::vector<QString> &paths, int round)
{
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < paths.size(); ++i) {
        TagLib::MPEG::File file(QFile::encodeName(paths[i]).constData());
        file.ID3v2Tag(true)->setTitle(TagLib::String(
            QStringLiteral("Bare %1-%2").arg(round).arg(i).toStdString(), TagLib::String::UTF8));
        if (!file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                       TagLib::File::Duplicate))
            fprintf(stderr, "bare save of %s failed\n", qPrintable(paths[i]));
    }
    return paths.size() / (timer.nsecsElapsed() / 1e9);
}

struct QueueTimes {
    double rate = 0;      // files per second
    double callerMs = 0;  // the caller's part: (reading,) changing and queueing every file
    double drainedMs = 0; // the workers' part after the last file was queued
};

// With `readFirst`, the files are read before the clock starts, as the file list reads them when
// it fills; the time is then what the user waits for after asking to save. Otherwise the caller
// reads each file too, on its own thread, while the workers save.
QueueTimes throughQueue(CQueueThread &queue, const std::vector<QString> &paths, int round, bool readFirst)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    std::vector<CMediaFile *> files;
    const auto open = [&map](const QString &path) {
        CMediaFile *file = map.GetOrCreate(path);
        file->UpdateFileInfo();
        file->ReadTags(true);
        return file;
    };
    if (readFirst) {
        for (const QString &path : paths)
            files.push_back(open(path));
    }
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < paths.size(); ++i) {
        if (!readFirst)
            files.push_back(open(paths[i]));
        files[i]->SetField(FieldTitle, QStringLiteral("Queued %1-%2").arg(round).arg(i));
        files[i]->SaveChanges(false);
    }
    const qint64 queuedNs = timer.nsecsElapsed();
    if (!waitForIdleQueue(queue, std::chrono::minutes(10)))
        fprintf(stderr, "the queue did not finish\n");
    const qint64 totalNs = timer.nsecsElapsed();
    int failed = 0;
    for (CMediaFile *file : files) {
        failed += file->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified) ? 1 : 0;
        map.RemoveFile(file);
    }
    if (failed)
        fprintf(stderr, "%d queued saves failed\n", failed);
    return {paths.size() / (totalNs / 1e9), queuedNs / 1e6, (totalNs - queuedNs) / 1e6};
}


// --- Saving files not yet read, all of it on the workers, beside a bare loop on as many threads.

// Sets the title on the worker, once the file's read has run before it, as an edit of a file
// read moments ago would; the save queued after it writes it.
class SetTitle final : public CQueueThread::QueueAction {
public:
    explicit SetTitle(QString title)
        : QueueAction(CQueueThread::ActionPreset)
        , m_title(std::move(title))
    {}
    bool Execute(CMediaFile *file) override { return file->SetField(FieldTitle, m_title); }

private:
    QString m_title;
};

// Open, set, save with TagLib alone, the files shared out among `threads` threads; seconds.
double bareSaveOnThreads(const std::vector<QString> &paths, int round, int threads)
{
    QElapsedTimer timer;
    timer.start();
    std::atomic<size_t> next{0};
    const auto loop = [&] {
        for (size_t i = next++; i < paths.size(); i = next++) {
            TagLib::MPEG::File file(QFile::encodeName(paths[i]).constData());
            file.ID3v2Tag(true)->setTitle(TagLib::String(
                QStringLiteral("Thread %1-%2").arg(round).arg(i).toStdString(), TagLib::String::UTF8));
            if (!file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                           TagLib::File::Duplicate))
                fprintf(stderr, "bare save of %s failed\n", qPrintable(paths[i]));
        }
    };
    std::vector<std::thread> pool;
    for (int k = 1; k < threads; ++k)
        pool.emplace_back(loop);
    loop();
    for (std::thread &t : pool)
        t.join();
    return timer.nsecsElapsed() / 1e9;
}

// From files registered afresh and never read: each file's read, edit and save are queued at
// once and run on the workers. Seconds until the last is saved. Its titles are as long as the
// bare loop's, so that every round's save fits the tag's room, as the bare loop's do.
double savedFromUnread(CQueueThread &queue, const std::vector<QString> &paths, int round)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    for (const QString &path : paths)
        map.RemoveFile(map.Find(path)); // the next object is a new, unread one
    std::vector<CMediaFile *> files;
    files.reserve(paths.size());
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < paths.size(); ++i) {
        CMediaFile *file = map.GetOrCreate(paths[i]);
        // Held as the list holds its files: a queued read of a file no list shows is dropped
        // when a worker comes to it before the edit is queued.
        file->AddHolder(CMediaFile::HolderList);
        file->UpdateFileInfo();
        queue.QueueCode(file, CQueueThread::ActionRead, false);
        queue.AddAction(file, std::make_unique<SetTitle>(QStringLiteral("Unread %1-%2").arg(round).arg(i)),
                        false);
        queue.QueueCode(file, CQueueThread::ActionSave, false);
        files.push_back(file);
    }
    if (!waitForIdleQueue(queue, std::chrono::minutes(10)))
        fprintf(stderr, "the queue did not finish\n");
    const double seconds = timer.nsecsElapsed() / 1e9;
    int failed = 0;
    for (size_t i = 0; i < files.size(); ++i) {
        CMediaFile *file = files[i];
        failed += file->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified) ||
                          file->GetField(FieldTitle) != QStringLiteral("Unread %1-%2").arg(round).arg(i)
                      ? 1
                      : 0;
        map.RemoveFile(file);
        file->RemoveHolder(CMediaFile::HolderList);
    }
    if (failed)
        fprintf(stderr, "%d saves from unread files failed\n", failed);
    return seconds;
}

void benchFromUnread(CQueueThread &queue, const std::vector<QString> &paths)
{
    constexpr int kThreads = CQueueThread::kWorkers;
    double one = 1e9, same = 1e9, queued = 1e9;
    for (int round = 0; round < 3; ++round) { // alternating; the best of each counts
        one = std::min(one, bareSaveOnThreads(paths, 10 + round, 1));
        same = std::min(same, bareSaveOnThreads(paths, 20 + round, kThreads));
        queued = std::min(queued, savedFromUnread(queue, paths, 30 + round));
    }
    printf("\nFrom files not yet read (read, edit and save queued together, on the %d workers):\n", kThreads);
    printf("bare TagLib loop (open, set, save) on 1 thread:   %.3f s\n", one);
    printf("bare TagLib loop on %d threads:                    %.3f s\n", kThreads, same);
    printf("queue from unread files:                          %.3f s = %.2f x the %d-thread loop (target: at "
           "most 1.2 x)\n",
           queued, queued / same, kThreads);
}

// Files read first, as the list reads them, then changed and saved through the queue; and the
// caller reading each file itself while the workers save. Beside a bare loop on one thread.
void benchReadFirst(CQueueThread &queue, const std::vector<QString> &paths)
{
    double bare = 0;
    QueueTimes saved, endToEnd;
    for (int round = 0; round < 2; ++round) {
        bare = std::max(bare, bareLoop(paths, round));
        const QueueTimes times = throughQueue(queue, paths, 2 * round, true);
        if (times.rate > saved.rate)
            saved = times;
        const QueueTimes whole = throughQueue(queue, paths, 2 * round + 1, false);
        if (whole.rate > endToEnd.rate)
            endToEnd = whole;
    }
    printf("%zu MP3 files, a changed title saved into each\n", paths.size());
    printf("bare TagLib loop (open, set, save):        %8.0f files/s\n", bare);
    printf("queue, files read as the list reads them:  %8.0f files/s  (%.2fx the bare loop; target: at least "
           "0.8x)\n",
           saved.rate, saved.rate / bare);
    printf("  changing and queueing on the caller %.0f ms; saving done %.0f ms after the last was queued\n",
           saved.callerMs, saved.drainedMs);
    printf("queue, the caller also reading each file:  %8.0f files/s  (%.2fx)\n", endToEnd.rate,
           endToEnd.rate / bare);
    printf("  reading, changing and queueing on the caller %.0f ms; saving done %.0f ms after the last was "
           "queued\n",
           endToEnd.callerMs, endToEnd.drainedMs);
}
} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 2000;
    // A second argument picks one part: "unread" (saves from files not yet read), "read" (the
    // files read first) or "safe" (growing and fitting saves); all of them without it.
    const QString part = argc > 2 ? QString::fromLocal8Bit(argv[2]) : QString();
    const auto runs = [&part](const char *name) { return part.isEmpty() || part == QLatin1String(name); };
    QTemporaryDir dir;
    const QString source = QStringLiteral(PLINTOR_TEST_DATA "/tagged.mp3");
    std::vector<QString> paths;
    for (int i = 0; i < count; ++i) {
        const QString path = dir.filePath(QStringLiteral("%1.mp3").arg(i));
        if (!QFile::copy(source, path)) { // copies, not links: every save writes its own file
            fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
        paths.push_back(path);
    }
    CQueueThread &queue = CQueueThread::instance();
    queue.registerAsActions();
    queue.SetPanesReady();

    if (runs("read"))
        benchReadFirst(queue, paths);
    if (runs("unread"))
        benchFromUnread(queue, paths);
    if (runs("safe"))
        printSafeSaveRates(queue, count);
    queue.StopThreads();
    return 0;
}
