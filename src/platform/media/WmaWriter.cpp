/*
 * Runs one FFmpeg pipeline per file. Input PCM goes through a resampler into planar float and
 * waits in an audio FIFO until a whole encoder frame is there. Each frame is then encoded, and its
 * packets are written into an ASF container. open must succeed before write, and finish ends the
 * file; both check the header-written and finished flags and refuse otherwise. Every FFmpeg object
 * lives in Impl and is freed in release, whether after finish, on an abandoned file or after a
 * failed open.
 */
#include "platform/media/WmaWriter.h"

#include <QFile>

#include <cstring>
#include <vector>

#include "platform/media/FfmpegLibrary.h"

namespace media {

using ffmpeg::av;

namespace {

// av_strerror fills the zeroed buffer with FFmpeg's text for a negative error code, within the
// library's own maximum size.
QString avText(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(code, text, sizeof text);
    return QString::fromUtf8(text);
}

} // namespace

struct WmaWriter::Impl {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVStream *stream = nullptr;
    SwrContext *resampler = nullptr;
    AVAudioFifo *fifo = nullptr;
    AVFrame *frame = nullptr;
    AVPacket *packet = nullptr;
    PcmFormat input;
    // Presentation time of the next frame, counted in samples, since the codec time base is one
    // sample.
    int64_t nextPts = 0;
    // Set only after avformat_write_header succeeds; write, finish and the trailer in release all
    // depend on it.
    bool headerWritten = false;
    // Set just before the trailer is written, so release never writes a second trailer even when
    // writing the first one failed.
    bool finished = false;
    QString path;

    ~Impl() { release(); }

    void release()
    {
        if (!ffmpeg::isLoaded())
            return; // nothing was opened
        if (format && headerWritten && !finished)
            av().av_write_trailer(format); // an abandoned file is still closed properly
        // avio_closep nulls pb, so a file that finish already closed is not closed twice here.
        if (format && !(format->oformat->flags & AVFMT_NOFILE))
            av().avio_closep(&format->pb);
        av().avformat_free_context(format);
        format = nullptr;
        av().avcodec_free_context(&codec);
        av().swr_free(&resampler);
        if (fifo)
            av().av_audio_fifo_free(fifo);
        fifo = nullptr;
        av().av_frame_free(&frame);
        av().av_packet_free(&packet);
    }

    // Always returns false so callers can return it directly; with a non-zero FFmpeg code, the
    // library's text follows after a colon.
    bool fail(QString *whyNot, const QString &what, int code = 0)
    {
        if (whyNot)
            *whyNot = code ? QStringLiteral("%1: %2").arg(what, avText(code)) : what;
        return false;
    }

    bool open(const QString &target, const WmaFormat &wma, const PcmFormat &pcm, QString *whyNot)
    {
        path = target;
        input = pcm;
        if (pcm.rate <= 0 || pcm.channels <= 0 ||
            (pcm.bits != 8 && pcm.bits != 16 && pcm.bits != 24 && pcm.bits != 32))
            return fail(whyNot, QStringLiteral("unsupported input format"));
        if (!av().loaded)
            return fail(whyNot, av().error);
        const AVCodec *encoder = av().avcodec_find_encoder(AV_CODEC_ID_WMAV2);
        if (!encoder)
            return fail(whyNot, QStringLiteral("no WMA encoder"));
        const QByteArray name = QFile::encodeName(path);
        // The container is forced to ASF rather than guessed from the file name's extension.
        int rc = av().avformat_alloc_output_context2(&format, nullptr, "asf", name.constData());
        if (rc < 0)
            return fail(whyNot, QStringLiteral("cannot make an ASF file"), rc);
        stream = av().avformat_new_stream(format, nullptr);
        codec = av().avcodec_alloc_context3(encoder);
        if (!stream || !codec)
            return fail(whyNot, QStringLiteral("out of memory"));
        codec->sample_fmt = AV_SAMPLE_FMT_FLTP;
        codec->sample_rate = wma.wave.rate;
        codec->bit_rate = wma.bitRate;
        av().av_channel_layout_default(&codec->ch_layout, wma.wave.channels);
        // A time base of one sample makes each frame's pts a running sample count.
        codec->time_base = AVRational{1, wma.wave.rate};
        if (format->oformat->flags & AVFMT_GLOBALHEADER)
            codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
        rc = av().avcodec_open2(codec, encoder, nullptr);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("the WMA encoder refused the format"), rc);
        rc = av().avcodec_parameters_from_context(stream->codecpar, codec);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("cannot set up the stream"), rc);
        stream->time_base = codec->time_base;
        AVChannelLayout inLayout{};
        av().av_channel_layout_default(&inLayout, pcm.channels);
        // Converts the input's channel count, rate and sample format in one step into the
        // encoder's planar float layout; 24-bit input is declared as S32 and widened in convert.
        rc = av().swr_alloc_set_opts2(&resampler, &codec->ch_layout, AV_SAMPLE_FMT_FLTP, codec->sample_rate,
                                 &inLayout, inputSampleFormat(pcm.bits), pcm.rate, 0, nullptr);
        av().av_channel_layout_uninit(&inLayout);
        // rc is reassigned inside the condition, so the error from swr_init, rather than the
        // allocation's, reaches fail.
        if (rc < 0 || (rc = av().swr_init(resampler)) < 0)
            return fail(whyNot, QStringLiteral("cannot convert the input"), rc);
        // Two frames' worth is only the starting capacity; av_audio_fifo_write grows the queue
        // when more is written.
        fifo = av().av_audio_fifo_alloc(AV_SAMPLE_FMT_FLTP, codec->ch_layout.nb_channels, codec->frame_size * 2);
        frame = av().av_frame_alloc();
        packet = av().av_packet_alloc();
        if (!fifo || !frame || !packet)
            return fail(whyNot, QStringLiteral("out of memory"));
        // The decoder gives out nothing for the first frame (the transform's lead-in): a frame
        // of silence in front keeps the first samples and the time line.
        if (!queueSilence(codec->frame_size, whyNot))
            return false;
        // The file is opened only after every setup step has succeeded, so a refused format
        // creates no file here.
        rc = av().avio_open(&format->pb, name.constData(), AVIO_FLAG_WRITE);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("cannot open '%1' for writing").arg(path), rc);
        rc = av().avformat_write_header(format, nullptr);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("cannot write the header"), rc);
        headerWritten = true;
        return true;
    }

    bool drainPackets(QString *whyNot)
    {
        while (true) {
            // EAGAIN means the encoder wants more input, and EOF means it has been flushed; both
            // end the loop without an error.
            int rc = av().avcodec_receive_packet(codec, packet);
            if (rc == AVERROR(EAGAIN) || rc == AVERROR_EOF)
                return true;
            if (rc < 0)
                return fail(whyNot, QStringLiteral("encoding failed"), rc);
            // The muxer may change the stream's time base while writing the header, so packets
            // stamped in the codec time base are rescaled.
            av().av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
            packet->stream_index = stream->index;
            rc = av().av_interleaved_write_frame(format, packet);
            if (rc < 0)
                return fail(whyNot, QStringLiteral("cannot write '%1'").arg(path), rc);
        }
    }

    // Encodes whole frames from the queue; with `pad`, the last part-frame too, filled with
    // silence (the encoder would drop it).
    bool encodeQueued(bool pad, QString *whyNot)
    {
        const int size = codec->frame_size;
        // Without pad, only whole frames leave and any remainder waits for the next write: with a
        // frame size of 2048 and 5000 samples queued, two frames go and 904 stay.
        while (av().av_audio_fifo_size(fifo) >= size || (pad && av().av_audio_fifo_size(fifo) > 0)) {
            // Each frame gets a fresh buffer instead of overwriting one the encoder may still
            // hold.
            av().av_frame_unref(frame);
            frame->nb_samples = size;
            frame->format = codec->sample_fmt;
            frame->sample_rate = codec->sample_rate;
            av().av_channel_layout_copy(&frame->ch_layout, &codec->ch_layout);
            int rc = av().av_frame_get_buffer(frame, 0);
            if (rc < 0)
                return fail(whyNot, QStringLiteral("out of memory"), rc);
            const int queued = av().av_audio_fifo_read(fifo, reinterpret_cast<void **>(frame->data), size);
            // Fewer than a full frame can be read only with pad; the rest is zeroed, so 904
            // samples read leave 1144 of silence.
            if (queued < size)
                av().av_samples_set_silence(frame->data, queued, size - queued, frame->ch_layout.nb_channels,
                                       codec->sample_fmt);
            frame->pts = nextPts;
            nextPts += size;
            rc = av().avcodec_send_frame(codec, frame);
            if (rc < 0)
                return fail(whyNot, QStringLiteral("encoding failed"), rc);
            if (!drainPackets(whyNot))
                return false;
        }
        return true;
    }

    // The converter has no packed 24-bit format: such samples go in as 32-bit ones.
    static AVSampleFormat inputSampleFormat(int bits)
    {
        return bits == 8 ? AV_SAMPLE_FMT_U8 : bits == 16 ? AV_SAMPLE_FMT_S16 : AV_SAMPLE_FMT_S32;
    }

    bool convert(const uint8_t *pcm, int frames, QString *whyNot)
    {
        std::vector<uint8_t> widened;
        if (pcm && input.bits == 24) {
            // Counted in samples, not frames: each one takes 3 bytes in and 4 out.
            const size_t samples = size_t(frames) * size_t(input.channels);
            widened.resize(samples * 4);
            for (size_t i = 0; i < samples; ++i) {
                // Byte 0 of each four is zero and the three input bytes follow, so in a
                // little-endian layout the 24-bit value fills the top of a 32-bit sample and keeps
                // its sign bit.
                widened[4 * i] = 0;
                std::memcpy(&widened[4 * i + 1], pcm + 3 * i, 3);
            }
            pcm = widened.data();
        }
        // An upper bound on output for this input plus whatever the resampler still holds, so one
        // swr_convert call takes everything.
        const int room = av().swr_get_out_samples(resampler, frames);
        if (room < 0)
            return fail(whyNot, QStringLiteral("cannot convert the input"), room);
        uint8_t **planes = nullptr;
        int rc = av().av_samples_alloc_array_and_samples(&planes, nullptr, codec->ch_layout.nb_channels,
                                                    std::max(room, 1), AV_SAMPLE_FMT_FLTP, 0);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("out of memory"), rc);
        const uint8_t *in[] = {pcm};
        // A null input flushes the resampler's buffered samples; finish uses this through
        // convert(nullptr, 0).
        const int converted = av().swr_convert(resampler, planes, room, pcm ? in : nullptr, frames);
        bool ok = converted >= 0;
        if (ok && converted > 0)
            ok = av().av_audio_fifo_write(fifo, reinterpret_cast<void **>(planes), converted) == converted;
        av().av_freep(&planes[0]);
        av().av_freep(&planes);
        return ok ? true : fail(whyNot, QStringLiteral("cannot convert the input"));
    }

    bool queueSilence(int frames, QString *whyNot)
    {
        uint8_t **planes = nullptr;
        int rc = av().av_samples_alloc_array_and_samples(&planes, nullptr, codec->ch_layout.nb_channels, frames,
                                                    AV_SAMPLE_FMT_FLTP, 0);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("out of memory"), rc);
        av().av_samples_set_silence(planes, 0, frames, codec->ch_layout.nb_channels, AV_SAMPLE_FMT_FLTP);
        const bool ok = av().av_audio_fifo_write(fifo, reinterpret_cast<void **>(planes), frames) == frames;
        av().av_freep(&planes[0]);
        av().av_freep(&planes);
        return ok ? true : fail(whyNot, QStringLiteral("out of memory"));
    }

    bool write(const uint8_t *pcm, int64_t bytes, QString *whyNot)
    {
        if (!headerWritten || finished)
            return fail(whyNot, QStringLiteral("the file is not open"));
        // Bytes per sample frame: stereo 24-bit is 2 × 3 = 6, so 12 bytes are 2 frames and 13
        // bytes are refused.
        const int frameBytes = input.channels * input.bits / 8;
        if (bytes < 0 || bytes % frameBytes)
            return fail(whyNot, QStringLiteral("a block of part sample frames"));
        // Converted in pieces, so a huge block needs no huge buffer.
        constexpr int64_t PieceFrames = 65536;
        for (int64_t done = 0; done < bytes / frameBytes;) {
            // 100000 frames go as 65536, then 34464; each piece is encoded before the next is
            // converted, so the queue stays under one frame between pieces.
            const int frames = int(std::min<int64_t>(PieceFrames, bytes / frameBytes - done));
            if (!convert(pcm + done * frameBytes, frames, whyNot) || !encodeQueued(false, whyNot))
                return false;
            done += frames;
        }
        return true;
    }

    bool finish(QString *whyNot)
    {
        if (!headerWritten || finished)
            return fail(whyNot, QStringLiteral("the file is not open"));
        // Flushes the resampler first, then pads the last part-frame; only after that is the
        // encoder flushed with a null frame, after which it takes no more input.
        if (!convert(nullptr, 0, whyNot) || !encodeQueued(true, whyNot))
            return false;

        int rc = av().avcodec_send_frame(codec, nullptr);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("encoding failed"), rc);
        if (!drainPackets(whyNot))
            return false;
        finished = true;
        rc = av().av_write_trailer(format);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("cannot complete '%1'").arg(path), rc);
        // The close is checked here because buffered bytes reach the file only now; the close in
        // release ignores its result.
        rc = av().avio_closep(&format->pb);
        if (rc < 0)
            return fail(whyNot, QStringLiteral("cannot complete '%1'").arg(path), rc);
        return true;
    }
};

WmaWriter::WmaWriter()
    : m_impl(std::make_unique<Impl>())
{}

WmaWriter::~WmaWriter() = default;

bool WmaWriter::open(const QString &path, const WmaFormat &format, const PcmFormat &input, QString *whyNot)
{
    // An abandoned file gets its trailer and is closed before the new Impl opens the next one.
    m_impl->release();
    m_impl = std::make_unique<Impl>();
    return m_impl->open(path, format, input, whyNot);
}

bool WmaWriter::write(const uint8_t *pcm, int64_t bytes, QString *whyNot)
{
    return m_impl->write(pcm, bytes, whyNot);
}

bool WmaWriter::finish(QString *whyNot)
{
    return m_impl->finish(whyNot);
}

} // namespace media
