#pragma once

#include "transcoding/WmaBackend.h"

namespace Transcoding {

// The WMA encoder's codecs, formats and writer over FFmpeg's WMA v2 encoder (the platform's
// catalogue and writer). The program registers one at start-up.
class WmaBackendFfmpeg final : public WmaBackend {
public:
    int codecCount() const override;
    QString codecName(int codec) const override;
    bool formats(int codec, bool vbr, std::vector<WmaWaveFormat> *out) const override;
    std::unique_ptr<WmaOutput> createOutput() const override;
};

} // namespace Transcoding
