#pragma once

#include "Ebml.h"

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

#include <functional>
#include <map>
#include <vector>

// The tags of a Matroska file as our reader and writer see them, read straight from the Tags
// elements rather than through FFmpeg, which names a simple tag after its target's TargetType text
// ("TRACK/TITLE") and so misses the track's values of files that other writers mark by name.
namespace MatroskaTags {

// Whom a Tag element's values describe. A level-30 target is the track whatever its TargetType
// text, and a level-50 one with a TargetType the album. A target without a TargetType at any other
// level is Untargeted: an empty one is what FFmpeg writes for the file's own values, and 50 is the
// level an empty target stands for; FFmpeg and GStreamer read such names as they stand. A target
// bound to a track, edition, chapter or attachment UID is no value of the file's.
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
    qsizetype languageAt = -1; // TagLanguage, "und" when absent
    qsizetype languageSize = 0;
    bool isDefault = true; // TagDefault, 1 when absent

    QByteArray name(const QByteArray &content) const;
};

struct Tag {
    qsizetype start = 0;
    qsizetype size = 0; // the whole Tag element
    Scope scope = Scope::Album;
    // Of a Bound tag, the track it describes as FFmpeg takes it: its last TagTrackUID, unless it
    // is bound to a chapter or an attachment too (0 then, and for tags bound to no track).
    uint64_t trackUid = 0;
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

// A simple tag's language as the reader takes it: its TagLanguage, "und" when it has none.
QByteArray languageOf(const QByteArray &content, const Part &part);

// Whether a value in `language` (marked default or not) is shown with the value chosen to show
// first, as one more value of the name: of the same default mark, in the same language or in none
// of its own ("und"). A value in another language is a translation, shown apart, and an edit of the
// name leaves it.
bool joinsShownValue(const QByteArray &chosenLanguage, bool chosenDefault, const QByteArray &language,
                     bool isDefault);

// The names a reader of the values asks for (in the form readKey gives them), compared as it
// compares them; the values of other names are not kept.
using Wanted = std::function<bool(const QString &key)>;

// The values of the file's own tags, gathered from one parse after another, one text per read
// name. A name may hold several values (mkvmerge writes a name twice in one tag, and keeps the tags
// of every file it joins): they are shown together, joined by ";" as other formats show theirs, a
// track's before an untargeted tag's, each in the file's order, since an edit of the name replaces
// them all. A value in another language (one per language, say) is a translation, not one more
// value: the one marked default, or else the first, gives the language, and values in others are
// left out. Only the names asked for are kept: a file of tens of thousands of names costs the
// memory of those, wherever they stand among the others.
class Values {
public:
    explicit Values(Wanted wanted)
        : m_wanted(std::move(wanted))
    {}

    void add(const QByteArray &all, const Parsed &parsed);
    QList<QPair<QString, QString>> list() const;

private:
    struct Found {
        int order = 0; // of the scope: a track's value goes before an untargeted tag's
        bool isDefault = false;
        QByteArray language; // "und" for none
        QString value;
    };
    Wanted m_wanted;
    std::map<QString, std::vector<Found>> m_found; // by the read name in upper case, in file order
    QList<QString> m_keys;                         // in the order first met
};

// The values of the tags bound to one track, as FFmpeg reads them into that track's stream: each
// name as it stands (PART_NUMBER as "track", LEAD_PERFORMER as "performer"), a value in another
// language than the default one also under the name, "-" and the language, the last value of a
// name taking its place. Only the names asked for are kept.
class TrackValues {
public:
    void add(const QByteArray &all, const Tag &tag, const Wanted &wanted);
    const QList<QPair<QString, QString>> &list() const { return m_values; }

private:
    QList<QPair<QString, QString>> m_values;
};

// What readValues reads: the file's own values, and those of each track asked for by its UID.
struct ReadValues {
    QList<QPair<QString, QString>> own;
    std::map<uint64_t, QList<QPair<QString, QString>>> byTrack;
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
// never holding them all (see Values), those of the tracks whose UIDs are in `tracks` beside the
// file's own. The Tags elements of more than kMaxShownElements or kMaxShownBytes are added to
// `crowded`, as far as the read went. False with the reason in `why` when the tags are damaged or
// hold more than can be followed.
bool readValues(const Ebml::ReadAt &read, const Ebml::Layout &layout, const Wanted &wanted,
                const std::vector<uint64_t> &tracks, ReadValues &out, std::vector<Ebml::Element> &crowded,
                QString *why);

} // namespace MatroskaTags
