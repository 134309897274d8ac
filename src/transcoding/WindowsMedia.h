#pragma once

#include <atomic>

namespace Transcoding {

// Whether the WMA layer (FFmpeg's WMA encoder and ASF muxer) is there; asked once a process.
// With it MP3 files decode through FFmpeg, without it through LAME's decoder.
bool IsWindowsMediaAvailable();

// 0 or 1 stands in for the machine's answer, read on every call; -1, the program's value, asks
// the machine. Tests take the path of a machine with or without the layer through it.
extern std::atomic<int> g_windowsMediaForced;

} // namespace Transcoding
