#pragma once

#include "platform/memory/SmPtr.h"

#include <QString>

#include <cstdint>
#include <memory>

namespace Transcoding {

class CEncoder;

// Result codes of Open and Read; the decode loop's log tells -12 ("Failed to open") from every
// other failure ("Unable to decode").
enum DecodeResult : int {
    DecodeOk = 0,
    DecodeFailed = -6,
    DecodeNoMemory = -8,
    DecodeNoAudioStream = -10,
    DecodeNoReader = -11,
    DecodeCannotOpen = -12,
    DecodeCdTrackUnavailable = -14,
    DecodeCdReadFailed = -15,
};

// Turns one source into interleaved little-endian PCM blocks for the encoder worker. A decoder
// is made for one file (consecutive CD tracks share the drive, not the decoder) and used on the
// decode thread only.
class CDecoderPlugin {
public:
    static constexpr uint8_t KindCd = 44;

    virtual ~CDecoderPlugin() = default;
    // 0, or a negative DecodeResult.
    [[nodiscard]] virtual int Open(const QString &path) = 0;
    // The next block and its byte count; 0 at the end of the data; a negative DecodeResult.
    [[nodiscard]] virtual int Read(std::unique_ptr<uint8_t[]> *pcm) = 0;
    virtual uint8_t GetKind() const { return 0; }
    // Reads one block and posts it (with the format before the first); false when the file is
    // finished or failed.
    virtual bool Step(const SmPtr<CEncoder> &encoder, bool first);

    int m_SampleRate = 0;
    int m_Channels = 0;
    int m_Bits = 0;
    uint8_t m_Progress = 0;

protected:
    // Progress as done/total in 64 bits (byte and millisecond products pass 2^31 early), held
    // at 255.
    void setProgress(int64_t done, int64_t total);
};

} // namespace Transcoding
