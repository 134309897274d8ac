/*
 * Decodes a file's best audio stream with FFmpeg, hashing the raw decoded samples with MD5 and
 * counting sample frames. decodeAudio opens the input, reads its stream info, picks the audio
 * stream and its decoder, then sends each packet of that stream and calls drain to pull every
 * ready frame into the hash. At end of input it flushes the decoder with a null packet and drains
 * once more. Decoder owns every FFmpeg object, so each early return with an error text still frees
 * them.
 */
#include "FfmpegDecode.h"

#include <QCryptographicHash>
#include <QFile>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/samplefmt.h>
}

namespace {

QString errorText(int code)
{
    // Sized by FFmpeg's own bound on an error message.
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

// Owns the FFmpeg objects for one decode; its destructor frees them on every return path of
// decodeAudio, including those where codec or format were never set.
struct Decoder {
    AVFormatContext *format = nullptr;
    AVCodecContext *codec = nullptr;
    AVPacket *packet = av_packet_alloc();
    AVFrame *frame = av_frame_alloc();
    ~Decoder()
    {
        av_frame_free(&frame);
        av_packet_free(&packet);
        avcodec_free_context(&codec);
        avformat_close_input(&format);
    }
};

// Takes every frame the decoder has ready into the hash.
int drain(Decoder &d, QCryptographicHash &hash, DecodedAudio &out)
{
    for (;;) {
        // EAGAIN means the decoder wants another packet, and EOF (after the flush) means it has
        // nothing left; neither is an error. Any other negative code is returned to the caller.
        const int r = avcodec_receive_frame(d.codec, d.frame);
        if (r == AVERROR(EAGAIN) || r == AVERROR_EOF)
            return 0;
        if (r < 0)
            return r;
        // Planar formats keep each channel in its own plane, hashed one after another; packed
        // formats interleave all channels in plane 0. For a stereo 16-bit frame of 1024 samples:
        // planar gives two spans of 2048 bytes, packed one span of 4096, so the hash depends on
        // the layout the decoder outputs.
        const int bytes = av_get_bytes_per_sample(AVSampleFormat(d.frame->format));
        const int channels = d.frame->ch_layout.nb_channels;
        if (av_sample_fmt_is_planar(AVSampleFormat(d.frame->format))) {
            for (int c = 0; c < channels; ++c)
                hash.addData(QByteArrayView(reinterpret_cast<const char *>(d.frame->extended_data[c]),
                                            qsizetype(d.frame->nb_samples) * bytes));
        } else {
            hash.addData(QByteArrayView(reinterpret_cast<const char *>(d.frame->extended_data[0]),
                                        qsizetype(d.frame->nb_samples) * bytes * channels));
        }
        // Counts sample frames (per channel), not bytes.
        out.samples += d.frame->nb_samples;
        // Releases the frame's buffers so the next receive can refill it.
        av_frame_unref(d.frame);
    }
}

} // namespace

DecodedAudio decodeAudio(const QString &path)
{
    DecodedAudio out;
    Decoder d;
    const QByteArray name = QFile::encodeName(path);
    // No forced format: FFmpeg probes the file itself.
    int r = avformat_open_input(&d.format, name.constData(), nullptr, nullptr);
    if (r >= 0)
        r = avformat_find_stream_info(d.format, nullptr);
    if (r < 0) {
        out.error = QStringLiteral("cannot open: ") + errorText(r);
        return out;
    }
    const AVCodec *codec = nullptr;
    const int stream = av_find_best_stream(d.format, AVMEDIA_TYPE_AUDIO, -1, -1, &codec, 0);
    if (stream < 0 || !codec) {
        out.error = QStringLiteral("no audio stream");
        return out;
    }
    d.codec = avcodec_alloc_context3(codec);
    // The decoder needs the stream's parameters (sample rate, channels, extradata) before it is
    // opened.
    avcodec_parameters_to_context(d.codec, d.format->streams[stream]->codecpar);
    r = avcodec_open2(d.codec, codec, nullptr);
    if (r < 0) {
        out.error = QStringLiteral("cannot open the decoder: ") + errorText(r);
        return out;
    }
    QCryptographicHash hash(QCryptographicHash::Md5);
    // Packets of other streams are skipped; every packet is unreferenced before any error return
    // so none stays held.
    while ((r = av_read_frame(d.format, d.packet)) >= 0) {
        if (d.packet->stream_index == stream) {
            r = avcodec_send_packet(d.codec, d.packet);
            if (r >= 0)
                r = drain(d, hash, out);
        }
        av_packet_unref(d.packet);
        if (r < 0) {
            out.error = QStringLiteral("decoding failed: ") + errorText(r);
            return out;
        }
    }
    // Reading ends on any negative code; only EOF is a normal end.
    if (r != AVERROR_EOF) {
        out.error = QStringLiteral("reading failed: ") + errorText(r);
        return out;
    }
    // A null packet switches the decoder to draining, so drain collects the buffered last frames
    // and stops on EOF.
    avcodec_send_packet(d.codec, nullptr);
    if ((r = drain(d, hash, out)) < 0) {
        out.error = QStringLiteral("decoding failed: ") + errorText(r);
        return out;
    }
    out.hash = hash.result().toHex();
    // A stream that decodes without error but yields no frames still fails, as "no samples".
    out.ok = out.samples > 0;
    if (!out.ok)
        out.error = QStringLiteral("no samples");
    return out;
}
