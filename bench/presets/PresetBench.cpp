// Applies a Set Attribute preset (Comment) to 10,000 MP3 copies through the action queue, the
// automatic save writing the change, and sets and saves the comment of as many copies with a
// bare TagLib loop (open, set, save); prints files per second for both. Each way runs twice,
// alternating; the better run counts.
//
//     bench_presets [FILES]
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaSettings.h"
#include "presets/PresetHost.h"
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

// The editor's selection is every file; nothing else is asked for.
class BenchHost final : public Presets::Host {
public:
    QList<CMediaFile *> selection;
    bool confirm(const QString &, Icon) override { return true; }
    void message(const QString &) override {}
    QList<CMediaFile *> editorSelection() override { return selection; }
    QList<CMediaFile *> listedFiles() override { return selection; }
    void renameSelection(const QString &) override {}
    void copyMoveTo(int, const QString &) override {}
    void openFolder(const QString &) override {}
    bool clearList() override { return false; }
    bool removeFromList(CMediaFile *) override { return false; }
    void hideFolderTree() override {}
    void markListedFolders() override {}
    void output(const QString &) override {}
};

std::vector<QString> makeCopies(const QString &folder, int count)
{
    std::vector<QString> paths;
    const QString source = QStringLiteral(PLINTOR_TEST_DATA "/tagged.mp3");
    for (int i = 0; i < count; ++i) {
        const QString path = QStringLiteral("%1/%2.mp3").arg(folder).arg(i, 5, 10, QLatin1Char('0'));
        if (!QFile::copy(source, path)) {
            fprintf(stderr, "cannot copy %s to %s\n", qPrintable(source), qPrintable(path));
            return {};
        }
        paths.push_back(path);
    }
    return paths;
}

// Open, set the comment, save, on `threads` threads; files per second.
double bareLoop(const std::vector<QString> &paths, int round, int threads)
{
    QElapsedTimer timer;
    timer.start();
    std::atomic<size_t> next{0};
    const TagLib::String comment(QStringLiteral("Bare %1").arg(round).toStdString(), TagLib::String::UTF8);
    const auto loop = [&] {
        for (size_t i = next++; i < paths.size(); i = next++) {
            TagLib::MPEG::File file(QFile::encodeName(paths[i]).constData());
            file.ID3v2Tag(true)->setComment(comment);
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
    return paths.size() / (timer.nsecsElapsed() / 1e9);
}

// The files are read before the clock starts, as the file list reads them when it fills; the
// time is what the user waits from Apply until every file is saved.
double throughQueue(CQueueThread &queue, BenchHost &host, const std::vector<CMediaFile *> &files, int round)
{
    host.selection = QList<CMediaFile *>(files.begin(), files.end());
    const QString value = QStringLiteral("Preset %1").arg(round);
    const Presets::PPtr preset = Presets::CreatePreset(Presets::TypeSetAttribute, 0, value, FieldComment,
                                                       QStringLiteral("Comment"), QString());
    QElapsedTimer timer;
    timer.start();
    preset->Apply(preset);
    if (!waitForIdleQueue(queue, std::chrono::minutes(10)))
        fprintf(stderr, "the queue did not finish the preset\n");
    // The automatic save's timer, ticking at once rather than every second.
    for (int tick = 0; tick < 3; ++tick)
        CMediaFile::AutoSaveTick();
    if (!waitForIdleQueue(queue, std::chrono::minutes(10)))
        fprintf(stderr, "the queue did not finish the saves\n");
    const double rate = files.size() / (timer.nsecsElapsed() / 1e9);
    int failed = 0;
    for (CMediaFile *file : files)
        failed += file->HasFlag(CMediaFile::FlagModified) || file->GetField(FieldComment) != value ? 1 : 0;
    if (failed)
        fprintf(stderr, "%d files were not saved with the preset's comment\n", failed);
    return rate;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 10000;
    QTemporaryDir bareDir, queueDir;
    const std::vector<QString> barePaths = makeCopies(bareDir.path(), count);
    const std::vector<QString> queuePaths = makeCopies(queueDir.path(), count);
    if (barePaths.empty() || queuePaths.empty())
        return 1;

    MediaSettings::autoUpdate() = true;
    CQueueThread &queue = CQueueThread::instance();
    queue.registerAsActions();
    queue.SetPanesReady();
    Presets::RegisterQueueRunner();
    BenchHost host;
    Presets::SetHost(&host);
    CMediaFileMap &map = CMediaFileMap::instance();
    std::vector<CMediaFile *> files;
    for (const QString &path : queuePaths) {
        CMediaFile *file = map.GetOrCreate(path);
        file->AddHolder(CMediaFile::HolderList); // listed, as files a user selects are
        file->UpdateFileInfo();
        file->ReadTags(true);
        files.push_back(file);
    }

    double bareOne = 0, bareAll = 0, queued = 0;
    for (int round = 0; round < 2; ++round) {
        bareOne = std::max(bareOne, bareLoop(barePaths, round, 1));
        bareAll = std::max(bareAll, bareLoop(barePaths, 10 + round, CQueueThread::kWorkers));
        queued = std::max(queued, throughQueue(queue, host, files, round));
    }
    printf("Set Attribute (Comment) on %d MP3 copies, files per second:\n", count);
    printf("bare TagLib loop (open, set, save), 1 thread:  %9.0f\n", bareOne);
    printf("bare TagLib loop, %d threads:                   %9.0f\n", CQueueThread::kWorkers, bareAll);
    printf(
        "preset through the queue, saved:               %9.0f = %.2f x the 1-thread loop (target: at least "
        "0.8 x), %.2f x the %d-thread loop\n",
        queued, queued / bareOne, queued / bareAll, CQueueThread::kWorkers);

    Presets::SetHost(nullptr);
    queue.StopThreads();
    Presets::UnregisterQueueRunner();
    for (CMediaFile *file : files) {
        map.RemoveFile(file);
        file->RemoveHolder(CMediaFile::HolderList);
    }
    return 0;
}
