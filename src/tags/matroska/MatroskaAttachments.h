#pragma once

#include "Ebml.h"

#include <QByteArray>
#include <QString>

#include <vector>

// The attachments of a Matroska file as our reader and writer see them, walked header by header:
// the data of an attached file is never read but for the cover that is shown, so a film's fonts
// or a hostile file's millions of empty elements cost no more than the walk over their headers.
//
// The file's picture is its cover, as the format's convention has it: a JPEG or PNG attachment
// (by its MIME type or its bytes) named cover, small_cover, cover_land or small_cover_land before
// its extension. Those are what a reader shows and what a save replaces or removes; every other
// attachment, a "cover.pdf" or a "photo.png" among them, is the user's own file and stays.
namespace MatroskaAttachments {

// A cover larger than this is no picture a tag shows: it is listed, said to be there, replaced
// and removed, but not read, and none so large is written.
constexpr qint64 kMaxCoverBytes = 32 << 20;

// An attached file that is a cover, by its place in the file.
struct Cover {
    qint64 start = 0; // of the AttachedFile element
    qint64 total = 0; // its header and content
    QByteArray name;
    QByteArray mimeType;
    qint64 dataAt = -1; // of FileData's content; -1 for none
    qint64 dataSize = 0;
};

// One Attachments element of the segment.
struct Block {
    size_t index = 0; // in the layout's list
    qint64 from = 0;  // its children after a CRC-32 element, in the file
    qint64 to = 0;    // the end of its content
    bool crc = false;
};

struct Scan {
    std::vector<Block> blocks;
    std::vector<Cover> covers; // in file order
    // Runs of Void elements among the attached files, as (start, end) in file order, which a
    // rebuild leaves out: mkvextract takes every child of the attachments for an attached file.
    // Past a cap the rest are not listed, and stay.
    std::vector<std::pair<qint64, qint64>> voids;
    uint64_t files = 0;    // attached files of every kind
    bool uidTaken = false; // the UID asked about belongs to one of them
};

// Whether an attached file is a cover: by its name before the extension, and a JPEG or PNG by
// its MIME type or by `head`, the first bytes of its data.
bool isCover(const QByteArray &fileName, const QByteArray &mimeType, const QByteArray &head);

// Walks every Attachments element of the walked segment. `uid` is a UID a new attached file
// would take, checked against every one there (0 checks none). False with the reason in `why`
// when the attachments are damaged or hold more than can be followed.
bool scan(const Ebml::ReadAt &read, const Ebml::Layout &layout, uint64_t uid, Scan &out, QString *why);

// The cover readers show of those found: the first named "cover.*", else the first.
const Cover *shown(const Scan &scan);

// The cover of the walked segment: its bytes (empty for none, or for one too large to be a
// picture, whose size then goes to `tooLarge`, else 0) and MIME type, and where the bytes lie in
// the file when `dataAt` is given. False with the reason in `why` when the attachments cannot be
// followed.
bool readCover(const Ebml::ReadAt &read, const Ebml::Layout &layout, QByteArray &bytes, QByteArray &mimeType,
               qint64 &tooLarge, QString *why, qint64 *dataAt = nullptr);

} // namespace MatroskaAttachments
