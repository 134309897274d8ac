/*
 * Reaches the APE and ID3v1 tags of a Monkey's Audio or Musepack file through the matching TagLib
 * file class, chosen by format(), and records which of the two the file holds.
 */
#include "TagApe.h"

#include "fields/Fields.h"

#include <taglib/apefile.h>
#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpcfile.h>

CTag_Ape::CTag_Ape(TagOwner *owner, TagLibFormat format)
    : CTag_TagLib(owner, format, TagKindApe)
{}

CTag_Ape::Tags CTag_Ape::tags(bool create)
{
    // With no file the Tags comes back default-constructed; create only ever makes the APE tag,
    // and the ID3v1 tag is looked up but never made here.
    Tags t;
    TagLib::File *f = file();
    if (!f)
        return t;
    if (format() == TagLibFormat::Mpc) {
        auto *mpc = static_cast<TagLib::MPC::File *>(f);
        t.ape = mpc->APETag(create);
        t.legacy = mpc->ID3v1Tag(false);
    } else {
        auto *ape = static_cast<TagLib::APE::File *>(f);
        t.ape = ape->APETag(create);
        t.legacy = ape->ID3v1Tag(false);
    }
    return t;
}

bool CTag_Ape::ReadTagInfo()
{
    TagLib::File *f = file();
    bool ape = false;
    bool id3v1 = false;
    if (format() == TagLibFormat::Mpc) {
        auto *mpc = static_cast<TagLib::MPC::File *>(f);
        // An APE tag that is present but holds no item counts as absent, so presence reports only
        // a tag with content.
        ape = mpc->hasAPETag() && mpc->APETag(false) && !mpc->APETag(false)->isEmpty();
        id3v1 = mpc->hasID3v1Tag();
    } else {
        auto *file = static_cast<TagLib::APE::File *>(f);
        ape = file->hasAPETag() && file->APETag(false) && !file->APETag(false)->isEmpty();
        id3v1 = file->hasID3v1Tag();
    }
    m_presence = (ape ? PresenceApe : 0) | (id3v1 ? PresenceId3v1 : 0);
    updateOwnerFlags();
    return true;
}

CTag_TagLib::Strip CTag_Ape::StripTags()
{
    // Forgets the tags in memory; the save removes them from the file.
    if (format() == TagLibFormat::Mpc)
        static_cast<TagLib::MPC::File *>(file())->strip();
    else
        static_cast<TagLib::APE::File *>(file())->strip();
    return Strip::SaveNext;
}
