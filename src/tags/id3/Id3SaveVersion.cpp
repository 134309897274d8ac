#include "Id3SaveVersion.h"

#include "Id3FrameFactory.h"
#include "fields/Fields.h"
#include "tags/TagFields.h"
#include "tags/taglib/TagLibText.h"

#include <taglib/attachedpictureframe.h>
#include <taglib/chapterframe.h>
#include <taglib/commentsframe.h>
#include <taglib/generalencapsulatedobjectframe.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/ownershipframe.h>
#include <taglib/synchronizedlyricsframe.h>
#include <taglib/tableofcontentsframe.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>
#include <taglib/unknownframe.h>
#include <taglib/unsynchronizedlyricsframe.h>
#include <taglib/urllinkframe.h>

#include <QByteArrayList>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <exception>
#include <iterator>

namespace {

namespace Id3 = TagLib::ID3v2;

// A rendered tag to read back: TagLib parses an ID3v2 tag only out of a file.
class RenderedTag final : public TagLib::File {
public:
    explicit RenderedTag(TagLib::IOStream *stream)
        : TagLib::File(stream)
    {}
    TagLib::Tag *tag() const override { return nullptr; }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

QByteArray text(const TagLib::String &s)
{
    return fromTagLib(s).toUtf8() + '\x1f';
}

QByteArray bytes(const TagLib::ByteVector &v)
{
    return fromByteVector(v).toHex() + '\x1f';
}

QByteArray number(long long n)
{
    return QByteArray::number(n) + '\x1f';
}

QByteArray fingerprint(const Id3::Frame *frame);

QByteArray embedded(const Id3::FrameList &frames)
{
    QByteArrayList prints;
    for (const Id3::Frame *frame : frames)
        prints.append(fingerprint(frame));
    std::sort(prints.begin(), prints.end());
    return '[' + prints.join('\x1e') + ']';
}

// A frame's id and content, the same in both versions when nothing was lost: frames with text
// are compared by their texts (a save as ID3v2.3 turns UTF-8 into UTF-16), others byte by byte.
QByteArray fingerprint(const Id3::Frame *frame)
{
    QByteArray out = fromByteVector(frame->frameID()) + '|';
    if (const auto *t = dynamic_cast<const Id3::TextIdentificationFrame *>(frame)) {
        for (const TagLib::String &field : t->fieldList())
            out += text(field);
    } else if (const auto *c = dynamic_cast<const Id3::CommentsFrame *>(frame)) {
        out += bytes(c->language()) + text(c->description()) + text(c->text());
    } else if (const auto *l = dynamic_cast<const Id3::UnsynchronizedLyricsFrame *>(frame)) {
        out += bytes(l->language()) + text(l->description()) + text(l->text());
    } else if (const auto *u = dynamic_cast<const Id3::UrlLinkFrame *>(frame)) {
        out += text(u->toString()); // a user link's description is part of it
    } else if (const auto *p = dynamic_cast<const Id3::AttachedPictureFrame *>(frame)) {
        out += text(p->mimeType()) + number(p->type()) + text(p->description()) + bytes(p->picture());
    } else if (const auto *g = dynamic_cast<const Id3::GeneralEncapsulatedObjectFrame *>(frame)) {
        out += text(g->mimeType()) + text(g->fileName()) + text(g->description()) + bytes(g->object());
    } else if (const auto *s = dynamic_cast<const Id3::SynchronizedLyricsFrame *>(frame)) {
        out +=
            bytes(s->language()) + number(s->timestampFormat()) + number(s->type()) + text(s->description());
        for (const Id3::SynchronizedLyricsFrame::SynchedText &line : s->synchedText())
            out += number(line.time) + text(line.text);
    } else if (const auto *o = dynamic_cast<const Id3::OwnershipFrame *>(frame)) {
        out += text(o->pricePaid()) + text(o->datePurchased()) + text(o->seller());
    } else if (const auto *ch = dynamic_cast<const Id3::ChapterFrame *>(frame)) {
        out += bytes(ch->elementID()) + number(ch->startTime()) + number(ch->endTime()) +
               number(ch->startOffset()) + number(ch->endOffset()) + embedded(ch->embeddedFrameList());
    } else if (const auto *toc = dynamic_cast<const Id3::TableOfContentsFrame *>(frame)) {
        out += bytes(toc->elementID()) + number(toc->isTopLevel()) + number(toc->isOrdered());
        for (const TagLib::ByteVector &child : toc->childElements())
            out += bytes(child);
        out += embedded(toc->embeddedFrameList());
    } else {
        // The frame's fields as rendered, after its header (ten bytes in both versions).
        out += bytes(frame->render().mid(Id3::Frame::headerSize(4)));
    }
    return out;
}

// A frame id as one number, for a quick look-up: a list reads this for every file.
constexpr uint32_t idNumber(const char *id)
{
    const auto byte = [id](int i) { return uint32_t(static_cast<unsigned char>(id[i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

// The frames an ID3v2.3 save writes back as TagLib read them from an ID3v2.3 tag: those ID3v2.3
// defines, the ones taggers commonly add to it, and those TagLib's reading makes of ID3v2.3 frames
// (a recording time from TYER, TDAT and TIME; TDOR from TORY; TIPL from IPLS). The day and time
// frames it keeps beside the recording time are written from it again.
bool keptAsItStands(const Id3::Frame *frame)
{
    // Sorted, for the binary search.
    static constexpr uint32_t ids[] = {
        idNumber("AENC"), idNumber("APIC"), idNumber("CHAP"), idNumber("COMM"), idNumber("COMR"),
        idNumber("CTOC"), idNumber("ENCR"), idNumber("EQUA"), idNumber("ETCO"), idNumber("GEOB"),
        idNumber("GRID"), idNumber("GRP1"), idNumber("LINK"), idNumber("MCDI"), idNumber("MLLT"),
        idNumber("MVIN"), idNumber("MVNM"), idNumber("OWNE"), idNumber("PCNT"), idNumber("PCST"),
        idNumber("POPM"), idNumber("POSS"), idNumber("PRIV"), idNumber("RBUF"), idNumber("RVAD"),
        idNumber("RVRB"), idNumber("SYLT"), idNumber("SYTC"), idNumber("TALB"), idNumber("TBPM"),
        idNumber("TCAT"), idNumber("TCMP"), idNumber("TCOM"), idNumber("TCON"), idNumber("TCOP"),
        idNumber("TDAT"), idNumber("TDES"), idNumber("TDLY"), idNumber("TENC"), idNumber("TEXT"),
        idNumber("TFLT"), idNumber("TGID"), idNumber("TIME"), idNumber("TIPL"), idNumber("TIT1"),
        idNumber("TIT2"), idNumber("TIT3"), idNumber("TKEY"), idNumber("TKWD"), idNumber("TLAN"),
        idNumber("TLEN"), idNumber("TMED"), idNumber("TOAL"), idNumber("TOFN"), idNumber("TOLY"),
        idNumber("TOPE"), idNumber("TOWN"), idNumber("TPE1"), idNumber("TPE2"), idNumber("TPE3"),
        idNumber("TPE4"), idNumber("TPOS"), idNumber("TPUB"), idNumber("TRCK"), idNumber("TRDA"),
        idNumber("TRSN"), idNumber("TRSO"), idNumber("TSIZ"), idNumber("TSO2"), idNumber("TSOA"),
        idNumber("TSOC"), idNumber("TSOP"), idNumber("TSOT"), idNumber("TSRC"), idNumber("TSSE"),
        idNumber("TXXX"), idNumber("UFID"), idNumber("USER"), idNumber("USLT"), idNumber("WCOM"),
        idNumber("WCOP"), idNumber("WFED"), idNumber("WOAF"), idNumber("WOAR"), idNumber("WOAS"),
        idNumber("WORS"), idNumber("WPAY"), idNumber("WPUB"), idNumber("WXXX")};
    static_assert(std::is_sorted(std::begin(ids), std::end(ids)));
    const TagLib::ByteVector id = frame->frameID();
    if (id.size() != 4)
        return false;
    const uint32_t number = idNumber(id.data());
    if (number == idNumber("TDRC") || number == idNumber("TDOR")) {
        // ID3v2.3 keeps a year, a day and a time to the minute (TDOR: a year only).
        const auto *t = dynamic_cast<const Id3::TextIdentificationFrame *>(frame);
        if (!t || t->fieldList().size() != 1)
            return false;
        const unsigned int length = t->fieldList().front().size();
        return length == 4 || (number == idNumber("TDRC") && (length == 10 || length == 16));
    }
    return std::binary_search(std::begin(ids), std::end(ids), number);
}

bool mayLoseInVersion3(const Id3::Tag &tag)
{
    const Id3::FrameList &frames = tag.frameList();
    return !std::all_of(frames.begin(), frames.end(), keptAsItStands);
}

QByteArrayList fingerprints(const Id3::Tag &tag)
{
    QByteArrayList prints;
    for (const Id3::Frame *frame : tag.frameList())
        prints.append(fingerprint(frame));
    std::sort(prints.begin(), prints.end());
    return prints;
}

bool keptWhenRendered(const Id3::Tag &tag)
{
    // Taken before the rendering, which sets every frame's version to the one rendered.
    const QByteArrayList now = fingerprints(tag);
    try {
        TagLib::ByteVectorStream stream(tag.render(Id3::v3));
        RenderedTag file(&stream);
        Id3::Tag readBack(&file, 0, Id3FrameFactory::instance());
        Id3FrameFactory::restoreIds(readBack);
        QByteArrayList back = fingerprints(readBack);
        // TagLib leaves the day and time frames of an ID3v2.3 date beside the recording time it
        // builds from them; the next save as ID3v2.3 writes them from that time again.
        back.removeIf([&now](const QByteArray &print) {
            return (print.startsWith("TDAT|") || print.startsWith("TIME|")) && !now.contains(print);
        });
        return back == now;
    } catch (const std::exception &) {
        return false; // kept as it is rather than risked
    }
}

} // namespace

namespace Id3SaveVersion {

bool keptByVersion3(const Id3::Tag &tag, int versionOnDisk)
{
    // A tag read as ID3v2.3 (or new) whose frames ID3v2.3 keeps as they stand, as most are, needs no
    // rendering to know it; an ID3v2.4 tag's frames are all compared.
    if (versionOnDisk != 4 && !mayLoseInVersion3(tag))
        return true;
    return keptWhenRendered(tag);
}

bool keepsVersion4(const Id3::Tag &tag, int versionOnDisk)
{
    return versionOnDisk == 4 || !keptByVersion3(tag, versionOnDisk);
}

int versionToSave(const Id3::Tag &tag, int versionOnDisk, bool keepsVersion4)
{
    return keepsVersion4 && !keptByVersion3(tag, versionOnDisk) ? 4 : 3;
}

int versionAsRead(const Id3::Tag &tag, int versionOnDisk)
{
    return versionOnDisk == 3 && keptByVersion3(tag, versionOnDisk) ? 3 : 4;
}

void prepareVersion4(Id3::Tag &tag)
{
    const Id3::FrameList &dates = tag.frameList("XDOR");
    const Id3::FrameList &originals = tag.frameList("TDOR");
    if (dates.isEmpty() || originals.size() != 1)
        return;
    auto *original = dynamic_cast<Id3::TextIdentificationFrame *>(originals.front());
    const auto *full = dynamic_cast<const Id3::UnknownFrame *>(dates.front());
    if (!original || !full || original->fieldList().size() != 1)
        return;
    // XDOR is a text frame TagLib does not know: its fields are read as a text frame's.
    const TagLib::ByteVector fields = full->data();
    const Id3::TextIdentificationFrame read(TagLib::ByteVector("XDOR", 4) + Id3::SynchData::fromUInt(fields.size()) +
                                       TagLib::ByteVector(2, '\0') + fields);
    const TagLib::String date = read.fieldList().isEmpty() ? TagLib::String() : read.fieldList().front();
    const TagLib::String held = original->fieldList().front();
    if (date.size() > held.size() && date.startsWith(held))
        original->setText(date);
}

bool editsReadBack(const Id3::Tag &tag, const std::vector<std::pair<int, QString>> &edits, int version)
{
    std::vector<const char *> frames;
    Id3::Tag alone;
    for (const auto &[row, value] : edits) {
        for (const char *id : TagFields::id3FramesOf(row)) {
            if (id)
                frames.push_back(id);
        }
        TagFields::setId3(alone, row, value);
    }
    if (frames.empty())
        return true;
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
        TagLib::ByteVectorStream stream(alone.render(version == 4 ? Id3::v4 : Id3::v3));
        RenderedTag file(&stream);
        Id3::Tag back(&file, 0, Id3FrameFactory::instance());
        Id3FrameFactory::restoreIds(back);
        for (int row = 1; row < kFieldCount; ++row) {
            if (!shares(row))
                continue;
            QString now, made, read;
            TagFields::getId3(tag, row, now);
            TagFields::getId3(alone, row, made);
            TagFields::getId3(back, row, read);
            if (now != made || read != now)
                return false;
        }
        return true;
    } catch (const std::exception &) {
        return false;
    }
}

} // namespace Id3SaveVersion
