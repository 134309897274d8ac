#pragma once

#include "platform/memory/SmPtr.h"
#include "transcoding/Encoder.h"

#include <QByteArray>

#include <vector>

// Stands in for the encoder worker: it keeps everything a decoder hands it, in order.
class RecordingEncoder final : public Transcoding::CEncoder {
public:
    struct Format {
        int rate, channels, bits;
    };
    std::vector<Format> formats;
    QByteArray data;
    std::vector<int> blockBytes;
    std::vector<uint8_t> progress;
    std::vector<int> errors;
    int formatBeforeData = -1; // blocks seen when the first format came

    void PostFormat(int rate, int channels, int bits) override
    {
        if (formats.empty())
            formatBeforeData = int(blockBytes.size());
        formats.push_back({rate, channels, bits});
    }
    bool PostData(std::unique_ptr<uint8_t[]> block, int bytes, uint8_t value) override
    {
        data.append(reinterpret_cast<const char *>(block.get()), bytes);
        blockBytes.push_back(bytes);
        progress.push_back(value);
        return true;
    }
    void PostDecodeError(int code) override { errors.push_back(code); }

    int64_t frames() const
    {
        if (formats.empty())
            return 0;
        return data.size() / (formats[0].channels * formats[0].bits / 8);
    }
};

// A recorder with the encoder pointer the decoders take (SmPtr does not convert to a base).
struct RecorderRef {
    RecordingEncoder *recorder;
    SmPtr<Transcoding::CEncoder> encoder;
    RecordingEncoder *operator->() const { return recorder; }
    RecordingEncoder &operator*() const { return *recorder; }
};

inline RecorderRef makeRecorder()
{
    auto *recorder = new RecordingEncoder;
    return {recorder, SmPtr<Transcoding::CEncoder>(recorder)};
}
