#pragma once

#include "transcoding/DecoderPlugin.h"

#include <QFile>

#include <vector>

namespace Transcoding {

// MP3 through LAME's decoder, for when the WMA layer is missing. Each decoder keeps its own
// decoder state. A leading ID3v2 tag is skipped first: its picture bytes can look like frames.
class CDecoderPlugin_Mp3 final : public CDecoderPlugin {
public:
    CDecoderPlugin_Mp3();
    ~CDecoderPlugin_Mp3() override;
    int Open(const QString &path) override;
    int Read(std::unique_ptr<uint8_t[]> *pcm) override;

private:
    void shutDown();
    bool skipId3v2();
    bool holdsMpegAudio();

    void *m_hip = nullptr; // hip_t
    QFile m_file;
    int64_t m_size = 0;
    int64_t m_bytesRead = 0;
    bool m_inputDone = false;
    int m_emptyDrains = 0;
    std::vector<short> m_left;
    std::vector<short> m_right;
};

} // namespace Transcoding
