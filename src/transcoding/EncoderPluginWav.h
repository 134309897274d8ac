#pragma once

#include "transcoding/EncoderPlugin.h"

namespace Transcoding {

// Uncompressed WAV: a 44-byte header reserved in front of the first block and written by
// Finish, the PCM unchanged or converted to the chosen channels and bits. One thread at a time.
class CEncoderPlugin_Wav final : public CEncoderPlugin {
public:
    int GetType() const override { return 2; }
    void BuildSettingsUI(CCtrlOptionTree *tree) override;
    void BindSettings(KeyExchange *exchange, EncoderSettings *settings) override;
    bool Init(const EncoderSettings *settings) override;
    int Encode(const uint8_t *block, int bytes, CSmartBuffer *out) override;
    bool BeginFile(QFile *file, const QString &path) override;
    int Finish(CSmartBuffer *out) override;

private:
    bool m_headerPending = true;
    uint64_t m_dataBytes = 0; // counted wide: the header's 32-bit sizes are checked against it
    uint8_t m_outputBits = 0;
    uint8_t m_outputChannels = 0;
};

} // namespace Transcoding
