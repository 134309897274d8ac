#include "Id3Containers.h"

#include <taglib/id3v2header.h>
#include <taglib/trueaudiofile.h>

bool saveTrueAudio(TagLib::TrueAudio::File &file, TagLib::ID3v2::Version version)
{
    if (!file.save())
        return false;
    TagLib::ID3v2::Tag *tag = file.ID3v2Tag(false);
    if (version == TagLib::ID3v2::v4 || !tag || tag->isEmpty())
        return true;
    // TagLib writes the tag at the start of the file (where it reads one); the writes of a save reach
    // the disk together, so the file never holds the ID3v2.4 one.
    file.seek(0);
    const TagLib::ByteVector head = file.readBlock(TagLib::ID3v2::Header::size());
    if (!head.startsWith(TagLib::ID3v2::Header::fileIdentifier()))
        return false;
    const TagLib::ID3v2::Header written(head);
    file.insert(tag->render(TagLib::ID3v2::v3), 0, written.completeTagSize());
    return true;
}
