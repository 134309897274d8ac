#include "FfmpegProbe.h"

#include <QFile>

#include <algorithm>
#include <atomic>
#include <cstdarg>
#include <cerrno>
#include <cmath>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/dict.h>
#include <libavutil/mem.h>
}

#include <dlfcn.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// libavformat (with libavutil) is loaded when the first file needs it rather than when the
// program starts: it brings in some 130 shared libraries, every codec's, whose loading made up
// a good part of each start, while most collections hold no file read through FFmpeg. The
// library of the version the program was built against is asked for by name; a missing one
// makes every probe fail with the loader's reason.
#define PLINTOR_AV_FUNCTIONS(X)                                                                              \
    X(av_strerror)                                                                                           \
    X(av_dict_get)                                                                                           \
    X(av_malloc)                                                                                             \
    X(av_free)                                                                                               \
    X(av_freep)                                                                                              \
    X(av_find_best_stream)                                                                                   \
    X(av_rescale_q)                                                                                          \
    X(avio_alloc_context)                                                                                    \
    X(avio_context_free)                                                                                     \
    X(avformat_alloc_context)                                                                                \
    X(av_find_input_format)                                                                                  \
    X(avformat_open_input)                                                                                   \
    X(avformat_find_stream_info)                                                                             \
    X(avformat_close_input)                                                                                  \
    X(av_log_set_callback)                                                                                   \
    X(av_log_default_callback)

using LogCallback = void (*)(void *, int, const char *, va_list);
std::atomic<LogCallback> g_defaultLog{nullptr};
thread_local bool t_probing = false;

// A probe's reading is bounded (see kPacketReadBudget): FFmpeg then reports a file "ended
// prematurely" and a film's video it did not read far enough to know, for every film listed. What
// it says while this thread probes is left out, the probe giving its own reason when it fails;
// every message of other threads is printed as FFmpeg prints it.
void quietWhileProbing(void *context, int level, const char *format, va_list args)
{
    if (t_probing && level > AV_LOG_FATAL)
        return;
    if (const LogCallback log = g_defaultLog.load())
        log(context, level, format, args);
}

struct AvLibrary {
#define PLINTOR_AV_POINTER(name) decltype(&::name) name = nullptr;
    PLINTOR_AV_FUNCTIONS(PLINTOR_AV_POINTER)
#undef PLINTOR_AV_POINTER
    bool loaded = false;
    QString error; // why it could not be loaded

    AvLibrary()
    {
        // Never closed: FFmpeg keeps state of its own (its demuxer tables) for the process.
        const char *name = "libavformat.so." AV_STRINGIFY(LIBAVFORMAT_VERSION_MAJOR);
        void *handle = ::dlopen(name, RTLD_NOW | RTLD_LOCAL);
        if (!handle) {
            error = QStringLiteral("FFmpeg's libavformat cannot be loaded: %1")
                        .arg(QString::fromLocal8Bit(::dlerror()));
            return;
        }
        // The handle finds libavutil's functions too: it is one of libavformat's dependencies.
#define PLINTOR_AV_LOOKUP(fn)                                                                                \
    fn = reinterpret_cast<decltype(fn)>(::dlsym(handle, #fn));                                               \
    if (!fn) {                                                                                               \
        error = QStringLiteral("FFmpeg's libavformat has no %1").arg(QLatin1String(#fn));                    \
        return;                                                                                              \
    }
        PLINTOR_AV_FUNCTIONS(PLINTOR_AV_LOOKUP)
#undef PLINTOR_AV_LOOKUP
        g_defaultLog = av_log_default_callback;
        av_log_set_callback(quietWhileProbing);
        loaded = true;
    }
};

const AvLibrary &av()
{
    static const AvLibrary library; // loaded once, by the first thread that asks
    return library;
}

// FFmpeg's read buffer; it reads headers and a few packets.
constexpr int kIoBufferSize = 64 * 1024;
// FFmpeg fills its whole buffer wherever it seeks to, though it mostly reads an element's header
// there (a Tags element shown as Void, the first cluster of a film): after a seek it is given this
// much, and twice as much for each read that goes on from the last, up to its buffer.
constexpr int kFirstRead = 4096;

// What FFmpeg may read while it looks for the streams' parameters in the packets after the
// header. The parameters an audio file needs (rate, channels, length) stand in its header; a
// packet or two of the audio, which comes first in the first cluster of an audio file, gives the
// bit rate of the codecs that tell one. A film's first cluster begins with pictures of hundreds
// of kilobytes that FFmpeg would read to look at the video: it stops at this bound, and a film's
// reader shows it the pictures before the audio's first packets as Void space (see
// MatroskaReading). It also bounds the reading of a file whose blocks give no packet (millions of
// empty ones).
constexpr int64_t kPacketReadBudget = 32 * 1024;

struct FileIo {
    int fd = -1;
    int64_t size = 0;
    int64_t pos = 0;
    int64_t readEnd = -1; // where the last read ended
    int chunk = kFirstRead;
    // Bytes FFmpeg reads in place of the file's, by their place, sorted (see MatroskaReading).
    std::vector<std::pair<qint64, QByteArray>> patches;
    int64_t budget = -1; // bytes it may still read; -1 for no bound
};

int readPacket(void *opaque, uint8_t *buffer, int size)
{
    auto *io = static_cast<FileIo *>(opaque);
    if (io->budget == 0)
        return AVERROR_EOF;
    if (io->budget > 0)
        size = int(std::min<int64_t>(size, io->budget));
    io->chunk = io->pos == io->readEnd ? std::min(kIoBufferSize, io->chunk * 2) : kFirstRead;
    size = std::min(size, io->chunk);
    for (;;) {
        const ssize_t got = ::pread(io->fd, buffer, size_t(size), off_t(io->pos));
        if (got < 0 && errno == EINTR)
            continue;
        if (got < 0)
            return AVERROR(errno);
        // The first patch that ends after the bytes' start, and those after it that begin before
        // their end.
        auto patch =
            std::lower_bound(io->patches.begin(), io->patches.end(), io->pos,
                             [](const auto &p, int64_t pos) { return p.first + p.second.size() <= pos; });
        for (; patch != io->patches.end() && patch->first < io->pos + got; ++patch) {
            const auto &[at, bytes] = *patch;
            const int64_t from = std::max<int64_t>(at, io->pos);
            const int64_t to = std::min<int64_t>(at + bytes.size(), io->pos + got);
            if (from < to)
                std::memcpy(buffer + (from - io->pos), bytes.constData() + (from - at), size_t(to - from));
        }
        io->pos += got;
        io->readEnd = io->pos;
        if (io->budget > 0)
            io->budget -= got;
        return got == 0 ? AVERROR_EOF : int(got);
    }
}

int64_t seekFile(void *opaque, int64_t offset, int whence)
{
    auto *io = static_cast<FileIo *>(opaque);
    whence &= ~AVSEEK_FORCE;
    if (whence == AVSEEK_SIZE)
        return io->size;
    const int64_t base = whence == SEEK_SET   ? 0
                         : whence == SEEK_CUR ? io->pos
                         : whence == SEEK_END ? io->size
                                              : -1;
    if (base < 0 || base + offset < 0)
        return AVERROR(EINVAL);
    io->pos = base + offset;
    return io->pos;
}

const char *demuxerName(ProbeFormat format)
{
    switch (format) {
    case ProbeFormat::Shorten:
        return "shn";
    case ProbeFormat::Matroska:
        return "matroska";
    case ProbeFormat::Adts:
        return "aac";
    }
    return "";
}

QString ffmpegError(int code)
{
    char text[AV_ERROR_MAX_STRING_SIZE] = {};
    av().av_strerror(code, text, sizeof text);
    return QString::fromLocal8Bit(text);
}

void appendTags(const AVDictionary *dict, QList<QPair<QString, QString>> &out)
{
    const AVDictionaryEntry *entry = nullptr;
    while ((entry = av().av_dict_get(dict, "", entry, AV_DICT_IGNORE_SUFFIX)))
        out.append({QString::fromUtf8(entry->key), QString::fromUtf8(entry->value)});
}

// The owner of what FFmpeg allocates for one probe.
class Demuxer {
public:
    ~Demuxer()
    {
        if (m_context)
            av().avformat_close_input(&m_context);
        if (m_io) {
            av().av_freep(&m_io->buffer);
            av().avio_context_free(&m_io);
        }
        if (m_file.fd >= 0)
            ::close(m_file.fd);
    }

    // Opens the file as that container and reads its stream parameters.
    bool open(const QString &path, ProbeFormat format, std::vector<std::pair<qint64, QByteArray>> hidden,
              QString *why)
    {
        m_file.fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
        struct stat st {};
        if (m_file.fd < 0 || ::fstat(m_file.fd, &st) != 0) {
            *why = QString::fromLocal8Bit(std::strerror(errno));
            return false;
        }
        m_file.size = st.st_size;
        m_file.patches = std::move(hidden);
        auto *buffer = static_cast<unsigned char *>(av().av_malloc(kIoBufferSize));
        if (buffer)
            m_io = av().avio_alloc_context(buffer, kIoBufferSize, 0, &m_file, readPacket, nullptr, seekFile);
        if (!m_io) {
            av().av_free(buffer);
            *why = QStringLiteral("out of memory");
            return false;
        }
        m_context = av().avformat_alloc_context();
        const AVInputFormat *demuxer = av().av_find_input_format(demuxerName(format));
        if (!m_context || !demuxer) {
            *why = QStringLiteral("FFmpeg has no %1 demuxer").arg(QLatin1String(demuxerName(format)));
            return false;
        }
        m_context->pb = m_io;
        m_context->flags |= AVFMT_FLAG_CUSTOM_IO;
        int result = av().avformat_open_input(&m_context, "", demuxer, nullptr);
        if (result < 0) { // the context was freed
            *why = ffmpegError(result);
            return false;
        }
        m_file.budget = kPacketReadBudget;
        result = av().avformat_find_stream_info(m_context, nullptr);
        if (result < 0) {
            *why = ffmpegError(result);
            return false;
        }
        return true;
    }

    AVFormatContext *context() const { return m_context; }

private:
    FileIo m_file;
    AVIOContext *m_io = nullptr;
    AVFormatContext *m_context = nullptr;
};

// Rice-coded numbers of a Shorten header, most significant bit first.
class BitReader {
public:
    explicit BitReader(const QByteArray &bytes)
        : m_bytes(bytes)
    {}

    bool bit(uint32_t &out)
    {
        if (m_pos >= qsizetype(m_bytes.size()) * 8)
            return false;
        out = (uint8_t(m_bytes[m_pos / 8]) >> (7 - m_pos % 8)) & 1;
        ++m_pos;
        return true;
    }

    // Unary count of zeros ended by a one, then `k` low bits.
    bool rice(int k, uint32_t &out)
    {
        uint32_t zeros = 0, b = 0;
        while (bit(b) && b == 0) {
            if (++zeros > 32)
                return false;
        }
        if (b != 1 || k > 32)
            return false;
        uint64_t value = zeros;
        for (int i = 0; i < k; ++i) {
            if (!bit(b))
                return false;
            value = (value << 1) | b;
        }
        if (value > 0xFFFFFFFFu)
            return false;
        out = uint32_t(value);
        return true;
    }

    // A header number: from version 1 on, its width comes first.
    bool number(int version, int k, uint32_t &out)
    {
        if (version > 0) {
            uint32_t width = 0;
            if (!rice(2, width) || width > 31)
                return false;
            k = int(width);
        }
        return rice(k, out);
    }

private:
    const QByteArray &m_bytes;
    qsizetype m_pos = 0;
};

uint32_t checkedLe32(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24);
}

uint16_t checkedLe16(const QByteArray &b, qsizetype at)
{
    return at < 0 || at + 2 > b.size() ? 0 : uint16_t(uint8_t(b[at]) | (uint8_t(b[at + 1]) << 8));
}

uint32_t checkedBe32(const QByteArray &b, qsizetype at)
{
    if (at < 0 || at + 4 > b.size())
        return 0;
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData()) + at;
    return (uint32_t(p[0]) << 24) | (uint32_t(p[1]) << 16) | (uint32_t(p[2]) << 8) | uint32_t(p[3]);
}

bool waveLength(const QByteArray &h, uint64_t &frames, int &rate)
{
    uint32_t blockAlign = 0;
    qsizetype pos = 12;
    while (pos + 8 <= h.size()) {
        const QByteArray id = h.mid(pos, 4);
        const uint32_t size = checkedLe32(h, pos + 4);
        if (id == "fmt " && pos + 24 <= h.size()) {
            rate = int(checkedLe32(h, pos + 12));
            blockAlign = checkedLe16(h, pos + 20);
        } else if (id == "data") {
            if (blockAlign == 0 || rate <= 0 || size == 0 || size == 0xFFFFFFFFu)
                return false;
            frames = size / blockAlign;
            return true;
        }
        pos += 8 + qsizetype(size) + (size & 1);
    }
    return false;
}

bool aiffLength(const QByteArray &h, uint64_t &frames, int &rate)
{
    qsizetype pos = 12;
    while (pos + 8 <= h.size()) {
        const uint32_t size = checkedBe32(h, pos + 4);
        if (h.mid(pos, 4) == "COMM" && pos + 26 <= h.size()) {
            frames = checkedBe32(h, pos + 10);
            // An 80-bit extended float: exponent, then a 64-bit mantissa with explicit one.
            const int exponent = ((uint8_t(h[pos + 16]) & 0x7F) << 8 | uint8_t(h[pos + 17])) - 16383;
            const uint64_t mantissa = (uint64_t(checkedBe32(h, pos + 18)) << 32) | checkedBe32(h, pos + 22);
            const double value = std::ldexp(double(mantissa), exponent - 63);
            rate = value > 0 && value < 1e7 ? int(value + 0.5) : 0;
            return rate > 0;
        }
        pos += 8 + qsizetype(size) + (size & 1);
    }
    return false;
}

} // namespace

bool probeAudio(const QString &path, ProbeFormat format, ProbedAudio &out, QString *why,
                std::vector<std::pair<qint64, QByteArray>> hidden)
{
    out = ProbedAudio();
    if (!av().loaded) {
        *why = av().error;
        return false;
    }
    struct Probing {
        Probing() { t_probing = true; }
        ~Probing() { t_probing = false; }
    } probing;
    Demuxer demuxer;
    if (!demuxer.open(path, format, std::move(hidden), why))
        return false;
    AVFormatContext *ctx = demuxer.context();
    const int index = av().av_find_best_stream(ctx, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    if (index < 0) {
        *why = QStringLiteral("it holds no audio stream");
        return false;
    }
    const AVStream *stream = ctx->streams[index];
    const AVCodecParameters *codec = stream->codecpar;
    if (codec->sample_rate <= 0 || codec->ch_layout.nb_channels <= 0) {
        *why = QStringLiteral("FFmpeg finds no audio it can read in it");
        return false;
    }
    out.sampleRate = codec->sample_rate;
    out.channels = codec->ch_layout.nb_channels;
    int64_t lengthUs = ctx->duration;
    if (lengthUs == AV_NOPTS_VALUE && stream->duration != AV_NOPTS_VALUE)
        lengthUs = av().av_rescale_q(stream->duration, stream->time_base, AV_TIME_BASE_Q);
    if (lengthUs != AV_NOPTS_VALUE && lengthUs > 0) {
        out.lengthUs = lengthUs;
        out.lengthSeconds = int(lengthUs / AV_TIME_BASE);
    }
    // The codec's own rate alone: the container's average (the file's size over its length)
    // counts a film's pictures and a cover in with the audio.
    out.bitrateKbps = int(std::max<int64_t>(codec->bit_rate, 0) / 1000);
    out.rateOfFirstFrames = codec->codec_id == AV_CODEC_ID_MP3 || codec->codec_id == AV_CODEC_ID_MP2 ||
                            codec->codec_id == AV_CODEC_ID_MP1;

    appendTags(ctx->metadata, out.tags);
    appendTags(stream->metadata, out.streamTags);
    for (int i = 0; i < index; ++i)
        out.audioOrdinal += ctx->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_AUDIO ? 1 : 0;
    return true;
}

bool shortenLength(const QString &path, uint64_t &frames, int &sampleRate, qint64 *streamStart)
{
    // The header and the WAVE header after it sit in the first few hundred bytes.
    constexpr qint64 kHeaderBytes = 16 * 1024;
    constexpr uint32_t kMaxVerbatim = 4096;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = file.read(kHeaderBytes);
    qint64 start = 0;
    // An ID3v2 tag before the stream (a cover in it may take megabytes): skip its syncsafe size.
    if (bytes.startsWith("ID3") && bytes.size() >= 10) {
        start = 10 + ((uint8_t(bytes[6]) & 0x7F) << 21 | (uint8_t(bytes[7]) & 0x7F) << 14 |
                      (uint8_t(bytes[8]) & 0x7F) << 7 | (uint8_t(bytes[9]) & 0x7F));
        if (!file.seek(start))
            return false;
        bytes = file.read(kHeaderBytes);
    }
    if (!bytes.startsWith("ajkg") || bytes.size() < 5)
        return false;
    if (streamStart)
        *streamStart = start;
    const int version = uint8_t(bytes[4]);
    if (version > 3)
        return false;
    const QByteArray stream = bytes.mid(5);
    BitReader bits(stream);
    uint32_t type = 0, channels = 0, value = 0;
    if (!bits.number(version, 4, type) || !bits.number(version, 0, channels))
        return false;
    if (version > 0) {
        uint32_t skip = 0;
        if (!bits.number(version, 8, value) || !bits.number(version, 2, value) ||
            !bits.number(version, 0, value) || !bits.number(version, 1, skip) || skip > kMaxVerbatim)
            return false;
        for (uint32_t i = 0; i < skip * 8; ++i) {
            if (!bits.bit(value))
                return false;
        }
    }
    uint32_t command = 0, length = 0;
    if (!bits.rice(2, command) || command != 9 || !bits.rice(5, length) ||
        length > kMaxVerbatim) // FN_VERBATIM
        return false;
    QByteArray header;
    for (uint32_t i = 0; i < length; ++i) {
        if (!bits.rice(8, value))
            return false;
        header.append(char(value));
    }
    if (header.startsWith("RIFF") && header.mid(8, 4) == "WAVE")
        return waveLength(header, frames, sampleRate);
    if (header.startsWith("FORM") && (header.mid(8, 4) == "AIFF" || header.mid(8, 4) == "AIFC"))
        return aiffLength(header, frames, sampleRate);
    return false;
}
