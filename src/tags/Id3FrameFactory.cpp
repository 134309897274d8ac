#include "tags/Id3FrameFactory.h"

#include <taglib/id3v2framefactory.h>
#include <taglib/id3v2tag.h>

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

class Factory final : public TagLib::ID3v2::FrameFactory {
protected:
    bool updateFrame(FrameHeader *header) const override
    {
        const TagLib::ByteVector id = header->frameID();
        if (id == "WFED") {
            header->setFrameID(kSetAside);
            return true;
        }
        if (header->version() == 3 && (id == "RVAD" || id == "EQUA" || id == "TRDA" || id == "TSIZ"))
            return true;
        return TagLib::ID3v2::FrameFactory::updateFrame(header);
    }
};

} // namespace

namespace Id3FrameFactory {

TagLib::ID3v2::FrameFactory *instance()
{
    static Factory factory;
    return &factory;
}

void restoreIds(TagLib::ID3v2::Tag &tag)
{
    // The tag's map keeps the frames under the id they were read with: they are taken out and
    // added again under their own.
    const TagLib::ID3v2::FrameList &setAside = tag.frameList(kSetAside);
    const std::vector<TagLib::ID3v2::Frame *> frames(setAside.begin(), setAside.end());
    for (TagLib::ID3v2::Frame *frame : frames) {
        tag.removeFrame(frame, false);
        (frame->*HeaderOf::accessor())()->setFrameID("WFED");
        tag.addFrame(frame);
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
