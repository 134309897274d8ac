/*
 * Shared stepping for every decoder. Step pulls one block through Read and posts it to the
 * encoder, sending the format before the first block. setProgress scales done/total into the
 * 0..255 progress byte that goes with each block.
 */
#include "transcoding/DecoderPlugin.h"

#include "transcoding/Encoder.h"

namespace Transcoding {

bool CDecoderPlugin::Step(const SmPtr<CEncoder> &encoder, bool first)
{
    std::unique_ptr<uint8_t[]> block;
    const int bytes = Read(&block);
    if (bytes == 0)
        return false;
    // A negative count is a DecodeResult, passed on so the encoder reports the failure.
    if (bytes < 0) {
        encoder->PostDecodeError(bytes);
        return false;
    }
    if (first)
        encoder->PostFormat(m_SampleRate, m_Channels, m_Bits);
    (void)encoder->PostData(std::move(block), bytes, m_Progress); // a refused block is freed there
    return true;
}

void CDecoderPlugin::setProgress(int64_t done, int64_t total)
{
    if (total <= 0 || done <= 0) {
        m_Progress = 0;
        return;
    }
    // Example: 1,000 done of 4,000 gives 1000 × 255 / 4000 = 63.
    const int64_t value = done >= total ? 255 : done * 255 / total;
    m_Progress = uint8_t(value > 255 ? 255 : value);
}

} // namespace Transcoding
