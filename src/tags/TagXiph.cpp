/*
 * A TagLib back-end for Xiph comments in Ogg and FLAC files. Before the file opens, formatToOpen
 * looks at an Ogg stream's first page to pick the codec class. Once the file is open, tags gathers
 * the comment and, for FLAC, the file and its ID3v1 tag; ReadTagInfo turns these into presence
 * flags and StripTags empties them.
 */
#include "tags/TagXiph.h"

#include "fields/Fields.h"
#include "tags/ReopenableStream.h"

#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/oggfile.h>
#include <taglib/xiphcomment.h>

CTag_Xiph::CTag_Xiph(TagOwner *owner, TagLibFormat format)
    : CTag_TagLib(owner, format, TagKindXiph)
    , m_requested(format)
{}

// Only a generic Ogg request is refined. The first page header is 27 bytes, and byte 26 counts the
// segment-table entries that follow it, so the first packet starts after them; a count of 1 puts
// the codec magic at byte 28. A short or non-Ogg head, or an unknown magic, falls back to Vorbis.
TagLibFormat CTag_Xiph::formatToOpen()
{
    if (m_requested != TagLibFormat::Ogg)
        return m_requested;
    // The first packet of an Ogg stream names its codec.
    ReopenableStream *s = stream();
    s->seek(0);
    const TagLib::ByteVector head = s->readBlock(27 + 255 + 8);
    // Rewinds so that the open which follows reads the stream from its start.
    s->seek(0);
    if (head.size() < 28 || !head.startsWith("OggS"))
        return TagLibFormat::OggVorbis;
    const unsigned int packet = 27 + static_cast<unsigned char>(head[26]);
    const TagLib::ByteVector magic = head.mid(packet, 8);
    if (magic.startsWith("OpusHead"))
        return TagLibFormat::OggOpus;
    if (magic.startsWith("Speex   "))
        return TagLibFormat::OggSpeex;
    if (magic.startsWith("\x7F"
                         "FLAC"))
        return TagLibFormat::OggFlac;
    return TagLibFormat::OggVorbis;
}

CTag_Xiph::Tags CTag_Xiph::tags(bool /*create*/)
{
    Tags t;
    TagLib::File *f = file();
    if (!f)
        return t;
    if (format() == TagLibFormat::Flac) {
        // The Flac format means the opened file is a FLAC::File, so the static cast relies on that
        // pairing.
        auto *flac = static_cast<TagLib::FLAC::File *>(f);
        // A FLAC file without a comment block gets one in memory; a save writes it.
        t.xiph = flac->xiphComment(true);
        t.flac = flac;
        t.legacy = flac->ID3v1Tag(false);
    } else {
        // Null when the opened file's tag is not a Xiph comment, which ReadTagInfo reports as a
        // failure.
        t.xiph = dynamic_cast<TagLib::Ogg::XiphComment *>(f->tag());
    }
    return t;
}

bool CTag_Xiph::ReadTagInfo()
{
    const Tags t = tags(false);
    if (!t.xiph)
        return false;
    m_presence = 0;
    // A comment that holds only pictures still counts as present.
    const bool hasComment = !t.xiph->isEmpty() || !t.xiph->pictureList().isEmpty();
    if (t.flac) {
        if (t.flac->hasXiphComment() && hasComment)
            m_presence |= PresenceXiph;
        m_presence |=
            (t.flac->hasID3v1Tag() ? PresenceId3v1 : 0) | (t.flac->hasID3v2Tag() ? PresenceId3v2 : 0);
    } else if (hasComment) {
        m_presence |= PresenceXiph;
    }
    updateOwnerFlags();
    return true;
}

// Empties the comment in memory and drops the FLAC pictures and ID3 tags; the file changes only
// with the next save.
CTag_TagLib::Strip CTag_Xiph::StripTags()
{
    const Tags t = tags(true);
    if (t.xiph) {
        t.xiph->removeAllFields();
        t.xiph->removeAllPictures();
    }
    if (t.flac) {
        t.flac->removePictures();
        t.flac->strip(TagLib::FLAC::File::ID3v1 | TagLib::FLAC::File::ID3v2);
    }
    return Strip::SaveNext;
}
