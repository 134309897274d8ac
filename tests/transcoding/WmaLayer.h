#pragma once

#include "transcoding/WindowsMedia.h"

// Takes the path of a machine with (or without) the WMA layer while it lives, then gives the
// answer back to the machine.
struct WmaLayer {
    explicit WmaLayer(bool on) { Transcoding::g_windowsMediaForced = on ? 1 : 0; }
    ~WmaLayer() { Transcoding::g_windowsMediaForced = -1; }
    WmaLayer(const WmaLayer &) = delete;
    WmaLayer &operator=(const WmaLayer &) = delete;
};
