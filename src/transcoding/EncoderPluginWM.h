#pragma once

#include "transcoding/EncoderPlugin.h"

#include <memory>

namespace Transcoding {

class WmaOutput;

// WMA through the registered WMA back-end: Init picks the codec format nearest the settings,
// each file is written by the back-end under its name. One thread at a time.
class CEncoderPlugin_WM final : public CEncoderPlugin {
public:
    struct Choice {
        bool found = false;
        int codec = 0;
        int format = 0;
    };

    CEncoderPlugin_WM();
    ~CEncoderPlugin_WM() override;

    int GetType() const override { return 1; }
    void BuildSettingsUI(CCtrlOptionTree *tree) override;
    void BindSettings(KeyExchange *exchange, EncoderSettings *settings) override;
    bool Init(const EncoderSettings *settings) override;
    int Encode(const uint8_t *block, int bytes, CSmartBuffer *out) override;
    bool BeginFile(QFile *file, const QString &path) override;
    int Finish(CSmartBuffer *out) override;
    bool Abort() override;

    // The best format for the settings and the plug-in's input format.
    Choice FindAudioFormat(const EncoderSettings *settings) const;

private:
    Choice m_choice;
    bool m_vbr = false;
    std::unique_ptr<WmaOutput> m_writer;
    int64_t m_bytesWritten = 0; // 64-bit: long files pass 2 GiB of PCM
    QString m_error;
};

} // namespace Transcoding
