#pragma once

#include "tags/FileStamp.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>
#include <optional>
#include <vector>

// One value written as a Matroska simple tag. Simple tags that readers take for the same value
// are replaced wherever they stand on a tag that targets the whole file: `readKeys` are their
// names as our reader reads them (MatroskaTags::readKey: "ALBUM/TITLE" for a TITLE on a level-50
// tag, "track" for a PART_NUMBER on a track's). The first of them that stands on a tag of the
// edit's level under its name takes the new value in its place; the others go. Tags bound to a
// track, edition, chapter or attachment are left as they are.
struct MatroskaTagEdit {
    QStringList readKeys;
    int targetLevel = 50;  // the target's TargetTypeValue: 50 album, 30 track
    QByteArray targetType; // its TargetType text ("ALBUM"), or none
    QByteArray name;       // the simple tag's TagName
    QString value;         // "" only removes
};

// The file's cover picture, kept as the format's convention has it: an attachment named
// "cover.jpg" or "cover.png" with its MIME type.
struct MatroskaCover {
    QByteArray bytes;    // empty: the cover attachments are removed
    QByteArray mimeType; // "image/jpeg" or "image/png"
};

struct MatroskaChanges {
    std::vector<MatroskaTagEdit> edits;
    // The segment's own title (the Info element's), which FFmpeg and players show as the title
    // beside the tags: rewritten where it stands, the Info element growing into Void space
    // around it or, without room there, moving to the end of the segment.
    std::optional<QString> segmentTitle;
    // Replaces every cover attachment ("cover.*", "small_cover.*", "cover_land.*",
    // "small_cover_land.*"); the file's other attachments stay as they are, byte for byte.
    std::optional<MatroskaCover> cover;
    // The file as the values were read from it: a file that another program changed since is
    // not written.
    std::optional<FileStamp> readStamp;
};

// Writes the changes into the Matroska or WebM file's Tags element (and its Attachments element
// for a cover), keeping every other tag, attachment, chapter, cue and stream as it is. Nothing
// that lies in the file moves, so the cue and seek positions stay right: a rewritten element goes
// where the old one stood when it fits there with the Void space after it, and otherwise to the
// end of the segment, the old one becoming Void space, the seek head pointing at the new one and
// the segment's size grown.
// Every change goes through a SaveSession: a save that only rewrites bytes in place writes them
// where they stand behind a journal (see SaveJournal), putting them back should a write fail and
// leaving a kill's next open to finish them, however far apart they lie; one that grows the file
// writes a new file beside it, renamed over it once whole. So a failure, a full disk included,
// leaves the old file, and a kill the old one or the new one.
//
// The file's structure is read anew here, with every size checked against its parent and the
// file; a file whose structure cannot be followed, or which has no room for what readers need
// to find the tags, is refused with the reason in `why` and left as it is.
//
// `readBack`, when given, reads the file as the save has made it (through `read`, of a file
// `length` bytes long) before any of it is put on disk: false, with its reason in `why`, stops the
// save and leaves the file as it was.
using MatroskaReadBack = std::function<bool(
    const std::function<qint64(qint64 pos, char *out, qint64 size)> &read, qint64 length, QString *why)>;
bool MatroskaWriteTags(const QString &path, const MatroskaChanges &changes, QString *why,
                       const MatroskaReadBack &readBack = {});
