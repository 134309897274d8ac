#pragma once

#include "tags/taglib/TagLibTag.h"

// The back-end of FLAC and the Ogg formats (Vorbis, Opus, Speex, Ogg FLAC): attributes live in
// the Xiph comment (made for a FLAC file that has none), pictures in FLAC picture blocks or in
// the comment's METADATA_BLOCK_PICTURE fields. An ".ogg" or ".oga" file is opened as the codec
// its first packet names.
class CTag_Xiph final : public CTag_TagLib {
public:
    CTag_Xiph(TagOwner *owner, TagLibFormat format);

protected:
    Tags tags(bool create) override;
    bool ReadTagInfo() override;
    Strip StripTags() override;
    TagLibFormat formatToOpen() override;
    void audioFigures(int &kbps, int &seconds) override;

private:
    TagLibFormat m_requested;
};
