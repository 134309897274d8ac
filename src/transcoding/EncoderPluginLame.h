#pragma once

#include "transcoding/EncoderPlugin.h"
#include "transcoding/EncoderSettings.h"

#include <memory>
#include <vector>

struct lame_global_struct; // LAME's handle, lame_global_flags

namespace Transcoding {

// Sets a fresh LAME handle up from the settings for input of `rate` Hz and `channels` channels,
// as the MP3 encoder does for every file: mode, bitrates, channels, frame bits, the advanced
// tuning and room for the LAME frame, then lame_init_params. False when LAME refuses them.
[[nodiscard]] bool ConfigureLame(lame_global_struct *gf, const EncoderSettings &settings, int rate,
                                 int channels);

// MP3 through LAME. Each file gets a LAME handle of its own, set up anew from the settings of
// the input format, so that nothing of one file (samples, frame count, music CRC) reaches the
// next one's stream or LAME frame. One thread at a time.
class CEncoderPlugin_Lame final : public CEncoderPlugin {
public:
    CEncoderPlugin_Lame();
    ~CEncoderPlugin_Lame() override;

    int GetType() const override { return 0; }
    void BuildSettingsUI(CCtrlOptionTree *tree) override;
    void BindSettings(KeyExchange *exchange, EncoderSettings *settings) override;
    bool Init(const EncoderSettings *settings) override;
    int Encode(const uint8_t *block, int bytes, CSmartBuffer *out) override;
    bool BeginFile(QFile *file, const QString &path) override;
    int Finish(CSmartBuffer *out) override;
    bool Abort() override;

    static QString GetItemDescription(int id);
    static QString LameVersion();

private:
    bool setUp();
    int allocate(CSmartBuffer *out, std::size_t bytes);

    struct Lame;
    std::vector<float> m_left;
    std::vector<float> m_right;
    std::unique_ptr<Lame> m_lame;
    int m_outputBufferSize = 147456;
    EncoderSettings m_settings;
    bool m_dirty = false; // the handle was used since it was set up
};

} // namespace Transcoding
