/*
 * Maps the four menu items to copy modes and copies a chosen source's attributes into the other
 * selected files.
 */
#include "CloneTag.h"

#include "media/MediaFile.h"

namespace CloneTag {

QStringList modeTexts()
{
    return {QStringLiteral("Clone entire tag"), QStringLiteral("Don't copy attributes if source is empty"),
            QStringLiteral("Don't copy attributes if destination is already set"),
            QStringLiteral("Copy album-specific attributes only (Album, Artist, Year, Genre, Artwork)")};
}

uint32_t modeOf(int item)
{
    // The four-letter codes "all", "nemp", "nrep" and "albm".
    static constexpr uint32_t modes[] = {0x00616C6C, 0x6E656D70, 0x6E726570, 0x616C626D};
    // Items outside 1 to 4 give 0, which apply takes as nothing to do.
    return item >= 1 && item <= 4 ? modes[item - 1] : 0;
}

int apply(CMediaFile *source, const std::vector<CMediaFile *> &selection, int item)
{
    const uint32_t mode = modeOf(item);
    if (!source || mode == 0)
        return 0;
    int copied = 0;
    for (CMediaFile *file : selection) {
        if (file == source)
            continue;
        if (source->CopyFieldsTo(file, mode))
            ++copied;
        // Views are updated for every file tried, even when CopyFieldsTo returned false; only
        // successful copies are counted.
        file->UpdateViews();
    }
    return copied;
}

} // namespace CloneTag
