#pragma once

#include <cstdint>
#include <memory>

namespace Transcoding {

// What a decoder hands its PCM to: the encoder worker of a conversion. Blocks move to the
// encoder with their ownership.
class CEncoder {
public:
    virtual ~CEncoder() = default;
    virtual void PostFormat(int rate, int channels, int bits) = 0;
    // False when the encoder stopped meanwhile; the block is then dropped.
    virtual bool PostData(std::unique_ptr<uint8_t[]> block, int bytes, uint8_t progress) = 0;
    virtual void PostDecodeError(int code) = 0;
};

} // namespace Transcoding
