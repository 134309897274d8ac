#pragma once

#include <QString>

#include <cstdint>
#include <memory>

namespace media {

struct PcmFormat {
    int rate = 0;
    int channels = 0;
    int bits = 0; // 8 (unsigned), 24 or 32 for sources of that width, else 16
};

enum class ReaderOpen {
    Opened,
    CannotOpen,    // missing, unreadable, or no duration to go by
    NoAudioStream, // not a media file FFmpeg knows, or one without audio
    NoDecoder,     // the audio codec cannot be decoded here
};

// Decodes the first audio stream of a file to interleaved little-endian PCM in whole blocks, on
// the calling thread. More than two channels are mixed down to stereo, since no encoder of ours
// takes more. Owns FFmpeg's demuxer, decoder and resampler of the file opened last, until the
// next open or its own end; one thread at a time.
class MediaReader {
public:
    MediaReader();
    ~MediaReader();
    MediaReader(const MediaReader &) = delete;
    MediaReader &operator=(const MediaReader &) = delete;

    [[nodiscard]] ReaderOpen open(const QString &path);

    PcmFormat format() const;
    // 0 when the file does not say; estimated when it only gives a bit rate; in a video, the
    // file's length unless the container gives the sound a length of its own.
    int64_t durationMs() const;
    // The length is the sound's and not estimated.
    bool isDurationExact() const;
    // The end of the last block read, in milliseconds and in sample frames.
    int64_t positionMs() const;
    int64_t framesRead() const;
    // The last block has been read.
    bool atEnd() const;

    // The next block of PCM: its byte count, 0 at the end of the data, -1 when the file cannot be
    // read on. A damaged packet is skipped, as a player would.
    int read(std::unique_ptr<uint8_t[]> *block);

private:
    struct Impl;
    std::unique_ptr<Impl> m_impl;
};

// Whether this FFmpeg can write WMA (its wmav2 encoder and the ASF muxer).
bool isWmaWriterAvailable();

} // namespace media
