#pragma once

#include "tags/FileStamp.h"

#include <QByteArray>
#include <QString>

#include <cstdint>
#include <memory>
#include <vector>

// The small atom layer the MP4 back-end works on, in place of a full MP4 library: the file's
// top-level atoms as a list of places, and its "moov" atom parsed into a tree that keeps every
// byte it does not understand, so that writing the tree back changes only what was edited.
// The media data is never read. Every size read from the file is checked against its parent
// before it is used.

// One atom of the "moov" tree. A container holds its children (and the bytes between its
// header and its first child, such as the version of a "meta" atom); any other atom keeps its
// payload as it was read.
struct Mp4Atom {
    QByteArray type; // four bytes, Latin-1 ("\xA9nam")
    QByteArray head; // a container's bytes before its children
    QByteArray data; // a leaf's payload
    QByteArray tail; // a container's bytes after its last child (fewer than an atom header)
    std::vector<Mp4Atom> children;
    bool container = false;
    bool wideSize = false; // was read with a 64-bit size, and is written so

    Mp4Atom() = default;
    Mp4Atom(const QByteArray &atomType, const QByteArray &payload)
        : type(atomType)
        , data(payload)
    {}

    // The first child of that type, or null.
    Mp4Atom *child(const char *childType);
    const Mp4Atom *child(const char *childType) const;
    // The atom at a dotted path of child types below this one ("udta.meta.ilst"), or null.
    Mp4Atom *find(const char *path);
    const Mp4Atom *find(const char *path) const;
    // The size of the atom as written, header included.
    quint64 size() const;
    // Appends the atom as written.
    void write(QByteArray &out) const;
};

// A top-level atom where it lies in the file.
struct Mp4Place {
    QByteArray type;
    qint64 offset = 0;
    qint64 size = 0;    // header included; an atom "to the end of the file" gets its real size
    int headerSize = 8; // 16 with a 64-bit size
    bool toEnd = false; // its size field is 0: it runs to the end of the file
};

// A parsed MP4 file: where its top-level atoms lie and its first "moov" atom as a tree. It holds
// no file handle: the file is read once and closed.
struct Mp4Handle {
    QString path;
    FileStamp stamp; // of the file read, from the descriptor it was read through
    qint64 fileSize = 0;
    qint64 dataEnd = 0; // where the bytes a save may cut off start (the file size without any)
    std::vector<Mp4Place> places;
    int moovIndex = -1; // the moov every reader uses: the first one
    Mp4Atom moov;
    // Why the file may be read but not written ("" when it may): an atom that claims more bytes
    // than the file holds, a fragmented file.
    QString structureProblem;
    // Why the tag cannot be read whole ("" when it can): an atom of the item list whose size does
    // not fit, after which the list is kept as bytes and shows no values. Such a file is not
    // written: a new item list beside the old one would read as no change.
    QString tagProblem;
};

// Reads and parses the file; null with the reason in `why` when it is no MP4 file we can read.
std::unique_ptr<Mp4Handle> MP4ReadAndClose(const QString &path, QString *why);

// Parses a "moov" atom as written (its header included) into `moov`, as a read of the file would
// parse it; false when its atoms do not fit in each other. `tagProblem` as in Mp4Handle.
bool MP4ParseMoov(const QByteArray &atom, Mp4Atom &moov, QString *tagProblem);

// The top-level atoms of a file, read from their headers only; false with the reason in `why`
// when they cannot be followed to the end of the file. Bytes after the last whole atom that no
// reader uses, the leftovers of a write cut short (fewer than 8 bytes, or a "free" or "moov"
// atom that claims more bytes than the file has), are not a reason: `dataEnd` tells where they start
// (the file size when there are none).
bool MP4ReadPlaces(int fd, qint64 fileSize, std::vector<Mp4Place> &places, QString *why, qint64 *dataEnd);

// Big-endian numbers inside payloads; out-of-range reads give 0.
uint32_t mp4U32(const QByteArray &bytes, qsizetype at);
uint16_t mp4U16(const QByteArray &bytes, qsizetype at);
uint64_t mp4U64(const QByteArray &bytes, qsizetype at);
void mp4PutU32(QByteArray &out, uint32_t value);
void mp4PutU16(QByteArray &out, uint16_t value);
void mp4PutU64(QByteArray &out, uint64_t value);
// An atom header for a size (header included): 8 bytes, or 16 with a 64-bit size when the
// size needs it or `wide` asks for it.
QByteArray mp4Header(const QByteArray &type, quint64 size, bool wide = false);
