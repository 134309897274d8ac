#include "platform/media/MediaReader.h"

#include <QFile>

#include <cerrno>
#include <cstring>
#include <vector>

#include "platform/media/FfmpegLibrary.h"

namespace media {

using ffmpeg::av;

namespace {

// A block gathers decoded frames until it holds this many sample frames: fewer, larger blocks
// keep the hand-over to the encoder cheap.
constexpr int64_t BlockFrames = 8192;

} // namespace

struct MediaReader::Impl {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    SwrContext *resampler = nullptr;
    AVChannelLayout inChannels{}; // what the converter was set up for
    int inFormat = -1;
    int inRate = 0;
    AVPacket *packet = nullptr;
    AVFrame *frame = nullptr;
    int stream = -1;
    PcmFormat pcm;
    AVSampleFormat outFormat = AV_SAMPLE_FMT_S16;
    int64_t durationMs = 0;
    bool durationExact = false;
    int64_t frames = 0;
    bool inputDone = false;   // every packet was sent to the decoder
    bool decoderDone = false; // the decoder gave its last frame
    bool failed = false;

    ~Impl() { close(); }

    void close()
    {
        if (ffmpeg::isLoaded()) { // else nothing was opened
            av().swr_free(&resampler);
            av().av_channel_layout_uninit(&inChannels);
            av().avcodec_free_context(&codec);
            av().avformat_close_input(&format);
            av().av_packet_free(&packet);
            av().av_frame_free(&frame);
        }
        inFormat = -1;
        inRate = 0;
        stream = -1;
        pcm = {};
        durationMs = 0;
        durationExact = false;
        frames = 0;
        inputDone = decoderDone = failed = false;
    }

    ReaderOpen open(const QString &path)
    {
        close();
        if (!av().loaded)
            return ReaderOpen::NoDecoder;
        const QByteArray name = QFile::encodeName(path);
        int rc = av().avformat_open_input(&format, name.constData(), nullptr, nullptr);
        if (rc < 0)
            return rc == AVERROR(ENOENT) || rc == AVERROR(EACCES) || rc == AVERROR(EIO) ||
                           rc == AVERROR(EISDIR)
                       ? ReaderOpen::CannotOpen
                       : ReaderOpen::NoAudioStream;
        // The lengths the container gives each stream itself: probing fills the others in from
        // the longest stream, which says nothing about the sound of a video.
        std::vector<int64_t> ownLengthsMs;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream *s = format->streams[i];
            ownLengthsMs.push_back(s->duration > 0 && s->duration != AV_NOPTS_VALUE
                                       ? av().av_rescale_q(s->duration, s->time_base, AVRational{1, 1000})
                                       : 0);
        }
        if (av().avformat_find_stream_info(format, nullptr) < 0)
            return ReaderOpen::NoAudioStream;
        const AVCodec *decoder = nullptr;
        stream = av().av_find_best_stream(format, AVMEDIA_TYPE_AUDIO, -1, -1, &decoder, 0);
        if (stream == AVERROR_DECODER_NOT_FOUND)
            return ReaderOpen::NoDecoder;
        if (stream < 0)
            return ReaderOpen::NoAudioStream;
        const AVStream *audio = format->streams[stream];
        codec = av().avcodec_alloc_context3(decoder);
        if (!codec || av().avcodec_parameters_to_context(codec, audio->codecpar) < 0 ||
            av().avcodec_open2(codec, decoder, nullptr) < 0)
            return ReaderOpen::NoDecoder;
        if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0)
            return ReaderOpen::NoAudioStream;
        // The source's own sample width where it has one, so that a lossless copy stays one;
        // 24 bits come from the converter as 32 and are packed (see read).
        const int rawBits = codec->bits_per_raw_sample > 0 ? codec->bits_per_raw_sample
                                                           : audio->codecpar->bits_per_raw_sample;
        if (codec->sample_fmt == AV_SAMPLE_FMT_U8 || codec->sample_fmt == AV_SAMPLE_FMT_U8P) {
            outFormat = AV_SAMPLE_FMT_U8;
            pcm.bits = 8;
        } else if (rawBits > 16) {
            outFormat = AV_SAMPLE_FMT_S32;
            pcm.bits = rawBits > 24 ? 32 : 24;
        } else {
            outFormat = AV_SAMPLE_FMT_S16;
            pcm.bits = 16;
        }
        pcm.rate = codec->sample_rate;
        pcm.channels = std::min(codec->ch_layout.nb_channels, 2);
        packet = av().av_packet_alloc();
        frame = av().av_frame_alloc();
        if (!packet || !frame)
            return ReaderOpen::NoDecoder;
        if (format->duration > 0 && format->duration != AV_NOPTS_VALUE)
            durationMs = format->duration / (AV_TIME_BASE / 1000);
        else if (audio->duration > 0 && audio->duration != AV_NOPTS_VALUE)
            durationMs = av().av_rescale_q(audio->duration, audio->time_base, AVRational{1, 1000});
        durationExact = durationMs > 0 && format->duration_estimation_method != AVFMT_DURATION_FROM_BITRATE;
        // Beside a picture the file's length is the longest stream's. The sound's own length
        // counts only where the container gives it one of its own: ASF, for one, writes the
        // file's length into every stream.
        const int64_t ownMs = size_t(stream) < ownLengthsMs.size() ? ownLengthsMs[size_t(stream)] : 0;
        bool picture = false;
        bool sharedLength = false;
        for (unsigned i = 0; i < format->nb_streams; ++i) {
            const AVStream *s = format->streams[i];
            if (int(i) == stream || s->codecpar->codec_type != AVMEDIA_TYPE_VIDEO ||
                (s->disposition & AV_DISPOSITION_ATTACHED_PIC))
                continue;
            picture = true;
            sharedLength = sharedLength || (i < ownLengthsMs.size() && ownLengthsMs[i] == ownMs);
        }
        if (picture) {
            durationExact = ownMs > 0 && !sharedLength;
            if (durationExact)
                durationMs = ownMs;
        }
        return ReaderOpen::Opened;
    }

    // Feeds the decoder one packet of our stream; false when the input ended or failed.
    bool feed()
    {
        while (true) {
            const int rc = av().av_read_frame(format, packet);
            if (rc == AVERROR_EOF) {
                inputDone = true;
                av().avcodec_send_packet(codec, nullptr); // drain
                return false;
            }
            if (rc < 0) {
                failed = true;
                return false;
            }
            if (packet->stream_index != stream) {
                av().av_packet_unref(packet);
                continue;
            }
            const int sent = av().avcodec_send_packet(codec, packet);
            av().av_packet_unref(packet);
            // A damaged packet is dropped and decoding goes on with the next one.
            if (sent < 0 && sent != AVERROR(EAGAIN) && sent != AVERROR_INVALIDDATA)
                failed = true;
            return !failed;
        }
    }

    // The converter is set up from the frames themselves: some decoders tell their sample
    // format or channel layout only with the first frame, and a stream may change them midway.
    bool configure()
    {
        AVChannelLayout inLayout{};
        if (frame->ch_layout.order == AV_CHANNEL_ORDER_UNSPEC || frame->ch_layout.nb_channels <= 0)
            av().av_channel_layout_default(&inLayout, frame->ch_layout.nb_channels > 0
                                                     ? frame->ch_layout.nb_channels
                                                     : codec->ch_layout.nb_channels);
        else
            av().av_channel_layout_copy(&inLayout, &frame->ch_layout);
        if (resampler && inFormat == frame->format && inRate == frame->sample_rate &&
            av().av_channel_layout_compare(&inLayout, &inChannels) == 0) {
            av().av_channel_layout_uninit(&inLayout);
            return true;
        }
        av().swr_free(&resampler);
        av().av_channel_layout_uninit(&inChannels);
        inChannels = inLayout;
        inFormat = frame->format;
        inRate = frame->sample_rate > 0 ? frame->sample_rate : pcm.rate;
        AVChannelLayout outLayout{};
        av().av_channel_layout_default(&outLayout, pcm.channels);
        const int rc = av().swr_alloc_set_opts2(&resampler, &outLayout, outFormat, pcm.rate, &inChannels,
                                           AVSampleFormat(inFormat), inRate, 0, nullptr);
        av().av_channel_layout_uninit(&outLayout);
        return rc >= 0 && av().swr_init(resampler) >= 0;
    }

    // A frame as the converter gives it (24-bit samples in 32 bits).
    int convertedFrameBytes() const { return pcm.channels * av().av_get_bytes_per_sample(outFormat); }

    bool append(std::vector<uint8_t> *out)
    {
        if (!configure())
            return false;
        const int bytesPerFrame = convertedFrameBytes();
        const int room = av().swr_get_out_samples(resampler, frame->nb_samples);
        if (room < 0)
            return false;
        const size_t before = out->size();
        out->resize(before + size_t(room) * size_t(bytesPerFrame));
        uint8_t *target = out->data() + before;
        const int converted = av().swr_convert(
            resampler, &target, room, const_cast<const uint8_t **>(frame->extended_data), frame->nb_samples);
        if (converted < 0)
            return false;
        out->resize(before + size_t(converted) * size_t(bytesPerFrame));
        frames += converted;
        return true;
    }

    // A converter that changes the rate holds back a few samples until the end.
    bool flushResampler(std::vector<uint8_t> *out)
    {
        if (!resampler)
            return true;
        const int room = av().swr_get_out_samples(resampler, 0);
        if (room <= 0)
            return room == 0;
        const int bytesPerFrame = convertedFrameBytes();
        const size_t before = out->size();
        out->resize(before + size_t(room) * size_t(bytesPerFrame));
        uint8_t *target = out->data() + before;
        const int converted = av().swr_convert(resampler, &target, room, nullptr, 0);
        if (converted < 0)
            return false;
        out->resize(before + size_t(converted) * size_t(bytesPerFrame));
        frames += converted;
        return true;
    }

    int read(std::unique_ptr<uint8_t[]> *block)
    {
        block->reset();
        if (!format || failed)
            return -1;
        std::vector<uint8_t> out;
        const size_t want = size_t(BlockFrames) * size_t(convertedFrameBytes());
        while (out.size() < want && !decoderDone) {
            const int rc = av().avcodec_receive_frame(codec, frame);
            if (rc == 0) {
                const bool ok = append(&out);
                av().av_frame_unref(frame);
                if (!ok)
                    return fail();
                continue;
            }
            if (rc == AVERROR_EOF) {
                decoderDone = true;
                if (!flushResampler(&out))
                    return fail();
                break;
            }
            if (rc == AVERROR(EAGAIN)) {
                if (!inputDone && !feed() && failed)
                    return fail();
                continue;
            }
            if (rc == AVERROR_INVALIDDATA)
                continue; // a frame that cannot be decoded is left out
            return fail();
        }
        if (out.empty())
            return 0;
        if (pcm.bits == 24) {
            // The top three bytes of each little-endian 32-bit sample, in place.
            size_t to = 0;
            for (size_t from = 0; from + 4 <= out.size(); from += 4) {
                out[to++] = out[from + 1];
                out[to++] = out[from + 2];
                out[to++] = out[from + 3];
            }
            out.resize(to);
        }
        if (out.size() > size_t(INT32_MAX))
            return fail();
        auto data = std::make_unique<uint8_t[]>(out.size());
        std::memcpy(data.get(), out.data(), out.size());
        *block = std::move(data);
        return int(out.size());
    }

    int fail()
    {
        failed = true;
        return -1;
    }
};

MediaReader::MediaReader()
    : m_impl(std::make_unique<Impl>())
{}

MediaReader::~MediaReader() = default;

ReaderOpen MediaReader::open(const QString &path)
{
    const ReaderOpen result = m_impl->open(path);
    if (result != ReaderOpen::Opened)
        m_impl->close();
    return result;
}

PcmFormat MediaReader::format() const
{
    return m_impl->pcm;
}

int64_t MediaReader::durationMs() const
{
    return m_impl->durationMs;
}

bool MediaReader::isDurationExact() const
{
    return m_impl->durationExact;
}

int64_t MediaReader::positionMs() const
{
    return m_impl->pcm.rate > 0 ? m_impl->frames * 1000 / m_impl->pcm.rate : 0;
}

int64_t MediaReader::framesRead() const
{
    return m_impl->frames;
}

bool MediaReader::atEnd() const
{
    return m_impl->decoderDone;
}

int MediaReader::read(std::unique_ptr<uint8_t[]> *block)
{
    return m_impl->read(block);
}

bool isWmaWriterAvailable()
{
    return av().loaded && av().avcodec_find_encoder(AV_CODEC_ID_WMAV2) != nullptr &&
           av().av_guess_format("asf", nullptr, nullptr) != nullptr;
}

} // namespace media
