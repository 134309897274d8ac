/*
 * Checks the static attribute table g_Fields and the helpers around it against fixed expectations:
 * exact keyword lookup and uniqueness, the display-order index, flag totals, the order in which
 * menus meet categories, the tag keys each format stores, which tag kinds support a row, genre
 * names, and how presets store their attribute by keyword and read it back. Most tests walk every
 * row from 0 to kFieldCount, or a table of cases, under SCOPED_TRACE so a failure names its row.
 * The two anonymous helpers map a row to its category pointer and that pointer to a position in
 * g_FieldCategories. Both preset tests call RegisterFieldKeywords before storing and loading.
 */
#include "fields/Fields.h"
#include "../settings/MemoryStream.h"
#include "settings/Archive.h"
#include "settings/Preset.h"

#include <gtest/gtest.h>

#include <QSet>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Gives the raw Category pointer, which may be null; row 0 is checked for exactly that further
// down.
const char *categoryOf(int row)
{
    return g_Fields[row].Category;
}

// Compares pointers, not text: a category string equal to an entry but stored elsewhere gives -1,
// so a match also proves the row shares the list's own string. Only the first ten entries of
// g_FieldCategories are searched.
int categoryIndex(const char *category)
{
    for (int i = 0; i < 10; ++i) {
        if (category == g_FieldCategories[i])
            return i;
    }
    return -1;
}

} // namespace

// Each valid keyword maps to its row, and every miss maps to row 0, whether it differs by case, by
// a surrounding blank, as a prefix, as a longer word or as empty text.
TEST(Fields, KeywordLookupIsExactAndCaseSensitive)
{
    struct Case {
        const char *keyword;
        int row;
    };
    const Case cases[] = {
        {"self", 123},    {"track", 1},      {"band", 25},  {"lyrics", 107}, {"temp2", 99},
        {"reltime", 114}, {"sortshow", 122}, {"TRACK", 0},  {"Track", 0},    {"Artist", 0},
        {"", 0},          {"track ", 0},     {" track", 0}, {"tra", 0},      {"trackx", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.keyword);
        EXPECT_EQ(FindFieldByKeyword(QString::fromLatin1(c.keyword)), c.row);
    }
}

// Rows FieldNone and FieldWmTrack must have no keyword. Every other row needs a distinct keyword
// that FindFieldByKeyword maps back to the same row, so the set should end with kFieldCount - 2
// entries.
TEST(Fields, EveryKeywordIsUniqueAndRoundTrips)
{
    QSet<QString> seen;
    for (int row = 0; row < kFieldCount; ++row) {
        SCOPED_TRACE(row);
        const char *keyword = GetFieldKeyword(row);
        // EXPECT_EQ on two char pointers compares addresses, so GetFieldKeyword must hand out the
        // table's own pointer.
        EXPECT_EQ(keyword, g_Fields[row].Keyword);
        if (row == FieldNone || row == FieldWmTrack) {
            EXPECT_EQ(keyword, nullptr);
            continue;
        }
        ASSERT_NE(keyword, nullptr);
        const QString text = QString::fromLatin1(keyword);
        EXPECT_FALSE(seen.contains(text)) << keyword;
        seen.insert(text);
        EXPECT_EQ(FindFieldByKeyword(text), row);
        // A keyword that reached an invisible row would name an attribute the user cannot see.
        EXPECT_TRUE(g_Fields[row].IsVisible);
    }
    EXPECT_EQ(seen.size(), kFieldCount - 2);
    // Rows just outside the table on either side must give null rather than read past its end.
    EXPECT_EQ(GetFieldKeyword(-1), nullptr);
    EXPECT_EQ(GetFieldKeyword(kFieldCount), nullptr);
}

// Each DisplayOrder must be below kFieldCount and used only once; with kFieldCount rows that makes
// the orders a permutation, and g_FieldIndexByOrder must be its inverse.
TEST(Fields, DisplayOrderIsAPermutationAndIndexedByOrder)
{
    std::vector<int> rowAtOrder(kFieldCount, -1);
    for (int row = 0; row < kFieldCount; ++row) {
        SCOPED_TRACE(row);
        const int order = g_Fields[row].DisplayOrder;
        // ASSERT rather than EXPECT, so an order that is too large stops the test before it
        // indexes rowAtOrder.
        ASSERT_LT(order, kFieldCount);
        EXPECT_EQ(rowAtOrder[order], -1) << "order " << order << " used twice";
        rowAtOrder[order] = row;
        EXPECT_EQ(g_FieldIndexByOrder[order], row);
    }
    // Display order differs from row order.
    EXPECT_EQ(g_FieldIndexByOrder[32], 116);
    EXPECT_EQ(g_FieldIndexByOrder[122], 107);
    EXPECT_EQ(g_FieldIndexByOrder[78], 108);
    EXPECT_EQ(g_FieldIndexByOrder[123], 123);
}

// Totals of four flags over the whole table; a row that gains or loses any of these flags changes
// one of the numbers.
TEST(Fields, FlagCounts)
{
    int extended = 0, visible = 0, writable = 0, column = 0;
    for (const FieldDef &field : g_Fields) {
        extended += field.IsExtended;
        visible += field.IsVisible;
        writable += field.IsWritable;
        column += field.IsColumn;
    }
    EXPECT_EQ(extended, 92);
    EXPECT_EQ(visible, 122);
    EXPECT_EQ(writable, 102);
    EXPECT_EQ(column, 117);
}

TEST(Fields, MenusMeetCategoriesInTheirOrder)
{
    // Attribute menus open one popup per category in order of first appearance; Sorting comes
    // before Distribution there although the category list names them the other way round.
    std::vector<int> firstSeen;
    // Walks the rows in display order, skips invisible ones and records each category index the
    // first time it appears.
    for (int order = 0; order < kFieldCount; ++order) {
        const int row = g_FieldIndexByOrder[order];
        if (!g_Fields[row].IsVisible)
            continue;
        const int category = categoryIndex(categoryOf(row));
        // ASSERT, so that -1 never enters firstSeen.
        ASSERT_GE(category, 0) << "row " << row << " does not point into the category list";
        if (std::find(firstSeen.begin(), firstSeen.end(), category) == firstSeen.end())
            firstSeen.push_back(category);
    }
    // The 7 before the 6 is the swap of Sorting and Distribution.
    const std::vector<int> expected = {0, 1, 2, 3, 4, 5, 7, 6, 8, 9};
    EXPECT_EQ(firstSeen, expected);
    EXPECT_EQ(categoryOf(0), nullptr);
    EXPECT_EQ(categoryIndex(categoryOf(24)), 2); // Facts, though never shown
}

TEST(Fields, RowsAndKeysAsStored)
{
    // The enum values index the actual array built for each case, so their order must match the
    // seven FieldDef members listed there.
    enum Column { Name, Example, Id3, Wm, Ape, Vorbis, Mp4 };
    struct Case {
        int row;
        Column column;
        const char *expected; // null: the format cannot store the attribute
    };
    const Case cases[] = {
        {1, Vorbis, "TRACKNUMBER"},
        {2, Mp4, "\xA9nam"},
        {3, Mp4, "\251ART"}, // \251 is \xA9, written so the hex escape stops
        {6, Vorbis, "DATE"},
        {6, Mp4, "\251day"},
        {5, Wm, "WM/GenreID"},
        {17, Name, "File Size"},
        {68, Name, "File Size"},
        {11, Example, "c:\\My Music\\Singles"},
        {22, Mp4, "----:com.apple.iTunes:SUBTITLE"},
        {23, Id3, nullptr},
        {24, Wm, "WM/Track"},
        {25, Id3, "TPE2"},
        {25, Ape, "ALBUM ARTIST"},
        {25, Vorbis, "ALBUMARTIST"},
        {26, Ape, "MIXARTIST"},
        {36, Id3, "TDOR"},
        {42, Mp4, "tmpo"},
        {45, Vorbis, "ORGANIZATION"},
        {45, Ape, "PUBLISHER"},
        {54, Vorbis, "LOCATION"},
        {55, Mp4, "disk"},
        {55, Ape, "DISC"},
        {87, Ape, "BIBLIOGRAPHY"},
        {87, Vorbis, "CONTACT"},
        {87, Mp4, nullptr},
        {88, Example, "https://www.example.com/"},
        {97, Example, "https://www.example.com/"},
        {107, Id3, "USLT"},
        {107, Mp4, "\xA9lyr"},
        {111, Id3, "TSST"},
        {114, Id3, "TDRC"},
        {118, Id3, "TPRO"},
        {122, Mp4, "sosn"},
        {123, Name, "(Self)"},
        {0, Name, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " column " << c.column);
        const FieldDef &f = g_Fields[c.row];
        const char *const actual[] = {f.Name,   f.Example,   f.Id3Frame, f.WmAttribute,
                                      f.ApeKey, f.VorbisKey, f.Mp4Item};
        // A null expectation checks that the format has no key at all. Otherwise the texts are
        // compared byte by byte.
        if (!c.expected) {
            EXPECT_EQ(actual[c.column], nullptr);
        } else {
            EXPECT_STREQ(actual[c.column], c.expected);
        }
    }
}

TEST(Fields, SharedSlotsStayShared)
{
    // Tags have one slot for each pair; the back-ends rely on it when reading either attribute.
    EXPECT_STREQ(g_Fields[113].Id3Frame, "TDRC");
    EXPECT_STREQ(g_Fields[114].Id3Frame, "TDRC");
    EXPECT_STREQ(g_Fields[64].Mp4Item, "\xA9too");
    EXPECT_STREQ(g_Fields[65].Mp4Item, "\xA9too");
}

// For every row, an ID3 frame must be exactly four capital letters or digits. An MP4 item must be
// either a freeform key with text after the full prefix or a four-byte atom.
TEST(Fields, KeysHaveTheirFormatsShape)
{
    const std::string freeform = "----:com.apple.iTunes:";
    for (int row = 0; row < kFieldCount; ++row) {
        SCOPED_TRACE(row);
        const FieldDef &f = g_Fields[row];
        if (f.Id3Frame) {
            // ASSERT, so the loop below never reads past a shorter string.
            ASSERT_EQ(std::strlen(f.Id3Frame), 4u);
            for (int i = 0; i < 4; ++i) {
                const char ch = f.Id3Frame[i];
                EXPECT_TRUE((ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9')) << f.Id3Frame;
            }
        }
        if (f.Mp4Item) {
            const std::string item = f.Mp4Item;
            // rfind with start 0 only matches at position 0, so this is a prefix test.
            if (item.rfind("----:", 0) == 0) {
                EXPECT_TRUE(item.size() > freeform.size() && item.rfind(freeform, 0) == 0) << item;
            } else {
                EXPECT_EQ(item.size(), 4u) << item; // the copyright sign is one byte
            }
        }
        // Computed attributes live in no tag.
        if (categoryOf(row) == g_FieldCategories[1]) {
            EXPECT_TRUE(!f.Id3Frame && !f.WmAttribute && !f.ApeKey && !f.VorbisKey && !f.Mp4Item);
        }
    }
}

// Rows 8 and 107 accept every kind tried, including the unnamed values 0 and 999. Row 31 accepts
// TagKindVirtual alone among the kinds tried. Other rows, such as 1, 108 and 38, accept only some
// of the named kinds.
TEST(Fields, SupportedByTagKind)
{
    struct Case {
        int row;
        uint32_t kind;
        bool expected;
    };
    const Case cases[] = {
        {8, TagKindId3v2, true},
        {8, TagKindOther, true},
        {8, 999, true},
        {107, TagKindId3v1, true},
        {107, 0, true},
        {107, 999, true},
        {1, TagKindOther, false},
        {1, TagKindId3v1, false},
        {1, TagKindId3v2, true},
        {2, TagKindOther, true},
        {7, TagKindId3v1, true},
        {108, TagKindOther, false},
        {108, TagKindXiph, true},
        {108, TagKindWindowsMedia, false},
        {39, TagKindWindowsMedia, true},
        {38, TagKindWindowsMedia, false},
        {38, TagKindApe, true},
        {42, TagKindMp4, true},
        {44, TagKindMp4, false},
        {31, TagKindVirtual, true},
        {31, 0, false},
        {31, 999, false},
        {24, TagKindWindowsMedia, true},
        {24, TagKindId3v2, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << "row " << c.row << " kind " << c.kind);
        EXPECT_EQ(FieldSupportedByTagKind(c.row, c.kind), c.expected);
    }
}

// Numbers outside the table, here 148, 255 and -1, give an empty name. Names are compared exactly,
// so the spelling and the trailing blank of 141 are part of the expectation.
TEST(Fields, GenreNames)
{
    struct Case {
        int number;
        const char *name;
    };
    const Case cases[] = {
        {0, "Blues"},
        {17, "Rock"},
        {67, "Psychadelic"},
        {127, "Drum & Bass"},
        {141, "Christian Rock "},
        {147, "Synthpop"},
        {148, ""},
        {255, ""},
        {-1, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.number);
        EXPECT_EQ(GetGenreName(c.number), QString::fromLatin1(c.name));
    }
}

// Builds a root with three children, stores it, checks that the keywords appear in the bytes, then
// loads the bytes into a fresh preset and checks the row of each child.
TEST(Fields, PresetsStoreAttributesByKeyword)
{
    RegisterFieldKeywords();
    Presets::PPtr root, band, self, none;
    Presets::CreatePreset(root, 0, 0, "", 0, "Root", "");
    Presets::CreatePreset(band, 1, 0, "<artist>", 25, "Band", "");
    Presets::CreatePreset(self, 1, 0, "<self>", FieldSelf, "Self", "");
    Presets::CreatePreset(none, 1, 0, "", FieldWmTrack, "No keyword", "");
    root->m_children.append(band);
    root->m_children.append(self);
    root->m_children.append(none);

    const QByteArray bytes = storeToBytes([&](Settings::Archive &ar) { root->Serialize(ar); });
    // A one-byte length of 4 followed by the letters. The literal is split so that the hex escape
    // stops after 4, and the length 5 is passed because the text is not zero-terminated.
    EXPECT_TRUE(bytes.contains(QByteArray("\x04"
                                          "band",
                                          5)));
    EXPECT_TRUE(bytes.contains(QByteArray("\x04"
                                          "self",
                                          5)));

    Presets::PPtr loaded(new Presets::Preset);
    MemoryStream stream(bytes);
    Settings::Archive ar(stream, Settings::Archive::Mode::Load);
    loaded->Serialize(ar);
    // ASSERT, so the indexing below never runs on a short list.
    ASSERT_EQ(loaded->m_children.size(), 3);
    EXPECT_EQ(loaded->m_children[0]->m_field, 25);
    EXPECT_EQ(loaded->m_children[1]->m_field, 123);
    EXPECT_EQ(loaded->m_children[2]->m_field, 0); // a row without a keyword cannot be stored
}

TEST(Fields, PresetWithUnknownKeywordLoadsWithoutAttribute)
{
    RegisterFieldKeywords();
    Presets::PPtr node;
    Presets::CreatePreset(node, 1, 0, "", 0, "Old", "");
    QByteArray bytes = storeToBytes([&](Settings::Archive &ar) { node->Serialize(ar); });
    // Patch the empty keyword into "Band", which differs from "band" only by case.
    // Name, comment, expression, keyword, then the type 1.
    const QByteArray emptyKeyword("\x03Old\x00\x00\x00\x01", 8);
    const auto at = bytes.indexOf(emptyKeyword);
    ASSERT_GE(at, 0);
    // In the pattern, offsets 0 to 3 hold the name with its length and 4 and 5 hold the empty
    // comment and expression, so at + 6 is the single zero byte of the empty keyword. It is
    // replaced by a length-prefixed keyword.
    bytes.replace(at + 6, 1,
                  QByteArray("\x04"
                             "Band",
                             5));
    Presets::PPtr loaded(new Presets::Preset);
    MemoryStream stream(bytes);
    Settings::Archive ar(stream, Settings::Archive::Mode::Load);
    loaded->Serialize(ar);
    EXPECT_EQ(loaded->m_name, QStringLiteral("Old"));
    // The case-sensitive lookup misses "Band", so the preset keeps its name but loads with row 0.
    EXPECT_EQ(loaded->m_field, 0);
}
