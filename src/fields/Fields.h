#pragma once

#include <QString>

#include <cstdint>

// The attribute table: one row per tag attribute or computed file property. The row index is the
// attribute code everywhere (value caches, back-ends, expressions, list columns); settings store
// row indexes and presets store keywords, so neither rows nor keywords ever change. The table is
// constant data, readable from every thread without a lock.

// Tag kinds of the back-ends; also the kinds FieldSupportedByTagKind answers for.
enum TagKind : uint32_t {
    TagKindId3v2 = 1,
    TagKindWindowsMedia = 2,
    TagKindMp4 = 4,
    TagKindApe = 8,
    TagKindXiph = 16,
    TagKindOther = 32,
    TagKindVirtual = 255,
    TagKindId3v1 = 256,
};

struct FieldDef {
    const char *Name;        // display name ("" for row 0)
    const char *Example;     // sample value for the expression editor, or null
    const char *Category;    // one of g_FieldCategories (compared by pointer), or null for row 0
    const char *Keyword;     // name in expressions and stored presets, or null (rows 0 and 24)
    const char *Id3Frame;    // four-character ID3v2 frame id, or null
    const char *WmAttribute; // Windows Media attribute name, or null
    const char *ApeKey;      // APE item key, or null
    const char *VorbisKey;   // Xiph comment field name, or null
    const char *Mp4Item;     // MP4 item code (Latin-1, "\xA9" for the copyright sign), or
                             // "----:mean:name" for a freeform item, or null
    uint8_t IsExtended;      // shown on the extended-attributes page
    uint8_t IsVisible;       // offered to the user; a keyword of an invisible row is unknown
    uint8_t IsWritable;      // can be given a value
    uint8_t IsColumn;        // offered as a file-list column
    uint16_t DisplayOrder;   // position in menus; a permutation of 0 to 123
};

constexpr int kFieldCount = 124;

// Rows the program names directly.
enum FieldRow : uint8_t {
    FieldNone = 0,
    FieldTrack = 1,
    FieldTitle = 2,
    FieldArtist = 3,
    FieldAlbum = 4,
    FieldGenre = 5,
    FieldYear = 6,
    FieldComment = 7,
    FieldFileName = 8,
    FieldFolder = 9,
    FieldFolderUp = 10,
    FieldLocation = 11,
    FieldLength = 12,
    FieldBitrate = 13,
    FieldSampleRate = 14,
    FieldChannels = 15,
    FieldExtension = 16,
    FieldFileSize = 17,
    FieldTimeModified = 18,
    FieldTimeCreated = 19,
    FieldTimeAccessed = 20,
    FieldFileAttributes = 21,
    FieldWmTrack = 24,
    FieldTemp = 98,
    FieldTemp2 = 99,
    FieldMarker = 100,
    FieldTimeNow = 101,
    FieldTotal = 102,
    FieldFeatures = 103,
    FieldListPos = 104,
    FieldSelCount = 105,
    FieldSelOrder = 106,
    FieldLyrics = 107,
    FieldSelf = 123,
};

extern const FieldDef g_Fields[kFieldCount];
// Display order -> row index.
extern const uint8_t g_FieldIndexByOrder[kFieldCount];
// "Basic", "File Info", "Facts", "Credits", "Original", "Media", "Distribution", "Sorting",
// "Web", "Special".
extern const char *const g_FieldCategories[10];

// The row whose keyword equals `keyword` exactly (case included); 0 for none or unknown.
uint8_t FindFieldByKeyword(const QString &keyword);
// The keyword of a row, or null for rows 0 and 24 and rows outside 0 to 123.
const char *GetFieldKeyword(int row);
// The ID3v1/Winamp genre name of a number, "" above 147.
QString GetGenreName(int number);
// Whether a tag of `kind` can hold the attribute of `row`.
bool FieldSupportedByTagKind(int row, uint32_t kind);
// Registers the keyword mapping with the stored preset trees; called once at start-up.
void RegisterFieldKeywords();
