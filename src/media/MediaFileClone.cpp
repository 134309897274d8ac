#include "MediaFile.h"

#include "MediaServices.h"
#include "UnkeptValues.h"
#include "fields/Fields.h"
#include "tags/Tag.h"

CMediaFile *CMediaFile::CloneTo(const QString &path, const QString &extension, const QString &shownName) const
{
    auto *clone = new CMediaFile(path);
    clone->AddHolder(HolderConverter);
    // The new file may still carry a temporary name: its kind comes from what it will be.
    if (!extension.isEmpty())
        CreateTag(extension, clone);
    if (!clone->ReadTags(true)) {
        clone->RemoveHolder(HolderConverter);
        return nullptr;
    }
    for (int row = FieldTrack; row < kFieldCount; ++row) {
        if (!isTagRow(row) || !g_Fields[row].IsWritable)
            continue;
        const QString value = GetField(row);
        if (value.isEmpty() && clone->GetField(row).isEmpty())
            continue;
        QString why;
        if (!value.isEmpty()) {
            std::lock_guard tagLock(clone->m_tagMutex);
            if (clone->m_tag)
                why = clone->m_tag->FieldRefusal(row);
        }
        if (why.isEmpty()) {
            clone->SetField(row, value);
        } else if (MediaServices::Errors *errors = MediaServices::errors()) {
            errors->notKept(UnkeptValues::sentence(shownName, row, why));
        }
    }
    // Set at once: the clone is nobody's listed file, so no queue may hold it.
    if (const CSmartBuffer picture = GetPicture(); !picture.isEmpty())
        clone->SetPicture(picture, true);
    return clone;
}
