#pragma once

#include "transcoding/DecoderPlugin.h"

#include <memory>

namespace media {
class MediaReader;
}

namespace Transcoding {

// The decoders over our FFmpeg reader, read synchronously on the decode thread. A file that
// ends below 99 % of the length its header promises fails, but only when that length is the
// sound's own and exact: a length estimated from the bit rate says nothing about truncation,
// and neither does the length of a video whose picture runs on after its sound.
class CDecoderPlugin_Reader : public CDecoderPlugin {
public:
    CDecoderPlugin_Reader();
    ~CDecoderPlugin_Reader() override;
    int Open(const QString &path) override;
    int Read(std::unique_ptr<uint8_t[]> *pcm) override;

protected:
    // Sets m_Progress after a block; the kinds differ when the length is unknown.
    virtual void updateProgress(int64_t positionMs, int64_t durationMs) = 0;

    std::unique_ptr<media::MediaReader> m_reader;
};

// The kind chosen for WMA, WMV, ASF and (with the WMA layer present) MP3 files.
class CDecoderPlugin_WM final : public CDecoderPlugin_Reader {
protected:
    void updateProgress(int64_t positionMs, int64_t durationMs) override;
};

// The kind for every other file, and the fallback when a chosen kind cannot open a file.
class CDecoderPlugin_Generic final : public CDecoderPlugin_Reader {
protected:
    void updateProgress(int64_t positionMs, int64_t durationMs) override;
};

} // namespace Transcoding
