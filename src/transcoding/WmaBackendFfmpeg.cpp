/*
 * Adapts the platform's WMA catalogue and writer to the WmaBackend interface. Codec and format
 * numbers are positions in the catalogue's lists and are range-checked before any lookup. Each
 * output wraps one platform writer, which open hands the catalogue format and the PCM layout.
 */
#include "WmaBackendFfmpeg.h"

#include "platform/media/WmaCatalogue.h"
#include "platform/media/WmaWriter.h"

namespace Transcoding {

namespace {

// Negative and past-the-end indexes are refused, so every catalogue lookup below stays in range.
bool validCodec(int codec)
{
    return codec >= 0 && size_t(codec) < media::WmaCatalogue::codecs().size();
}

class FfmpegWmaOutput final : public WmaOutput {
public:
    bool open(const QString &path, int codec, int format, bool vbr, int rate, int channels, int bits,
              QString *whyNot) override
    {
        if (!validCodec(codec) || format < 0 || size_t(format) >= media::WmaCatalogue::formats(codec, vbr).size()) {
            if (whyNot)
                *whyNot = QStringLiteral("no such WMA format");
            return false;
        }
        // The format number indexes the same list that formats() reported for this codec and vbr
        // kind, so callers must reuse those positions.
        return m_writer.open(path, media::WmaCatalogue::formats(codec, vbr)[size_t(format)],
                             media::PcmFormat{rate, channels, bits}, whyNot);
    }
    bool write(const uint8_t *pcm, int64_t bytes, QString *whyNot) override
    {
        return m_writer.write(pcm, bytes, whyNot);
    }
    bool finish(QString *whyNot) override { return m_writer.finish(whyNot); }

private:
    media::WmaWriter m_writer;
};

} // namespace

int WmaBackendFfmpeg::codecCount() const
{
    return int(media::WmaCatalogue::codecs().size());
}

QString WmaBackendFfmpeg::codecName(int codec) const
{
    return validCodec(codec) ? media::WmaCatalogue::codecs()[size_t(codec)].name : QString();
}

bool WmaBackendFfmpeg::formats(int codec, bool vbr, std::vector<WmaWaveFormat> *out) const
{
    out->clear();
    if (!validCodec(codec))
        return false;
    for (const media::WmaFormat &format : media::WmaCatalogue::formats(codec, vbr))
        out->push_back({true, format.wave.channels, format.wave.rate, format.wave.bits, format.wave.avgBytesPerSec});
    // An empty list counts as false, so a codec with no formats of that kind is passed over.
    return !out->empty();
}

std::unique_ptr<WmaOutput> WmaBackendFfmpeg::createOutput() const
{
    return std::make_unique<FfmpegWmaOutput>();
}

} // namespace Transcoding
