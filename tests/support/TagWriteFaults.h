#pragma once

// Makes the TagLib back-ends' saves on the calling thread leave a value out without a word, as
// a faulty writer would.
#include "tags/Tag.h"

namespace TagWriteFaults {

// Each save empties the row in the tag just before writing it; 0 writes what was given again.
inline void dropOnWrite(int row)
{
    t_tagWritePlan.dropRow = row;
}

} // namespace TagWriteFaults
