#pragma once

#include "tags/Ebml.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <map>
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

// The values of the file's own tags, gathered from one parse after another, one per read name:
// a track's before an untargeted tag's, and of several (one per language, say) the one marked
// default or else the first. Names met past the first kMaxNames are not read: a file has some
// dozens of names, and each kept costs memory that the tags' bytes do not.
class Values {
public:
    static constexpr size_t kMaxNames = 10'000;

    void add(const QByteArray &all, const Parsed &parsed);
    QList<QPair<QString, QString>> list() const;

private:
    struct Chosen {
        int order = 0; // of the scope: a track's value goes before an untargeted tag's
        bool isDefault = false;
        QString value;
    };
    std::map<QString, Chosen> m_chosen; // by the read name in upper case
    QList<QString> m_keys;              // in the order first met
};

// Reads and parses every Tags element of the walked segment: their contents one after another in
// `all`, the indices of the elements in the layout's list in `indices`. False with the reason in
// `why` when they are damaged or larger than can be followed.
bool readAll(const Ebml::ReadAt &read, const Ebml::Layout &layout, QByteArray &all,
             std::vector<size_t> &indices, Parsed &out, QString *why);

// A Tags element of more elements than this, or of more bytes, is not shown to FFmpeg, which
// takes some hundreds of bytes and a microsecond for each element, and copies each value twice;
// a file's real tags hold some hundreds of elements in some kilobytes.
constexpr int64_t kMaxShownElements = 100'000;
constexpr qint64 kMaxShownBytes = 4 << 20;

// Reads the values of every Tags element of the walked segment, for reading alone: Tag by Tag,
// never holding them all (see Values). The Tags elements of more than kMaxShownElements or
// kMaxShownBytes are added to `crowded`, as far as the read went. False with the reason in `why`
// when the tags are damaged or hold more than can be followed.
bool readValues(const Ebml::ReadAt &read, const Ebml::Layout &layout, QList<QPair<QString, QString>> &out,
                std::vector<Ebml::Element> &crowded, QString *why);

} // namespace MatroskaTags
