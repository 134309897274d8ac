#include "Id3StagedFrames.h"

#include "Id3FrameFactory.h"
#include "tags/TagFields.h"

#include <taglib/id3v2extendedheader.h>
#include <taglib/id3v2footer.h>
#include <taglib/id3v2frame.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2synchdata.h>
#include <taglib/id3v2tag.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/tfile.h>

#include <algorithm>
#include <cstring>

namespace {

namespace Id3 = TagLib::ID3v2;

// TagLib's frame header, which the library keeps to its frame classes and their factory; a
// derived class may name it.
struct FrameAccess : Id3::Frame {
    using Header = Id3::Frame::Header;
};

// The few frames to parse, as a file: TagLib parses an ID3v2 tag only out of a file.
class FramesFile final : public TagLib::File {
public:
    explicit FramesFile(TagLib::IOStream *stream)
        : TagLib::File(stream)
    {}
    TagLib::Tag *tag() const override { return nullptr; }
    TagLib::AudioProperties *audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// The parse and what it was read out of, which the tag keeps a pointer to.
struct Parsed {
    explicit Parsed(const TagLib::ByteVector &bytes)
        : stream(bytes)
        , file(&stream)
        , tag(&file, 0, Id3FrameFactory::instance())
    {}
    TagLib::ByteVectorStream stream;
    FramesFile file;
    Id3::Tag tag;
};

// The id a frame of the tag's version is read under when TagLib reads it under another, or folds
// it into another (an ID3v2.3 date's day and time go into its recording time); null otherwise.
const char *readInto(const TagLib::ByteVector &id, unsigned int version)
{
    if (version == 3) {
        if (id == "TYER" || id == "TDAT" || id == "TIME")
            return "TDRC";
        if (id == "TORY")
            return "TDOR";
        if (id == "IPLS")
            return "TIPL";
        return nullptr;
    }
    return id == "TRDC" ? "TDRC" : nullptr;
}

bool frameIdChars(const TagLib::ByteVector &id, unsigned int count)
{
    for (unsigned int i = 0; i < count; ++i) {
        const char c = id.at(i);
        if ((c < 'A' || c > 'Z') && (c < '0' || c > '9'))
            return false;
    }
    return true;
}

} // namespace

namespace Id3StagedFrames {

std::shared_ptr<const Id3::Tag> read(const Read &read, const std::vector<int> &rows)
{
    std::vector<TagLib::ByteVector> wanted;
    for (int row : rows) {
        for (const char *id : TagFields::id3FramesOf(row)) {
            if (id)
                wanted.emplace_back(id, 4);
        }
    }
    if (wanted.empty())
        return nullptr;
    const auto isWanted = [&wanted](const TagLib::ByteVector &id) {
        return std::find(wanted.begin(), wanted.end(), id) != wanted.end();
    };

    const QByteArray headBytes = read(0, Id3::Header::size());
    if (headBytes.size() != qsizetype(Id3::Header::size()) || !headBytes.startsWith("ID3"))
        return nullptr;
    const Id3::Header header(TagLib::ByteVector(headBytes.constData(), unsigned(headBytes.size())));
    const unsigned int version = header.majorVersion();
    if ((version != 3 && version != 4) || header.tagSize() == 0)
        return nullptr;
    const QByteArray body = read(Id3::Header::size(), header.tagSize());
    if (body.size() != qsizetype(header.tagSize()))
        return nullptr;

    // As TagLib's parse of the tag walks it (ID3v2::Tag::parse): an ID3v2.3 tag unsynchronised as
    // a whole is read decoded, an extended header and a footer are stepped over.
    TagLib::ByteVector data(body.constData(), unsigned(body.size()));
    if (header.unsynchronisation() && version <= 3)
        data = Id3::SynchData::decode(data);
    unsigned int position = 0;
    unsigned int length = data.size();
    if (header.extendedHeader()) {
        Id3::ExtendedHeader extended;
        extended.setData(data);
        if (extended.size() <= data.size())
            position += extended.size();
    }
    if (header.footerPresent() && Id3::Footer::size() <= length)
        length -= Id3::Footer::size();
    const unsigned int headerSize = Id3::Header::size(); // a frame's header is as long, in both versions
    if (length < headerSize)
        return nullptr;

    TagLib::ByteVector frames;
    while (position < length - headerSize) {
        if (data.at(position) == 0)
            break; // the padding
        const TagLib::ByteVector rest = data.mid(position);
        TagLib::ByteVector id;
        unsigned int frameSize = 0;
        bool lengthIndicator = false;
        if (version == 3) {
            // As TagLib reads an ID3v2.3 frame's header: its id, then its size as a plain number.
            id = rest.mid(0, 4);
            frameSize = rest.toUInt(4U);
        } else {
            // TagLib's own reading, which takes the size written by some taggers as a plain
            // number in place of a synchsafe one.
            const FrameAccess::Header frame(rest, version);
            id = frame.frameID();
            frameSize = frame.frameSize();
            lengthIndicator = frame.dataLengthIndicator();
        }
        // The checks TagLib's frame factory makes before it reads a frame: where one fails, the
        // parse ends there and leaves the rest of the tag unread.
        if (id.size() != 4 || frameSize <= (lengthIndicator ? 4u : 0u) || frameSize > rest.size())
            return nullptr;
        // iTunes writes ID3v2.2 frames (three letters and a zero) into ID3v2.3 tags, which TagLib
        // reads under ids of their own: such frames are all taken.
        const bool shortId = version == 3 && id.at(3) == '\0';
        if (!frameIdChars(id, shortId ? 3 : 4))
            return nullptr;
        const unsigned int size = frameSize + FrameAccess::Header::size(version);
        const char *into = readInto(id, version);
        if (shortId || isWanted(id) || (into && isWanted(TagLib::ByteVector(into, 4))))
            frames.append(rest.mid(0, size));
        position += size;
    }
    if (frames.isEmpty())
        return nullptr;

    // The frames as a tag of the staged tag's version; an ID3v2.4 tag's unsynchronisation flag
    // stays, which tells TagLib to decode its frames.
    TagLib::ByteVector tag("ID3", 3);
    tag.append(char(version));
    tag.append('\0');
    tag.append(version == 4 && header.unsynchronisation() ? char(0x80) : '\0');
    // Padding after the frames, as a save leaves it: the last frame is then never at the end.
    const TagLib::ByteVector padding(headerSize, '\0');
    tag.append(Id3::SynchData::fromUInt(frames.size() + padding.size()));
    tag.append(frames);
    tag.append(padding);
    auto parsed = std::make_shared<Parsed>(tag);
    Id3FrameFactory::restoreIds(parsed->tag);
    return std::shared_ptr<const Id3::Tag>(parsed, &parsed->tag);
}

} // namespace Id3StagedFrames
