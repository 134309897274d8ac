#include "TagXiph.h"

#include "fields/Fields.h"
#include "tags/taglib/ReopenableStream.h"

#include <taglib/flacfile.h>
#include <taglib/id3v1tag.h>
#include <taglib/oggfile.h>
#include <taglib/oggpageheader.h>
#include <taglib/xiphcomment.h>

#include <algorithm>
#include <cstdint>

CTag_Xiph::CTag_Xiph(TagOwner *owner, TagLibFormat format)
    : CTag_TagLib(owner, format, TagKindXiph)
    , m_requested(format)
{}

TagLibFormat CTag_Xiph::formatToOpen()
{
    if (m_requested != TagLibFormat::Ogg)
        return m_requested;
    // The first packet of an Ogg stream names its codec.
    ReopenableStream *s = stream();
    s->seek(0);
    const TagLib::ByteVector head = s->readBlock(27 + 255 + 8);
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
        auto *flac = static_cast<TagLib::FLAC::File *>(f);
        // A FLAC file without a comment block gets one in memory; a save writes it.
        t.xiph = flac->xiphComment(true);
        t.flac = flac;
        t.legacy = flac->ID3v1Tag(false);
    } else {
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

namespace {

// How many header packets come before the audio of an Ogg stream of that format (its first
// packet given); 0 when it cannot be told.
int headerPackets(TagLibFormat format, const TagLib::ByteVector &first)
{
    switch (format) {
    case TagLibFormat::OggVorbis:
        return 3; // identification, comment, setup
    case TagLibFormat::OggOpus:
        return 2; // head, tags
    case TagLibFormat::OggSpeex:
        // header, comment, and the extra headers the header counts
        return first.size() >= 80 ? 2 + int(std::min(first.toUInt(76, false), 64u)) : 0;
    case TagLibFormat::OggFlac:
        // the mapping header counts the metadata blocks' packets after it
        return first.size() >= 9 ? 1 + first.toUShort(7, true) : 0;
    default:
        return 0;
    }
}

// Where the audio of an Ogg file's first logical stream begins: after the page on which its
// header packets end (its first audio packet begins a page of its own). 0 when the pages cannot
// be followed that far.
long audioStart(TagLib::IOStream &s, int headers)
{
    constexpr int kMaxPages = 100'000; // a cover of some hundred megabytes
    s.seek(0);
    uint32_t serial = 0;
    int ended = 0;
    long pos = 0;
    for (int page = 0; page < kMaxPages; ++page) {
        s.seek(pos);
        const TagLib::ByteVector head = s.readBlock(27);
        if (head.size() < 27 || !head.startsWith("OggS"))
            return 0;
        const uint32_t pageSerial = head.toUInt(14, false);
        if (page == 0)
            serial = pageSerial;
        const unsigned segments = static_cast<unsigned char>(head[26]);
        const TagLib::ByteVector table = s.readBlock(segments);
        if (table.size() < segments)
            return 0;
        long body = 0;
        for (unsigned i = 0; i < segments; ++i) {
            const unsigned lacing = static_cast<unsigned char>(table[i]);
            body += lacing;
            ended += pageSerial == serial && lacing < 255 ? 1 : 0;
        }
        pos += 27 + long(segments) + body;
        if (ended >= headers)
            return pos;
    }
    return 0;
}

} // namespace

void CTag_Xiph::audioFigures(int &kbps, int &seconds)
{
    auto *ogg = dynamic_cast<TagLib::Ogg::File *>(file());
    const TagLib::AudioProperties *p = ogg ? ogg->audioProperties() : nullptr;
    if (!p)
        return;
    long long lengthMs = p->lengthInMilliseconds();
    if (lengthMs <= 0 && format() == TagLibFormat::OggFlac && p->sampleRate() > 0) {
        // FFmpeg writes the stream header of Ogg FLAC before it knows the length, and leaves its
        // count of samples 0; the last page's position counts them, as for the other Ogg codecs.
        const TagLib::Ogg::PageHeader *last = ogg->lastPageHeader();
        const long long samples = last ? last->absoluteGranularPosition() : 0;
        if (samples > 0) {
            lengthMs = samples * 1000 / p->sampleRate();
            seconds = int(std::min<long long>(samples / p->sampleRate(), INT32_MAX));
        }
    }
    if (lengthMs <= 0)
        return;
    // TagLib takes the file's bytes but for its header packets over the length, counting the Ogg
    // pages that carry a comment: a cover of megabytes in it then counts as audio.
    const int headers = headerPackets(format(), ogg->packet(0));
    const long start = headers > 0 ? audioStart(*stream(), headers) : 0;
    const long length = ogg->length();
    if (start <= 0 || start >= length)
        return;
    kbps = int((long long)(length - start) * 8 / lengthMs);
}
