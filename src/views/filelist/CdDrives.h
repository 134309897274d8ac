#pragma once

#include <QString>

#include <functional>
#include <optional>
#include <vector>

// What the file list asks of the CD drive layer to list the tracks of an audio CD. The drive
// layer registers itself at start-up; until then no folder is taken for a CD drive.
namespace CdAudio {

struct AudioDisc {
    int firstTrack = 0;
    int lastTrack = 0;
    std::vector<int> seconds; // length of each track from the first to the last
};

class Drives {
public:
    virtual ~Drives() = default;
    // Whether `root` names a CD drive (its device or its mount point).
    virtual bool isCdDrive(const QString &root) const = 0;
    // Every track of the disc in the drive, data tracks too; none when the drive cannot be
    // opened or the disc holds no audio track. The drive is closed again before this returns.
    virtual std::optional<AudioDisc> readAudioDisc(const QString &root) = 0;
    // Starts the lookup of the disc's information on a thread of its own.
    virtual void startInfoLookup(const QString &root) = 0;
    // From now on calls `arrived` on the UI thread with a drive's root whenever an audio CD is
    // put into it (audio discs are not mounted, so no change of the disk says so).
    virtual void watchForDiscs(std::function<void(const QString &root)> arrived) { (void)arrived; }
};

// UI thread only, like the file list.
void setDrives(Drives *drives);
Drives *drives();

// The path that stands for a track of the disc in the drive: "<root>/Track <n>.cda".
QString trackPath(const QString &root, int track);

} // namespace CdAudio
