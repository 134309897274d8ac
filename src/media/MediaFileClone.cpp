#include "MediaFile.h"

#include "fields/Fields.h"

CMediaFile *CMediaFile::CloneTo(const QString &path, const QString &extension) const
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
        if (!value.isEmpty() || !clone->GetField(row).isEmpty())
            clone->SetField(row, value);
    }
    // Set at once: the clone is nobody's listed file, so no queue may hold it.
    if (const CSmartBuffer picture = GetPicture(); !picture.isEmpty())
        clone->SetPicture(picture, true);
    return clone;
}
