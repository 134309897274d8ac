#pragma once

#include <QString>

#include <cstdint>

struct Mp4Atom;

// What the "moov" tree tells about the movie and its first audio track.
struct Mp4AudioInfo {
    uint32_t timeScale = 0;  // the movie's, from "mvhd"
    uint64_t duration = 0;   // the movie's, in its time scale
    bool hasAudio = false;   // a track whose handler is "soun" exists
    uint32_t sampleRate = 0; // Hz, from the audio track's sample description (or its time scale)
    uint32_t channels = 0;
    uint32_t bitrate = 0; // bit/s: the samples' bytes over the length, else the declared average
    QString format;       // "MPEG-4 AAC LC", "Apple Lossless", ... ; "" without audio
};

// Reads the movie header and the first audio track. Fields it cannot find stay 0.
Mp4AudioInfo MP4ReadAudioInfo(const Mp4Atom &moov);

// Sets the movie header's modification time (seconds since 1904) to `secondsSince1904`.
void MP4SetModificationTime(Mp4Atom &moov, uint64_t secondsSince1904);
