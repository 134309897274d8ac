/*
 * Encodes PCM into MP3 through LAME for the encoder worker. Init copies the settings, and setUp
 * builds a handle for the current input format and configures it through ConfigureLame. Encode
 * feeds blocks, handing 16-bit mono or stereo over directly and converting everything else to
 * float. Finish flushes the encoder and writes the LAME frame over the start of the output file.
 * m_dirty marks a handle that has taken samples, so BeginFile and Abort rebuild it before the next
 * file.
 */
#include "transcoding/EncoderPluginLame.h"

#include "platform/memory/SmartBuffer.h"
#include "transcoding/KeyExchange.h"
#include "transcoding/PcmToFloat.h"

#include <QFile>

#include <lame/lame.h>

#include <new>

namespace Transcoding {

// Owns the LAME handle, so resetting m_lame or leaving setUp early closes it.
struct CEncoderPlugin_Lame::Lame {
    lame_global_flags *gf = nullptr;
    ~Lame()
    {
        if (gf)
            lame_close(gf);
    }
};

namespace {
// One setting: its text key, its index into EncoderSettings::values, and its default.
struct Key {
    const char *name;
    int id;
    int def;
};
// Keys, ids and defaults are stored in presets and requests: they never change.
constexpr Key lameKeys[] = {
    {"bitr", 3, 128},  {"chnl", 4, 5},   {"qual", 2, 6},    {"smpr", 1, 1},    {"mode", 5, 48},
    {"prst", 6, 1001}, {"pabr", 7, 128}, {"vbrm", 8, 4},    {"abrm", 9, 128},  {"vbrq", 10, 5},
    {"vbrl", 11, 0},   {"vbrfm", 12, 0}, {"vbrh", 13, 0},   {"ratio", 14, 11}, {"cprt", 15, 0},
    {"orig", 16, 1},   {"errp", 17, 0},  {"prvt", 18, 0},   {"siso", 19, 1},   {"scal", 20, 0},
    {"sclb", 21, 0},   {"scll", 22, 0},  {"sclr", 23, 0},   {"freef", 24, 0},  {"fltr", 25, 51},
    {"lpfr", 26, 0},   {"lpwd", 27, -1}, {"hpfr", 28, 0},   {"hpwd", 29, -1},  {"ath", 30, 7},
    {"atht", 31, -1},  {"athl", 32, 0},  {"athat", 33, -1}, {"athal", 34, -1}, {"athas", 35, 0},
    {"tempr", 36, -1}, {"ichr", 37, 0},  {"dsrs", 38, 0},   {"expx", 39, 0},   {"expy", 40, 0},
    {"expz", 41, 0},   {"noak", 42, 0},  {"msfx", 43, 0},   {"adv", 44, 0},
};
// LAME's own bound for one call's output: 1.25 x samples + 7200 bytes.
std::size_t worstCase(int frames)
{
    // Example: a block of 1,000 frames may give up to 1250 + 7200 = 8,450 bytes.
    return std::size_t(frames) * 5 / 4 + 7200;
}
} // namespace

CEncoderPlugin_Lame::CEncoderPlugin_Lame() = default;
CEncoderPlugin_Lame::~CEncoderPlugin_Lame() = default;

QString CEncoderPlugin_Lame::LameVersion()
{
    return QString::fromLatin1(get_lame_version());
}

// Each key in the table is exchanged with the value stored at its id, together with its default.
void CEncoderPlugin_Lame::BindSettings(KeyExchange *exchange, EncoderSettings *settings)
{
    for (const Key &key : lameKeys)
        exchange->ExchangeInt(QLatin1String(key.name), settings->values[key.id], key.def);
}

// m_rate, m_channels and m_bits must already hold the input format, because setUp checks and uses
// them.
bool CEncoderPlugin_Lame::Init(const EncoderSettings *settings)
{
    m_settings = *settings;
    m_notReady = !setUp();
    return !m_notReady;
}

// Applies the settings to a new handle and returns false when lame_init_params rejects them. v[5]
// picks how the bitrate is set; for mode 46 the channel, rate and advanced settings that follow
// are skipped.
bool ConfigureLame(lame_global_flags *gf, const EncoderSettings &settings, int rate, int channels)
{
    const int *v = settings.values;
    const int mode = v[5];
    // More than two channels go in as their first channel (see ConvertPcmToFloat).
    lame_set_num_channels(gf, channels > 2 ? 1 : channels);
    lame_set_in_samplerate(gf, rate);
    // The VBR bitrate bounds are set only from 8 kbit/s up, so 0 leaves them unset; the hard
    // minimum goes with the minimum.
    const auto bounds = [&] {
        if (v[13] >= 8)
            lame_set_VBR_max_bitrate_kbps(gf, v[13]);
        if (v[11] >= 8) {
            lame_set_VBR_min_bitrate_kbps(gf, v[11]);
            lame_set_VBR_hard_min(gf, v[12]);
        }
    };
    switch (mode) {
    case 46:
        // When v[6] is 8, the preset number is taken from v[7] instead.
        lame_set_preset(gf, v[6] == 8 ? v[7] : v[6]);
        break;
    case 47:
        lame_set_VBR(gf, vbr_off);
        lame_set_brate(gf, v[3]);
        break;
    case 48:
        lame_set_VBR(gf, vbr_mode(v[8]));
        // The quality scale is inverted: the default v[10] of 5 gives LAME 4.
        lame_set_VBR_q(gf, 9 - v[10]);
        bounds();
        break;
    case 49:
        lame_set_VBR(gf, vbr_abr);
        lame_set_VBR_mean_bitrate_kbps(gf, v[9]);
        bounds();
        break;
    case 50: {
        // Keeps the resulting bitrate within MP3's 32..320 kbit/s.
        const long long b = (long long)rate * channels * 16;
        float r = float(v[14]);
        if (r > 0 && (long long)(b / r) > 320000)
            r = float(b / 320000);
        else if (r <= 0 || (long long)(b / r) < 32000)
            r = float(b / 32000);
        lame_set_VBR(gf, vbr_off);
        lame_set_compression_ratio(gf, r);
        break;
    }
    default:
        break;
    }
    if (mode != 46) {
        int chnl = v[4];
        // A value of 5 becomes 3 for mono input and 1 otherwise. A value of 6 forces mid/side and
        // then uses 1. The result is passed as an MPEG_mode.
        if (chnl == 5) {
            chnl = channels == 1 ? 3 : 1;
        } else if (chnl == 6) {
            lame_set_force_ms(gf, 1);
            chnl = 1;
        }
        lame_set_mode(gf, MPEG_mode(chnl));
        // An output-rate setting of 1 keeps the input rate.
        lame_set_out_samplerate(gf, v[1] == 1 ? rate : v[1]);
        // The quality scale is inverted here too: the default of 6 gives LAME 3.
        lame_set_quality(gf, 9 - v[2]);
        lame_set_copyright(gf, v[15]);
        lame_set_original(gf, v[16]);
        lame_set_error_protection(gf, v[17]);
        lame_set_extension(gf, v[18]);
        lame_set_strict_ISO(gf, v[19]);
        // v[44] gates every advanced setting below; without it they are never set.
        if (v[44]) {
            if (v[20]) {
                // The scale values are in hundredths: 100 becomes 1.0.
                lame_set_scale(gf, float(v[21] / 100.0));
                lame_set_scale_left(gf, float(v[22] / 100.0));
                lame_set_scale_right(gf, float(v[23] / 100.0));
            }
            lame_set_free_format(gf, v[24]);
            const int fltr = v[25];
            // Filter 51 passes 0 for all four values, 52 passes -1 and 53 passes the custom
            // values; any other value leaves the filters unset.
            if (fltr == 51 || fltr == 52 || fltr == 53) {
                const bool custom = fltr == 53;
                const int fill = fltr == 52 ? -1 : 0;
                lame_set_lowpassfreq(gf, custom ? v[26] : fill);
                lame_set_lowpasswidth(gf, custom ? v[27] : fill);
                lame_set_highpassfreq(gf, custom ? v[28] : fill);
                lame_set_highpasswidth(gf, custom ? v[29] : fill);
            }
            const int ath = v[30];
            // ATH 7 leaves every ATH setting alone and 8 turns ATH off. Other values set the type,
            // lowering and adaptation, and 10 and 11 also select ATH-only or ATH-short.
            if (ath == 8) {
                lame_set_noATH(gf, 1);
            } else if (ath != 7) {
                if (ath == 10)
                    lame_set_ATHonly(gf, 1);
                else if (ath == 11)
                    lame_set_ATHshort(gf, 1);
                lame_set_ATHtype(gf, v[31]);
                lame_set_ATHlower(gf, float(v[32]));
                lame_set_athaa_type(gf, v[33]);
                // "athal" (v[34]) has no counterpart: LAME 3.100 made its setter obsolete and
                // ignores the loudness approximation. The key is still kept in texts.
                lame_set_athaa_sensitivity(gf, float(v[35]));
            }
            lame_set_useTemporal(gf, v[36]);
            lame_set_interChRatio(gf, float(v[37] / 100.0));
            lame_set_disable_reservoir(gf, v[38]);
            lame_set_experimentalX(gf, v[39]);
            lame_set_experimentalY(gf, v[40]);
            lame_set_experimentalZ(gf, v[41]);
            lame_set_exp_nspsytune(gf, v[42]);
            lame_set_msfix(gf, double(v[43]));
        }
    }
    // No ID3 tag in the stream (the tag editor writes tags), but room for the LAME frame.
    id3tag_init(gf);
    id3tag_add_v2(gf);
    id3tag_set_title(gf, "");
    lame_set_bWriteVbrTag(gf, 1);
    return lame_init_params(gf) >= 0;
}

bool CEncoderPlugin_Lame::setUp()
{
    // The old handle is dropped first, so any failure below leaves m_lame empty and Encode and
    // Finish then fail.
    m_lame.reset();
    m_dirty = false;
    auto lame = std::make_unique<Lame>();
    lame->gf = lame_init();
    if (!lame->gf)
        return false;
    // Widths and channel counts that the 16-bit paths don't take go through ConvertPcmToFloat in
    // Encode.
    if (m_bits != 8 && m_bits != 16 && m_bits != 24 && m_bits != 32 && m_bits != 64)
        return false;
    if (m_channels < 1 || m_rate <= 0)
        return false;
    if (!ConfigureLame(lame->gf, m_settings, m_rate, m_channels))
        return false;
    m_lame = std::move(lame);
    return true;
}

// Returns 0 or NoMemory. m_outputBufferSize only grows, so a small request such as Finish's 7,200
// still gets the largest size seen so far.
int CEncoderPlugin_Lame::allocate(CSmartBuffer *out, std::size_t bytes)
{
    // Sized once to LAME's worst case, so LAME never answers "buffer too small" and never has
    // to be handed the same samples twice (which would duplicate them).
    if (bytes > std::size_t(m_outputBufferSize)) {
        // The size has to fit the int that is passed to LAME as the buffer length.
        if (bytes > 0x7fffffff)
            return NoMemory;
        m_outputBufferSize = int(bytes);
    }
    try {
        out->Allocate(uint32_t(m_outputBufferSize));
    } catch (const std::bad_alloc &) {
        return NoMemory;
    }
    return 0;
}

bool CEncoderPlugin_Lame::BeginFile(QFile *file, const QString &path)
{
    CEncoderPlugin::BeginFile(file, path);
    // Every file starts with a fresh handle: LAME's lame_init_bitstream keeps the music CRC of
    // the files before, which would go into this file's LAME frame.
    if (m_dirty)
        m_notReady = !setUp();
    return !m_notReady;
}

int CEncoderPlugin_Lame::Encode(const uint8_t *block, int bytes, CSmartBuffer *out)
{
    if (!m_lame || bytes < 0)
        return EncoderFailed;
    // Example: 24-bit stereo has 6-byte frames, so 6,000 bytes make 1,000 frames; a partial
    // trailing frame is not encoded.
    const int frameBytes = m_channels * m_bits / 8;
    const int frames = frameBytes > 0 ? bytes / frameBytes : 0;
    if (const int r = allocate(out, worstCase(frames)); r < 0)
        return r;
    lame_global_flags *gf = m_lame->gf;
    int n;
    // The same mono samples are passed for both channel arguments.
    if (m_bits == 16 && m_channels == 1) {
        const auto *pcm = reinterpret_cast<const short *>(block);
        n = lame_encode_buffer(gf, pcm, pcm, frames, out->data(), int(out->size()));
    } else if (m_bits == 16 && m_channels == 2) {
        n = lame_encode_buffer_interleaved(gf, const_cast<short *>(reinterpret_cast<const short *>(block)),
                                           frames, out->data(), int(out->size()));
    } else {
        try {
            // The float buffers grow to the largest block seen and are kept between calls.
            if (m_left.size() < std::size_t(frames)) {
                m_left.resize(std::size_t(frames));
                m_right.resize(std::size_t(frames));
            }
        } catch (const std::bad_alloc &) {
            return NoMemory;
        }
        if (ConvertPcmToFloat(block, frames, m_bits, m_channels, m_left.data(), m_right.data()) < 0)
            return EncoderFailed;
        n = lame_encode_buffer_float(gf, m_left.data(), m_right.data(), frames, out->data(),
                                     int(out->size()));
    }
    // Set after every call, even a failed one, because the handle may now hold samples.
    m_dirty = true;
    return n < 0 ? EncoderFailed : n;
}

int CEncoderPlugin_Lame::Finish(CSmartBuffer *out)
{
    // The output file from BeginFile is required, because the flush and the LAME frame are written
    // to it directly rather than returned through out.
    if (!m_lame || !m_output)
        return EncoderFailed;
    lame_global_flags *gf = m_lame->gf;
    m_dirty = true; // flushed and counted: this handle is done with
    if (const int r = allocate(out, 7200); r < 0)
        return r;
    const int flushed = lame_encode_flush(gf, out->data(), int(out->size()));
    if (flushed < 0)
        return EncoderFailed;
    if (flushed > 0 && m_output->write(reinterpret_cast<const char *>(out->data()), flushed) != flushed)
        return WriteFailed;
    // Called without a buffer, it reports the frame's size; 0 means there is no frame to write.
    const std::size_t tagSize = lame_get_lametag_frame(gf, nullptr, 0);
    if (tagSize > 0) {
        if (const int r = allocate(out, tagSize); r < 0)
            return r;
        // Pending writes are flushed before the seek to the start, and the position returns to the
        // end of the file afterwards.
        const std::size_t got = lame_get_lametag_frame(gf, out->data(), out->size());
        // The frame goes over the one LAME reserved at the start of the stream.
        if (got > 0 &&
            (!m_output->flush() || !m_output->seek(0) ||
             m_output->write(reinterpret_cast<const char *>(out->data()), qint64(got)) != qint64(got) ||
             !m_output->seek(m_output->size())))
            return WriteFailed;
    }
    // Returns 0 because every byte has already gone straight to the file.
    return 0;
}

bool CEncoderPlugin_Lame::Abort()
{
    // The handle still holds the abandoned file's samples, frame count and CRC: start afresh
    // so the next file neither begins with stale audio nor gets a wrong LAME frame.
    if (!m_dirty && m_lame)
        return true;
    // A failed rebuild leaves m_notReady set and no handle.
    m_notReady = !setUp();
    return !m_notReady;
}

} // namespace Transcoding
