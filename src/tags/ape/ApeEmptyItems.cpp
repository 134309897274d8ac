#include "ApeEmptyItems.h"

#include <taglib/apeitem.h>
#include <taglib/apetag.h>
#include <taglib/tfile.h>

#include <algorithm>

namespace {

// The footer (and the header, the same 32 bytes): "APETAGEX", version, size of the items and the
// footer, item count, flags, reserved; numbers little-endian.
constexpr long kFooterSize = 32;
constexpr unsigned int kSizeAt = 12;
constexpr unsigned int kCountAt = 16;
constexpr unsigned int kFlagsAt = 20;
constexpr unsigned int kHasHeader = 0x80000000u;
constexpr long kId3v1Size = 128;

} // namespace

namespace ApeEmptyItems {

bool held(const TagLib::APE::Tag &tag)
{
    const TagLib::APE::ItemListMap &items = tag.itemListMap();
    return std::any_of(items.begin(), items.end(), [](const auto &item) { return item.second.isEmpty(); });
}

bool writeAfterSave(TagLib::File &file, const TagLib::APE::Tag &tag)
{
    TagLib::ByteVector items;
    for (const auto &[upperKey, item] : tag.itemListMap()) {
        if (!item.isEmpty())
            continue;
        // A value of no bytes, the item's flags (its kind, read-only), its key as written.
        items.append(TagLib::ByteVector::fromUInt(0, false));
        items.append(
            TagLib::ByteVector::fromUInt((unsigned(item.type()) << 1) | (item.isReadOnly() ? 1 : 0), false));
        items.append(item.key().data(TagLib::String::Latin1));
        items.append('\0');
    }
    if (items.isEmpty())
        return true;
    long end = file.length();
    if (end >= kId3v1Size + kFooterSize) {
        file.seek(end - kId3v1Size);
        if (file.readBlock(3) == "TAG")
            end -= kId3v1Size;
    }
    if (end < kFooterSize)
        return false;
    file.seek(end - kFooterSize);
    const TagLib::ByteVector footer = file.readBlock(kFooterSize);
    // The library counted every item of the tag, the empty ones too.
    if (footer.size() != kFooterSize || !footer.startsWith("APETAGEX") ||
        footer.toUInt(kCountAt, false) != tag.itemListMap().size())
        return false;
    const long tagSize = long(footer.toUInt(kSizeAt, false));
    const bool hasHeader = footer.toUInt(kFlagsAt, false) & kHasHeader;
    const long headerAt = end - tagSize - kFooterSize;
    if (tagSize < kFooterSize || (hasHeader && headerAt < 0))
        return false;
    if (hasHeader) {
        file.seek(headerAt);
        if (!file.readBlock(8).startsWith("APETAGEX"))
            return false;
    }
    const TagLib::ByteVector newSize = TagLib::ByteVector::fromUInt(unsigned(tagSize) + items.size(), false);
    file.insert(items, static_cast<unsigned long>(end - kFooterSize), 0);
    file.seek(end - kFooterSize + long(items.size()) + kSizeAt);
    file.writeBlock(newSize);
    if (hasHeader) {
        file.seek(headerAt + kSizeAt);
        file.writeBlock(newSize);
    }
    return true;
}

} // namespace ApeEmptyItems
