// The time of one shuffle choice among 100,000 listed files while the history is full (two
// thirds of the list): the choice rejects recently played files by a hash lookup of their path.
// Plain main: prints the figures.
#include "expressions/MediaDynamicString.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "platform/media/PlaybackEngine.h"
#include "settings/VarMap.h"
#include "views/player/PlayerController.h"

#include <QCoreApplication>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <vector>

namespace {

// Opens everything at once: the choice is measured, not GStreamer.
class NullEngine final : public PlaybackEngine {
public:
    bool Open(const QString &, OpenError *) override { return true; }
    void Close() override {}
    void Run() override {}
    void Pause() override {}
    void Stop() override {}
    void Restart() override {}
    bool Seek(int64_t) override { return true; }
    int64_t GetPosition() const override { return 0; }
    int64_t GetDuration() const override { return 0; }
    // Reports Running no matter which call came before, so the engine never looks stopped or
    // paused to the controller.
    int GetState() const override { return Running; }
    bool GetEvent(long *) override { return false; }
    void SetNotify(std::function<void()>) override {}
    void SetVolume(int) override {}
};

// Serves the controller its list: the row count and the file at a row come from the files vector,
// while the row of a file comes from the file's m_ListIndex, which main sets to the file's vector
// index, so the two lookups agree.
class Rows final : public PlayerList {
public:
    int rowCount() const override { return int(files.size()); }
    CMediaFile *fileAt(int row) const override { return files[size_t(row)]; }
    // Reads the row stored in the file instead of searching the vector, so this lookup costs the
    // same for any list length; a null file gives -1.
    int rowOf(const CMediaFile *file) const override { return file ? int(file->m_ListIndex.load()) : -1; }
    int selectionMark() const override { return 0; }
    std::vector<CMediaFile *> files;
};

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr int kFiles = 100'000;
    constexpr int kChoices = 2'000;
    Rows rows;
    rows.files.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        // Only the folder names repeat (97 artists, 1013 albums); the trailing track number i
        // makes each of the 100,000 paths distinct.
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(
            QStringLiteral("/music/artist %1/album %2/track %3.mp3").arg(i % 97).arg(i % 1013).arg(i));
        file->SetFlags(CMediaFile::FlagRead);
        file->m_ListIndex = i;
        rows.files.push_back(file);
    }
    NullEngine engine;
    Settings::RootPtr settings(new Settings::CVarMap);
    *settings->GetById<int32_t>(5001) = PlayerController::CmdPlayAll;
    *settings->GetBoolById(5005) = true;
    *settings->GetStringById(5002) = QStringLiteral("<fn>");
    CMediaDynamicString title;
    // The controller is built over the null engine, the settings written just above and an empty
    // title expression; setList then gives it the rows.
    PlayerController player(engine, settings, title, 1);
    player.setList(&rows);

    // The history fill is timed on its own, apart from the per-choice times. kHistory is 2 ×
    // 100,000 / 3, which is 66,666 in integer division.
    const auto fillStart = std::chrono::steady_clock::now();
    // Each choice puts the file that played before it into the history, which holds two thirds
    // of the list.
    constexpr int kHistory = 2 * kFiles / 3;
    // Starting a file first gives the first PlayNext a playing file to put into the history.
    player.PlayFile(rows.files[0]);
    for (int i = 0; i < kHistory; ++i)
        player.PlayNext(false);
    const double fillMs =
        std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - fillStart).count();

    std::vector<double> times;
    times.reserve(kChoices);
    // Each of the 2,000 choices is timed alone, so the printout can report the spread and the
    // worst case as well as the mean.
    for (int i = 0; i < kChoices; ++i) {
        const auto start = std::chrono::steady_clock::now();
        player.PlayNext(false);
        times.push_back(
            std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count());
    }
    // Sorted, the times can be read by index: with 2,000 entries the median is times[1000], the
    // 99th percentile is times[1980] and the worst is the last entry.
    std::sort(times.begin(), times.end());
    double sum = 0;
    for (double t : times)
        sum += t;
    std::printf("shuffle choice among %d files, history %d (full):\n", kFiles, kHistory);
    std::printf(
        "  mean %.4f ms, median %.4f ms, 99th percentile %.4f ms, worst %.4f ms (target: under 5 ms)\n",
        sum / kChoices, times[kChoices / 2], times[kChoices * 99 / 100], times.back());
    std::printf("  filling the history (%d choices): %.0f ms\n", kHistory, fillMs);
    player.StopPlayback();
    CMediaFileMap::instance().RemoveAll();
    return 0;
}
