#pragma once

// Cuts the MP4 writer's saves short, as a crash would, and reads what the last save wrote.
#include "tags/mp4/Mp4Writer.h"

#include <cstdint>
#include <vector>

namespace Mp4WriteCuts {

// The saves of the calling thread stop once this many bytes have been written (a write crossing
// the limit is cut at it; a header write is not done at all). A negative number lets them finish.
inline void stopWritesAfter(int64_t bytes)
{
    t_mp4WritePlan.writeBudget = bytes;
}

// The sizes of the writes the calling thread's last save made (or began), in order; a cut of
// the file counts as a write of 0 bytes.
inline std::vector<int64_t> lastWriteSizes()
{
    return t_mp4WritePlan.writeSizes;
}

} // namespace Mp4WriteCuts
