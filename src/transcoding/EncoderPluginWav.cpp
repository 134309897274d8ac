/*
 * Writes PCM as a WAV file with a 44-byte header, optionally cutting channels to mono or stereo
 * and changing the sample width. BeginFile marks a header as pending, so the first Encode output
 * starts with 44 zero bytes, and each Encode adds its PCM size to m_dataBytes. Finish writes the
 * real header over those bytes at the start of the file, from the counted size and the output
 * format. It then resets both fields for the next file, so the order is BeginFile, Encode any
 * number of times, Finish.
 */
#include "transcoding/EncoderPluginWav.h"

#include "platform/memory/SmartBuffer.h"
#include "transcoding/CtrlOptionTree.h"
#include "transcoding/EncoderSettings.h"
#include "transcoding/KeyExchange.h"

#include <QFile>

#include <cstring>
#include <new>

namespace Transcoding {

namespace {
constexpr uint32_t HeaderBytes = 44;
// The RIFF size field holds data bytes + 36 in 32 bits.
constexpr uint64_t MaxDataBytes = 0xFFFFFFFFull - 36;

// A sample of any width as a signed value scaled to 32 bits.
int64_t readSample(const uint8_t *p, int bits)
{
    // 8-bit samples are unsigned around 128, 16 and 24 bits are little-endian signed, and 32 bits
    // are copied in host order. Any other width, 64 in practice, keeps the top 32 bits of an
    // 8-byte value. For example, bytes FF 7F at 16 bits give 0x7FFF << 16, and bytes FF FF FF at
    // 24 bits sign-extend to -1, returned as -256.
    switch (bits) {
    case 8:
        return int64_t(int(p[0]) - 128) << 24;
    case 16:
        return int64_t(int16_t(uint16_t(p[0] | (p[1] << 8)))) << 16;
    case 24: {
        int32_t s = int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16));
        if (s & 0x800000)
            s -= 0x1000000;
        return int64_t(s) << 8;
    }
    case 32: {
        int32_t s;
        std::memcpy(&s, p, 4);
        return s;
    }
    default: {
        int64_t s;
        std::memcpy(&s, p, 8);
        return s >> 32;
    }
    }
}

// The reverse of readSample: keeps the top bits of the 32-bit-scaled value and stores them
// little-endian. For 16 bits, -256 shifted right by 16 leaves low bytes FF FF, which is -1. Bits
// above the stored bytes are dropped, so the sign needs no masking.
void writeSample(uint8_t *p, int bits, int64_t v)
{
    if (bits == 8) {
        p[0] = uint8_t((v >> 24) + 128);
        return;
    }
    const uint64_t u = bits == 64 ? uint64_t(v) << 32 : uint64_t(v) >> (32 - bits);
    for (int i = 0; i < bits / 8; ++i)
        p[i] = uint8_t(u >> (8 * i));
}

void put16(uint8_t *p, uint32_t v)
{
    p[0] = uint8_t(v);
    p[1] = uint8_t(v >> 8);
}

void put32(uint8_t *p, uint32_t v)
{
    put16(p, v & 0xFFFF);
    put16(p + 2, v >> 16);
}

// Exactly the widths that readSample and writeSample handle; Encode rejects the rest.
bool validBits(int bits)
{
    return bits == 8 || bits == 16 || bits == 24 || bits == 32 || bits == 64;
}
} // namespace

void CEncoderPlugin_Wav::BindSettings(KeyExchange *exchange, EncoderSettings *settings)
{
    // 0 in either value means same as input.
    exchange->ExchangeInt(QStringLiteral("chn"), settings->values[1], 0);
    exchange->ExchangeInt(QStringLiteral("bits"), settings->values[2], 0);
}

void CEncoderPlugin_Wav::BuildSettingsUI(CCtrlOptionTree *tree)
{
    using Item = CCtrlOptionTree::COptionTreeItem;
    using Menu = CCtrlOptionTree::COptionTreeItemMenu;
    Item *group = tree->Insert(new Item(QStringLiteral("Wave Settings"), 0, QString()));
    Item *rate = tree->Insert(
        new Item(QStringLiteral("Sample Rate"), 0, QStringLiteral("The number of samples per second")),
        group);
    // The sample rate is display text only, with id 0; the output rate is always the input rate.
    rate->SetValueText(QStringLiteral("Same As Input"));
    Menu *channels = tree->Insert(
        new Menu(QStringLiteral("Channels"), 1, QStringLiteral("The number of channels")), group);
    channels->AddChoice(0, QStringLiteral("Same As Input"));
    channels->AddChoice(1, QStringLiteral("Mono"));
    channels->AddChoice(2, QStringLiteral("Stereo"));
    Menu *bits =
        tree->Insert(new Menu(QStringLiteral("Bits"), 2, QStringLiteral("The bit depth of a sample")), group);
    bits->AddChoice(0, QStringLiteral("Same As Input"));
    bits->AddChoice(8, QStringLiteral("8 Bit"));
    bits->AddChoice(16, QStringLiteral("16 Bit"));
    tree->InitValues();
}

bool CEncoderPlugin_Wav::Init(const EncoderSettings *settings)
{
    // Both are stored as bytes, and 0 later falls back to the input's channels or bits.
    m_outputChannels = uint8_t(settings->values[1]);
    m_outputBits = uint8_t(settings->values[2]);
    m_notReady = false;
    return true;
}

bool CEncoderPlugin_Wav::BeginFile(QFile *file, const QString &path)
{
    CEncoderPlugin::BeginFile(file, path);
    // Resets per-file state so that the first Encode reserves the header and the data count starts
    // at zero.
    m_headerPending = true;
    m_dataBytes = 0;
    return true;
}

int CEncoderPlugin_Wav::Encode(const uint8_t *block, int len, CSmartBuffer *out)
{
    // 0 in the settings falls back to the input format.
    const int c = m_outputChannels ? m_outputChannels : m_channels;
    const int w = m_outputBits ? m_outputBits : m_bits;
    // Channel changes go to one or two channels; a width change alone keeps every channel.
    if (len < 0 || m_channels < 1 || c < 1 || (c != m_channels && c > 2) || !validBits(m_bits) ||
        !validBits(w))
        return EncoderFailed;
    const uint32_t header = m_headerPending ? HeaderBytes : 0;
    // inFrame is the number of bytes per input frame, and the conversion path drops any bytes
    // after the last whole frame. For six 24-bit channels to stereo 16-bit, len 1800 gives inFrame
    // 18, frames 100 and pcmBytes 100 * 4 = 400.
    const uint32_t inFrame = uint32_t(m_bits / 8 * m_channels);
    const uint32_t frames = uint32_t(len) / inFrame;
    const uint64_t pcmBytes =
        (c == m_channels && w == m_bits) ? uint64_t(len) : uint64_t(frames) * uint32_t(c * w / 8);
    // Past 4 GiB the header cannot describe the file: fail rather than write a wrong one.
    if (m_dataBytes + pcmBytes > MaxDataBytes)
        return EncoderFailed;
    if (c == m_channels && w == m_bits) {
        // With a header pending, the PCM is copied into an owned buffer after 44 zeroed bytes.
        if (header) {
            try {
                out->Allocate(uint32_t(len) + header);
            } catch (const std::bad_alloc &) {
                return NoMemory;
            }
            std::memset(out->data(), 0, header);
            if (len)
                std::memcpy(out->data() + header, block, std::size_t(len));
        } else {
            *out = CSmartBuffer::WrapUnowned(block, uint32_t(len)); // no copy of unchanged PCM
        }
    } else {
        try {
            out->Allocate(uint32_t(header + pcmBytes));
        } catch (const std::bad_alloc &) {
            return NoMemory;
        }
        std::memset(out->data(), 0, header);
        uint8_t *to = out->data() + header;
        const int inBytes = m_bits / 8;
        for (uint32_t f = 0; f < frames; ++f) {
            const uint8_t *from = block + std::size_t(f) * inFrame;
            // With the same channel count, each channel is read at the input width and written at
            // the output width.
            if (c == m_channels) {
                for (int ch = 0; ch < c; ++ch, to += w / 8)
                    writeSample(to, w, readSample(from + std::size_t(ch) * std::size_t(inBytes), m_bits));
                continue;
            }
            // Mono takes the first channel; stereo the first and the last.
            writeSample(to, w, readSample(from, m_bits));
            to += w / 8;
            if (c == 2) {
                writeSample(to, w,
                            readSample(from + std::size_t(m_channels - 1) * std::size_t(inBytes), m_bits));
                to += w / 8;
            }
        }
    }
    m_headerPending = false;
    m_dataBytes += pcmBytes;
    // The returned size includes the 44 header bytes when they were added.
    return int(out->size());
}

int CEncoderPlugin_Wav::Finish(CSmartBuffer *)
{
    // Without an open output file there is no header to patch.
    if (!m_output)
        return WriteFailed;
    const uint32_t c = m_outputChannels ? m_outputChannels : uint32_t(m_channels);
    const uint32_t w = m_outputBits ? m_outputBits : uint32_t(m_bits);
    uint8_t h[HeaderBytes];
    // The fields are the RIFF size (data + 36), fmt chunk size 16, format 1 for PCM, channels,
    // rate, byte rate, block align, bits and data size. For 44100 Hz stereo 16-bit, the byte rate
    // is 44100 * 16 * 2 / 8 = 176400 and the block align is 4.
    std::memcpy(h, "RIFF", 4);
    put32(h + 4, uint32_t(m_dataBytes + 36));
    std::memcpy(h + 8, "WAVEfmt ", 8);
    put32(h + 16, 16);
    put16(h + 20, 1);
    put16(h + 22, c);
    put32(h + 24, uint32_t(m_rate));
    put32(h + 28, uint32_t(m_rate) * w * c / 8);
    put16(h + 32, w * c / 8);
    put16(h + 34, w);
    std::memcpy(h + 36, "data", 4);
    put32(h + 40, uint32_t(m_dataBytes));
    // A file that got no PCM still needs its reserved header bytes.
    if (!m_output->flush() || !m_output->seek(0) ||
        m_output->write(reinterpret_cast<const char *>(h), HeaderBytes) != HeaderBytes)
        return WriteFailed;
    // Returns to the end of the file so later writes append, then resets the state for the next
    // file.
    m_output->seek(m_output->size());
    m_headerPending = true;
    m_dataBytes = 0;
    return 0;
}

} // namespace Transcoding
