#include "tags/MatroskaWriter.h"

#include "platform/SaveSession.h"
#include "tags/Ebml.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>
#include <map>

namespace {

using namespace Ebml;

// Caps against hostile sizes, each well past what a real file holds: the EBML header is a few
// dozen bytes, a seek head or segment information a few hundred, and tags with cover pictures
// among them a few megabytes.
constexpr qint64 kMaxHeaderContent = 4096;
constexpr qint64 kMaxSmallMaster = 1 << 20;
constexpr qint64 kMaxTagsBytes = 64 << 20;
// Attachments are rewritten whole around a new cover: the fonts of a subtitled film run to a
// few dozen megabytes.
constexpr qint64 kMaxAttachmentsBytes = 256 << 20;
constexpr size_t kMaxSeekHeads = 16;
// Elements walked: the segment's own, and the blocks of clusters whose size is unknown. Every
// element is at least two bytes long, so the walk ends anyway; this bounds its time.
constexpr int64_t kMaxElements = 20'000'000;

struct Element {
    uint32_t id = 0;
    qint64 start = 0;
    int headerSize = 0;
    qint64 size = 0; // of the content

    qint64 end() const { return start + headerSize + size; }
    qint64 total() const { return headerSize + size; }
};

struct Layout {
    qint64 fileLength = 0;
    qint64 segmentStart = 0;
    Header segment;
    qint64 segmentData = 0; // where segment positions count from
    qint64 segmentEnd = 0;
    std::vector<Element> elements; // the segment's children, in order
    qint64 firstCluster = -1;
};

bool isTopLevel(uint32_t id)
{
    switch (id) {
    case kSeekHead:
    case kInfo:
    case kTracks:
    case kCluster:
    case kCues:
    case kAttachments:
    case kChapters:
    case kTags:
    case kHeader:
    case kSegment:
        return true;
    default:
        return false;
    }
}

class Problem {
public:
    explicit Problem(QString *why)
        : m_why(why)
    {}
    bool operator()(const QString &text) const
    {
        *m_why = text;
        return false;
    }

private:
    QString *m_why;
};

// Reads through the save session, so that every read sees the file as it is now.
class Source {
public:
    explicit Source(SaveSession &session)
        : m_session(session)
    {}

    bool bytes(qint64 pos, qint64 size, QByteArray &out)
    {
        out.resize(size);
        return size == 0 || m_session.read(pos, out.data(), size) == size;
    }

    // The element header at `pos`, which must lie whole before `limit`.
    bool header(qint64 pos, qint64 limit, Header &h)
    {
        char buffer[kMaxHeaderSize];
        const qint64 want = std::min<qint64>(kMaxHeaderSize, limit - pos);
        if (want < 2 || m_session.read(pos, buffer, want) != want)
            return false;
        return readHeader(buffer, want, h);
    }

private:
    SaveSession &m_session;
};

QString at(qint64 pos)
{
    return QStringLiteral("its structure is damaged at byte %1").arg(pos);
}

bool readEbmlHeader(Source &src, Layout &l, qint64 &pos, const Problem &fail)
{
    Header h;
    if (!src.header(0, l.fileLength, h) || h.id != kHeader || h.unknownSize || h.size > kMaxHeaderContent ||
        qint64(h.size) > l.fileLength - h.headerSize)
        return fail(QStringLiteral("it does not start with an EBML header"));
    QByteArray content;
    std::vector<Child> kids;
    if (!src.bytes(h.headerSize, qint64(h.size), content) || !children(content, kids))
        return fail(QStringLiteral("its EBML header is damaged"));
    QByteArray docType;
    for (const Child &c : kids) {
        if (c.id == kDocType)
            docType = c.content(content);
        else if ((c.id == kMaxIdLength && toUint(c.content(content)) > 4) ||
                 (c.id == kMaxSizeLength && toUint(c.content(content)) > 8))
            return fail(QStringLiteral("it uses EBML numbers longer than Matroska allows"));
    }
    while (docType.endsWith('\0'))
        docType.chop(1);
    if (docType != "matroska" && docType != "webm")
        return fail(QStringLiteral("it is no Matroska or WebM file"));
    pos = h.headerSize + qint64(h.size);
    return true;
}

bool findSegment(Source &src, Layout &l, qint64 pos, const Problem &fail)
{
    for (int skipped = 0; skipped < 64; ++skipped) {
        Header h;
        if (!src.header(pos, l.fileLength, h))
            return fail(QStringLiteral("it has no Matroska segment"));
        if (h.id == kSegment) {
            l.segmentStart = pos;
            l.segment = h;
            l.segmentData = pos + h.headerSize;
            if (h.unknownSize) {
                l.segmentEnd = l.fileLength;
            } else if (h.size > uint64_t(l.fileLength - l.segmentData)) {
                return fail(QStringLiteral("its segment runs past the end of the file"));
            } else {
                l.segmentEnd = l.segmentData + qint64(h.size);
            }
            return true;
        }
        if ((h.id != kVoid && h.id != kCrc32) || h.unknownSize || h.size > uint64_t(l.fileLength - pos))
            return fail(QStringLiteral("it has no Matroska segment"));
        pos += h.headerSize + qint64(h.size);
    }
    return fail(QStringLiteral("it has no Matroska segment"));
}

// The end of a cluster of unknown size: where the next element of the segment's own begins.
bool unknownClusterEnd(Source &src, Layout &l, qint64 pos, int64_t &count, qint64 &end, const Problem &fail)
{
    while (pos < l.segmentEnd) {
        if (++count > kMaxElements)
            return fail(QStringLiteral("it holds more elements than can be followed"));
        Header c;
        if (!src.header(pos, l.segmentEnd, c))
            return fail(at(pos));
        if (isTopLevel(c.id))
            break;
        if (c.unknownSize || c.size > uint64_t(l.segmentEnd - pos - c.headerSize))
            return fail(at(pos));
        pos += c.headerSize + qint64(c.size);
    }
    end = pos;
    return true;
}

bool readLayout(SaveSession &session, Layout &l, QString *why)
{
    const Problem fail(why);
    Source src(session);
    l.fileLength = session.length();
    qint64 pos = 0;
    if (!readEbmlHeader(src, l, pos, fail) || !findSegment(src, l, pos, fail))
        return false;
    int64_t count = 0;
    pos = l.segmentData;
    while (pos < l.segmentEnd) {
        if (++count > kMaxElements)
            return fail(QStringLiteral("it holds more elements than can be followed"));
        Header h;
        if (!src.header(pos, l.segmentEnd, h))
            return fail(at(pos));
        if (l.segment.unknownSize && (h.id == kHeader || h.id == kSegment)) {
            l.segmentEnd = pos; // a second segment follows: ours ends here
            break;
        }
        Element e{h.id, pos, h.headerSize, 0};
        if (h.unknownSize) {
            // Only a cluster may run on until the next element of the segment (a live recording).
            qint64 end = 0;
            if (h.id != kCluster || !unknownClusterEnd(src, l, pos + h.headerSize, count, end, fail))
                return why->isEmpty() ? fail(at(pos)) : false;
            e.size = end - pos - h.headerSize;
        } else if (h.size > uint64_t(l.segmentEnd - pos - h.headerSize)) {
            return fail(at(pos));
        } else {
            e.size = qint64(h.size);
        }
        if (e.id == kCluster && l.firstCluster < 0)
            l.firstCluster = pos;
        l.elements.push_back(e);
        pos = e.end();
    }
    return true;
}

// --- tags

// A child of a Tag element as it will be written again.
struct Part {
    QByteArray raw;
    QString key; // a simple tag's name as FFmpeg reads it; "" for other children
    bool simple = false;
};

struct TagEntry {
    QByteArray raw; // the whole element as read; empty for a new one
    std::vector<Part> parts;
    bool crc = false;
    bool global = true; // targets the whole segment: no track, edition, chapter or attachment
    uint64_t level = 50;
    QByteArray type;
    bool changed = false;
};

// FFmpeg names a simple tag by its target type and name, and renames two of them.
QString readKey(const QByteArray &type, const QByteArray &name)
{
    const QString plain = QString::fromUtf8(name);
    if (!type.isEmpty())
        return QString::fromUtf8(type) + QLatin1Char('/') + plain;
    if (plain.compare(QLatin1String("PART_NUMBER"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("track");
    if (plain.compare(QLatin1String("LEAD_PERFORMER"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("performer");
    return plain;
}

bool parseTargets(const QByteArray &content, TagEntry &tag)
{
    std::vector<Child> kids;
    if (!children(content, kids))
        return false;
    for (const Child &c : kids) {
        switch (c.id) {
        case kTargetTypeValue:
            tag.level = toUint(c.content(content));
            break;
        case kTargetType:
            tag.type = c.content(content);
            while (tag.type.endsWith('\0'))
                tag.type.chop(1);
            break;
        case kTagTrackUid:
        case kTagEditionUid:
        case kTagChapterUid:
        case kTagAttachmentUid:
            if (toUint(c.content(content)) != 0) // 0 means every one
                tag.global = false;
            break;
        default:
            break;
        }
    }
    return true;
}

bool parseTag(const QByteArray &whole, const QByteArray &content, TagEntry &tag)
{
    tag.raw = whole;
    std::vector<Child> kids;
    if (!children(content, kids))
        return false;
    // The target type names the simple tags that follow: read it first wherever it stands.
    for (const Child &c : kids) {
        if (c.id == kTargets && !parseTargets(c.content(content), tag))
            return false;
    }
    for (const Child &c : kids) {
        if (c.id == kCrc32) {
            tag.crc = true;
            continue;
        }
        if (c.id == kVoid)
            continue;
        Part part{c.whole(content), QString(), c.id == kSimpleTag};
        if (part.simple) {
            const QByteArray simple = c.content(content);
            std::vector<Child> fields;
            if (!children(simple, fields))
                return false;
            for (const Child &f : fields) {
                if (f.id == kTagName) {
                    QByteArray name = f.content(simple);
                    while (name.endsWith('\0'))
                        name.chop(1);
                    part.key = readKey(tag.type, name);
                    break;
                }
            }
        }
        tag.parts.push_back(std::move(part));
    }
    return true;
}

struct TagsContent {
    std::vector<TagEntry> tags;
    QByteArray others; // children of Tags that are no Tag, kept
    bool crc = false;
};

bool parseTags(const QByteArray &content, TagsContent &out)
{
    std::vector<Child> kids;
    if (!children(content, kids))
        return false;
    for (const Child &c : kids) {
        if (c.id == kCrc32) {
            out.crc = true;
        } else if (c.id == kTag) {
            TagEntry tag;
            if (!parseTag(c.whole(content), c.content(content), tag))
                return false;
            out.tags.push_back(std::move(tag));
        } else if (c.id != kVoid) {
            out.others += c.whole(content);
        }
    }
    return true;
}

QByteArray simpleTag(const QByteArray &name, const QString &value)
{
    return element(kSimpleTag, element(kTagName, name) + element(kTagString, value.toUtf8()));
}

// Applies the edits; true when a tag changed.
bool applyEdits(TagsContent &tc, const std::vector<MatroskaTagEdit> &edits)
{
    bool changed = false;
    for (TagEntry &tag : tc.tags) {
        if (!tag.global)
            continue;
        const auto readsAs = [&edits](const Part &p) {
            return p.simple && !p.key.isEmpty() &&
                   std::any_of(edits.begin(), edits.end(), [&p](const auto &e) {
                       return e.readKeys.contains(p.key, Qt::CaseInsensitive);
                   });
        };
        const auto removed = std::remove_if(tag.parts.begin(), tag.parts.end(), readsAs);
        if (removed != tag.parts.end()) {
            tag.parts.erase(removed, tag.parts.end());
            tag.changed = changed = true;
        }
    }
    for (const MatroskaTagEdit &edit : edits) {
        if (edit.value.isEmpty())
            continue;
        auto target = std::find_if(tc.tags.begin(), tc.tags.end(), [&edit](const TagEntry &t) {
            return t.global && t.level == uint64_t(edit.targetLevel) &&
                   QString::fromUtf8(t.type).compare(QString::fromUtf8(edit.targetType),
                                                     Qt::CaseInsensitive) == 0;
        });
        if (target == tc.tags.end()) {
            TagEntry fresh;
            fresh.level = uint64_t(edit.targetLevel);
            fresh.type = edit.targetType;
            QByteArray targets = uintElement(kTargetTypeValue, fresh.level);
            if (!edit.targetType.isEmpty())
                targets += element(kTargetType, edit.targetType);
            fresh.parts.push_back({element(kTargets, targets), QString(), false});
            tc.tags.push_back(std::move(fresh));
            target = std::prev(tc.tags.end());
        }
        target->parts.push_back({simpleTag(edit.name, edit.value), QString(), true});
        target->changed = changed = true;
    }
    return changed;
}

// The new Tags element; empty when no tag is left (a Tags element holds one at least).
QByteArray buildTags(const TagsContent &tc, int sizeWidth = 0)
{
    QByteArray content;
    for (const TagEntry &tag : tc.tags) {
        if (!tag.changed) {
            content += tag.raw;
            continue;
        }
        // A tag needs a simple tag; one whose every value was removed goes.
        if (std::none_of(tag.parts.begin(), tag.parts.end(), [](const Part &p) { return p.simple; }))
            continue;
        QByteArray parts;
        for (const Part &p : tag.parts)
            parts += p.raw;
        content += master(kTag, parts, tag.crc);
    }
    if (content.isEmpty())
        return {};
    return master(kTags, content + tc.others, tc.crc, sizeWidth);
}

// --- placing

// An element built to take exactly `room` bytes, with a Void element after it for what it leaves
// free; one byte too few for a Void is taken by a wider size field. Empty when it does not fit.
QByteArray fitted(const std::function<QByteArray(int)> &build, qint64 room)
{
    for (int width = 0; width <= 8; ++width) {
        const QByteArray bytes = build(width);
        if (bytes.isEmpty() || bytes.size() > room)
            continue;
        if (bytes.size() == room)
            return bytes;
        if (room - bytes.size() >= 2)
            return bytes + voidElement(room - bytes.size());
    }
    return {};
}

struct Plan {
    std::vector<std::pair<qint64, QByteArray>> writes; // same-size rewrites at file offsets
    QByteArray append;                                 // in place of the segment's end from tailStart
    qint64 tailStart = -1;                             // the segment's end when -1
};

class Planner {
public:
    Planner(SaveSession &session, const Layout &layout, QString *why)
        : m_src(session)
        , m_l(layout)
        , m_fail(why)
    {}

    // Where an element and the Void elements right after it end.
    qint64 spanEnd(size_t index) const
    {
        qint64 end = m_l.elements[index].end();
        for (size_t i = index + 1; i < m_l.elements.size() && m_l.elements[i].id == kVoid; ++i)
            end = m_l.elements[i].end();
        return end;
    }

    bool readContent(const Element &e, qint64 cap, QByteArray &out)
    {
        return e.size <= cap && m_src.bytes(e.start + e.headerSize, e.size, out);
    }

    bool segmentTitle(const QString &title, Plan &plan);
    // Puts `newElement` (of that id; empty removes them) in place of the elements at `indices`.
    bool place(uint32_t id, const QByteArray &newElement, const std::vector<size_t> &indices, Plan &plan);
    // Brings the seek heads in line with what place() moved or removed; once, after every place().
    bool updateSeekHeads(Plan &plan);

private:
    // Where bytes appended now will stand, counted from the segment's data.
    qint64 appendPosition(const Plan &plan) const
    {
        return (plan.tailStart < 0 ? m_l.segmentEnd : plan.tailStart) - m_l.segmentData + plan.append.size();
    }
    bool addSeekHead(Plan &plan);

    struct SeekUpdate {
        uint32_t id;
        std::optional<qint64> position; // none: the element is gone
    };

    Source m_src;
    const Layout &m_l;
    Problem m_fail;
    std::vector<SeekUpdate> m_seekUpdates;
};

bool Planner::segmentTitle(const QString &title, Plan &plan)
{
    const auto info = std::find_if(m_l.elements.begin(), m_l.elements.end(),
                                   [](const Element &e) { return e.id == kInfo; });
    if (info == m_l.elements.end())
        return true;
    QByteArray content;
    std::vector<Child> kids;
    if (!readContent(*info, kMaxSmallMaster, content) || !children(content, kids))
        return m_fail(QStringLiteral("its segment information is damaged"));
    if (std::none_of(kids.begin(), kids.end(), [](const Child &c) { return c.id == kTitle; }))
        return true; // the title lives in the tags alone
    bool crc = false;
    const auto build = [&](bool keepTitle, int width) {
        QByteArray out;
        for (const Child &c : kids) {
            if (c.id == kCrc32)
                crc = true;
            else if (c.id == kTitle && keepTitle)
                out += element(kTitle, title.toUtf8());
            else if (c.id != kTitle && c.id != kVoid)
                out += c.whole(content);
        }
        return master(kInfo, out, crc, width);
    };
    const size_t index = size_t(info - m_l.elements.begin());
    // The Void space after it may already hold a seek head made for the tags.
    qint64 end = spanEnd(index);
    for (const auto &w : plan.writes) {
        if (w.first >= info->end() && w.first < end)
            end = w.first;
    }
    const qint64 room = end - info->start;
    // A title that no longer fits goes: the track's TITLE tag carries it, and readers take that.
    QByteArray bytes;
    if (!title.isEmpty())
        bytes = fitted([&](int w) { return build(true, w); }, room);
    if (bytes.isEmpty())
        bytes = fitted([&](int w) { return build(false, w); }, room);
    if (bytes.isEmpty())
        return true;
    plan.writes.emplace_back(info->start, bytes);
    return true;
}

bool Planner::place(uint32_t id, const QByteArray &newElement, const std::vector<size_t> &indices, Plan &plan)
{
    const bool removeAll = newElement.isEmpty();
    // Where the old element stood, when the new one fits there: nothing else changes.
    if (!indices.empty()) {
        const Element &first = m_l.elements[indices.front()];
        const qint64 room = spanEnd(indices.front()) - first.start;
        QByteArray bytes;
        if (removeAll)
            bytes = voidElement(first.total());
        else
            bytes = fitted(
                [&](int w) {
                    QByteArray b = newElement;
                    if (w != 0) { // the same element with a wider size field
                        Header h;
                        readHeader(newElement.constData(), newElement.size(), h);
                        b = element(id, newElement.mid(h.headerSize), w);
                    }
                    return b;
                },
                room);
        if (!bytes.isEmpty()) {
            plan.writes.emplace_back(first.start, bytes);
            for (size_t i = 1; i < indices.size(); ++i) {
                const Element &other = m_l.elements[indices[i]];
                plan.writes.emplace_back(other.start, voidElement(other.total()));
            }
            if (removeAll || indices.size() > 1)
                m_seekUpdates.push_back(
                    {id, removeAll ? std::nullopt : std::optional<qint64>(first.start - m_l.segmentData)});
            return true;
        }
    }
    // An element that ends the segment grows where it stands: nothing follows it that could move.
    if (indices.size() == 1 && !removeAll && spanEnd(indices.front()) == m_l.segmentEnd &&
        plan.append.isEmpty() && plan.tailStart < 0) {
        plan.tailStart = m_l.elements[indices.front()].start;
        plan.append = newElement;
        return true;
    }
    // Otherwise the old ones become Void space and the new one goes to the end of the segment,
    // behind everything whose position is stored anywhere.
    for (size_t index : indices) {
        const Element &old = m_l.elements[index];
        plan.writes.emplace_back(old.start, voidElement(old.total()));
    }
    if (removeAll) {
        m_seekUpdates.push_back({id, std::nullopt});
        return true;
    }
    m_seekUpdates.push_back({id, appendPosition(plan)});
    plan.append += newElement;
    return true;
}

QByteArray seekEntry(uint32_t id, qint64 position)
{
    return element(kSeek, element(kSeekId, idBytes(id)) + uintElement(kSeekPosition, uint64_t(position)));
}

bool Planner::updateSeekHeads(Plan &plan)
{
    if (m_seekUpdates.empty())
        return true;
    std::vector<size_t> heads;
    for (size_t i = 0; i < m_l.elements.size(); ++i) {
        if (m_l.elements[i].id == kSeekHead)
            heads.push_back(i);
    }
    if (heads.size() > kMaxSeekHeads)
        return m_fail(QStringLiteral("it has more seek heads than can be followed"));
    if (heads.empty())
        return addSeekHead(plan);

    const auto updateOf = [this](const QByteArray &seekId) {
        return std::find_if(m_seekUpdates.begin(), m_seekUpdates.end(),
                            [&](const SeekUpdate &u) { return idBytes(u.id) == seekId; });
    };
    struct Head {
        size_t index;
        std::vector<QByteArray> entries; // an updated element's entry is filled in below
        bool crc = false;
        bool touched = false;
        bool gains = false; // holds an entry that points somewhere new
    };
    // An updated element's entry stays in the seek head that had it, where it stood (in the
    // first seek head when none did); other seek heads lose theirs.
    std::map<uint32_t, std::pair<size_t, size_t>> entrySlots; // id: head, entry
    std::vector<Head> parsed;
    for (size_t index : heads) {
        QByteArray content;
        std::vector<Child> kids;
        if (!readContent(m_l.elements[index], kMaxSmallMaster, content) || !children(content, kids))
            return m_fail(QStringLiteral("its seek head is damaged"));
        Head head{index, {}, false, false, false};
        for (const Child &c : kids) {
            if (c.id == kCrc32) {
                head.crc = true;
                continue;
            }
            if (c.id == kVoid)
                continue;
            auto update = m_seekUpdates.end();
            if (c.id == kSeek) {
                const QByteArray seek = c.content(content);
                std::vector<Child> fields;
                if (!children(seek, fields))
                    return m_fail(QStringLiteral("its seek head is damaged"));
                for (const Child &f : fields) {
                    if (f.id == kSeekId && update == m_seekUpdates.end())
                        update = updateOf(f.content(seek));
                }
            }
            if (update == m_seekUpdates.end()) {
                head.entries.push_back(c.whole(content));
                continue;
            }
            head.touched = true;
            if (!entrySlots.count(update->id)) {
                entrySlots[update->id] = {parsed.size(), head.entries.size()};
                head.entries.emplace_back();
            }
        }
        parsed.push_back(std::move(head));
    }
    for (const SeekUpdate &u : m_seekUpdates) {
        if (!u.position)
            continue;
        auto entrySlot = entrySlots.find(u.id);
        if (entrySlot == entrySlots.end()) {
            entrySlot = entrySlots.emplace(u.id, std::make_pair(size_t(0), parsed.front().entries.size())).first;
            parsed.front().entries.emplace_back();
        }
        Head &head = parsed[entrySlot->second.first];
        head.entries[entrySlot->second.second] = seekEntry(u.id, *u.position);
        head.touched = head.gains = true;
    }
    for (const Head &head : parsed) {
        if (!head.touched)
            continue;
        QByteArray entries;
        for (const QByteArray &entry : head.entries)
            entries += entry;
        const Element &e = m_l.elements[head.index];
        const qint64 room = spanEnd(head.index) - e.start;
        const bool crc = head.crc;
        QByteArray bytes = fitted([&](int w) { return master(kSeekHead, entries, crc, w); }, room);
        if (bytes.isEmpty() && head.gains && !plan.append.isEmpty()) {
            // No room for one entry more: the whole seek head follows the moved elements to the
            // end, and its place keeps a seek head that points there.
            const qint64 moved = appendPosition(plan);
            plan.append += master(kSeekHead, entries, crc);
            bytes =
                fitted([&](int w) { return master(kSeekHead, seekEntry(kSeekHead, moved), crc, w); }, room);
        }
        if (bytes.isEmpty())
            return m_fail(QStringLiteral("its seek head has no room to point at what moved"));
        plan.writes.emplace_back(e.start, bytes);
    }
    return true;
}

bool Planner::addSeekHead(Plan &plan)
{
    // Readers find the elements before the first cluster by reading on; those behind the
    // clusters only through a seek head, which then takes the place of a Void element before them.
    QByteArray entries;
    for (const SeekUpdate &u : m_seekUpdates) {
        if (u.position && m_l.firstCluster >= 0 && m_l.segmentData + *u.position >= m_l.firstCluster)
            entries += seekEntry(u.id, *u.position);
    }
    if (entries.isEmpty())
        return true;
    for (size_t i = 0; i < m_l.elements.size() && m_l.elements[i].start < m_l.firstCluster; ++i) {
        const Element &e = m_l.elements[i];
        if (e.id != kVoid || (i > 0 && m_l.elements[i - 1].id == kVoid))
            continue;
        const bool taken = std::any_of(plan.writes.begin(), plan.writes.end(), [&](const auto &w) {
            return w.first < spanEnd(i) && e.start < w.first + w.second.size();
        });
        if (taken)
            continue;
        const QByteArray bytes =
            fitted([&](int w) { return master(kSeekHead, entries, false, w); }, spanEnd(i) - e.start);
        if (!bytes.isEmpty()) {
            plan.writes.emplace_back(e.start, bytes);
            return true;
        }
    }
    return m_fail(QStringLiteral("it has no seek head, and no room for one that would point at what moved"));
}

bool readAllTags(Planner &planner, const Layout &l, std::vector<size_t> &indices, TagsContent &tc,
                 const Problem &fail)
{
    qint64 total = 0;
    for (size_t i = 0; i < l.elements.size(); ++i) {
        if (l.elements[i].id != kTags)
            continue;
        total += l.elements[i].size;
        QByteArray content;
        if (total > kMaxTagsBytes || !planner.readContent(l.elements[i], kMaxTagsBytes, content))
            return fail(QStringLiteral("its tags are larger than can be rewritten"));
        if (!parseTags(content, tc))
            return fail(QStringLiteral("its tags are damaged"));
        indices.push_back(i);
    }
    return true;
}

// --- attachments

// The names the format's convention gives cover art (its name before the extension).
bool isCoverName(const QByteArray &fileName)
{
    const qsizetype dot = fileName.lastIndexOf('.');
    if (dot < 0)
        return false;
    const QByteArray stem = fileName.left(dot).toLower();
    return stem == "cover" || stem == "small_cover" || stem == "cover_land" || stem == "small_cover_land";
}

struct AttachmentsContent {
    std::vector<QByteArray> kept; // attached files that stay, whole, in their order
    std::vector<uint64_t> uids;   // of every attached file, so that a new one differs
    qsizetype coverAt = -1;       // where in `kept` the first cover stood
    bool removed = false;
    QByteArray others; // children that are no attached file, kept
    bool crc = false;
};

bool parseAttachments(const QByteArray &content, AttachmentsContent &out)
{
    std::vector<Child> kids;
    if (!children(content, kids))
        return false;
    for (const Child &c : kids) {
        if (c.id == kCrc32) {
            out.crc = true;
            continue;
        }
        if (c.id == kVoid)
            continue;
        if (c.id != kAttachedFile) {
            out.others += c.whole(content);
            continue;
        }
        const QByteArray file = c.content(content);
        std::vector<Child> fields;
        if (!children(file, fields))
            return false;
        QByteArray name;
        for (const Child &f : fields) {
            if (f.id == kFileName)
                name = f.content(file);
            else if (f.id == kFileUid)
                out.uids.push_back(toUint(f.content(file)));
        }
        while (name.endsWith('\0'))
            name.chop(1);
        if (isCoverName(name)) {
            if (out.coverAt < 0)
                out.coverAt = qsizetype(out.kept.size());
            out.removed = true;
        } else {
            out.kept.push_back(c.whole(content));
        }
    }
    return true;
}

QByteArray coverAttachment(const MatroskaCover &cover, const std::vector<uint64_t> &uids)
{
    const QByteArray name = cover.mimeType == "image/png" ? "cover.png" : "cover.jpg";
    // Readers find an attachment by its UID, which must be one of its own and not 0.
    uint64_t uid = 0;
    while (uid == 0 || std::find(uids.begin(), uids.end(), uid) != uids.end())
        uid = QRandomGenerator::global()->generate64();
    return element(kAttachedFile, element(kFileName, name) + element(kFileMimeType, cover.mimeType) +
                                      element(kFileData, cover.bytes) + uintElement(kFileUid, uid));
}

bool planCover(Planner &planner, const Layout &l, const MatroskaCover &cover, Plan &plan, const Problem &fail)
{
    std::vector<size_t> indices;
    AttachmentsContent ac;
    qint64 total = 0;
    for (size_t i = 0; i < l.elements.size(); ++i) {
        if (l.elements[i].id != kAttachments)
            continue;
        total += l.elements[i].size;
        QByteArray content;
        if (total > kMaxAttachmentsBytes ||
            !planner.readContent(l.elements[i], kMaxAttachmentsBytes, content))
            return fail(QStringLiteral("its attachments are larger than can be rewritten"));
        if (!parseAttachments(content, ac))
            return fail(QStringLiteral("its attachments are damaged"));
        indices.push_back(i);
    }
    if (cover.bytes.isEmpty() && !ac.removed)
        return true; // no cover to remove
    if (!cover.bytes.isEmpty()) {
        if (cover.mimeType != "image/jpeg" && cover.mimeType != "image/png")
            return fail(QStringLiteral("a cover must be a JPEG or PNG picture"));
        // The new cover takes the place of the old one; else it comes first, where readers that
        // take the first picture find it.
        const qsizetype at = ac.coverAt < 0 ? 0 : ac.coverAt;
        ac.kept.insert(ac.kept.begin() + at, coverAttachment(cover, ac.uids));
    }
    QByteArray content;
    for (const QByteArray &file : ac.kept)
        content += file;
    // An Attachments element holds one attached file at least.
    const QByteArray attachments =
        content.isEmpty() ? QByteArray() : master(kAttachments, content + ac.others, ac.crc);
    return planner.place(kAttachments, attachments, indices, plan);
}

bool planSave(SaveSession &session, const Layout &l, const MatroskaChanges &changes, Plan &plan, QString *why)
{
    const Problem fail(why);
    Planner planner(session, l, why);
    std::vector<size_t> indices;
    TagsContent tc;
    if (!readAllTags(planner, l, indices, tc, fail))
        return false;
    if (applyEdits(tc, changes.edits)) {
        const QByteArray tags = buildTags(tc);
        if (tags.isEmpty() && indices.empty()) {
            // nothing was there and nothing is left
        } else if (!planner.place(kTags, tags, indices, plan)) {
            return false;
        }
    }
    if (changes.cover && !planCover(planner, l, *changes.cover, plan, fail))
        return false;
    // After every element that moved, before the title, which may take the Void after it.
    if (!planner.updateSeekHeads(plan))
        return false;
    if (changes.segmentTitle && !planner.segmentTitle(*changes.segmentTitle, plan))
        return false;
    if (plan.tailStart < 0)
        plan.tailStart = l.segmentEnd;
    if (!plan.append.isEmpty() && !l.segment.unknownSize) {
        const uint64_t replaced = uint64_t(l.segmentEnd - plan.tailStart);
        const QByteArray size =
            sizeField(l.segment.size - replaced + uint64_t(plan.append.size()), l.segment.sizeWidth);
        if (size.isEmpty())
            return fail(QStringLiteral("its segment's size field cannot hold the grown size"));
        plan.writes.emplace_back(l.segmentStart + l.segment.headerSize - l.segment.sizeWidth, size);
    }
    return true;
}

} // namespace

bool MatroskaWriteTags(const QString &path, const MatroskaChanges &changes, QString *why)
{
    SaveSession session;
    if (session.open(QFile::encodeName(path)) != SaveSession::Opened::Yes) {
        *why = session.error();
        return false;
    }
    Layout layout;
    Plan plan;
    if (!readLayout(session, layout, why) || !planSave(session, layout, changes, plan, why)) {
        if (why->isEmpty())
            *why = session.error();
        session.abort();
        return false;
    }
    for (const auto &[pos, bytes] : plan.writes)
        session.write(pos, bytes.constData(), bytes.size());
    // Past the segment's end there may be more (a second segment, or bytes no reader uses): the
    // tags are put in before it.
    if (!plan.append.isEmpty())
        session.replace(plan.tailStart, layout.segmentEnd - plan.tailStart, plan.append.constData(),
                        plan.append.size());
    return session.commit(why);
}
