/*
 * Probes FFmpeg's WMA v2 encoder once and keeps the result in a function-local static that later
 * calls share. Each rate, channel count and bit rate is tried by opening a throwaway encoder, and
 * only the ones it opens are listed. The CBR list is ordered by rate, then channel count, then bit
 * rate. The VBR entries map quality levels to bit rates at 44.1 and 48 kHz. Without the library or
 * the encoder, all lists stay empty.
 */
#include "platform/media/WmaCatalogue.h"
#include "platform/media/FfmpegLibrary.h"

#include <mutex>

namespace media {

using ffmpeg::av;

namespace {

const int Rates[] = {8000, 11025, 16000, 22050, 32000, 44100, 48000};
const int BitRates[] = {24, 32, 40, 48, 64, 80, 96, 128, 160, 192, 256, 320}; // kbit/s

// Quality levels and the stereo 44.1 kHz bit rate (kbit/s) that stands for each.
struct QualityLevel {
    int quality;
    int kbits;
};
const QualityLevel Qualities[] = {{10, 48}, {25, 64}, {50, 96}, {75, 128}, {90, 192}, {98, 256}, {100, 320}};

// A negative avcodec_open2 result means the encoder rejects this combination; the planar float
// format matches what the writer feeds it.
bool encoderAccepts(int channels, int rate, int bitRate)
{
    const AVCodec *codec = av().avcodec_find_encoder(AV_CODEC_ID_WMAV2);
    if (!codec)
        return false;
    AVCodecContext *context = av().avcodec_alloc_context3(codec);
    if (!context)
        return false;
    context->sample_fmt = AV_SAMPLE_FMT_FLTP;
    context->sample_rate = rate;
    context->bit_rate = bitRate;
    av().av_channel_layout_default(&context->ch_layout, channels);
    const bool accepted = av().avcodec_open2(context, codec, nullptr) >= 0;
    av().avcodec_free_context(&context);
    return accepted;
}

QString describe(int channels, int rate, int kbits, int quality)
{
    const QString where = QStringLiteral("%1 kHz, %2")
                              .arg(rate / 1000)
                              .arg(channels == 1 ? QStringLiteral("mono") : QStringLiteral("stereo"));
    // describe(2, 44100, 96, 50) gives "VBR Quality 50, 44 kHz, stereo (about 96 kbps)"; the kHz
    // figure is rounded down by integer division.
    return quality ? QStringLiteral("VBR Quality %1, %2 (about %3 kbps)").arg(quality).arg(where).arg(kbits)
                   : QStringLiteral("%1 kbps, %2 CBR").arg(kbits).arg(where);
}

struct Catalogue {
    std::vector<WmaCodec> codecs;
    std::vector<WmaFormat> cbr;
    std::vector<WmaFormat> vbr;
};

Catalogue build()
{
    Catalogue catalogue;
    if (!av().loaded || !av().avcodec_find_encoder(AV_CODEC_ID_WMAV2))
        return catalogue;
    catalogue.codecs.push_back({QStringLiteral("Windows Media Audio v2 (FFmpeg)"), true});
    for (int rate : Rates) {
        for (int channels : {1, 2}) {
            for (int kbits : BitRates) {
                if (!encoderAccepts(channels, rate, kbits * 1000))
                    continue;
                WmaFormat format;
                format.wave = {channels, rate, 16, uint32_t(kbits * 1000 / 8)};
                format.bitRate = kbits * 1000;
                format.description = describe(channels, rate, kbits, 0);
                catalogue.cbr.push_back(format);
            }
        }
    }
    for (int rate : {44100, 48000}) {
        for (int channels : {1, 2}) {
            for (const QualityLevel &level : Qualities) {
                // Mono gets half the stereo rate, rounded down: quality 10 asks for 48 kbit/s in
                // stereo and 24 in mono.
                const int kbits = channels == 2 ? level.kbits : level.kbits / 2;
                if (!encoderAccepts(channels, rate, kbits * 1000))
                    continue;
                WmaFormat format;
                format.bitRate = kbits * 1000;
                format.quality = level.quality;
                format.wave = {channels, rate, 16,
                               (uint32_t(kbits * 1000 / 8) & ~0xFFu) | uint32_t(level.quality)};
                format.description = describe(channels, rate, kbits, level.quality);
                catalogue.vbr.push_back(format);
            }
        }
    }
    return catalogue;
}

const Catalogue &catalogue()
{
    static const Catalogue built = build();
    return built;
}

} // namespace

const std::vector<WmaCodec> &WmaCatalogue::codecs()
{
    return catalogue().codecs;
}

const std::vector<WmaFormat> &WmaCatalogue::formats(int codec, bool vbr)
{
    static const std::vector<WmaFormat> none;
    const Catalogue &all = catalogue();
    // Only index 0 exists, and only when the encoder was found; any other index gets the shared
    // empty list.
    if (codec < 0 || size_t(codec) >= all.codecs.size())
        return none;
    return vbr ? all.vbr : all.cbr;
}

} // namespace media
