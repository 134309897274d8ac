#include "transcoding/WindowsMedia.h"

#include "platform/media/MediaReader.h"

#include <atomic>

namespace Transcoding {

namespace {

// -1: not overridden; else 0 or 1.
std::atomic<int> g_override{-1};

} // namespace

bool IsWindowsMediaAvailable()
{
    const int forced = g_override.load();
    if (forced >= 0)
        return forced == 1;
    static const bool available = media::isWmaWriterAvailable();
    return available;
}

void OverrideWindowsMediaAvailable(std::optional<bool> available)
{
    g_override = available ? int(*available) : -1;
}

} // namespace Transcoding
