#include "Id3FrameFactory.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/textidentificationframe.h>
#include <taglib/unknownframe.h>

#include <algorithm>
#include <type_traits>
#include <utility>
#include <vector>

namespace {

// TagLib 1.13 keeps a frame's header (its id) to the frame and its factory; a frame's header is
// reached through a member pointer taken in a derived class, as C++ lets derived classes do.
struct HeaderOf : TagLib::ID3v2::Frame {
    static auto accessor() { return &HeaderOf::header; }
};
using FrameHeader =
    std::remove_pointer_t<decltype((std::declval<TagLib::ID3v2::Frame &>().*HeaderOf::accessor())())>;

// A frame id no frame has (ids are four letters or digits): TagLib's factory makes an unknown
// frame, kept as its bytes, for what it is given under it.
const TagLib::ByteVector kSetAside("WFE_", 4);

// The list frames (involved people, musicians), set aside as their bytes under ids no frame has
// and no rule of TagLib's factory takes: TagLib drops a list's empty entries, which shifts the
// pairs after them ("Ann Keys", "", "Arr Anger" would pair Ann Keys with Arr Anger).
const TagLib::ByteVector kInvolvedSetAside("IPL_", 4);
const TagLib::ByteVector kMusiciansSetAside("MCL_", 4);

class Factory final : public TagLib::ID3v2::FrameFactory {
protected:
    bool updateFrame(FrameHeader *header) const override
    {
        const TagLib::ByteVector id = header->frameID();
        if (id == "WFED") {
            header->setFrameID(kSetAside);
            return true;
        }
        if ((header->version() == 3 && id == "IPLS") || (header->version() >= 3 && id == "TIPL")) {
            header->setFrameID(kInvolvedSetAside);
            return true;
        }
        if (header->version() >= 3 && id == "TMCL") {
            header->setFrameID(kMusiciansSetAside);
            return true;
        }
        if (header->version() == 3 && (id == "RVAD" || id == "EQUA" || id == "TRDA" || id == "TSIZ"))
            return true;
        return TagLib::ID3v2::FrameFactory::updateFrame(header);
    }
};

// A list frame's entries as the frame holds them, empty ones included, from its fields (the
// encoding byte, then the entries, each ended by the encoding's delimiter; the last one's ending
// and any padding after it are no entry), in pairs of a role and a name; TagLib's reading of a
// frame of no text encoding.
TagLib::ID3v2::TextIdentificationFrame *listFrame(const TagLib::ByteVector &id,
                                                  const TagLib::ByteVector &data)
{
    if (data.isEmpty() || static_cast<unsigned char>(data[0]) > TagLib::String::UTF8) {
        // No encoding a text frame has: read as TagLib reads it.
        const TagLib::ByteVector whole =
            id + TagLib::ID3v2::SynchData::fromUInt(data.size()) + TagLib::ByteVector(2, '\0') + data;
        return new TagLib::ID3v2::TextIdentificationFrame(whole);
    }
    const auto encoding = static_cast<TagLib::String::Type>(data[0]);
    const bool wide = encoding == TagLib::String::UTF16 || encoding == TagLib::String::UTF16BE;
    const unsigned int width = wide ? 2 : 1;
    unsigned int end = data.size();
    while (end > 1 && data[end - 1] == '\0')
        --end;
    while ((end - 1) % width != 0)
        ++end; // back to the end of the last character
    TagLib::StringList entries;
    TagLib::ByteVector bom;
    for (unsigned int at = 1; at < end;) {
        unsigned int stop = at;
        while (stop < end && !(data[stop] == '\0' && (!wide || (stop + 1 < end && data[stop + 1] == '\0'))))
            stop += width;
        TagLib::ByteVector entry = data.mid(at, std::min(stop, end) - at);
        if (encoding == TagLib::String::UTF16 && entry.size() >= 2) {
            // An entry after the first may leave out its byte order mark: the first one's holds.
            const bool marked =
                (entry[0] == '\xff' && entry[1] == '\xfe') || (entry[0] == '\xfe' && entry[1] == '\xff');
            if (marked && bom.isEmpty())
                bom = entry.mid(0, 2);
            else if (!marked && !bom.isEmpty())
                entry = bom + entry;
        }
        entries.append(TagLib::String(entry, encoding));
        at = stop + width;
    }
    // A last role without its name (the file ends the list after it) has an empty one: kept so,
    // TagLib's ID3v2.3 save writes the list's pairs alone and would drop the role.
    if (entries.size() % 2 != 0)
        entries.append(TagLib::String());
    auto *frame = new TagLib::ID3v2::TextIdentificationFrame(id, encoding);
    frame->setText(entries);
    return frame;
}

} // namespace

namespace Id3FrameFactory {

TagLib::ID3v2::FrameFactory *instance()
{
    static Factory factory;
    return &factory;
}

void restoreIds(TagLib::ID3v2::Tag &tag)
{
    // Looked up without frameList(), which adds an empty list for every id it is asked about.
    const TagLib::ID3v2::FrameListMap &map = tag.frameListMap();
    if (map.find(kSetAside) == map.end() && map.find(kInvolvedSetAside) == map.end() &&
        map.find(kMusiciansSetAside) == map.end())
        return;
    // The tag's map keeps the frames under the id they were read with: they are taken out and
    // added again under their own.
    const TagLib::ID3v2::FrameList &setAside = tag.frameList(kSetAside);
    const std::vector<TagLib::ID3v2::Frame *> frames(setAside.begin(), setAside.end());
    for (TagLib::ID3v2::Frame *frame : frames) {
        tag.removeFrame(frame, false);
        (frame->*HeaderOf::accessor())()->setFrameID("WFED");
        tag.addFrame(frame);
    }
    // The list frames become the text frames TagLib would have made of them (an ID3v2.3 IPLS a
    // TIPL, which an ID3v2.3 save writes as IPLS again), holding every entry.
    for (const auto &[setAsideId, id] : {std::pair{kInvolvedSetAside, TagLib::ByteVector("TIPL", 4)},
                                         std::pair{kMusiciansSetAside, TagLib::ByteVector("TMCL", 4)}}) {
        const TagLib::ID3v2::FrameList &lists = tag.frameList(setAsideId);
        for (TagLib::ID3v2::Frame *frame : std::vector<TagLib::ID3v2::Frame *>(lists.begin(), lists.end())) {
            const auto *unknown = dynamic_cast<const TagLib::ID3v2::UnknownFrame *>(frame);
            if (!unknown)
                continue;
            TagLib::ID3v2::TextIdentificationFrame *list = listFrame(id, unknown->data());
            tag.removeFrame(frame, true);
            tag.addFrame(list);
        }
    }
}

void replaceFrames(TagLib::ID3v2::Tag &to, TagLib::ID3v2::Tag &from)
{
    // Plain pointers: a copy of TagLib's own (deleting) list would delete the frames twice.
    const TagLib::ID3v2::FrameList &old = to.frameList();
    for (TagLib::ID3v2::Frame *frame : std::vector<TagLib::ID3v2::Frame *>(old.begin(), old.end()))
        to.removeFrame(frame, true);
    const TagLib::ID3v2::FrameList &kept = from.frameList();
    for (TagLib::ID3v2::Frame *frame : std::vector<TagLib::ID3v2::Frame *>(kept.begin(), kept.end())) {
        from.removeFrame(frame, false);
        to.addFrame(frame);
    }
}

} // namespace Id3FrameFactory
