#pragma once

#include <optional>

namespace Transcoding {

// Whether the WMA layer (FFmpeg's WMA encoder and ASF muxer) is there; asked once a process.
// With it MP3 files decode through FFmpeg, without it through LAME's decoder.
bool IsWindowsMediaAvailable();
// Tests force the answer (or give it back to the machine with nullopt).
void OverrideWindowsMediaAvailable(std::optional<bool> available);

} // namespace Transcoding
