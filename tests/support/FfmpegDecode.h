#pragma once

#include <QByteArray>
#include <QString>

// The tests' independent player: FFmpeg's libraries decode a file's first audio stream, as a
// player would, with FFmpeg's own format detection.
struct DecodedAudio {
    bool ok = false;       // opened, and every packet decoded without an error
    QString error;         // why not
    long long samples = 0; // decoded sample frames
    QByteArray hash;       // MD5 of the decoded samples
};

DecodedAudio decodeAudio(const QString &path);
