/*
 * Picks the ID3v2 version a tag is saved in and checks edits before a save, without touching the
 * file. Each check renders a tag to bytes in memory, parses them back through RenderedTag with the
 * custom frame factory, restores the set-aside ids, and compares the frames or field values before
 * and after. A frame is compared through a fingerprint of its id and content, and a tag through
 * the sorted list of its frames' fingerprints. An exception anywhere gives the answer that keeps
 * the tag as it is.
 */
#include "tags/Id3SaveVersion.h"

#include "fields/Fields.h"
#include "tags/Id3FrameFactory.h"
#include "tags/TagFields.h"
#include "tags/TagLibText.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/ownershipframe.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

#include <QByteArrayList>

#include <algorithm>
#include <cstring>
#include <exception>

namespace {

using namespace TagLib::ID3v2;

// A rendered tag to read back: TagLib parses an ID3v2 tag only out of a file.
class RenderedTag final : public TagLib::File {
public:
    // The stream is kept by the caller. Each caller declares the stream before the file, so the
    // file is destroyed first.
    explicit RenderedTag(TagLib::IOStream *stream)
        : TagLib::File(stream)
    {}
    // No tag, properties or save: the class only gives Tag's parsing constructor bytes to read,
    // with the tag at offset 0.
    TagLib::Tag *tag() const override { return nullptr; }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// The 0x1f ending keeps neighbouring values apart, so "ab" then "c" prints differently from "a"
// then "bc".
QByteArray text(const TagLib::String &s)
{
    return fromTagLib(s).toUtf8() + '\x1f';
}

// Hex keeps raw bytes from ever matching the 0x1f or 0x1e separators.
QByteArray bytes(const TagLib::ByteVector &v)
{
    return fromByteVector(v).toHex() + '\x1f';
}

QByteArray number(long long n)
{
    return QByteArray::number(n) + '\x1f';
}

QByteArray fingerprint(const Frame *frame);

// Embedded frames are sorted before joining with 0x1e, so their order does not change the print.
// The brackets mark where the nested list ends.
QByteArray embedded(const FrameList &frames)
{
    QByteArrayList prints;
    for (const Frame *frame : frames)
        prints.append(fingerprint(frame));
    std::sort(prints.begin(), prints.end());
    return '[' + prints.join('\x1e') + ']';
}

// A frame's id and content, the same in both versions when nothing was lost: frames with text
// are compared by their texts (a save as ID3v2.3 turns UTF-8 into UTF-16), others byte by byte.
QByteArray fingerprint(const Frame *frame)
{
    QByteArray out = fromByteVector(frame->frameID()) + '|';
    if (const auto *t = dynamic_cast<const TextIdentificationFrame *>(frame)) {
        for (const TagLib::String &field : t->fieldList())
            out += text(field);
    } else if (const auto *c = dynamic_cast<const CommentsFrame *>(frame)) {
        out += bytes(c->language()) + text(c->description()) + text(c->text());
    } else if (const auto *l = dynamic_cast<const UnsynchronizedLyricsFrame *>(frame)) {
        out += bytes(l->language()) + text(l->description()) + text(l->text());
    } else if (const auto *u = dynamic_cast<const UrlLinkFrame *>(frame)) {
        out += text(u->toString()); // a user link's description is part of it
    } else if (const auto *p = dynamic_cast<const AttachedPictureFrame *>(frame)) {
        out += text(p->mimeType()) + number(p->type()) + text(p->description()) + bytes(p->picture());
    } else if (const auto *g = dynamic_cast<const GeneralEncapsulatedObjectFrame *>(frame)) {
        out += text(g->mimeType()) + text(g->fileName()) + text(g->description()) + bytes(g->object());
    } else if (const auto *s = dynamic_cast<const SynchronizedLyricsFrame *>(frame)) {
        out +=
            bytes(s->language()) + number(s->timestampFormat()) + number(s->type()) + text(s->description());
        // Synchronised lines keep their stored order, because a change of order is a change of
        // content.
        for (const SynchronizedLyricsFrame::SynchedText &line : s->synchedText())
            out += number(line.time) + text(line.text);
    } else if (const auto *o = dynamic_cast<const OwnershipFrame *>(frame)) {
        out += text(o->pricePaid()) + text(o->datePurchased()) + text(o->seller());
    } else if (const auto *ch = dynamic_cast<const ChapterFrame *>(frame)) {
        out += bytes(ch->elementID()) + number(ch->startTime()) + number(ch->endTime()) +
               number(ch->startOffset()) + number(ch->endOffset()) + embedded(ch->embeddedFrameList());
    } else if (const auto *toc = dynamic_cast<const TableOfContentsFrame *>(frame)) {
        out += bytes(toc->elementID()) + number(toc->isTopLevel()) + number(toc->isOrdered());
        for (const TagLib::ByteVector &child : toc->childElements())
            out += bytes(child);
        out += embedded(toc->embeddedFrameList());
    } else {
        // The frame's fields as rendered, after its header (ten bytes in both versions).
        out += bytes(frame->render().mid(Frame::headerSize(4)));
    }
    return out;
}

// The prints are sorted, so a version that reorders frames still compares equal. Duplicate frames
// stay as separate entries.
QByteArrayList fingerprints(const Tag &tag)
{
    QByteArrayList prints;
    for (const Frame *frame : tag.frameList())
        prints.append(fingerprint(frame));
    std::sort(prints.begin(), prints.end());
    return prints;
}

} // namespace

namespace Id3SaveVersion {

bool keptByVersion3(const Tag &tag)
{
    // Taken before the rendering, which sets every frame's version to the one rendered.
    const QByteArrayList now = fingerprints(tag);
    try {
        // Renders as ID3v2.3. The factory then sets aside WFED frames under a placeholder id while
        // parsing, and restoreIds puts them back, so they are compared under their own id.
        TagLib::ByteVectorStream stream(tag.render(v3));
        RenderedTag file(&stream);
        Tag readBack(&file, 0, Id3FrameFactory::instance());
        Id3FrameFactory::restoreIds(readBack);
        QByteArrayList back = fingerprints(readBack);
        // TagLib leaves the day and time frames of an ID3v2.3 date beside the recording time it
        // builds from them; the next save as ID3v2.3 writes them from that time again.
        back.removeIf([&now](const QByteArray &print) {
            // A TDAT or TIME print that the tag already held is kept, and it must still match.
            return (print.startsWith("TDAT|") || print.startsWith("TIME|")) && !now.contains(print);
        });
        // The lists are compared entry by entry, so a frame that is lost, added or changed makes
        // the tag not kept.
        return back == now;
    } catch (const std::exception &) {
        return false; // kept as it is rather than risked
    }
}

// Builds a fresh tag holding only the edited values, and collects the frame ids of each edited
// row, skipping null ids.
bool editsReadBack(const Tag &tag, const std::vector<std::pair<int, QString>> &edits, int version)
{
    std::vector<const char *> frames;
    Tag alone;
    for (const auto &[row, value] : edits) {
        for (const char *id : TagFields::id3FramesOf(row)) {
            if (id)
                frames.push_back(id);
        }
        TagFields::setId3(alone, row, value);
    }
    // When no edit touches a frame, there is nothing to read back.
    if (frames.empty())
        return true;
    // A row shares a frame when one of its ids equals an edited id. The ids are compared with
    // strcmp, not by pointer.
    const auto shares = [&frames](int row) {
        for (const char *id : TagFields::id3FramesOf(row)) {
            for (const char *edited : frames) {
                if (id && std::strcmp(id, edited) == 0)
                    return true;
            }
        }
        return false;
    };
    try {
        TagLib::ByteVectorStream stream(alone.render(version == 4 ? v4 : v3));
        RenderedTag file(&stream);
        Tag back(&file, 0, Id3FrameFactory::instance());
        Id3FrameFactory::restoreIds(back);
        // Field rows start at 1.
        for (int row = 1; row < kFieldCount; ++row) {
            if (!shares(row))
                continue;
            QString now, made, read;
            TagFields::getId3(tag, row, now);
            TagFields::getId3(alone, row, made);
            TagFields::getId3(back, row, read);
            // Each sharing row must give the same value three times: from the tag, from the
            // edits-only tag, and from that tag's read-back. Otherwise the edits do not read back.
            if (now != made || read != now)
                return false;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

int versionToSave(const Tag &tag, bool readAsVersion4)
{
    // Version 4 is chosen only for a tag read as ID3v2.4 that ID3v2.3 would change. Every other
    // tag is saved as ID3v2.3.
    return readAsVersion4 && !keptByVersion3(tag) ? 4 : 3;
}

} // namespace Id3SaveVersion
