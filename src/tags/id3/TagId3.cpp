#include "TagId3.h"

#include "Id3SaveVersion.h"
#include "Id3StagedFrames.h"
#include "fields/Fields.h"
#include "tags/TagFields.h"
#include "tags/ape/ApeEmptyItems.h"
#include "tags/mpeg/MpegStream.h"
#include "tags/taglib/ReopenableStream.h"

#include <taglib/apetag.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/mpegheader.h>
#include <taglib/mpegproperties.h>
#include <taglib/xingheader.h>

#include <algorithm>
#include <cstring>

namespace {

TagLib::MPEG::File *mpeg(TagLib::File *file)
{
    return static_cast<TagLib::MPEG::File *>(file);
}

QString mpegValueRefusal(const ValueRules &rules, int row, const QString &value, QString *kept)
{
    if (QString why = CTag_TagLib::fieldRefusalOf(TagLibFormat::Mpeg, row); !why.isEmpty())
        return why;
    if (QString why = TagFields::id3v23Refusal(row, rules.keepsVersion4); !why.isEmpty())
        return why;
    // Saved as ID3v2.3 unless the tag as read keeps ID3v2.4 (see SaveFile).
    return TagFields::id3ValueRefusal(row, value, rules.keepsVersion4, kept);
}

} // namespace

CTag_Id3::CTag_Id3(TagOwner *owner)
    : CTag_TagLib(owner, TagLibFormat::Mpeg, TagKindId3v2)
{}

QString CTag_Id3::FieldRefusal(int row) const
{
    if (QString why = CTag_TagLib::FieldRefusal(row); !why.isEmpty())
        return why;
    return TagFields::id3v23Refusal(row, m_keepsVersion4);
}

ValueRules CTag_Id3::valueRules() const
{
    ValueRules rules{&mpegValueRefusal};
    rules.keepsVersion4 = m_keepsVersion4;
    return rules;
}

CTag_Id3::Tags CTag_Id3::tags(bool create)
{
    Tags t;
    if (TagLib::MPEG::File *f = mpeg(file())) {
        t.id3v2 = f->ID3v2Tag(create);
        t.ape = f->hasAPETag() ? f->APETag(false) : nullptr;
        t.legacy = f->ID3v1Tag(false);
    }
    return t;
}

bool CTag_Id3::SaveFile()
{
    TagLib::MPEG::File *f = mpeg(file());
    // An APE tag the file has stays: stripping it would lose what the program does not show
    // (ReplayGain and other keys); its values are kept in step with the ID3v2 tag.
    const int kinds = TagLib::MPEG::File::ID3v1 | TagLib::MPEG::File::ID3v2 |
                      (f->hasAPETag() ? TagLib::MPEG::File::APE : 0);
    TagLib::ID3v2::Tag *tag = f->ID3v2Tag(false);
    const bool version4 = tag && Id3SaveVersion::versionToSave(*tag, m_versionOnDisk, m_keepsVersion4) == 4;
    if (version4)
        Id3SaveVersion::prepareVersion4(*tag);
    if (!f->save(kinds, TagLib::File::StripOthers, version4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3,
                 TagLib::File::Duplicate))
        return false;
    const TagLib::APE::Tag *ape = f->hasAPETag() ? f->APETag(false) : nullptr;
    if (!ape || !ApeEmptyItems::held(*ape))
        return true;
    // The items written after the library's save move what follows them: the parse no longer
    // describes the file.
    m_otherEdits = true;
    return ApeEmptyItems::writeAfterSave(*f, *ape);
}

bool CTag_Id3::SetField(int row, const QString &value)
{
    // Noted after the base has made the parse, which starts with none noted.
    const bool stored = CTag_TagLib::SetField(row, value);
    // A row set many times over in one parse is rare; past a few, the save's read-back parses.
    constexpr size_t kReplayed = 32;
    if (m_edits.size() < kReplayed)
        m_edits.emplace_back(row, value);
    else
        m_otherEdits = true;
    return stored;
}

bool CTag_Id3::SetPicture(const CSmartBuffer &picture, const QString &mimeType)
{
    const bool stored = CTag_TagLib::SetPicture(picture, mimeType);
    m_otherEdits = true;
    return stored;
}

bool CTag_Id3::versionReadsAsSaved(const TagLib::ID3v2::Tag &tag) const
{
    const int saved = tag.header()->majorVersion();
    // Saved as ID3v2.3 from ID3v2.4 only when the whole tag, edits and all, reads back the same.
    if (m_versionOnDisk == 4 && saved == 3)
        return true;
    // Otherwise, where the version read is the version saved (or the tag is new), the frames left
    // alone read back as they did. An ID3v2.3 tag saved as ID3v2.4 is read again.
    return saved == (m_versionOnDisk == 4 ? 4 : 3);
}

bool CTag_Id3::parseReadsAsSaved()
{
    const TagLib::ID3v2::Tag *tag = mpeg(file())->ID3v2Tag(false);
    if (m_otherEdits || !tag || !versionReadsAsSaved(*tag))
        return false;
    if (m_versionOnDisk == 4 && tag->header()->majorVersion() == 3)
        return true;
    return Id3SaveVersion::editsReadBack(*tag, m_edits, int(tag->header()->majorVersion()));
}

bool CTag_Id3::checkedOnStagedTag()
{
    const TagLib::ID3v2::Tag *tag = mpeg(file())->ID3v2Tag(false);
    if (m_otherEdits || !tag || !versionReadsAsSaved(*tag))
        return false;
    // The edited rows and every row that shares a frame with them: the staged frames must read in
    // those as the save's parse does, which then stays (the frames left alone read as before).
    std::vector<const char *> edited;
    for (const auto &edit : m_edits) {
        for (const char *id : TagFields::id3FramesOf(edit.first)) {
            if (id)
                edited.push_back(id);
        }
    }
    std::vector<int> rows;
    for (int row = 1; row < kFieldCount; ++row) {
        for (const char *id : TagFields::id3FramesOf(row)) {
            if (id && std::any_of(edited.begin(), edited.end(),
                                  [id](const char *e) { return std::strcmp(e, id) == 0; })) {
                rows.push_back(row);
                break;
            }
        }
    }
    ReopenableStream *s = stream();
    const Id3StagedFrames::Read read = [s](qint64 pos, qint64 size) { return s->bytesAt(pos, size); };
    const std::shared_ptr<const TagLib::ID3v2::Tag> frames = Id3StagedFrames::read(read, rows);
    if (!frames)
        return false;
    for (int row : rows) {
        QString held, staged;
        TagFields::getId3(*tag, row, held);
        TagFields::getId3(*frames, row, staged);
        if (held != staged)
            return false;
    }
    return passesCheckOnFrames(*frames);
}

bool CTag_Id3::ReadTagInfo()
{
    m_edits.clear();
    m_otherEdits = false;
    TagLib::MPEG::File *f = mpeg(file());
    m_presence = (f->hasID3v1Tag() ? PresenceId3v1 : 0) | (f->hasID3v2Tag() ? PresenceId3v2 : 0) |
                 (f->hasAPETag() ? PresenceApe : 0);
    // After a save, the file object's tag carries the version just written.
    const TagLib::ID3v2::Tag *tag = f->hasID3v2Tag() ? f->ID3v2Tag(false) : nullptr;
    m_versionOnDisk = tag ? int(tag->header()->majorVersion()) : 0;
    m_keepsVersion4 = tag && Id3SaveVersion::keepsVersion4(*tag, m_versionOnDisk);
    updateOwnerFlags();
    return true;
}

CTag_TagLib::Strip CTag_Id3::StripTags()
{
    // Removes the tags from the file at once and frees them.
    return mpeg(file())->strip(TagLib::MPEG::File::AllTags) ? Strip::Written : Strip::Failed;
}

void CTag_Id3::audioFigures(int &kbps, int &seconds)
{
    TagLib::MPEG::File *f = mpeg(file());
    const TagLib::MPEG::Properties *p = f ? f->audioProperties() : nullptr;
    if (!p || p->xingHeader())
        return;
    const long first = f->firstFrameOffset();
    const long last = f->lastFrameOffset();
    if (first < 0 || last < first)
        return;
    const TagLib::MPEG::Header lastFrame(f, last, false);
    const long end = last + (lastFrame.isValid() ? lastFrame.frameLength() : 0);
    ReopenableStream *s = stream();
    const MpegRead read = [s](qint64 pos, qint64 size) { return s->bytesAt(pos, size); };
    MpegStreamFigures figures;
    if (estimateMpegStream(read, first, end, figures)) {
        kbps = figures.kbps;
        seconds = figures.seconds;
    }
}
