#pragma once

#include "MatroskaTags.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <utility>
#include <vector>

// What the back-end's open reads of a Matroska or WebM file by our own reader, from one walk of
// its layout: the tags, the cover, and what FFmpeg, which reads the stream properties after it,
// is not to be shown.
struct MatroskaReading {
    bool tagsRead = false; // false: their structure could not be followed
    QList<QPair<QString, QString>> tags;
    // The values of the tags bound to each audio track, in the order of the tracks (FFmpeg's
    // audio streams), named as FFmpeg names a stream's (see MatroskaTags::TrackValues).
    std::vector<QList<QPair<QString, QString>>> trackTags;
    QByteArray picture; // empty for none
    QByteArray mimeType;
    qint64 pictureAt = -1;      // where the picture's bytes lie in the file
    qint64 pictureTooLarge = 0; // the size of a cover too large to be read; then `picture` is empty
    // Bytes FFmpeg reads in place of the file's, by their place: each Attachments element, each
    // run of Void space or of elements no reader knows, and each Tags element that our reader read
    // (or, where it could not, of more elements than FFmpeg reads quickly), shown as one Void
    // element; a segment whose elements go on past the end its size field gives, shown as one of
    // unknown size. Sorted, none overlapping.
    std::vector<std::pair<qint64, QByteArray>> hidden;
    // What the file tells of each audio track's own stream, in the order of `trackTags`: the
    // statistics mkvmerge writes into its tags (bit rate, length), where the program that wrote
    // the file wrote them (another program's copies may describe a stream it has re-encoded).
    struct Statistics {
        qint64 bitsPerSecond = 0; // 0: none
        qint64 lengthMs = -1;     // -1: none
    };
    std::vector<Statistics> audioStatistics;
    // The clusters' bytes, when the file's one track is its audio (its frames are then all the
    // clusters hold); -1 otherwise.
    qint64 audioOnlyClusterBytes = -1;
};

// Reads the file at `path`, keeping the values of the names `wanted` asks for; what it cannot
// follow is left empty (and FFmpeg then shown the file as it is).
MatroskaReading readMatroska(const QString &path, const MatroskaTags::Wanted &wanted);
// The same, of bytes `read` gives (a file `length` bytes long): a save's result before it is the
// file.
MatroskaReading readMatroska(const std::function<qint64(qint64 pos, char *out, qint64 size)> &read,
                             qint64 length, const MatroskaTags::Wanted &wanted);
