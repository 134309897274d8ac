#include "MatroskaTags.h"

#include <QStringList>

#include <algorithm>

namespace MatroskaTags {

namespace {

using namespace Ebml;

// Caps against hostile tags, far past what a real file holds (a few dozen tags of a few simple
// tags each, mkvmerge's statistics included; cover pictures, where a writer puts them among the
// tags, a few megabytes). They keep a file's tags, as read and as parsed, within some 30 MB.
constexpr qint64 kMaxTagsBytes = 16 << 20;
constexpr size_t kMaxTags = 50'000;
constexpr size_t kMaxParts = 200'000;
// FFmpeg reads EBML 16 levels deep: segment, tags, tag and simple tag leave 12 for the nested.
constexpr int kMaxNesting = 12;
// For reading alone, where the tags are never held whole: the elements of every Tags element
// together, some tens of nanoseconds each, which keeps the read within about a second.
constexpr int64_t kMaxReadElements = 20'000'000;
// A Tag read from the buffer rather than by a read of its own: the buffer's size.
constexpr qint64 kReadBuffer = 64 * 1024;
// The values of one name kept for reading (see Values).
constexpr size_t kMaxValuesOfAName = 1000;

QByteArray trimmed(QByteArray text)
{
    while (text.endsWith('\0'))
        text.chop(1);
    return text;
}

// The text of `size` bytes at `at` in `all`, without the NULs that may end it, read in place.
QString text(const QByteArray &all, qsizetype at, qsizetype size)
{
    while (size > 0 && all[at + size - 1] == '\0')
        --size;
    return QString::fromUtf8(all.constData() + at, size);
}

// The elements inside a Tag's content, `all`'s bytes from `from` to `to`, at every depth; the
// content is known to be sound (see parse).
int64_t elementsIn(const QByteArray &all, qsizetype from, qsizetype to)
{
    int64_t count = 0;
    while (from < to) {
        Header h;
        if (!readHeader(all.constData() + from, to - from, h))
            break;
        const qsizetype end = from + h.headerSize + qsizetype(h.size);
        ++count;
        if (h.id == kTargets || h.id == kSimpleTag)
            count += elementsIn(all, from + h.headerSize, end);
        from = end;
    }
    return count;
}

bool parseTargets(const QByteArray &all, const Child &targets, Tag &tag)
{
    bool hasLevel = false;
    uint64_t level = 50;
    QByteArray type;
    bool bound = false;
    bool elsewhere = false; // bound to a chapter or an attachment, which FFmpeg takes first
    const bool sound = eachChild(all, targets.start + targets.headerSize, targets.end(), [&](const Child &c) {
        switch (c.id) {
        case kTargetTypeValue:
            hasLevel = true;
            level = toUint(c.content(all));
            break;
        case kTargetType:
            type = trimmed(c.content(all));
            break;
        case kTagTrackUid:
        case kTagEditionUid:
        case kTagChapterUid:
        case kTagAttachmentUid: {
            const uint64_t uid = toUint(c.content(all));
            bound = bound || uid != 0; // 0 means every one
            if (c.id == kTagTrackUid && uid != 0)
                tag.trackUid = uid;
            elsewhere = elsewhere || ((c.id == kTagChapterUid || c.id == kTagAttachmentUid) && uid != 0);
            break;
        }
        default:
            break;
        }
        return true;
    });
    if (elsewhere)
        tag.trackUid = 0;
    if (bound)
        tag.scope = Scope::Bound;
    else if (hasLevel && level == 30)
        tag.scope = Scope::Track;
    else if (type.isEmpty())
        tag.scope = Scope::Untargeted;
    else // a type without a level is at the format's default level, 50
        tag.scope = level == 50 ? Scope::Album : Scope::Other;
    return sound;
}

// Nested simple tags are checked, not parsed: a save copies them as they are, and readers
// (FFmpeg among them) give up on the whole of the tags at a damaged one or past their depth.
bool soundNested(const QByteArray &all, const Child &c, int depth)
{
    if (depth > kMaxNesting)
        return false;
    return eachChild(all, c.start + c.headerSize, c.end(),
                     [&](const Child &f) { return f.id != kSimpleTag || soundNested(all, f, depth + 1); });
}

bool parseSimple(const QByteArray &all, const Child &c, Part &part)
{
    return eachChild(all, c.start + c.headerSize, c.end(), [&](const Child &f) {
        if (f.id == kSimpleTag)
            return soundNested(all, f, 1);
        const qsizetype at = f.start + f.headerSize;
        if (f.id == kTagName) {
            part.nameAt = at;
            part.nameSize = f.size;
        } else if (f.id == kTagString) {
            part.valueAt = at;
            part.valueSize = f.size;
        } else if (f.id == kTagLanguage) {
            part.languageAt = at;
            part.languageSize = f.size;
        } else if (f.id == kTagDefault) {
            part.isDefault = toUint(f.content(all)) != 0;
        }
        return true;
    });
}

bool parseTag(const QByteArray &all, const Child &element, Tag &tag, size_t &parts)
{
    tag.start = element.start;
    tag.size = element.headerSize + element.size;
    const qsizetype from = element.start + element.headerSize;
    bool sound = eachChild(all, from, element.end(), [&](const Child &c) {
        if (c.id == kTargets)
            return parseTargets(all, c, tag);
        return true;
    });
    sound = sound && eachChild(all, from, element.end(), [&](const Child &c) {
                if (c.id == kCrc32) {
                    tag.crc = true;
                    return true;
                }
                if (c.id == kVoid)
                    return true;
                if (++parts > kMaxParts)
                    return false;
                Part part;
                part.start = c.start;
                part.size = c.headerSize + c.size;
                part.simple = c.id == kSimpleTag;
                if (part.simple && !parseSimple(all, c, part))
                    return false;
                tag.parts.push_back(part);
                return true;
            });
    return sound && parts <= kMaxParts;
}

} // namespace

QByteArray Part::name(const QByteArray &content) const
{
    return trimmed(content.mid(nameAt, nameSize));
}

bool parse(const QByteArray &all, qsizetype from, qsizetype to, Parsed &out)
{
    size_t parts = out.others.size();
    for (const Tag &t : out.tags)
        parts += t.parts.size();
    bool capped = false;
    const bool sound = eachChild(all, from, to, [&](const Child &c) {
        if (c.id == kCrc32) {
            out.crc = true;
        } else if (c.id == kTag) {
            Tag tag;
            if (out.tags.size() >= kMaxTags || !parseTag(all, c, tag, parts)) {
                capped = true;
                return false;
            }
            out.tags.push_back(std::move(tag));
        } else if (c.id != kVoid) {
            if (++parts > kMaxParts) {
                capped = true;
                return false;
            }
            out.others.push_back(Part{c.start, c.headerSize + c.size});
        }
        return true;
    });
    return sound && !capped;
}

QString readKey(Scope scope, const QByteArray &name)
{
    const QString plain = QString::fromUtf8(name);
    switch (scope) {
    case Scope::Album:
        return QStringLiteral("ALBUM/") + plain;
    case Scope::Track:
    case Scope::Untargeted:
        // FFmpeg's own names for these two, which our rows look for.
        if (plain.compare(QLatin1String("PART_NUMBER"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("track");
        if (plain.compare(QLatin1String("LEAD_PERFORMER"), Qt::CaseInsensitive) == 0)
            return QStringLiteral("performer");
        return plain;
    case Scope::Other:
    case Scope::Bound:
        break;
    }
    return {};
}

QByteArray languageOf(const QByteArray &content, const Part &part)
{
    const QByteArray language =
        part.languageAt < 0 ? QByteArray() : trimmed(content.mid(part.languageAt, part.languageSize));
    return language.isEmpty() ? QByteArrayLiteral("und") : language;
}

bool joinsShownValue(const QByteArray &chosenLanguage, bool chosenDefault, const QByteArray &language,
                     bool isDefault)
{
    // A value without a language of its own joins a chosen one that has one; a value in a language
    // never joins one that has none ("und", as mkvmerge writes the first): it translates it.
    return isDefault == chosenDefault && (language == chosenLanguage || language == "und");
}

void Values::add(const QByteArray &all, const Parsed &parsed)
{
    const auto order = [](Scope s) { return s == Scope::Track ? 0 : s == Scope::Untargeted ? 1 : 2; };
    for (const Tag &tag : parsed.tags) {
        for (const Part &p : tag.parts) {
            if (!p.simple || p.valueAt < 0)
                continue;
            const QString key = readKey(tag.scope, p.name(all));
            if (key.isEmpty() || !m_wanted(key))
                continue;
            auto held = m_found.find(key.toUpper());
            if (held == m_found.end()) {
                held = m_found.emplace(key.toUpper(), std::vector<Found>()).first;
                m_keys.append(key);
            }
            // A real file holds a few values of a name; a hostile one is not kept whole.
            if (held->second.size() >= kMaxValuesOfAName)
                continue;
            held->second.push_back(
                Found{order(tag.scope), p.isDefault, languageOf(all, p), text(all, p.valueAt, p.valueSize)});
        }
    }
}

QList<QPair<QString, QString>> Values::list() const
{
    QList<QPair<QString, QString>> out;
    for (const QString &key : m_keys) {
        std::vector<Found> found = m_found.at(key.toUpper());
        std::stable_sort(found.begin(), found.end(),
                         [](const Found &a, const Found &b) { return a.order < b.order; });
        // The value shown first: a track's before an untargeted tag's, the default one before others.
        const Found *chosen = &found.front();
        for (const Found &f : found) {
            if (f.order == chosen->order && f.isDefault && !chosen->isDefault)
                chosen = &f;
        }
        QStringList values;
        for (const Found &f : found) {
            if (joinsShownValue(chosen->language, chosen->isDefault, f.language, f.isDefault) && !f.value.isEmpty())
                values.append(f.value);
        }
        out.append({key, values.join(QLatin1Char(';'))});
    }
    return out;
}

void TrackValues::add(const QByteArray &all, const Tag &tag, const Wanted &wanted)
{
    const auto set = [&](const QString &key, const Part &p) {
        if (!wanted(key))
            return;
        m_values.removeIf([&key](const auto &v) { return v.first.compare(key, Qt::CaseInsensitive) == 0; });
        // A simple tag without a string (a binary one) takes the name's value away, as in FFmpeg.
        if (p.valueAt >= 0)
            m_values.append({key, text(all, p.valueAt, p.valueSize)});
    };
    for (const Part &p : tag.parts) {
        if (!p.simple)
            continue;
        const QByteArray name = p.name(all);
        if (name.isEmpty())
            continue;
        const QByteArray language = p.languageAt < 0 ? QByteArray() : trimmed(all.mid(p.languageAt, p.languageSize));
        const bool other = !language.isEmpty() && language != "und";
        if (p.isDefault || !other)
            set(readKey(Scope::Track, name), p);
        if (other)
            set(QString::fromUtf8(name + '-' + language), p);
    }
}

bool readAll(const ReadAt &read, const Layout &layout, QByteArray &all, std::vector<size_t> &indices,
             Parsed &out, QString *why)
{
    qint64 total = 0;
    for (size_t i = 0; i < layout.elements.size(); ++i) {
        const Element &e = layout.elements[i];
        if (e.id != kTags)
            continue;
        total += e.size;
        if (total > kMaxTagsBytes) {
            *why = QStringLiteral("its tags are larger than can be rewritten");
            return false;
        }
        const qsizetype from = all.size();
        all.resize(from + e.size);
        if (read(e.start + e.headerSize, all.data() + from, e.size) != e.size) {
            *why = QStringLiteral("its tags cannot be read");
            return false;
        }
        if (!parse(all, from, all.size(), out)) {
            *why = QStringLiteral("its tags are damaged or more than can be followed");
            return false;
        }
        indices.push_back(i);
    }
    return true;
}

bool readValues(const ReadAt &read, const Layout &layout, const Wanted &wanted, const std::vector<uint64_t> &tracks,
                ReadValues &out, std::vector<Element> &crowded, QString *why)
{
    const Problem fail(why);
    out = ReadValues();
    Cursor src(read);
    Values chosen(wanted);
    std::map<uint64_t, TrackValues> byTrack;
    for (uint64_t uid : tracks)
        byTrack.emplace(uid, TrackValues());
    int64_t count = 0;
    for (const Element &e : layout.elements) {
        if (e.id != kTags)
            continue;
        // Tag by Tag, each parsed alone and dropped once its values are taken: the memory a read
        // takes is that of the largest Tag and of the values, whatever the number of Tags.
        int64_t inThis = 0;
        bool sound = true;
        for (qint64 pos = e.start + e.headerSize; sound && pos < e.end();) {
            Header h;
            if (!src.header(pos, e.end(), h) || h.unknownSize ||
                h.size > uint64_t(e.end() - pos - h.headerSize)) {
                sound = fail(QStringLiteral("its tags are damaged"));
                break;
            }
            const qint64 total = h.headerSize + qint64(h.size);
            if (h.id == kTag) {
                QByteArray one;
                if (total > kMaxTagsBytes) {
                    sound = fail(QStringLiteral("one of its tags is larger than can be read"));
                } else if (const uint8_t *inBuffer = total <= kReadBuffer ? src.at(pos, total) : nullptr) {
                    one = QByteArray(reinterpret_cast<const char *>(inBuffer), total);
                } else if (!src.bytes(pos, total, one)) {
                    sound = fail(QStringLiteral("its tags cannot be read"));
                }
                Parsed parsed;
                if (sound && !parse(one, 0, one.size(), parsed))
                    sound = fail(QStringLiteral("its tags are damaged or more than can be followed"));
                if (sound) {
                    chosen.add(one, parsed);
                    for (const Tag &tag : parsed.tags) {
                        const auto track = tag.scope == Scope::Bound ? byTrack.find(tag.trackUid) : byTrack.end();
                        if (track != byTrack.end())
                            track->second.add(one, tag, wanted);
                    }
                    inThis += 1 + elementsIn(one, h.headerSize, one.size());
                }
            } else {
                ++inThis;
            }
            if (count + inThis > kMaxReadElements)
                sound = fail(QStringLiteral("its tags hold more elements than can be followed"));
            pos += total;
        }
        count += inThis;
        if (inThis > kMaxShownElements || e.size > kMaxShownBytes)
            crowded.push_back(e);
        if (!sound)
            return false;
    }
    out.own = chosen.list();
    for (const auto &[uid, values] : byTrack) {
        if (!values.list().isEmpty())
            out.byTrack.emplace(uid, values.list());
    }
    return true;
}

} // namespace MatroskaTags
