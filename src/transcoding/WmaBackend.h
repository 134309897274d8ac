#pragma once

#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

namespace Transcoding {

// A wave format a WMA codec offers. For quality ("VBR") formats the low byte of the average
// bytes a second carries the quality.
struct WmaWaveFormat {
    bool isWave = true;
    int channels = 0;
    int rate = 0;
    int bits = 16;
    uint32_t avgBytesPerSec = 0;
};

// Writes one WMA file by name from interleaved PCM.
class WmaOutput {
public:
    virtual ~WmaOutput() = default;
    [[nodiscard]] virtual bool open(const QString &path, int codec, int format, bool vbr, int rate,
                                    int channels, int bits, QString *whyNot) = 0;
    [[nodiscard]] virtual bool write(const uint8_t *pcm, int64_t bytes, QString *whyNot) = 0;
    [[nodiscard]] virtual bool finish(QString *whyNot) = 0;
};

// What the WMA encoder needs of the platform's WMA writer and codec catalogue. The program
// registers one at start-up (over FFmpeg); without one WMA is unavailable.
class WmaBackend {
public:
    virtual ~WmaBackend() = default;
    virtual int codecCount() const = 0;
    virtual QString codecName(int codec) const = 0;
    // False when the codec cannot list formats of that kind: it is passed over.
    virtual bool formats(int codec, bool vbr, std::vector<WmaWaveFormat> *out) const = 0;
    virtual std::unique_ptr<WmaOutput> createOutput() const = 0;
};

// Not owned; the caller keeps it alive while conversions can run. Null removes it.
void SetWmaBackend(const WmaBackend *backend);
const WmaBackend *GetWmaBackend();

// FNV-1 over a sample of a codec name's UTF-16 units: stored in settings, so it never changes.
uint32_t CodecNameHash(const QString &name);

} // namespace Transcoding
