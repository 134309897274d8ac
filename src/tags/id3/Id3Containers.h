#pragma once

// Part of the TagLib wrapper: included only by the TagLib back-ends' sources.
#include "Id3FrameFactory.h"

#include <taglib/aifffile.h>
#include <taglib/id3v2tag.h>
#include <taglib/wavfile.h>

#include <type_traits>

namespace TagLib::TrueAudio {
class File;
}

// TagLib's AIFF and WAV file classes with their ID3v2 chunk read through Id3FrameFactory, as every
// container's ID3v2 tag is read: TagLib 1.13's own classes take no frame factory, and its default
// one mangles a podcast feed address and drops an ID3v2.3 tag's RVAD, EQUA, TRDA and TSIZ frames.
// The chunk TagLib read (the first "ID3 " or "id3 " one) is read again and its frames take the
// place of those in the tag the file class owns and saves.
template <class RiffFile> class Id3ChunkFile final : public RiffFile {
public:
    explicit Id3ChunkFile(TagLib::IOStream *stream)
        : RiffFile(stream, true, TagLib::AudioProperties::Fast)
    {
        if (this->isValid() && this->hasID3v2Tag())
            readId3Chunk();
    }

private:
    TagLib::ID3v2::Tag *id3() const
    {
        if constexpr (std::is_same_v<RiffFile, TagLib::RIFF::WAV::File>)
            return this->ID3v2Tag();
        else
            return this->tag();
    }

    void readId3Chunk()
    {
        for (unsigned int i = 0; i < this->chunkCount(); ++i) {
            const TagLib::ByteVector name = this->chunkName(i);
            if (name != "ID3 " && name != "id3 ")
                continue;
            TagLib::ID3v2::Tag read(this, this->chunkOffset(i), Id3FrameFactory::instance());
            Id3FrameFactory::restoreIds(read);
            Id3FrameFactory::replaceFrames(*id3(), read);
            return;
        }
    }
};

using AiffFile = Id3ChunkFile<TagLib::RIFF::AIFF::File>;
using WavFile = Id3ChunkFile<TagLib::RIFF::WAV::File>;

// Saves a TrueAudio file with its ID3v2 tag in `version`: TagLib 1.13 writes only ID3v2.4 there,
// so an ID3v2.3 tag is put in the place of the one it wrote (within the same save).
bool saveTrueAudio(TagLib::TrueAudio::File &file, TagLib::ID3v2::Version version);
