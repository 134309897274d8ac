#pragma once

#include "platform/memory/SmPtr.h"
#include "transcoding/DecoderPlugin.h"

#include <QString>

#include <atomic>
#include <functional>

class CMediaFile;

namespace Transcoding {

class CEncoder;

// What the decoder choice needs to know of a file.
struct DecodeSource {
    QString path;
    bool isCdTrack = false;
    int track = 0; // CD tracks: the track number on the disc
};

// How the decode loop takes part in one file once its decoder is open: the encoder worker's
// begin of the file, which answers false when it refused (and already reported) the file, and
// the cancel of every conversion, which ends the stepping early. Either may be left empty.
struct DecodeSteps {
    std::function<bool()> beginFile;
    const std::atomic<bool> *cancel = nullptr;
};

// The decode side of one conversion request: it chooses a decoder for each file and steps it
// until the file ends, handing the PCM to the encoder. Decode thread only.
class CDecodeJob {
public:
    // Decodes one file into the encoder. A file that no decoder opens gets the progress-log
    // text in `logText` and its code is returned; otherwise 0, once every block went out (a
    // decode error reaches the encoder as such), the cancel stopped it or `beginFile` refused it.
    int DecodeFile(const DecodeSource &source, const SmPtr<CEncoder> &encoder, QString *logText,
                   const DecodeSteps &steps = {});

    // The decoder of the current file (empty before the first).
    SmPtr<CDecoderPlugin> m_Decoder;
};

// What the decoder choice takes from a listed file: its path, and its track on an audio CD.
DecodeSource DecodeSourceOf(CMediaFile *file);
// Puts an opened decoder for the file into the job; the result of the last Open.
int ChooseDecoder(CDecodeJob *job, const DecodeSource &source);

// The progress-log text of a file no decoder could open.
QString DecodeOpenFailureText(const QString &path, int code);

} // namespace Transcoding
