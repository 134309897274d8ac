#include "transcoding/DecoderPluginMp3.h"

#include <cstring>

#include <lame/lame.h>

namespace Transcoding {

namespace {

// Input is fed in pieces of this size; each call of the decoder gives back at most one frame.
constexpr qint64 PieceBytes = 4096;
// The largest frame holds 1152 samples a channel.
constexpr size_t FrameSamples = 1152;
// A block gathers this many sample frames before it goes to the encoder.
constexpr size_t BlockFrames = 8192;
// How far into the audio the first frame must come.
constexpr qint64 ProbeBytes = 64 * 1024;
// Calls without a frame after the end of the input before the decoder counts as empty.
constexpr int MaxEmptyDrains = 16;

void quiet(const char *, va_list)
{}

} // namespace

CDecoderPlugin_Mp3::CDecoderPlugin_Mp3()
    : m_left(FrameSamples * 2)
    , m_right(FrameSamples * 2)
{}

CDecoderPlugin_Mp3::~CDecoderPlugin_Mp3()
{
    shutDown();
}

void CDecoderPlugin_Mp3::shutDown()
{
    if (m_hip)
        hip_decode_exit(static_cast<hip_t>(m_hip));
    m_hip = nullptr;
    m_file.close();
}

bool CDecoderPlugin_Mp3::skipId3v2()
{
    char header[10];
    if (m_file.read(header, 10) != 10 || std::memcmp(header, "ID3", 3) != 0 || uchar(header[3]) == 0xFF ||
        uchar(header[4]) == 0xFF || ((header[6] | header[7] | header[8] | header[9]) & 0x80))
        return m_file.seek(0);
    // The size is synchsafe (7 bits a byte) and leaves out the header and any footer.
    int64_t size = 0;
    for (int i = 6; i < 10; ++i)
        size = (size << 7) | (uchar(header[i]) & 0x7F);
    size += 10;
    if (header[5] & 0x10)
        size += 10;
    return m_file.seek(size <= m_size ? size : 0);
}

bool CDecoderPlugin_Mp3::holdsMpegAudio()
{
    // LAME's decoder takes any bytes and plays what looks like frames, so a file named ".mp3"
    // that is something else would convert to nothing. A real MP3 gives a frame within its
    // first kilobytes after the tag.
    hip_t probe = hip_decode_init();
    if (!probe)
        return false;
    hip_set_errorf(probe, quiet);
    hip_set_debugf(probe, quiet);
    hip_set_msgf(probe, quiet);
    const qint64 start = m_file.pos();
    unsigned char piece[PieceBytes];
    bool found = false;
    for (qint64 fed = 0; !found && fed < ProbeBytes;) {
        const qint64 bytes = m_file.read(reinterpret_cast<char *>(piece), PieceBytes);
        if (bytes <= 0)
            break;
        fed += bytes;
        mp3data_struct header{};
        int samples =
            hip_decode1_headers(probe, piece, size_t(bytes), m_left.data(), m_right.data(), &header);
        for (int drains = 0; samples >= 0 && !found && drains < MaxEmptyDrains; ++drains) {
            found = samples > 0;
            samples = hip_decode1_headers(probe, piece, 0, m_left.data(), m_right.data(), &header);
        }
        if (samples < 0)
            break;
    }
    hip_decode_exit(probe);
    return m_file.seek(start) && found;
}

int CDecoderPlugin_Mp3::Open(const QString &path)
{
    shutDown();
    m_Progress = 0;
    m_bytesRead = 0;
    m_inputDone = false;
    m_emptyDrains = 0;
    m_file.setFileName(path);
    if (!m_file.open(QIODevice::ReadOnly))
        return DecodeCannotOpen;
    m_size = m_file.size();
    if (!skipId3v2())
        return DecodeCannotOpen;
    m_bytesRead = m_file.pos();
    if (!holdsMpegAudio())
        return DecodeNoAudioStream; // the decoder choice then falls back to FFmpeg
    hip_t hip = hip_decode_init();
    if (!hip)
        return DecodeNoMemory;
    hip_set_errorf(hip, quiet);
    hip_set_debugf(hip, quiet);
    hip_set_msgf(hip, quiet);
    m_hip = hip;
    return DecodeOk;
}

int CDecoderPlugin_Mp3::Read(std::unique_ptr<uint8_t[]> *pcm)
{
    pcm->reset();
    if (!m_hip)
        return DecodeFailed;
    hip_t hip = static_cast<hip_t>(m_hip);
    std::vector<short> out;
    // A block ends after the frame that fills it: room for one more whole frame (1152 samples a
    // channel at most), so the per-sample appends never reallocate.
    out.reserve(BlockFrames * 2 + 2 * 1152);
    unsigned char piece[PieceBytes];
    qint64 pieceBytes = 0;
    bool feedPiece = false;
    while (out.size() < BlockFrames * 2) {
        // Each call gives at most one frame. A 0 means "feed me" except early on, where it also
        // stands for a skipped frame (the Info frame, a frame without its bit reservoir): so the
        // decoder is drained after every piece, and at the end until it stays empty.
        mp3data_struct header{};
        const int samples = hip_decode1_headers(hip, piece, feedPiece ? size_t(pieceBytes) : 0, m_left.data(),
                                                m_right.data(), &header);
        feedPiece = false;
        if (samples < 0)
            return DecodeFailed;
        if (samples > 0) {
            m_emptyDrains = 0;
            if (header.stereo <= 0 || header.samplerate <= 0 || size_t(samples) > m_left.size())
                return DecodeFailed;
            const int channels = header.stereo >= 2 ? 2 : 1;
            if (m_Channels && (channels != m_Channels || header.samplerate != m_SampleRate))
                return DecodeFailed; // a format change mid-stream would garble the encoder's input
            m_Channels = channels;
            m_SampleRate = header.samplerate;
            m_Bits = 16;
            for (int i = 0; i < samples; ++i) {
                out.push_back(m_left[size_t(i)]);
                if (channels == 2)
                    out.push_back(m_right[size_t(i)]);
            }
            continue;
        }
        if (m_inputDone) {
            if (++m_emptyDrains >= MaxEmptyDrains)
                break;
            continue;
        }
        pieceBytes = m_file.read(reinterpret_cast<char *>(piece), PieceBytes);
        if (pieceBytes < 0)
            return DecodeFailed;
        if (pieceBytes == 0) {
            m_inputDone = true;
            continue;
        }
        m_bytesRead += pieceBytes;
        feedPiece = true;
    }
    setProgress(m_bytesRead, m_size);
    if (out.empty())
        return 0;
    const size_t bytes = out.size() * sizeof(short);
    auto block = std::make_unique<uint8_t[]>(bytes);
    std::memcpy(block.get(), out.data(), bytes); // little-endian host: the samples as they are
    *pcm = std::move(block);
    return int(bytes);
}

} // namespace Transcoding
