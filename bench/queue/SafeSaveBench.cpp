// The two ways a save writes: a tag that outgrows its room makes a new file beside the old one
// (copied, flushed, renamed over it), a tag that fits its padding is written in place and
// flushed. Each is timed through the queue and as a bare TagLib loop (which neither checks
// its writes nor flushes) over the same files on the same number of threads.
#include "SafeSaveBench.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "actions/QueueThread.h"
#include "QueueIdle.h"

#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTextStream>

#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <algorithm>
#include <cstdio>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

// The queue saves changed files on its workers but the first, which it keeps free for lookups
// the user waits for: three of its four.
constexpr int kSaveThreads = 3;

const QString kGrownComment(4200, QLatin1Char('g'));

TagLib::String toTagLib(const QString &text)
{
    return TagLib::String(text.toStdString(), TagLib::String::UTF8);
}

ino_t inodeOf(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_ino : 0;
}

// The block device's own counts of what it was asked to do (the kernel's block statistics),
// for the device that holds `path`; empty where there is none (a file system in memory).
struct DiskCounts {
    bool known = false;
    long writes = 0, discards = 0, flushes = 0, busyMs = 0;
};

DiskCounts diskCounts(const QString &path)
{
    struct stat st {};
    DiskCounts counts;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return counts;
    QFile file(QStringLiteral("/sys/dev/block/%1:%2/stat").arg(major(st.st_dev)).arg(minor(st.st_dev)));
    if (!file.open(QIODevice::ReadOnly))
        return counts;
    const QStringList fields = QString::fromLatin1(file.readAll()).simplified().split(QLatin1Char(' '));
    if (fields.size() < 17)
        return counts;
    counts = {true, fields[4].toLong(), fields[11].toLong(), fields[15].toLong(), fields[9].toLong()};
    return counts;
}

// Each timed run starts with nothing of the preparation's copies left to write back, so that
// neither side is timed writing the other's files.
void settle()
{
    ::sync();
}

bool bareSave(const QString &path, const QString &title, const QString &comment)
{
    TagLib::MPEG::File file(QFile::encodeName(path).constData());
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(true);
    tag->setTitle(toTagLib(title));
    if (!comment.isEmpty())
        tag->setComment(toTagLib(comment));
    return file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripOthers, TagLib::ID3v2::v3,
                     TagLib::File::Duplicate);
}

// Fresh copies of the fixture; with `padded`, each has been saved once with a grown tag, so
// that it carries the padding a later edit fits into.
bool prepare(const std::vector<QString> &paths, bool padded)
{
    const QString source = QStringLiteral(PLINTOR_TEST_DATA "/tagged.mp3");
    for (const QString &path : paths) {
        QFile::remove(path);
        if (!QFile::copy(source, path) ||
            (padded && !bareSave(path, QStringLiteral("Padded"), kGrownComment))) {
            fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return false;
        }
    }
    return true;
}

double bareLoop(const std::vector<QString> &paths, const QString &comment)
{
    settle();
    QElapsedTimer timer;
    timer.start();
    std::vector<std::thread> threads;
    for (int t = 0; t < kSaveThreads; ++t) {
        threads.emplace_back([&paths, &comment, t] {
            for (size_t i = size_t(t); i < paths.size(); i += kSaveThreads) {
                if (!bareSave(paths[i], QStringLiteral("Bare title %1").arg(i), comment))
                    fprintf(stderr, "bare save of %s failed\n", qPrintable(paths[i]));
            }
        });
    }
    for (std::thread &thread : threads)
        thread.join();
    return paths.size() / (timer.nsecsElapsed() / 1e9);
}

struct QueueRun {
    double rate = 0;  // files per second, from the first queued save to the queue going idle
    int newFiles = 0; // saves that replaced the file (its inode changed)
    int failed = 0;
    DiskCounts disk;  // what the disk was asked to do meanwhile
    double seconds = 0;
};

QueueRun throughQueue(CQueueThread &queue, const std::vector<QString> &paths, const QString &comment)
{
    CMediaFileMap &map = CMediaFileMap::instance();
    std::vector<CMediaFile *> files;
    std::vector<ino_t> inodes;
    for (const QString &path : paths) {
        CMediaFile *file = map.GetOrCreate(path);
        file->UpdateFileInfo();
        file->ReadTags(true);
        files.push_back(file);
        inodes.push_back(inodeOf(path));
    }
    settle();
    const DiskCounts before = diskCounts(paths.front());
    QElapsedTimer timer;
    timer.start();
    for (size_t i = 0; i < files.size(); ++i) {
        files[i]->SetField(FieldTitle, QStringLiteral("Queued title %1").arg(i));
        if (!comment.isEmpty())
            files[i]->SetField(FieldComment, comment);
        files[i]->SaveChanges(false);
    }
    if (!waitForIdleQueue(queue, std::chrono::minutes(10)))
        fprintf(stderr, "the queue did not finish\n");
    QueueRun run;
    run.seconds = timer.nsecsElapsed() / 1e9;
    run.rate = paths.size() / run.seconds;
    if (const DiskCounts after = diskCounts(paths.front()); before.known && after.known)
        run.disk = {true, after.writes - before.writes, after.discards - before.discards,
                    after.flushes - before.flushes, after.busyMs - before.busyMs};
    for (size_t i = 0; i < files.size(); ++i) {
        run.failed += files[i]->HasFlag(CMediaFile::FlagSaveFailed | CMediaFile::FlagModified) ? 1 : 0;
        run.newFiles += inodeOf(paths[i]) != inodes[i] ? 1 : 0;
        map.RemoveFile(files[i]);
    }
    return run;
}

struct Rates {
    QueueRun queue;
    double bare = 0;
};

// Two rounds each way, alternating; the better run counts.
Rates measure(CQueueThread &queue, const std::vector<QString> &paths, bool padded, const QString &comment)
{
    Rates best;
    for (int round = 0; round < 2; ++round) {
        if (!prepare(paths, padded))
            return best;
        const QueueRun run = throughQueue(queue, paths, comment);
        if (run.rate > best.queue.rate)
            best.queue = run;
        if (!prepare(paths, padded))
            return best;
        best.bare = std::max(best.bare, bareLoop(paths, comment));
    }
    return best;
}

void printRates(const char *what, const Rates &r, int count)
{
    printf("%s\n", what);
    printf("  bare TagLib loop on %d threads:  %8.0f files/s\n", kSaveThreads, r.bare);
    printf("  queue:                          %8.0f files/s  (%.2fx the bare loop; %d of %d written as new "
           "files, %d failed)\n",
           r.queue.rate, r.queue.rate / r.bare, r.queue.newFiles, count, r.queue.failed);
    // The bare loop leaves its writes in the page cache: the disk sees none of them while it is
    // timed. What the queue's safe saves ask of the disk, a save on average:
    if (r.queue.disk.known)
        printf("  the queue's disk requests a save: %.2f writes, %.2f discards, %.2f flushes; "
               "disk busy %ld of %.0f ms\n",
               double(r.queue.disk.writes) / count, double(r.queue.disk.discards) / count,
               double(r.queue.disk.flushes) / count, r.queue.disk.busyMs, r.queue.seconds * 1000);
}

} // namespace

void printSafeSaveRates(CQueueThread &queue, int count)
{
    QTemporaryDir dir;
    std::vector<QString> paths;
    for (int i = 0; i < count; ++i)
        paths.push_back(dir.filePath(QStringLiteral("safe-%1.mp3").arg(i)));
    printf("\nSafe saves of %d MP3 files (in %s)\n", count, qPrintable(dir.path()));
    // A 4,200-character comment outgrows the fixture's tag: every file is written anew.
    printRates("tags that grow (a new file beside the old one, renamed over it):",
               measure(queue, paths, false, kGrownComment), count);
    // Files saved once with that comment carry padding; a new title fits into it.
    printRates("tags that fit their padding (written in place):", measure(queue, paths, true, QString()),
               count);
}
