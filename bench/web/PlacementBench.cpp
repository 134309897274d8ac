// Places many selected files beside a 99-track record and compares the time with one pass of the
// title-word match over all pairs, the part of a score that cannot be saved.
#include "web/TrackPlacement.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>

using namespace TagFromWeb;
using Clock = std::chrono::steady_clock;

// Builds a 99-track record and a list of files, 1000 unless the first argument gives another
// count, with each file copying one track's title and number. It then times one title-word score
// over every track and file pair against the full scoring and assignment, and prints both times
// and their ratio.
int main(int argc, char **argv)
{
    const int fileCount = argc > 1 ? std::atoi(argv[1]) : 1000;
    const int trackCount = 99;
    static const char *const words[] = {"alpha", "bravo", "charlie", "delta", "echo", "foxtrot", "golf",
                                        "hotel", "india", "juliet", "kilo", "lima", "mike", "november"};
    QList<PlacementTrack> tracks;
    for (int t = 0; t < trackCount; ++t) {
        PlacementTrack track;
        track.number = QString::number(t + 1);
        // Titles combine the 14 words three ways; for t = 15 this gives "bravo bravo of the
        // foxtrot".
        track.title = QStringLiteral("%1 %2 of the %3").arg(words[t % 14], words[(t / 14) % 14], words[(t * 5) % 14]);
        // The minutes run from 2 to 5 and the seconds are t % 60, padded to two digits, so track
        // 15 reads "5:15".
        track.length = QStringLiteral("%1:%2").arg(2 + t % 4).arg(t % 60, 2, 10, QLatin1Char('0'));
        tracks << track;
    }
    QList<PlacementFile> files;
    for (int f = 0; f < fileCount; ++f) {
        PlacementFile file;
        // File f goes with track f % 99. With 1000 files, each track gets 10 or 11 files that
        // share its title and number and differ only by take and seconds.
        const PlacementTrack &track = tracks[f % trackCount];
        file.fileName = QStringLiteral("%1 - Artist - %2 (take %3)").arg(f % trackCount + 1).arg(track.title).arg(f);
        file.title = track.title;
        file.artist = QStringLiteral("Artist");
        file.trackNumber = QString::number(f % trackCount + 1);
        file.seconds = 150 + f % 200;
        files << file;
    }

    const auto words0 = Clock::now();
    // The scores are summed and printed so that the pass's result is used.
    long long sum = 0;
    for (const PlacementTrack &track : tracks)
        for (const PlacementFile &file : files)
            sum += WordScore(TitleWords(track.title), FileNameKey(file.fileName));
    const auto words1 = Clock::now();

    const auto place0 = Clock::now();
    const Placement placement =
        AssignFiles(PlacementScores(tracks, QStringLiteral("Artist"), QStringLiteral("Album"), files), fileCount);
    const auto place1 = Clock::now();

    const double wordMs = std::chrono::duration<double, std::milli>(words1 - words0).count();
    const double placeMs = std::chrono::duration<double, std::milli>(place1 - place0).count();
    int placed = 0;
    // Only entries of zero or more count as placed tracks.
    for (const int f : placement.fileOfTrack)
        placed += f >= 0;
    std::printf("files %d, tracks %d, placed %d (word sum %lld)\n", fileCount, trackCount, placed, sum);
    std::printf(
        "one title-word pass: %.1f ms\nplacement (scores + passes): %.1f ms\nratio: %.2f (target <= 3)\n",
        wordMs, placeMs, placeMs / wordMs);
    return 0;
}
