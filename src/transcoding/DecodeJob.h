#pragma once

#include "platform/SmPtr.h"
#include "transcoding/DecoderPlugin.h"

#include <QString>

class CMediaFile;

namespace Transcoding {

class CEncoder;

// What the decoder choice needs to know of a file.
struct DecodeSource {
    QString path;
    bool isCdTrack = false;
    int track = 0; // CD tracks: the track number on the disc
};

// The decode side of one conversion request: it chooses a decoder for each file and steps it
// until the file ends, handing the PCM to the encoder. Decode thread only.
class CDecodeJob {
public:
    // Decodes one file into the encoder. A file that no decoder opens gets the progress-log
    // text in `logText` and its code is returned; otherwise 0 once every block went out (a
    // decode error reaches the encoder as such).
    int DecodeFile(const DecodeSource &source, const SmPtr<CEncoder> &encoder, QString *logText);

    // The decoder of the current file (empty before the first).
    SmPtr<CDecoderPlugin> m_Decoder;
};

// Puts an opened decoder for the file into the job; the result of the last Open.
int ChooseDecoder(CDecodeJob *job, const DecodeSource &source);
int ChooseDecoder(CDecodeJob *job, CMediaFile *file);

// The progress-log text of a file no decoder could open.
QString DecodeOpenFailureText(const QString &path, int code);

} // namespace Transcoding
