#pragma once

#include <cstdint>
#include <vector>

namespace cdrom {

// One entry of a disc's table of contents. The control nibble carries the track flags:
// 0x1 pre-emphasis, 0x2 digital copy permitted, 0x4 data track.
struct TocEntry {
    uint8_t control = 0;
    int32_t lsn = 0; // absolute sector address of the track's start
    int session = 1; // the data track of a CD-Extra disc sits in the second session
};

// The tracks first..last in order, then one more entry for the lead-out.
struct Toc {
    int first = 0;
    int last = 0;
    std::vector<TocEntry> entries;
};

constexpr uint8_t ControlDataTrack = 0x4;
constexpr int SectorBytes = 2352;
constexpr int SectorsPerSecond = 75;

// A source of CD-DA sectors: a real drive, or in tests an image file or a fake. One object is
// used by one thread at a time.
class CdDevice {
public:
    virtual ~CdDevice() = default;
    [[nodiscard]] virtual bool readToc(Toc *toc) = 0;
    // Reads `count` raw 2352-byte sectors from the absolute address `lsn` into `out`.
    [[nodiscard]] virtual bool readAudio(int32_t lsn, int count, uint8_t *out) = 0;
    // Keeps the tray shut (or lets it open again); images have no tray and always succeed.
    [[nodiscard]] virtual bool setTrayLock(bool locked) = 0;
};

} // namespace cdrom
