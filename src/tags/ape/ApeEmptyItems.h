#pragma once

namespace TagLib {
class File;
namespace APE {
class Tag;
}
} // namespace TagLib

// TagLib 1.13 writes no APE item with an empty value, yet counts it in the tag's header and
// footer: a save would lose the item and leave a tag claiming more items than it holds. Called
// right after the library's save, within the same save, this writes such items of the tag into
// the tag just written, before its footer, and makes its size right.
namespace ApeEmptyItems {

// Whether the tag holds an item the library does not write.
bool held(const TagLib::APE::Tag &tag);

// Writes the tag's empty items into the APE tag the save left at the end of the file (before an
// ID3v1 tag). False, with nothing written, when the file does not end as the library writes it.
bool writeAfterSave(TagLib::File &file, const TagLib::APE::Tag &tag);

} // namespace ApeEmptyItems
