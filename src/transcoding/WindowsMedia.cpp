/*
 * Answers whether the WMA layer exists: a forced 0 or 1 wins on each call, otherwise the machine
 * is asked once and cached.
 */
#include "transcoding/WindowsMedia.h"

#include "platform/media/MediaReader.h"

namespace Transcoding {

std::atomic<int> g_windowsMediaForced{-1};

bool IsWindowsMediaAvailable()
{
    const int forced = g_windowsMediaForced.load();
    if (forced >= 0)
        return forced == 1;
    static const bool available = media::isWmaWriterAvailable();
    return available;
}

} // namespace Transcoding
