#pragma once

#include <QString>

#include <cstdint>
#include <vector>

namespace media {

// A wave format as the WMA settings page and the encoder exchange it.
struct WaveFormat {
    int channels = 0;
    int rate = 0;
    int bits = 16;
    uint32_t avgBytesPerSec = 0;
};

struct WmaFormat {
    WaveFormat wave;
    int bitRate = 0; // what the encoder is asked for, in bit/s
    int quality = 0; // "VBR" formats: 10 to 100; 0 for constant bit rate
    QString description;
};

struct WmaCodec {
    QString name;
    bool hasVbr = false;
};

// The WMA codecs and formats this machine can write, over FFmpeg's WMA v2 encoder. That encoder
// only has constant bit rates, so the variable-bit-rate formats are quality levels mapped to
// bit rates; their average bytes a second carry the quality in the low byte, as the settings
// page expects of quality formats. Built once, on first use; any thread after that.
class WmaCatalogue {
public:
    static const std::vector<WmaCodec> &codecs();
    // The formats of a codec, in bit rate order within each rate and channel count. Only
    // formats the encoder accepts are listed.
    static const std::vector<WmaFormat> &formats(int codec, bool vbr);
};

} // namespace media
