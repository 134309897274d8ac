/*
 * Holds the registered ConverterHost in an atomic so any thread can fetch it, and finds an audio
 * CD: the first drive letter with a root and an audio disc decides the result, and only the host
 * can select or list that drive's tracks.
 */
#include "transcoding/ConverterHost.h"

#include "platform/cdrom/CdDriveRegistry.h"
#include "platform/cdrom/DiscWatcher.h"

#include <atomic>

namespace Transcoding {

namespace {
std::atomic<ConverterHost *> g_host{nullptr};
}

void SetConverterHost(ConverterHost *host)
{
    g_host = host;
}

ConverterHost *GetConverterHost()
{
    return g_host.load();
}

bool FindAudioCD(bool openDrive)
{
    ConverterHost *host = GetConverterHost();
    cdrom::CdDriveRegistry &drives = cdrom::CdDriveRegistry::instance();
    for (char letter = 'C'; letter <= 'Z'; ++letter) {
        if (drives.rootOf(letter).isEmpty())
            continue;
        if (!cdrom::discHasAudio(letter))
            continue;
        if (!host)
            return false;
        if (host->selectionHasCdTrack())
            return true;
        if (host->selectCdTracks())
            return true;
        // Only the first drive with audio is tried; later letters are never reached.
        if (!openDrive)
            return false;
        host->openDrive(drives.rootOf(letter));
        return host->selectCdTracks();
    }
    return false;
}

} // namespace Transcoding
