#pragma once

#include "transcoding/EncoderPlugin.h"
#include "transcoding/EncoderSettings.h"

#include <QByteArray>
#include <QString>

#include <vector>

// Drives a plug-in the way the encoder worker does: input format, Init, then per file a
// temporary output, BeginFile, Encode per block with the bytes appended, Finish.
struct EncodeDriver {
    Transcoding::CEncoderPlugin *plugin;
    uint32_t largestOutput = 0; // the largest buffer Encode handed back
    bool init(const Transcoding::EncoderSettings &settings, int rate, int channels, int bits);
    // Encodes `pcm` in blocks of `blockBytes` into `path`; false with a reason on any failure.
    bool encodeFile(const QString &path, const QByteArray &pcm, int blockBytes, QString *whyNot);
    // Feeds part of a file and abandons it.
    bool abandonFile(const QString &path, const QByteArray &pcm);
};

// Interleaved 16-bit PCM of a few mixed tones with a slow tremolo, so encoders see music-like
// content rather than a constant tone.
QByteArray musicLikePcm(int rate, int channels, int frames);

struct ProbeResult {
    bool ok = false;
    QString codec;
    int rate = 0;
    int channels = 0;
    double duration = 0;
    double startTime = 0; // FFmpeg counts the encoder delay into an MP3's duration
    QString output;
};
// ffprobe's view of the first audio stream; ok false when ffprobe is missing or fails.
ProbeResult probe(const QString &path);
