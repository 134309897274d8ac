#pragma once

#include <QByteArray>

#include <functional>

// The length and average rate of an MPEG audio stream told by its frames, for a stream without a
// Xing or VBRI frame: each frame tells the rate of itself alone, and a VBR stream's first frame
// says little of the whole.
struct MpegStreamFigures {
    int kbps = 0;
    int seconds = 0;
};

// Reads up to `size` bytes at `pos`.
using MpegRead = std::function<QByteArray(qint64 pos, qint64 size)>;

// The figures of the stream of frames from `start` to `end`: its frames counted where it is
// small, or else its average estimated from frames read at places spread over it, as other
// readers estimate it. False when the frames there all have one rate (the first frame's figures
// then hold) or none can be read.
bool estimateMpegStream(const MpegRead &read, qint64 start, qint64 end, MpegStreamFigures &out);
