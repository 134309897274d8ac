#pragma once

#include "tags/Ebml.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <vector>

// The tags of a Matroska file as our reader and writer see them, read straight from the Tags
// elements rather than through FFmpeg, which names a simple tag after its target's TargetType text
// ("TRACK/TITLE") and so misses the track's values of files that other writers mark by name.
namespace MatroskaTags {

// Whom a Tag element's values describe. A level-30 target is the track, a level-50 one the album,
// whatever their TargetType text. A target naming no level and no type is what FFmpeg writes for
// the file's own values, and FFmpeg reads its names as they stand; a target bound to a track,
// edition, chapter or attachment UID is no value of the file's.
enum class Scope { Track, Album, Untargeted, Other, Bound };

// A child of a Tag element, by its place in the Tags content it was parsed from.
struct Part {
    qsizetype start = 0;
    qsizetype size = 0; // the whole child, header included
    bool simple = false;
    // A simple tag's fields (positions in the content; valueAt -1 for no TagString).
    qsizetype nameAt = 0;
    qsizetype nameSize = 0;
    qsizetype valueAt = -1;
    qsizetype valueSize = 0;
    bool isDefault = true; // TagDefault, 1 when absent

    QByteArray name(const QByteArray &content) const;
};

struct Tag {
    qsizetype start = 0;
    qsizetype size = 0; // the whole Tag element
    Scope scope = Scope::Album;
    bool crc = false;
    std::vector<Part> parts; // every child but CRC-32 and Void elements, in order
};

struct Parsed {
    std::vector<Tag> tags;
    std::vector<Part> others; // children of Tags that are no Tag, kept as they are
    bool crc = false;
};

// Adds the Tag elements of one Tags element's content, `all`'s bytes from `from` to `to` (several
// Tags elements' contents may lie one after another in `all`), to `out`; false when the content
// is damaged or holds more than can be followed (see the caps in the source).
bool parse(const QByteArray &all, qsizetype from, qsizetype to, Parsed &out);

// The name a simple tag's value is read under, the form of FFmpeg's for the file's own values:
// a track's or an untargeted tag's names as they stand (PART_NUMBER as "track", LEAD_PERFORMER as
// "performer"), an album's after "ALBUM/". Empty for other scopes.
QString readKey(Scope scope, const QByteArray &name);

// The values of the file's own tags, one per read name: a track's before an untargeted tag's, and
// of several (one per language, say) the one marked default or else the first.
QList<QPair<QString, QString>> values(const QByteArray &all, const Parsed &parsed);

// Reads and parses every Tags element of the walked segment: their contents one after another in
// `all`, the indices of the elements in the layout's list in `indices`. False with the reason in
// `why` when they are damaged or larger than can be followed.
bool readAll(const Ebml::ReadAt &read, const Ebml::Layout &layout, QByteArray &all,
             std::vector<size_t> &indices, Parsed &out, QString *why);

// Reads the tags of the Matroska or WebM file at `path`; false with the reason in `why` when its
// structure cannot be followed.
bool readFile(const QString &path, QList<QPair<QString, QString>> &out, QString *why);

} // namespace MatroskaTags
