#include "transcoding/DecoderPluginReader.h"

#include "platform/media/MediaReader.h"

namespace Transcoding {

namespace {

// More than any codec's delay and padding together (MP3: 2 x 1152 + 1105 at most).
constexpr int64_t CodecPaddingFrames = 4096;

} // namespace

CDecoderPlugin_Reader::CDecoderPlugin_Reader()
    : m_reader(std::make_unique<media::MediaReader>())
{}

CDecoderPlugin_Reader::~CDecoderPlugin_Reader() = default;

int CDecoderPlugin_Reader::Open(const QString &path)
{
    m_Progress = 0;
    switch (m_reader->open(path)) {
    case media::ReaderOpen::Opened:
        break;
    case media::ReaderOpen::CannotOpen:
        return DecodeCannotOpen;
    case media::ReaderOpen::NoAudioStream:
        return DecodeNoAudioStream;
    case media::ReaderOpen::NoDecoder:
        return DecodeNoReader;
    }
    const media::PcmFormat format = m_reader->format();
    m_SampleRate = format.rate;
    m_Channels = format.channels;
    m_Bits = format.bits;
    return DecodeOk;
}

int CDecoderPlugin_Reader::Read(std::unique_ptr<uint8_t[]> *pcm)
{
    const int bytes = m_reader->read(pcm);
    if (bytes < 0)
        return DecodeFailed;
    if (bytes == 0) {
        if (m_reader->isDurationExact()) {
            // Containers count the codec's delay and padding into the length (an MP3's Info
            // frame, Opus pre-skip), at most a few thousand frames: a short file must not fail
            // on them.
            const int64_t expected = m_reader->durationMs() * m_SampleRate / 1000;
            const int64_t missing = expected - m_reader->framesRead();
            if (m_reader->framesRead() * 100 < expected * 99 && missing > CodecPaddingFrames)
                return DecodeFailed;
        }
        return 0;
    }
    if (m_reader->atEnd())
        m_Progress = 255;
    else
        updateProgress(m_reader->positionMs(), m_reader->durationMs());
    return bytes;
}

void CDecoderPlugin_WM::updateProgress(int64_t positionMs, int64_t durationMs)
{
    // Without a usable length the bar runs as if for six minutes, then keeps a minute ahead.
    if (durationMs <= 0 || durationMs > 10'000'000)
        durationMs = positionMs < 324'001 ? 360'000 : positionMs + 60'000;
    setProgress(positionMs, durationMs);
}

void CDecoderPlugin_Generic::updateProgress(int64_t positionMs, int64_t durationMs)
{
    if (durationMs > 0)
        setProgress(positionMs, durationMs);
    else if (m_Progress < 250)
        ++m_Progress; // creeps, so a long file of unknown length still shows life
}

} // namespace Transcoding
