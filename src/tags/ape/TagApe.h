#pragma once

#include "tags/taglib/TagLibTag.h"

// The back-end of Monkey's Audio ("ape") and Musepack ("mpc") files: attributes and the cover
// live in the APE tag, made on the first write; an ID3v1 tag the file has is kept in step.
class CTag_Ape final : public CTag_TagLib {
public:
    CTag_Ape(TagOwner *owner, TagLibFormat format);

protected:
    Tags tags(bool create) override;
    bool ReadTagInfo() override;
    Strip StripTags() override;
};
