#pragma once

#include <QByteArray>

#include <cstdint>

// The LAME frame at the start of an MP3 file's frames (after an ID3v2 tag) as our own reading of
// its bytes finds it, with both of its checksums computed here from the bytes they cover.
struct InfoFrame {
    bool found = false;
    QByteArray tag;          // "Info" or "Xing"
    bool crcOk = false;      // the LAME tag's own CRC, over the frame's first 190 bytes
    bool musicCrcOk = false; // the music CRC, over every byte of the frames after this one
    uint16_t musicCrc = 0;   // as stored
    uint32_t frames = 0;
    int audioFrames = 0; // frames counted after the info frame
};

InfoFrame readInfoFrame(const QByteArray &file);

// CRC-16 as LAME computes it (polynomial 0x8005, bit-reversed, starting at 0).
uint16_t lameCrc(const uint8_t *p, qsizetype n);
