#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <cstdint>
#include <utility>
#include <vector>

// The containers read through FFmpeg. The demuxer is always named: a file is never handed to
// FFmpeg's format guessing, which could take a crafted file for a playlist of other files or
// network addresses.
enum class ProbeFormat { Shorten, Matroska, Adts };

// What FFmpeg's libavformat tells about a file: its (first) audio stream's properties and the
// tags of the container and of that stream.
struct ProbedAudio {
    int sampleRate = 0;
    int channels = 0;
    int bitrateKbps = 0; // the stream's own, as its codec tells it; 0 when it tells none
    // The codec's rate is that of the first frames FFmpeg read (MPEG audio, whose frames each tell
    // one): a VBR stream's average is another.
    bool rateOfFirstFrames = false;
    int lengthSeconds = 0;
    int64_t lengthUs = 0;                      // the same length, finer
    QList<QPair<QString, QString>> tags;       // the container's
    QList<QPair<QString, QString>> streamTags; // the audio stream's
    int audioOrdinal = 0; // the audio stream's place among the container's audio streams
    QByteArray picture; // the cover, read by our own reader of the container (none by FFmpeg)
};

// Reads the file through its own file handle (FFmpeg opens nothing by name); false with the
// reason in `why` when FFmpeg cannot read it as that container or finds no audio in it. FFmpeg
// reads the bytes of `hidden` (sorted by their place, none overlapping) in place of the file's.
bool probeAudio(const QString &path, ProbeFormat format, ProbedAudio &out, QString *why,
                std::vector<std::pair<qint64, QByteArray>> hidden = {});

// The number of sample frames and the sample rate a Shorten stream declares in the WAVE or AIFF
// header it carries (FFmpeg reports no duration for Shorten), and where the stream starts (after
// an ID3v2 tag); false when it carries none.
bool shortenLength(const QString &path, uint64_t &frames, int &sampleRate, qint64 *streamStart = nullptr);
