#include "MatroskaWriter.h"

#include "Ebml.h"
#include "MatroskaAttachments.h"
#include "MatroskaTags.h"
#include "platform/save/SaveSession.h"

#include <QFile>
#include <QRandomGenerator>

#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#include <zlib.h>

namespace {

using namespace Ebml;

// Caps against hostile sizes, each well past what a real file holds: a seek head or segment
// information is a few hundred bytes.
constexpr qint64 kMaxSmallMaster = 1 << 20;
constexpr size_t kMaxSeekHeads = 16;
// The segment's title and the tags written in one write, with the bytes between them: held in memory
// and in the journal twice over, a span of a few pages at most.
constexpr qint64 kMaxJoined = 64 << 10;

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
// stands, its languages and nested tags going with the old value. Translations (values in another
// language than the one shown) are no values of the row: they stay. With none, the new value goes
// to the first tag of that level, or to a new one.
void applyEdit(const QByteArray &all, std::vector<TagEntry> &tags, const MatroskaTagEdit &edit)
{
    const Scope level = edit.targetLevel == 30 ? Scope::Track : Scope::Album;
    const auto readsAsValue = [&](const TagEntry &tag, const Piece &piece) {
        return !piece.removed && piece.part && piece.part->simple &&
               edit.readKeys.contains(MatroskaTags::readKey(tag.scope, piece.part->name(all)), Qt::CaseInsensitive);
    };
    // The value the reader shows first (a track's before an untargeted tag's, then an album's; the
    // default one before others), whose language tells the values shown from their translations,
    // which the edit leaves as they are.
    const Piece *chosen = nullptr;
    int chosenOrder = 3;
    for (const TagEntry &tag : tags) {
        if (!ownsValues(tag.scope))
            continue;
        const int order = tag.scope == Scope::Track ? 0 : tag.scope == Scope::Untargeted ? 1 : 2;
        for (const Piece &piece : tag.pieces) {
            if (!readsAsValue(tag, piece))
                continue;
            if (!chosen || order < chosenOrder ||
                (order == chosenOrder && piece.part->isDefault && !chosen->part->isDefault)) {
                chosen = &piece;
                chosenOrder = order;
            }
        }
    }
    const QByteArray chosenLanguage = chosen ? MatroskaTags::languageOf(all, *chosen->part) : QByteArray();
    const bool chosenDefault = chosen && chosen->part->isDefault;
    Piece *home = nullptr;
    TagEntry *homeTag = nullptr;
    for (TagEntry &tag : tags) {
        if (!ownsValues(tag.scope))
            continue;
        for (Piece &piece : tag.pieces) {
            if (!readsAsValue(tag, piece))
                continue;
            if (!MatroskaTags::joinsShownValue(chosenLanguage, chosenDefault,
                                               MatroskaTags::languageOf(all, *piece.part), piece.part->isDefault))
                continue;
            const QByteArray name = piece.part->name(all);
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
        // Ahead of the translations before it in its tag: a reader that takes a name's first
        // value (GStreamer) takes the new one.
        std::vector<Piece> &pieces = homeTag->pieces;
        const auto at = pieces.begin() + (home - pieces.data());
        const auto first = std::find_if(pieces.begin(), at, [&](const Piece &p) {
            return !p.removed && p.part && p.part->simple && p.part->name(all).compare(edit.name, Qt::CaseInsensitive) == 0;
        });
        std::rotate(first, at, at + 1);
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

using Pieces = std::vector<SaveSession::Piece>;

qint64 lengthOf(const Pieces &pieces)
{
    qint64 total = 0;
    for (const SaveSession::Piece &p : pieces)
        total += p.length();
    return total;
}

// An element built to take exactly `room` bytes, with a Void element after it for what it leaves
// free; one byte too few for a Void is taken by a wider size field. Empty when it does not fit.
// Of the Void only its header is made, and zeros over the first `held` bytes of the room, which
// held the old element: the Void space that was already there keeps its bytes, which no reader
// looks at, so a room of many megabytes costs no more than a small one. Of the old element's bytes
// only the first megabyte is zeroed.
QByteArray fitted(const std::function<QByteArray(int)> &build, qint64 room, qint64 held)
{
    held = std::min<qint64>(held, 1 << 20); // past a megabyte the old bytes stay, under the Void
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

// Void space over an old element. A small one is zeroed; of a large one (attachments of hundreds
// of megabytes) only the header is written, readers skipping the old bytes under it.
constexpr qint64 kWholeVoid = 1 << 20;

QByteArray voidOver(qint64 total)
{
    return total <= kWholeVoid ? voidElement(total) : voidHeader(total);
}

struct Plan {
    std::vector<std::pair<qint64, QByteArray>> writes; // same-size rewrites at file offsets
    // The bytes each fitted write takes, its Void space included, beyond those it writes.
    std::vector<std::pair<qint64, qint64>> claimed;
    Pieces append;         // in place of the segment's end from tailStart
    qint64 tailStart = -1; // the segment's end when -1
    // The data of pictures replaced or removed, (start, end) in the file: cleared to zeros once
    // the writes above are made, so that none of a picture the user took out stays readable under
    // a Void.
    std::vector<std::pair<qint64, qint64>> zeroed;
    // The pass of each write not in SaveSession::Pass::Point, by its position: a new element put
    // into Void space goes down before the seek head points at it, an old one is made Void space
    // after (see SaveSession::Pass).
    std::map<qint64, SaveSession::Pass> passes;
    // The segment information's writes and the tags' rewrite where they stood, (start, end): the
    // two halves of what GStreamer shows as the title, kept from readers' sight apart.
    std::vector<std::pair<qint64, qint64>> titled;
    std::optional<std::pair<qint64, qint64>> tagsInPlace;
    qint64 tagsHeld = 0;     // the length of the old Tags element there
    bool tagsJoined = false; // the new Tags element joins several old ones
    // Void space put over old elements in Pass::Unlink where writes of a later pass then put the new
    // ones (see SaveSession::writeStep).
    std::vector<std::pair<qint64, QByteArray>> steps;
    // Spans written as one, the unchanged bytes between their changes included, (start, end).
    std::vector<std::pair<qint64, qint64>> joined;
    void freed(qint64 pos, QByteArray bytes)
    {
        writes.emplace_back(pos, std::move(bytes));
        passes[pos] = SaveSession::Pass::Free;
    }
};

QByteArray seekEntry(uint32_t id, qint64 position)
{
    return element(kSeek, element(kSeekId, idBytes(id)) + uintElement(kSeekPosition, uint64_t(position)));
}

// A Seek element as it was read: sound when it names one element's ID and a position.
struct SeekRead {
    bool sound = false;
    uint32_t id = 0; // 0 when its ID cannot be read
    uint64_t position = 0;
};

SeekRead readSeek(const QByteArray &seek)
{
    SeekRead out;
    int ids = 0;
    int positions = 0;
    bool other = false;
    // Read up to a damaged field: an ID before it still tells what the entry was for.
    const bool whole = eachChild(seek, 0, seek.size(), [&](const Child &f) {
        const QByteArray content = f.content(seek);
        Header h;
        if (f.id == kSeekId && content.size() >= 1 && content.size() <= 4 &&
            readHeader((content + QByteArray(1, char(0x80))).constData(), content.size() + 1, h) &&
            h.headerSize == content.size() + 1) {
            ++ids;
            out.id = h.id;
        } else if (f.id == kSeekPosition && content.size() >= 1 && content.size() <= 8) {
            ++positions;
            out.position = toUint(content);
        } else if (f.id != kVoid && f.id != kCrc32) {
            other = true;
        }
        return true;
    });
    if (ids != 1)
        out.id = 0;
    out.sound = whole && !other && ids == 1 && positions == 1;
    return out;
}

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

    // Whether the Void element at `index` and those right after it are left to be taken: no write
    // planned so far falls on them, and no element claims them as its room.
    bool isFree(size_t index, const Plan &plan) const
    {
        const qint64 start = m_l.elements[index].start;
        const qint64 end = spanEnd(index);
        return std::none_of(
                   plan.writes.begin(), plan.writes.end(),
                   [&](const auto &w) { return w.first < end && start < w.first + w.second.size(); }) &&
               std::none_of(plan.claimed.begin(), plan.claimed.end(),
                            [&](const auto &c) { return c.first < end && start < c.second; });
    }

    bool readContent(const Element &e, qint64 cap, QByteArray &out)
    {
        return e.size <= cap && m_src.bytes(e.start + e.headerSize, e.size, out);
    }

    // The segment's title rewritten in its Info element, which grows where it must.
    bool segmentTitle(const QString &title, Plan &plan);
    // The new Tags or Attachments element `id` (no pieces removes them) in place of those at
    // `indices`.
    bool replace(uint32_t id, const Pieces &newElement, const std::vector<size_t> &indices, Plan &plan);
    // Puts the seek heads' entries of every element moved or removed by replace() right, in one
    // rewrite of each seek head (a save that moves both the tags and the attachments makes one),
    // and mends or drops their damaged entries.
    bool finishSeekHeads(Plan &plan);

private:
    // Where in the segment the next element appended will stand.
    qint64 appendPosition(const Plan &plan) const
    {
        return (plan.tailStart < 0 ? m_l.segmentEnd : plan.tailStart) + lengthOf(plan.append) -
               m_l.segmentData;
    }
    // Where the room of the element at `index` ends: its Void space after it, up to what another
    // change of this save has taken of it.
    qint64 roomEnd(size_t index, const Plan &plan) const;
    // Where the free part of the Void space right before the element at `index` starts; -1 when
    // there is none.
    qint64 freeVoidBefore(size_t index, const Plan &plan) const;
    // Calls `take` with each entry of every seek head until it returns true; false (the reason
    // given) when a seek head cannot be read.
    bool eachSeekEntry(const std::function<bool(const SeekRead &)> &take);
    // A seek head names the element `id`, whose entry must then follow it when it moves.
    bool namedBySeekHead(uint32_t id);
    // Notes that the seek heads' entry of `id` must point at `position` (none: be removed).
    void pointAt(uint32_t id, std::optional<qint64> position) { m_moves.emplace_back(id, position); }
    // An element `id` that keeps its place behind the clusters stays where readers find it.
    bool stayFound(uint32_t id, qint64 start);
    // Puts the new element `id` into free Void space before the clusters, the old ones at
    // `indices` made Void space; false when none holds it.
    // `anywhere`: Void space behind the clusters too, which readers meet only once the seek head
    // points there.
    bool placeInVoid(uint32_t id, const QByteArray &whole, const std::vector<size_t> &indices, Plan &plan,
                     bool anywhere = false);
    // Whether the element at `index` stands too far from the segment information for the two to
    // be written in one write.
    bool farFromInfo(size_t index) const;

    bool addSeekHead(Plan &plan);
    // A damaged entry of a rewritten seek head pointed anew at its element, when the ID it still
    // names is that of one element of the segment; empty (the entry dropped) otherwise.
    QByteArray mended(const SeekRead &entry) const;
    // The index of the segment's child that starts at `position` (counted in the segment), or
    // the number of children when none does.
    size_t elementAt(uint64_t position) const;
    // A sound entry whose position is the start of another element, one that no run stands for.
    bool pointsElsewhere(const SeekRead &entry) const
    {
        const size_t at = elementAt(entry.position);
        if (at == m_l.elements.size())
            return false;
        const uint32_t there = m_l.elements[at].id;
        return there != entry.id && there != kVoid && there != kCluster && isKnownTopLevel(there);
    }
    static bool isKnownTopLevel(uint32_t id)
    {
        return id == kSeekHead || id == kInfo || id == kTracks || id == kCues || id == kAttachments ||
               id == kChapters || id == kTags;
    }

    Source m_src;
    const Layout &m_l;
    Problem m_fail;
    std::vector<std::pair<uint32_t, std::optional<qint64>>> m_moves;

public:
    // The save changes the segment's title, which readers show beside the tags.
    bool titleChanges = false;
    // Whether the segment information holds a title other than `title`.
    bool otherTitle(const QString &title);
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
    const bool crc = std::any_of(kids.begin(), kids.end(), [](const Child &c) { return c.id == kCrc32; });
    QByteArray fields;
    for (const Child &c : kids) {
        if (c.id == kTitle && !title.isEmpty())
            fields += element(kTitle, title.toUtf8());
        else if (c.id != kTitle && c.id != kVoid && c.id != kCrc32)
            fields += c.whole(content);
    }
    const auto build = [&](int width) { return master(kInfo, fields, crc, width); };
    const size_t index = size_t(info - m_l.elements.begin());
    const qint64 end = roomEnd(index, plan);
    // Where it stands, with the Void space after it.
    if (const QByteArray bytes = fitted(build, end - info->start, info->total()); !bytes.isEmpty()) {
        plan.writes.emplace_back(info->start, bytes);
        plan.titled.emplace_back(info->start, info->start + bytes.size());
        plan.claimed.emplace_back(info->start, end);
        return true;
    }
    // Grown back into the Void space before it (where mkvmerge and FFmpeg leave room behind the
    // seek head), taking no more of it than it needs: the seek head keeps the rest.
    if (const qint64 from = freeVoidBefore(index, plan); from >= 0) {
        for (int width = 0; width <= 8; ++width) {
            const QByteArray bytes = build(width);
            const qint64 at = end - bytes.size();
            if (bytes.isEmpty() || at < from || at - from == 1)
                continue;
            // The shrunk Void and the grown element are one write where the Void is small, as it is
            // behind a seek head: another program reading between two writes would find the Void
            // ending where the element does not start yet.
            if (at > from && at - from <= kWholeVoid) {
                plan.writes.emplace_back(from, voidElement(at - from) + bytes);
                plan.titled.emplace_back(from, end);
            } else {
                if (at > from) {
                    plan.writes.emplace_back(from, voidHeader(at - from));
                    plan.titled.emplace_back(from, from + plan.writes.back().second.size());
                }
                plan.writes.emplace_back(at, bytes);
                plan.titled.emplace_back(at, end);
            }
            plan.claimed.emplace_back(at, end);
            if (namedBySeekHead(kInfo) || (m_l.firstCluster >= 0 && at >= m_l.firstCluster))
                pointAt(kInfo, at - m_l.segmentData);
            return true;
        }
    }
    // Otherwise it moves to the end of the segment, as mkvpropedit moves it: readers find it there
    // through the seek head. Without a seek head to point there the title goes from it, and the
    // track's TITLE tag, which readers take as well, carries it.
    const bool findable = std::any_of(m_l.elements.begin(), m_l.elements.end(),
                                      [](const Element &e) { return e.id == kSeekHead; }) ||
                          spanEnd(index) == m_l.segmentEnd;
    if (findable)
        return replace(kInfo, Pieces(1, SaveSession::Piece{build(0), -1, 0}), {index}, plan);
    fields.clear();
    for (const Child &c : kids) {
        if (c.id != kTitle && c.id != kVoid && c.id != kCrc32)
            fields += c.whole(content);
    }
    const QByteArray bytes = fitted(build, end - info->start, info->total());
    if (bytes.isEmpty())
        return true;
    plan.writes.emplace_back(info->start, bytes);
    plan.claimed.emplace_back(info->start, end);
    return true;
}

qint64 Planner::roomEnd(size_t index, const Plan &plan) const
{
    const qint64 start = m_l.elements[index].start;
    qint64 end = spanEnd(index);
    for (const auto &c : plan.claimed) {
        if (c.first > start && c.first < end)
            end = c.first;
    }
    return end;
}

qint64 Planner::freeVoidBefore(size_t index, const Plan &plan) const
{
    if (index == 0 || m_l.elements[index - 1].id != kVoid)
        return -1;
    const Element &gap = m_l.elements[index - 1];
    qint64 from = gap.start;
    for (const auto &c : plan.claimed) {
        if (c.first < gap.end() && c.second > from)
            from = std::max(from, c.second);
    }
    for (const auto &w : plan.writes) {
        if (w.first < gap.end() && w.first + w.second.size() > from)
            from = std::max<qint64>(from, w.first + w.second.size());
    }
    return from < gap.end() ? from : -1;
}

bool Planner::eachSeekEntry(const std::function<bool(const SeekRead &)> &take)
{
    for (const Element &e : m_l.elements) {
        if (e.id != kSeekHead)
            continue;
        QByteArray content;
        std::vector<Child> kids;
        if (!readContent(e, kMaxSmallMaster, content) || !children(content, kids))
            return m_fail(QStringLiteral("its seek head is damaged"));
        for (const Child &c : kids) {
            if (c.id == kSeek && take(readSeek(c.content(content))))
                return true;
        }
    }
    return true;
}

bool Planner::namedBySeekHead(uint32_t id)
{
    bool named = false;
    eachSeekEntry([&](const SeekRead &entry) { return named = entry.id == id; });
    return named;
}

bool Planner::replace(uint32_t id, const Pieces &newElement, const std::vector<size_t> &indices, Plan &plan)
{
    const bool removeAll = newElement.empty();
    const bool inMemory = newElement.size() == 1 && newElement.front().from < 0;
    // Tags rewritten with the segment's title, too far from it for one write: put elsewhere, so that
    // the old ones are made Void space and the title written before the new ones can be met (see
    // orderTheTitle).
    if (id == kTags && titleChanges && inMemory && indices.size() == 1 && farFromInfo(indices.front()) &&
        placeInVoid(id, newElement.front().bytes, indices, plan, true))
        return true;
    // Where the old element stood, when the new one fits there: nothing else changes. Only an
    // element held in memory is fitted: ranges of the file would move within the file.
    if (!indices.empty() && (removeAll || inMemory)) {
        const Element &first = m_l.elements[indices.front()];
        const qint64 room = roomEnd(indices.front(), plan) - first.start;
        QByteArray bytes;
        if (removeAll) {
            bytes = voidOver(first.total());
        } else {
            const QByteArray &whole = newElement.front().bytes;
            bytes = fitted(
                [&](int w) {
                    if (w == 0)
                        return whole;
                    // the same element with a wider size field
                    Header h;
                    readHeader(whole.constData(), whole.size(), h);
                    return element(id, whole.mid(h.headerSize), w);
                },
                room, first.total());
        }
        if (!bytes.isEmpty()) {
            // Removed, it is Void space once no seek head names it.
            if (removeAll) {
                plan.freed(first.start, bytes);
            } else {
                plan.writes.emplace_back(first.start, bytes);
                if (id == kTags) {
                    plan.tagsInPlace.emplace(first.start, first.start + bytes.size());
                    plan.tagsHeld = first.total();
                    plan.tagsJoined = indices.size() > 1;
                }
            }
            plan.claimed.emplace_back(first.start, first.start + room);
            // The others joined into it are made Void space before it is written: a reader between
            // the two finds part of the old set, never the new one beside what the old one had.
            for (size_t i = 1; i < indices.size(); ++i) {
                const Element &other = m_l.elements[indices[i]];
                plan.writes.emplace_back(other.start, voidOver(other.total()));
                plan.passes[other.start] = removeAll ? SaveSession::Pass::Free : SaveSession::Pass::Unlink;
            }
            if (removeAll || indices.size() > 1) {
                pointAt(id, removeAll ? std::nullopt : std::optional<qint64>(first.start - m_l.segmentData));
                return true;
            }
            return stayFound(id, first.start);
        }
    }
    // Void space before the clusters that holds it, which muxers leave for headers to grow into:
    // the file keeps its length, and the save is made where things stand rather than by writing
    // a film of gigabytes anew for a tag. The Void space beside the segment information is left to
    // it, for a longer title, and that after a seek head to the seek head; readers find what
    // stands before the clusters by reading on.
    if (inMemory && placeInVoid(id, newElement.front().bytes, indices, plan))
        return true;
    // An element that ends the segment grows where it stands: nothing follows it that could move.
    // Only the first element appended can: what is appended before it would move.
    if (indices.size() == 1 && !removeAll && spanEnd(indices.front()) == m_l.segmentEnd &&
        plan.append.empty() && plan.tailStart < 0) {
        plan.tailStart = m_l.elements[indices.front()].start;
        plan.append = newElement;
        return stayFound(id, plan.tailStart);
    }
    // Otherwise the old ones become Void space and the new one goes to the end of the segment,
    // behind everything whose position is stored anywhere.
    for (size_t index : indices) {
        const Element &old = m_l.elements[index];
        plan.freed(old.start, voidOver(old.total()));
    }
    if (removeAll) {
        pointAt(id, std::nullopt);
        return true;
    }
    pointAt(id, appendPosition(plan));
    plan.append.insert(plan.append.end(), newElement.begin(), newElement.end());
    return true;
}

bool Planner::placeInVoid(uint32_t id, const QByteArray &whole, const std::vector<size_t> &indices,
                          Plan &plan, bool anywhere)
{
    const auto is = [this](size_t i, uint32_t id) {
        return i < m_l.elements.size() && m_l.elements[i].id == id;
    };
    for (size_t i = 0; i < m_l.elements.size() && (anywhere || m_l.elements[i].start < m_l.firstCluster);
         ++i) {
        const Element &e = m_l.elements[i];
        if (e.id != kVoid || (i > 0 && m_l.elements[i - 1].id == kVoid))
            continue;
        size_t last = i;
        while (last + 1 < m_l.elements.size() && m_l.elements[last + 1].id == kVoid)
            ++last;
        if ((i > 0 && (is(i - 1, kInfo) || is(i - 1, kSeekHead))) || is(last + 1, kInfo) || !isFree(i, plan))
            continue;
        const QByteArray bytes = fitted([&](int) { return whole; }, spanEnd(i) - e.start, 0);
        if (bytes.isEmpty())
            continue;
        // The old element is made Void space first, then the new one put down where readers that
        // read on meet it, then the seek head points at it. A program that reads the file between
        // two of these writes finds the old element, or the new one, or for a moment neither: never
        // both (mkvextract and GStreamer take every Tags element they find, the old one through the
        // seek head and the new one before the clusters). The new one cannot wait inside the Void
        // space for the seek head: mkvextract refuses a file whose seek head points into a Void.
        for (size_t index : indices) {
            const Element &old = m_l.elements[index];
            plan.writes.emplace_back(old.start, voidOver(old.total()));
            plan.passes[old.start] = SaveSession::Pass::Unlink;
        }
        plan.writes.emplace_back(e.start, bytes);
        plan.passes[e.start] = SaveSession::Pass::Fill;
        plan.claimed.emplace_back(e.start, spanEnd(i));
        pointAt(id, e.start - m_l.segmentData);
        return true;
    }
    return false;
}

bool Planner::otherTitle(const QString &title)
{
    const auto info = std::find_if(m_l.elements.begin(), m_l.elements.end(),
                                   [](const Element &e) { return e.id == kInfo; });
    QByteArray content;
    std::vector<Child> kids;
    if (info == m_l.elements.end() || !readContent(*info, kMaxSmallMaster, content) ||
        !children(content, kids))
        return false;
    return std::any_of(kids.begin(), kids.end(), [&](const Child &c) {
        return c.id == kTitle && c.content(content) != title.toUtf8();
    });
}

bool Planner::farFromInfo(size_t index) const
{
    const auto info = std::find_if(m_l.elements.begin(), m_l.elements.end(),
                                   [](const Element &e) { return e.id == kInfo; });
    if (info == m_l.elements.end())
        return false;
    const Element &e = m_l.elements[index];
    return std::max(info->end(), spanEnd(index)) - std::min(info->start, e.start) > kMaxJoined;
}

bool Planner::stayFound(uint32_t id, qint64 start)
{
    // Readers find what stands before the first cluster by reading on; what stands behind it only
    // through a sound seek head (FFmpeg gives up on all of it at one damaged entry).
    if (m_l.firstCluster < 0 || start < m_l.firstCluster)
        return true;
    const uint64_t position = uint64_t(start - m_l.segmentData);
    bool found = false;
    if (!eachSeekEntry([&](const SeekRead &entry) {
            return found = entry.sound && entry.id == id && entry.position == position;
        }))
        return false;
    if (!found)
        pointAt(id, start - m_l.segmentData);
    return true;
}

size_t Planner::elementAt(uint64_t position) const
{
    const qint64 start = m_l.segmentData + qint64(std::min<uint64_t>(position, uint64_t(m_l.fileLength)));
    const auto it = std::lower_bound(m_l.elements.begin(), m_l.elements.end(), start,
                                     [](const Element &e, qint64 at) { return e.start < at; });
    return it != m_l.elements.end() && it->start == start ? size_t(it - m_l.elements.begin())
                                                          : m_l.elements.size();
}

QByteArray Planner::mended(const SeekRead &entry) const
{
    if (entry.id == 0)
        return {};
    const Element *found = nullptr;
    for (const Element &e : m_l.elements) {
        if (e.id != entry.id)
            continue;
        if (found)
            return {}; // which of them it meant is not known
        found = &e;
    }
    if (entry.id == kCluster && m_l.firstCluster >= 0)
        return seekEntry(kCluster, m_l.firstCluster - m_l.segmentData);
    return found ? seekEntry(entry.id, found->start - m_l.segmentData) : QByteArray();
}

bool Planner::finishSeekHeads(Plan &plan)
{
    // A seek head is rewritten when an element it points at moved, or when one of its entries is
    // damaged: FFmpeg gives up the whole of it at one, and elements behind the clusters are lost.
    std::vector<size_t> heads;
    for (size_t i = 0; i < m_l.elements.size(); ++i) {
        if (m_l.elements[i].id == kSeekHead)
            heads.push_back(i);
    }
    if (heads.size() > kMaxSeekHeads)
        return m_fail(QStringLiteral("it has more seek heads than can be followed"));
    if (heads.empty())
        return addSeekHead(plan);
    const auto moved = [&](uint32_t id) {
        return std::any_of(m_moves.begin(), m_moves.end(), [id](const auto &m) { return m.first == id; });
    };

    struct Head {
        size_t index;
        QByteArray kept; // its entries but those of the moved elements, damaged ones mended
        bool crc = false;
        bool touched = false;       // it had an entry of a moved element, or a damaged one
        qsizetype movedAt = -1;     // where in `kept` its first entry of a moved element stood
        std::vector<uint32_t> held; // the moved elements it had entries of
    };
    std::vector<Head> parsed;
    for (size_t index : heads) {
        QByteArray content;
        std::vector<Child> kids;
        if (!readContent(m_l.elements[index], kMaxSmallMaster, content) || !children(content, kids))
            return m_fail(QStringLiteral("its seek head is damaged"));
        Head head{index, {}, false, false, -1, {}};
        for (const Child &c : kids) {
            if (c.id == kCrc32) {
                head.crc = true;
                continue;
            }
            if (c.id == kVoid)
                continue;
            if (c.id != kSeek) {
                head.kept += c.whole(content);
                continue;
            }
            SeekRead entry = readSeek(c.content(content));
            if (entry.sound && pointsElsewhere(entry)) {
                // It names another element than the one at its position: mkvextract looks for
                // that one there and finds nothing. It is named after the element there.
                entry.id = m_l.elements[elementAt(entry.position)].id;
                head.touched = true;
                if (!moved(entry.id)) {
                    head.kept += seekEntry(entry.id, qint64(entry.position));
                    continue;
                }
            }
            if (entry.sound && moved(entry.id)) {
                if (head.movedAt < 0)
                    head.movedAt = head.kept.size();
                head.touched = true;
                if (std::find(head.held.begin(), head.held.end(), entry.id) == head.held.end())
                    head.held.push_back(entry.id);
            } else if (entry.sound) {
                head.kept += c.whole(content);
            } else {
                // mkvextract trusts a seek head whose CRC-32 matches, and gives up on all of it at
                // a damaged entry: a head rewritten here is left with none.
                head.touched = true;
                if (!moved(entry.id))
                    head.kept += mended(entry);
            }
        }
        parsed.push_back(std::move(head));
    }
    // Each moved element's entry stays in the seek head that had it (the first one when none did).
    std::vector<QByteArray> added(parsed.size());
    for (const auto &[id, position] : m_moves) {
        if (!position)
            continue;
        size_t holder = 0;
        for (size_t i = 0; i < parsed.size(); ++i) {
            if (std::find(parsed[i].held.begin(), parsed[i].held.end(), id) != parsed[i].held.end()) {
                holder = i;
                break;
            }
        }
        added[holder] += seekEntry(id, *position);
    }
    for (size_t i = 0; i < parsed.size(); ++i) {
        Head &head = parsed[i];
        if (!head.touched && added[i].isEmpty())
            continue;
        QByteArray entries = head.kept;
        entries.insert(head.movedAt < 0 ? entries.size() : head.movedAt, added[i]);
        const Element &e = m_l.elements[head.index];
        const qint64 room = roomEnd(head.index, plan) - e.start;
        const bool crc = head.crc;
        QByteArray bytes = fitted([&](int w) { return master(kSeekHead, entries, crc, w); }, room, e.total());
        if (bytes.isEmpty() && !added[i].isEmpty() && !plan.append.empty()) {
            // No room for one entry more: the whole seek head follows the moved elements to the
            // end, and its place keeps a seek head that points there.
            const qint64 movedTo = appendPosition(plan);
            plan.append.push_back(SaveSession::Piece{master(kSeekHead, entries, crc), -1, 0});
            bytes = fitted([&](int w) { return master(kSeekHead, seekEntry(kSeekHead, movedTo), crc, w); },
                           room, e.total());
        }
        if (bytes.isEmpty())
            return m_fail(QStringLiteral("its seek head has no room to point at the tags"));
        plan.writes.emplace_back(e.start, bytes);
        plan.claimed.emplace_back(e.start, e.start + room);
    }
    return true;
}

bool Planner::addSeekHead(Plan &plan)
{
    // Readers find the elements before the first cluster by reading on; those behind the clusters
    // only through a seek head, which then takes the place of a Void element before them.
    QByteArray entries;
    for (const auto &[id, position] : m_moves) {
        if (position && m_l.firstCluster >= 0 && m_l.segmentData + *position >= m_l.firstCluster)
            entries += seekEntry(id, *position);
    }
    if (entries.isEmpty())
        return true;
    for (size_t i = 0; i < m_l.elements.size() && m_l.elements[i].start < m_l.firstCluster; ++i) {
        const Element &e = m_l.elements[i];
        if (e.id != kVoid || (i > 0 && m_l.elements[i - 1].id == kVoid))
            continue;
        if (!isFree(i, plan))
            continue;
        const QByteArray bytes =
            fitted([&](int w) { return master(kSeekHead, entries, false, w); }, spanEnd(i) - e.start, 0);
        if (!bytes.isEmpty()) {
            plan.writes.emplace_back(e.start, bytes);
            plan.claimed.emplace_back(e.start, spanEnd(i));
            return true;
        }
    }
    return m_fail(QStringLiteral("it has no seek head, and no room for one that would point at the tags"));
}

// --- attachments

QByteArray coverFields(const MatroskaCover &cover, uint64_t uid)
{
    const QByteArray name = cover.mimeType == "image/png" ? "cover.png" : "cover.jpg";
    return element(kFileName, name) + element(kFileMimeType, cover.mimeType) +
           element(kFileData, cover.bytes) + uintElement(kFileUid, uid);
}

QByteArray coverAttachment(const MatroskaCover &cover, uint64_t uid)
{
    return element(kAttachedFile, coverFields(cover, uid));
}

// The CRC-32 of the pieces, ranges of the file read a megabyte at a time.
bool crcOf(const Pieces &pieces, SaveSession &session, uLong &sum)
{
    sum = ::crc32(0L, Z_NULL, 0);
    QByteArray buffer;
    for (const SaveSession::Piece &p : pieces) {
        if (p.from < 0) {
            sum = ::crc32(sum, reinterpret_cast<const Bytef *>(p.bytes.constData()), uInt(p.bytes.size()));
            continue;
        }
        for (qint64 done = 0; done < p.size;) {
            const qint64 n = std::min<qint64>(p.size - done, 1 << 20);
            buffer.resize(n);
            if (session.read(p.from + done, buffer.data(), n) != n)
                return false;
            sum = ::crc32(sum, reinterpret_cast<const Bytef *>(buffer.constData()), uInt(n));
            done += n;
        }
    }
    return true;
}

class CoverPlanner {
public:
    CoverPlanner(SaveSession &session, Planner &planner, const Layout &l, const Problem &fail)
        : m_session(session)
        , m_planner(planner)
        , m_l(l)
        , m_fail(fail)
    {}

    bool plan(const MatroskaCover &cover, Plan &plan);

private:
    // The new cover over the first old one, the others made Void space: nothing moves.
    bool inPlace(const MatroskaCover &cover, Plan &plan);
    // The attachments rebuilt from ranges of the file without the old covers, the new cover where
    // the first old one stood (else first), and moved to the end of the segment.
    bool rebuilt(const MatroskaCover &cover, Plan &plan);

    SaveSession &m_session;
    Planner &m_planner;
    const Layout &m_l;
    const Problem &m_fail;
    MatroskaAttachments::Scan m_scan;
    uint64_t m_uid = 0;
};

bool CoverPlanner::plan(const MatroskaCover &cover, Plan &plan)
{
    if (!cover.bytes.isEmpty() && cover.mimeType != "image/jpeg" && cover.mimeType != "image/png")
        return m_fail(QStringLiteral("a cover must be a JPEG or PNG picture"));
    const ReadAt read = [this](qint64 pos, char *out, qint64 size) { return m_session.read(pos, out, size); };
    // Readers find an attachment by its UID, which must be one of its own and not 0.
    QString why;
    for (int attempt = 0;; ++attempt) {
        m_uid = 0;
        while (m_uid == 0)
            m_uid = QRandomGenerator::global()->generate64();
        if (!MatroskaAttachments::scan(read, m_l, m_uid, m_scan, &why))
            return m_fail(why);
        if (!m_scan.uidTaken)
            break;
        if (attempt == 8)
            return m_fail(QStringLiteral("no free attachment UID was found"));
    }
    if (cover.bytes.isEmpty() && m_scan.covers.empty())
        return true; // no cover to remove
    for (const MatroskaAttachments::Cover &c : m_scan.covers) {
        if (c.dataAt >= 0 && c.dataSize > 0)
            plan.zeroed.emplace_back(c.dataAt, c.dataAt + c.dataSize);
    }
    if (cover.bytes.isEmpty() && m_scan.files == m_scan.covers.size()) {
        // An Attachments element holds one attached file at least: with the covers it goes.
        std::vector<size_t> indices;
        for (const MatroskaAttachments::Block &b : m_scan.blocks)
            indices.push_back(b.index);
        return m_planner.replace(kAttachments, {}, indices, plan);
    }
    return inPlace(cover, plan) || rebuilt(cover, plan);
}

bool CoverPlanner::inPlace(const MatroskaCover &cover, Plan &plan)
{
    // mkvextract takes every child of the attachments for an attached file, Void elements too:
    // a file whose only cover is replaced keeps its other attached files where they are, the
    // new cover padded to the old one's size with Void space inside it.
    if (m_scan.covers.size() != 1 || cover.bytes.isEmpty())
        return false;
    const MatroskaAttachments::Cover &old = m_scan.covers.front();
    if (std::any_of(m_scan.blocks.begin(), m_scan.blocks.end(), [&](const MatroskaAttachments::Block &b) {
            return b.crc && old.start >= b.from && old.start < b.to;
        }))
        return false; // a new sum would need the whole of the attachments read
    const QByteArray fields = coverFields(cover, m_uid);
    for (int width = 1; width <= 8; ++width) {
        const qint64 content = old.total - idBytes(kAttachedFile).size() - width;
        const qint64 pad = content - fields.size();
        if (pad < 0 || pad == 1)
            continue;
        const QByteArray size = sizeField(uint64_t(content), width);
        if (size.isEmpty())
            continue;
        // The old picture's bytes left under the padding are zeroed, up to a megabyte.
        plan.writes.emplace_back(old.start, idBytes(kAttachedFile) + size + fields +
                                                (pad == 0 ? QByteArray() : voidHeader(pad, 1 << 20)));
        return true;
    }
    return false;
}

bool CoverPlanner::rebuilt(const MatroskaCover &cover, Plan &plan)
{
    Pieces content;
    const auto range = [&content](qint64 from, qint64 to) {
        if (to > from)
            content.push_back(SaveSession::Piece{{}, from, to - from});
    };
    bool placed = cover.bytes.isEmpty();
    const auto putCover = [&] {
        if (!placed)
            content.push_back(SaveSession::Piece{coverAttachment(cover, m_uid), -1, 0});
        placed = true;
    };
    // What is left out: the old covers, and Void space.
    std::vector<std::pair<qint64, qint64>> gaps = m_scan.voids;
    for (const MatroskaAttachments::Cover &c : m_scan.covers)
        gaps.emplace_back(c.start, c.start + c.total);
    std::sort(gaps.begin(), gaps.end());
    const qint64 firstCover = m_scan.covers.empty() ? -1 : m_scan.covers.front().start;
    bool crc = false;
    std::vector<size_t> indices;
    auto next = gaps.begin();
    for (const MatroskaAttachments::Block &b : m_scan.blocks) {
        crc = crc || b.crc;
        indices.push_back(b.index);
        qint64 pos = b.from;
        if (firstCover < 0)
            putCover(); // no cover stood before: the new one comes first, where readers look
        for (; next != gaps.end() && next->first < b.to; ++next) {
            range(pos, next->first);
            if (next->first == firstCover)
                putCover();
            pos = next->second;
        }
        range(pos, b.to);
    }
    putCover();
    // Attachments of a few megabytes are rebuilt in memory, and so may keep their place; larger
    // ones are copied on the disk, range by range, to the end of the segment.
    constexpr qint64 kInMemory = 4 << 20;
    qint64 ranges = 0;
    for (const SaveSession::Piece &p : content)
        ranges += p.from < 0 ? 0 : p.size;
    if (ranges <= kInMemory) {
        QByteArray bytes;
        bytes.reserve(lengthOf(content));
        for (const SaveSession::Piece &p : content) {
            if (p.from < 0) {
                bytes += p.bytes;
                continue;
            }
            const qsizetype at = bytes.size();
            bytes.resize(at + p.size);
            if (m_session.read(p.from, bytes.data() + at, p.size) != p.size)
                return m_fail(QStringLiteral("its attachments cannot be read"));
        }
        const QByteArray whole = master(kAttachments, bytes, crc);
        return m_planner.replace(kAttachments, Pieces(1, SaveSession::Piece{whole, -1, 0}), indices, plan);
    }
    if (crc) {
        uLong sum = 0;
        if (!crcOf(content, m_session, sum))
            return m_fail(QStringLiteral("its attachments cannot be read"));
        QByteArray value(4, '\0');
        for (int i = 0; i < 4; ++i)
            value[i] = char((sum >> (8 * i)) & 0xFF);
        content.insert(content.begin(), SaveSession::Piece{element(kCrc32, value), -1, 0});
    }
    const QByteArray size = sizeField(uint64_t(lengthOf(content)));
    if (size.isEmpty())
        return m_fail(QStringLiteral("its attachments are larger than can be written"));
    content.insert(content.begin(), SaveSession::Piece{idBytes(kAttachments) + size, -1, 0});
    return m_planner.replace(kAttachments, content, indices, plan);
}

// Whether the tags rewritten where they stand and the segment's title can go down in one write,
// with the bytes between them written again as they are: close together, with nothing of another
// pass between them and nothing cleared (a picture's old bytes are never held in the journal).
bool joinTheTitle(Plan &plan)
{
    qint64 from = plan.tagsInPlace->first;
    qint64 to = plan.tagsInPlace->second;
    for (const auto &[start, end] : plan.titled) {
        from = std::min(from, start);
        to = std::max(to, end);
    }
    if (to - from > kMaxJoined)
        return false;
    for (const auto &[pos, bytes] : plan.writes) {
        if (pos < to && from < pos + bytes.size() && plan.passes.count(pos))
            return false;
    }
    for (const auto &[start, end] : plan.zeroed) {
        if (start < to && from < end)
            return false;
    }
    plan.joined.emplace_back(from, to);
    return true;
}

// GStreamer shows the segment's title and the tags' TITLE both as the file's title: a reader must
// never meet the new title beside the old tags, nor the old title beside the new tags. Where one
// Tags element is rewritten where it stands, close to the segment information, both go down in one
// write. Otherwise the old tags are made Void space first (in their place too: the new ones are
// then written over that Void space), the title goes down next, and the new tags after it.
void orderTheTitle(Plan &plan)
{
    if (plan.titled.empty())
        return;
    if (plan.tagsInPlace) {
        // Tags joined from several are made Void space all together: the first one alone beside
        // the title would show readers values that the others had stood in for (FFmpeg keeps the
        // last TITLE it reads).
        if (!plan.tagsJoined && joinTheTitle(plan))
            return;
        plan.steps.emplace_back(plan.tagsInPlace->first, voidOver(plan.tagsHeld));
    }
    const bool unlinked = !plan.steps.empty() ||
                          std::any_of(plan.passes.begin(), plan.passes.end(),
                                      [](const auto &p) { return p.second == SaveSession::Pass::Unlink; });
    if (!unlinked)
        return;
    // With what shares its bytes (a seek head grown into the same Void space): a seek head may
    // point at Void space where the new tags are yet to go.
    for (const auto &write : plan.writes) {
        const qint64 pos = write.first;
        const qint64 end = pos + qint64(write.second.size());
        const bool shares = std::any_of(plan.titled.begin(), plan.titled.end(),
                                        [&](const auto &t) { return pos < t.second && t.first < end; });
        if (shares && !plan.passes.count(pos))
            plan.passes[pos] = SaveSession::Pass::Between;
    }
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
    planner.titleChanges = changes.segmentTitle && planner.otherTitle(*changes.segmentTitle);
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
            } else if (!planner.replace(
                           kTags, built.isEmpty() ? Pieces() : Pieces(1, SaveSession::Piece{built, -1, 0}),
                           indices, plan)) {
                return false;
            }
        }
    }
    if (changes.cover) {
        CoverPlanner covers(session, planner, l, fail);
        if (!covers.plan(*changes.cover, plan))
            return false;
    }
    // The title before the seek heads: a segment information that grows may move.
    if (changes.segmentTitle && !planner.segmentTitle(*changes.segmentTitle, plan))
        return false;
    if (!planner.finishSeekHeads(plan))
        return false;
    orderTheTitle(plan);
    if (plan.tailStart < 0)
        plan.tailStart = l.segmentEnd;
    const qint64 appended = lengthOf(plan.append);
    if (appended > 0 && !l.segment.unknownSize) {
        const uint64_t replaced = uint64_t(l.segmentEnd - plan.tailStart);
        const QByteArray size =
            sizeField(l.segment.size - replaced + uint64_t(appended), l.segment.sizeWidth);
        if (size.isEmpty())
            return fail(QStringLiteral("its segment's size field cannot hold the grown size"));
        plan.writes.emplace_back(l.segmentStart + l.segment.headerSize - l.segment.sizeWidth, size);
    }
    return true;
}

// Puts the planned changes to the session so that a kill at any point leaves the old file or the
// new one. A file that grows or shrinks is written anew and renamed over the old one. Changes that
// keep its length, often several (the picture, the tags, the segment's title, which may lie
// hundreds of megabytes apart), are written where they stand, kept together by the session's
// journal: a tag-only change never copies the file.
void apply(SaveSession &session, const Layout &layout, const Plan &plan)
{
    if (!plan.append.empty())
        session.toNewFile();
    else
        session.keepTogether();
    for (const auto &[start, end] : plan.zeroed)
        session.clear(start, end - start);
    for (const auto &[pos, bytes] : plan.writes) {
        const auto pass = plan.passes.find(pos);
        session.write(pos, bytes.constData(), bytes.size(),
                      pass == plan.passes.end() ? SaveSession::Pass::Point : pass->second);
    }
    for (const auto &[pos, bytes] : plan.steps)
        session.writeStep(pos, bytes.constData(), bytes.size(), SaveSession::Pass::Unlink);
    // Changes that must meet readers together: one region, put down in one write.
    if (plan.append.empty()) {
        for (const auto &[from, to] : plan.joined) {
            QByteArray span(to - from, Qt::Uninitialized);
            if (session.read(from, span.data(), span.size()) == span.size())
                session.write(from, span.constData(), span.size());
        }
    }
    // Past the segment's end there may be more (a second segment, or bytes no reader uses):
    // what is appended is put in before it.
    if (!plan.append.empty())
        session.replace(plan.tailStart, layout.segmentEnd - plan.tailStart, plan.append);
}

} // namespace

bool MatroskaWriteTags(const QString &path, const MatroskaChanges &changes, QString *why,
                       const MatroskaReadBack &readBack)
{
    // The tags, the cover and the title are planned together and written in one save: a change
    // that cannot be made is known before anything is written, and the file holds either all of
    // them or none.
    SaveSession session;
    // A save of this file that a kill interrupted is finished first: this one starts from it.
    if (session.open(QFile::encodeName(path)) != SaveSession::Opened::Yes || !session.finishInterrupted()) {
        *why = session.error();
        session.abort();
        return false;
    }
    if (changes.readStamp && FileStamp::of(session.fileStat()) != *changes.readStamp) {
        *why = QStringLiteral("it changed on disk since it was read");
        session.abort();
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
    apply(session, layout, plan);
    // A write that failed is the save's reason, not what a read of the rest finds.
    if (const QString failed = session.error(); !failed.isEmpty()) {
        *why = failed;
        session.abort();
        return false;
    }
    if (readBack && !readBack(read, session.length(), why)) {
        session.abort();
        return false;
    }
    return session.commit(why);
}
