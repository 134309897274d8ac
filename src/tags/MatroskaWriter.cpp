#include "tags/MatroskaWriter.h"

#include "platform/SaveSession.h"
#include "tags/Ebml.h"
#include "tags/MatroskaTags.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <functional>

namespace {

using namespace Ebml;

// Caps against hostile sizes, each well past what a real file holds: a seek head or segment
// information is a few hundred bytes.
constexpr qint64 kMaxSmallMaster = 1 << 20;
constexpr size_t kMaxSeekHeads = 16;
// Attachments are rewritten whole around a new cover: the fonts of a subtitled film run to a
// few dozen megabytes.
constexpr qint64 kMaxAttachmentsBytes = 256 << 20;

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

private:
    SaveSession &m_session;
};

// --- tags

using MatroskaTags::Part;
using MatroskaTags::Scope;

// A child of a Tag element as it will be written: the old bytes of a part, or new ones.
struct Piece {
    const Part *part = nullptr; // none for new bytes
    QByteArray own;
    bool removed = false;
};

struct TagEntry {
    const MatroskaTags::Tag *parsed = nullptr; // none for a new tag
    Scope scope = Scope::Album;
    bool crc = false;
    bool changed = false;
    std::vector<Piece> pieces;
};

QByteArray simpleTag(const QByteArray &name, const QString &value)
{
    return element(kSimpleTag, element(kTagName, name) + element(kTagString, value.toUtf8()));
}

bool ownsValues(Scope scope)
{
    return scope == Scope::Track || scope == Scope::Album || scope == Scope::Untargeted;
}

// Applies one edit. Every simple tag that reads as its value goes, but the first that stands on a
// tag of the edit's own level under the edit's name: that one takes the new value where it
// stands, its languages and nested tags going with the old value. With none, the new value goes
// to the first tag of that level, or to a new one.
void applyEdit(const QByteArray &all, std::vector<TagEntry> &tags, const MatroskaTagEdit &edit)
{
    const Scope level = edit.targetLevel == 30 ? Scope::Track : Scope::Album;
    Piece *home = nullptr;
    TagEntry *homeTag = nullptr;
    for (TagEntry &tag : tags) {
        if (!ownsValues(tag.scope))
            continue;
        for (Piece &piece : tag.pieces) {
            if (piece.removed || !piece.part || !piece.part->simple)
                continue;
            const QByteArray name = piece.part->name(all);
            if (!edit.readKeys.contains(MatroskaTags::readKey(tag.scope, name), Qt::CaseInsensitive))
                continue;
            tag.changed = true;
            if (!home && tag.scope == level && name.compare(edit.name, Qt::CaseInsensitive) == 0) {
                home = &piece;
                homeTag = &tag;
            } else {
                piece.removed = true;
            }
        }
    }
    if (edit.value.isEmpty()) {
        if (home)
            home->removed = true;
        return;
    }
    if (home) {
        *home = Piece{nullptr, simpleTag(edit.name, edit.value), false};
        homeTag->changed = true;
        return;
    }
    auto target =
        std::find_if(tags.begin(), tags.end(), [level](const TagEntry &t) { return t.scope == level; });
    if (target == tags.end()) {
        TagEntry fresh;
        fresh.scope = level;
        QByteArray targets = uintElement(kTargetTypeValue, uint64_t(edit.targetLevel));
        if (!edit.targetType.isEmpty())
            targets += element(kTargetType, edit.targetType);
        fresh.pieces.push_back(Piece{nullptr, element(kTargets, targets), false});
        tags.push_back(std::move(fresh));
        target = std::prev(tags.end());
    }
    target->pieces.push_back(Piece{nullptr, simpleTag(edit.name, edit.value), false});
    target->changed = true;
}

// The new Tags element; empty when no tag is left (a Tags element holds one at least).
QByteArray buildTags(const QByteArray &all, const MatroskaTags::Parsed &parsed,
                     const std::vector<TagEntry> &tags)
{
    QByteArray content;
    for (const TagEntry &tag : tags) {
        if (!tag.changed) {
            content += all.mid(tag.parsed->start, tag.parsed->size);
            continue;
        }
        // A tag needs a simple tag; one whose every value was removed goes.
        const auto isSimple = [](const Piece &p) {
            return !p.removed && (p.part ? p.part->simple : p.own.startsWith(idBytes(kSimpleTag)));
        };
        if (std::none_of(tag.pieces.begin(), tag.pieces.end(), isSimple))
            continue;
        QByteArray parts;
        for (const Piece &p : tag.pieces) {
            if (!p.removed)
                parts += p.part ? all.mid(p.part->start, p.part->size) : p.own;
        }
        content += master(kTag, parts, tag.crc);
    }
    if (content.isEmpty())
        return {};
    for (const Part &other : parsed.others)
        content += all.mid(other.start, other.size);
    return master(kTags, content, parsed.crc);
}

// --- placing

// An element built to take exactly `room` bytes, with a Void element after it for what it leaves
// free; one byte too few for a Void is taken by a wider size field. Empty when it does not fit.
// Of the Void only its header is made, and zeros over the first `held` bytes of the room, which
// held the old element: the Void space that was already there keeps its bytes, which no reader
// looks at, so a room of many megabytes costs no more than a small one.
QByteArray fitted(const std::function<QByteArray(int)> &build, qint64 room, qint64 held)
{
    for (int width = 0; width <= 8; ++width) {
        const QByteArray bytes = build(width);
        if (bytes.isEmpty() || bytes.size() > room)
            continue;
        if (bytes.size() == room)
            return bytes;
        if (room - bytes.size() >= 2)
            return bytes + voidHeader(room - bytes.size(), held - bytes.size());
    }
    return {};
}

struct Plan {
    std::vector<std::pair<qint64, QByteArray>> writes; // same-size rewrites at file offsets
    // The bytes each fitted write takes, its Void space included, beyond those it writes.
    std::vector<std::pair<qint64, qint64>> claimed;
    QByteArray append;     // in place of the segment's end from tailStart
    qint64 tailStart = -1; // the segment's end when -1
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
    // The new Tags or Attachments element `id` (empty removes them) in place of those at `indices`.
    bool replace(uint32_t id, const QByteArray &newElement, const std::vector<size_t> &indices, Plan &plan);

private:
    // Points the seek heads' entry of the element `id` at its new position (none: removes it).
    bool pointSeekHeadsAt(uint32_t id, std::optional<qint64> position, Plan &plan);
    // An element `id` that keeps its place behind the clusters stays where readers find it.
    bool stayFound(uint32_t id, qint64 start, Plan &plan);
    bool addSeekHead(uint32_t id, qint64 position, Plan &plan);

    Source m_src;
    const Layout &m_l;
    Problem m_fail;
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
        bytes = fitted([&](int w) { return build(true, w); }, room, info->total());
    if (bytes.isEmpty())
        bytes = fitted([&](int w) { return build(false, w); }, room, info->total());
    if (bytes.isEmpty())
        return true;
    plan.writes.emplace_back(info->start, bytes);
    plan.claimed.emplace_back(info->start, info->start + room);
    return true;
}

bool Planner::replace(uint32_t id, const QByteArray &newElement, const std::vector<size_t> &indices, Plan &plan)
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
                    if (w == 0)
                        return newElement;
                    // the same element with a wider size field
                    Header h;
                    readHeader(newElement.constData(), newElement.size(), h);
                    return element(id, newElement.mid(h.headerSize), w);
                },
                room, first.total());
        if (!bytes.isEmpty()) {
            plan.writes.emplace_back(first.start, bytes);
            plan.claimed.emplace_back(first.start, first.start + room);
            for (size_t i = 1; i < indices.size(); ++i) {
                const Element &other = m_l.elements[indices[i]];
                plan.writes.emplace_back(other.start, voidElement(other.total()));
            }
            if (removeAll || indices.size() > 1)
                return pointSeekHeadsAt(
                    id, removeAll ? std::nullopt : std::optional<qint64>(first.start - m_l.segmentData), plan);
            return stayFound(id, first.start, plan);
        }
    }
    // An element that ends the segment grows where it stands: nothing follows it that could move.
    if (indices.size() == 1 && !removeAll && spanEnd(indices.front()) == m_l.segmentEnd) {
        plan.tailStart = m_l.elements[indices.front()].start;
        plan.append = newElement;
        return stayFound(id, plan.tailStart, plan);
    }
    // Otherwise the old ones become Void space and the new one goes to the end of the segment,
    // behind everything whose position is stored anywhere.
    for (size_t index : indices) {
        const Element &old = m_l.elements[index];
        plan.writes.emplace_back(old.start, voidElement(old.total()));
    }
    if (removeAll)
        return pointSeekHeadsAt(id, std::nullopt, plan);
    plan.append = newElement;
    return pointSeekHeadsAt(id, m_l.segmentEnd - m_l.segmentData, plan);
}

QByteArray seekEntry(uint32_t id, qint64 position)
{
    return element(kSeek, element(kSeekId, idBytes(id)) + uintElement(kSeekPosition, uint64_t(position)));
}

bool Planner::stayFound(uint32_t id, qint64 start, Plan &plan)
{
    // Readers find what stands before the first cluster by reading on; what stands behind it only
    // through a sound seek head (FFmpeg gives up on all of it at one damaged entry).
    if (m_l.firstCluster < 0 || start < m_l.firstCluster)
        return true;
    const uint64_t position = uint64_t(start - m_l.segmentData);
    bool pointed = false;
    for (const Element &e : m_l.elements) {
        if (e.id != kSeekHead)
            continue;
        QByteArray content;
        std::vector<Child> kids;
        if (!readContent(e, kMaxSmallMaster, content) || !children(content, kids))
            return m_fail(QStringLiteral("its seek head is damaged"));
        for (const Child &c : kids) {
            if (c.id != kSeek)
                continue;
            const QByteArray seek = c.content(content);
            std::vector<Child> fields;
            if (!children(seek, fields))
                return m_fail(QStringLiteral("its seek head is damaged"));
            bool isIt = false;
            bool here = false;
            for (const Child &f : fields) {
                isIt = isIt || (f.id == kSeekId && f.content(seek) == idBytes(id));
                here = here || (f.id == kSeekPosition && toUint(f.content(seek)) == position);
            }
            pointed = pointed || (isIt && here);
        }
    }
    return pointed || pointSeekHeadsAt(id, start - m_l.segmentData, plan);
}

bool Planner::pointSeekHeadsAt(uint32_t id, std::optional<qint64> tagsPosition, Plan &plan)
{
    std::vector<size_t> heads;
    for (size_t i = 0; i < m_l.elements.size(); ++i) {
        if (m_l.elements[i].id == kSeekHead)
            heads.push_back(i);
    }
    if (heads.size() > kMaxSeekHeads)
        return m_fail(QStringLiteral("it has more seek heads than can be followed"));
    if (heads.empty())
        return !tagsPosition || addSeekHead(id, *tagsPosition, plan);

    struct Head {
        size_t index;
        QByteArray kept; // its entries but those of the tags
        bool crc = false;
        bool hadTags = false;
        qsizetype tagsAt = -1; // where in `kept` its first tags entry stood
    };
    std::vector<Head> parsed;
    for (size_t index : heads) {
        QByteArray content;
        std::vector<Child> kids;
        if (!readContent(m_l.elements[index], kMaxSmallMaster, content) || !children(content, kids))
            return m_fail(QStringLiteral("its seek head is damaged"));
        Head head{index, {}, false, false, -1};
        for (const Child &c : kids) {
            if (c.id == kCrc32) {
                head.crc = true;
                continue;
            }
            if (c.id == kVoid)
                continue;
            bool isTags = false;
            if (c.id == kSeek) {
                const QByteArray seek = c.content(content);
                std::vector<Child> fields;
                if (!children(seek, fields))
                    return m_fail(QStringLiteral("its seek head is damaged"));
                for (const Child &f : fields)
                    isTags = isTags || (f.id == kSeekId && f.content(seek) == idBytes(id));
            }
            if (isTags) {
                if (!head.hadTags)
                    head.tagsAt = head.kept.size();
                head.hadTags = true;
            } else {
                head.kept += c.whole(content);
            }
        }
        parsed.push_back(std::move(head));
    }
    // The tags' entry stays in the seek head that had it (the first one when none did).
    auto holder = std::find_if(parsed.begin(), parsed.end(), [](const Head &h) { return h.hadTags; });
    if (holder == parsed.end())
        holder = parsed.begin();
    for (auto it = parsed.begin(); it != parsed.end(); ++it) {
        const bool holds = it == holder && tagsPosition;
        if (!it->hadTags && !holds)
            continue;
        QByteArray entries = it->kept;
        if (holds)
            entries.insert(it->tagsAt < 0 ? entries.size() : it->tagsAt, seekEntry(id, *tagsPosition));
        const Element &e = m_l.elements[it->index];
        const qint64 room = spanEnd(it->index) - e.start;
        const bool crc = it->crc;
        QByteArray bytes = fitted([&](int w) { return master(kSeekHead, entries, crc, w); }, room, e.total());
        if (bytes.isEmpty() && holds && !plan.append.isEmpty()) {
            // No room for one entry more: the whole seek head follows the tags to the end, and
            // its place keeps a seek head that points there.
            const qint64 moved = m_l.segmentEnd - m_l.segmentData + plan.append.size();
            plan.append += master(kSeekHead, entries, crc);
            bytes = fitted([&](int w) { return master(kSeekHead, seekEntry(kSeekHead, moved), crc, w); },
                           room, e.total());
        }
        if (bytes.isEmpty())
            return m_fail(QStringLiteral("its seek head has no room to point at the tags"));
        plan.writes.emplace_back(e.start, bytes);
        plan.claimed.emplace_back(e.start, e.start + room);
    }
    return true;
}

bool Planner::addSeekHead(uint32_t id, qint64 tagsPosition, Plan &plan)
{
    // Readers find the elements before the first cluster by reading on; tags behind the clusters
    // only through a seek head, which then takes the place of a Void element before them.
    const qint64 absolute = m_l.segmentData + tagsPosition;
    if (m_l.firstCluster < 0 || absolute < m_l.firstCluster)
        return true;
    for (size_t i = 0; i < m_l.elements.size() && m_l.elements[i].start < m_l.firstCluster; ++i) {
        const Element &e = m_l.elements[i];
        if (e.id != kVoid || (i > 0 && m_l.elements[i - 1].id == kVoid))
            continue;
        const bool taken = std::any_of(plan.writes.begin(), plan.writes.end(),
                                       [&](const auto &w) {
                                           return w.first < spanEnd(i) && e.start < w.first + w.second.size();
                                       }) ||
                           std::any_of(plan.claimed.begin(), plan.claimed.end(), [&](const auto &c) {
                               return c.first < spanEnd(i) && e.start < c.second;
                           });
        if (taken)
            continue;
        const QByteArray bytes =
            fitted([&](int w) { return master(kSeekHead, seekEntry(id, tagsPosition), false, w); },
                   spanEnd(i) - e.start, 0);
        if (!bytes.isEmpty()) {
            plan.writes.emplace_back(e.start, bytes);
            plan.claimed.emplace_back(e.start, spanEnd(i));
            return true;
        }
    }
    return m_fail(QStringLiteral("it has no seek head, and no room for one that would point at the tags"));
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
    return planner.replace(kAttachments, attachments, indices, plan);
}

bool planSave(SaveSession &session, const Layout &l, const MatroskaChanges &changes, Plan &plan, QString *why)
{
    const Problem fail(why);
    Planner planner(session, l, why);
    std::vector<size_t> indices;
    QByteArray all;
    MatroskaTags::Parsed parsed;
    const ReadAt read = [&session](qint64 pos, char *out, qint64 size) {
        return session.read(pos, out, size);
    };
    if (!MatroskaTags::readAll(read, l, all, indices, parsed, why))
        return false;
    if (!changes.edits.empty()) {
        std::vector<TagEntry> tags;
        tags.reserve(parsed.tags.size() + 2);
        for (const MatroskaTags::Tag &t : parsed.tags) {
            TagEntry entry{&t, t.scope, t.crc, false, {}};
            entry.pieces.reserve(t.parts.size());
            for (const Part &p : t.parts)
                entry.pieces.push_back(Piece{&p, {}, false});
            tags.push_back(std::move(entry));
        }
        for (const MatroskaTagEdit &edit : changes.edits)
            applyEdit(all, tags, edit);
        if (std::any_of(tags.begin(), tags.end(), [](const TagEntry &t) { return t.changed; })) {
            const QByteArray built = buildTags(all, parsed, tags);
            all.clear();
            tags.clear();
            if (built.isEmpty() && indices.empty()) {
                // nothing was there and nothing is left
            } else if (!planner.replace(kTags, built, indices, plan)) {
                return false;
            }
        }
    }
    if (changes.cover && !planCover(planner, l, *changes.cover, plan, fail))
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
    if (changes.cover && (!changes.edits.empty() || changes.segmentTitle)) {
        // The cover and the tags may each move to the end and need the seek head: one save
        // each, the cover first, every one of them whole on its own.
        MatroskaChanges cover;
        cover.cover = changes.cover;
        MatroskaChanges rest = changes;
        rest.cover.reset();
        return MatroskaWriteTags(path, cover, why) && MatroskaWriteTags(path, rest, why);
    }
    SaveSession session;
    if (session.open(QFile::encodeName(path)) != SaveSession::Opened::Yes) {
        *why = session.error();
        return false;
    }
    Layout layout;
    Plan plan;
    const auto read = [&session](qint64 pos, char *out, qint64 size) { return session.read(pos, out, size); };
    if (!readLayout(read, session.length(), layout, why) || !planSave(session, layout, changes, plan, why)) {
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
