#pragma once

#include "platform/media/MediaReader.h"
#include "platform/media/WmaCatalogue.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace media {

// Encodes interleaved PCM into a WMA v2 file (ASF) with FFmpeg, converting the channel count
// and rate to the chosen format. The last part-frame is padded with silence, so no sample is
// lost. Owns the file from open until finish or destruction; one thread at a time.
class WmaWriter {
public:
    WmaWriter();
    ~WmaWriter();
    WmaWriter(const WmaWriter &) = delete;
    WmaWriter &operator=(const WmaWriter &) = delete;

    [[nodiscard]] bool open(const QString &path, const WmaFormat &format, const PcmFormat &input,
                            QString *whyNot);
    // `bytes` of interleaved input PCM (whole sample frames).
    [[nodiscard]] bool write(const uint8_t *pcm, int64_t bytes, QString *whyNot);
    // Encodes what is left and completes the file.
    [[nodiscard]] bool finish(QString *whyNot);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

} // namespace media
