#include "expressions/MediaDynamicString.h"

#include "TempDir.h"
#include "fields/Fields.h"
#include "TreeDump.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"

#include <QString>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>

namespace {

using DS = CMediaDynamicString;

// Captures by row as plain strings, so a failed comparison prints readably.
using Captures = std::map<int, std::string>;

Captures plain(const DS::CaptureMap &map)
{
    Captures out;
    for (const auto &[row, text] : map)
        out[row] = text.toStdString();
    return out;
}

// An untagged MP3 under the given name: every basic attribute is missing.
class PatternFile {
public:
    explicit PatternFile(const char *name)
    {
        m_file = CMediaFileMap::instance().GetOrCreate(
            m_dir.copyFixture(QStringLiteral("tone.mp3"), QString::fromUtf8(name) + QStringLiteral(".mp3")));
        EXPECT_NE(m_file, nullptr);
        if (m_file) {
            EXPECT_TRUE(m_file->ReadTags(true));
        }
    }
    ~PatternFile()
    {
        if (m_file)
            CMediaFileMap::instance().RemoveFile(m_file);
    }
    CMediaFile *operator->() const { return m_file; }
    CMediaFile *get() const { return m_file; }

private:
    TempDir m_dir;
    CMediaFile *m_file = nullptr;
};

struct PatternCase {
    const char *pattern;
    const char *fileName;
    bool matches;
    Captures captures;
};

TEST(PatternParse, FileNamesIntoAttributes)
{
    const PatternCase cases[] = {
        // the editor's default pattern: captures are trimmed, an optional part leaves no trace
        {"<artist>- {{?#}<track>-}<title>",
         "Beatles - 01 - Michelle",
         true,
         {{FieldTrack, "01"}, {FieldTitle, "Michelle"}, {FieldArtist, "Beatles"}}},
        {"<artist>- {{?#}<track>-}<title>",
         "Beatles - Michelle",
         true,
         {{FieldTitle, "Michelle"}, {FieldArtist, "Beatles"}}},
        {"<artist>- {{?#}<track>-}<title>", "Michelle", false, {}},
        {"<artist>-{<track>-}<title>",
         "Beatles - 01 - Michelle",
         true,
         {{FieldTrack, "01"}, {FieldTitle, "Michelle"}, {FieldArtist, "Beatles"}}},
        {"<artist>-", "Michelle- ", true, {{FieldArtist, "Michelle"}}},
        // the first "-" ends the title
        {"<title>-<year>", "Rendez-vous - 2000", true, {{FieldTitle, "Rendez"}, {FieldYear, "vous - 2000"}}},
        // forced and optional groups, letter case
        {"Kid{+A|B}", "KidA", true, {}},
        {"Kid{+A|B}", "kidb", true, {}},
        {"Kid{+A|B}", "Kid", false, {}},
        {"Kid{A|B}", "Kid", true, {}},
        {"Kid", "Kidney", true, {}}, // text after a static end is ignored
        // look-ahead and refusal
        {"{?##}<track> <title>", "07 Song", true, {{FieldTrack, "07"}, {FieldTitle, "Song"}}},
        {"{?##}<track> <title>", "7 Song", false, {}},
        {"<artist>{?_:A}<title>", "the band Song", true, {{FieldTitle, "Song"}, {FieldArtist, "the band"}}},
        {"{!The }<artist> - <title>", "Band - Song", true, {{FieldTitle, "Song"}, {FieldArtist, "Band"}}},
        {"{!The }<artist> - <title>", "The Band - Song", false, {}},
        // wildcards
        {"a_b", "a b", true, {}},
        {"a_b", "ab", true, {}},
        {"a_b", "a_b", true, {}},
        {"a_b", "a-b", false, {}},
        {"(<year>) <title>", "[1999] Song", true, {{FieldTitle, "Song"}, {FieldYear, "1999"}}},
        {"<track>:P<title>", "12.Song", true, {{FieldTrack, "12"}, {FieldTitle, "Song"}}},
        {"$$:R<title>", "A1 x", true, {{FieldTitle, "x"}}},
        {":a:A:L:C#", "aBc!7", true, {}},
        {":a", "B", false, {}},
        // "*" takes text for no attribute
        {"* - <title>", "Junk - Song", true, {{0, "Junk"}, {FieldTitle, "Song"}}},
        // a failure keeps what was completed before it
        {"<artist>-<title>-#", "a-b-x", false, {{FieldArtist, "a"}}},
        {"<artist>-#", "a-x", false, {}},
        // adjacent captures: the second is empty
        {"<artist><title>", "AB", true, {{FieldTitle, ""}, {FieldArtist, "AB"}}},
        // only the first name of a list captures; modifiers are ignored
        {"<artist|band#cs:up> - <title>", "x - y", true, {{FieldTitle, "y"}, {FieldArtist, "x"}}},
        // self is the parsed attribute itself
        {"<title>-<self>", "x-y", true, {{FieldTitle, "x"}, {FieldFileName, "y"}}},
    };
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.fileName);
        PatternFile file(c.fileName);
        ASSERT_NE(file.get(), nullptr);
        const DS pattern(QString::fromUtf8(c.pattern), FieldFileName, false);
        DS::CaptureMap map;
        EXPECT_EQ(pattern.MatchAttribute(file.get(), map), c.matches);
        EXPECT_EQ(plain(map), c.captures);

        // Setting: every captured attribute a tag can hold, and nothing else.
        Captures settable;
        for (const auto &[row, text] : c.captures) {
            if (row != 0 && g_Fields[row].IsWritable)
                settable[row] = text;
        }
        const bool changes =
            std::any_of(settable.begin(), settable.end(), [](const auto &p) { return !p.second.empty(); });
        EXPECT_EQ(pattern.ParseAttribute(file.get()), changes);
        for (const int row : {FieldTrack, FieldTitle, FieldArtist, FieldAlbum, FieldYear}) {
            const auto it = settable.find(row);
            EXPECT_EQ(file->GetField(row).toStdString(), it == settable.end() ? "" : it->second)
                << "row " << row;
        }
        EXPECT_EQ(file->GetField(FieldFileName), QString::fromUtf8(c.fileName)); // never renamed by parsing
    }
}

TEST(PatternParse, OtherAttributesAndReadOnlyTargets)
{
    PatternFile file("Band - 3;45");
    ASSERT_NE(file.get(), nullptr);
    const QString length = file->GetField(FieldLength);

    // From the comment into year and album.
    ASSERT_TRUE(file->SetField(FieldComment, QStringLiteral("1999 / Oslo Sessions")));
    const DS fromComment(QStringLiteral("<year>:P<album>"), FieldComment, false);
    EXPECT_TRUE(fromComment.ParseAttribute(file.get()));
    EXPECT_EQ(file->GetField(FieldYear), QStringLiteral("1999"));
    EXPECT_EQ(file->GetField(FieldAlbum), QStringLiteral("Oslo Sessions"));
    EXPECT_EQ(file->GetField(FieldComment), QStringLiteral("1999 / Oslo Sessions"));
    EXPECT_TRUE(file->GetRowState(FieldAlbum) & CMediaFile::StateChanged);

    // The length and the folder are the file's own: read-only targets are captured but never set.
    const DS readOnly(QStringLiteral("<artist> - <len>"), FieldFileName, false);
    EXPECT_TRUE(readOnly.GetFlags() & DS::DSF_PARSERREADONLY);
    DS::CaptureMap map;
    EXPECT_TRUE(readOnly.MatchAttribute(file.get(), map));
    EXPECT_EQ(map[FieldLength], QStringLiteral("3;45"));
    EXPECT_TRUE(readOnly.ParseAttribute(file.get()));
    EXPECT_EQ(file->GetField(FieldArtist), QStringLiteral("Band"));
    EXPECT_EQ(file->GetField(FieldLength), length);
    const DS folder(QStringLiteral("<loc> - <title>"), FieldFileName, false);
    const QString location = file->GetField(FieldLocation);
    EXPECT_TRUE(folder.ParseAttribute(file.get()));
    EXPECT_EQ(file->GetField(FieldLocation), location);
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("3;45"));

    // An empty source text matches nothing and sets nothing.
    const DS fromEmpty(QStringLiteral("<title>"), FieldGenre, false);
    EXPECT_FALSE(fromEmpty.MatchAttribute(file.get(), map));
    EXPECT_FALSE(fromEmpty.ParseAttribute(file.get()));
    // A rendering expression is no pattern.
    const DS rendering(QStringLiteral("<title>"), FieldFileName, true);
    EXPECT_FALSE(rendering.MatchAttribute(file.get(), map));
}

// Wildcards take one whole character and a capture grows by whole characters, so no capture
// ends inside a surrogate pair. Letters outside the BMP are letters, with their letter case; a
// combining mark is a character of its own.
TEST(PatternParse, WholeCharactersOutsideTheBmp)
{
    const PatternCase cases[] = {
        {"<artist>:C<title>", "😀x", true, {{FieldTitle, "x"}, {FieldArtist, ""}}},
        {"<artist>:R<title>", "a😀b", true, {{FieldTitle, "b"}, {FieldArtist, "a"}}},
        {"<artist>:R<title>", "𝐀𝐁-x", true, {{FieldTitle, "x"}, {FieldArtist, "𝐀𝐁"}}},
        {"<artist>:R<title>", "e\u0301😀x", true, {{FieldTitle, "😀x"}, {FieldArtist, "e"}}},
        {"$<title>", "𝐀x", true, {{FieldTitle, "x"}}},
        {":L:L<title>", "𝐀𝐁c", true, {{FieldTitle, "c"}}},
        {":C:C<title>", "𝄞𝄞𝄞", true, {{FieldTitle, "𝄞"}}},
        {":A<title>", "𐐀x", true, {{FieldTitle, "x"}}}, // Deseret capital and small letters
        {":a<title>", "𐐨x", true, {{FieldTitle, "x"}}},
        {":a<title>", "𐐀x", false, {}},
        {"<title>#", "😀😀1", true, {{FieldTitle, "😀😀"}}},
        {"<artist> 𝄞 <title>", "Bach 𝄞 Air", true, {{FieldTitle, "Air"}, {FieldArtist, "Bach"}}},
        {"<artist>:C", "😀", true, {{FieldArtist, ""}}},
        {":C:C", "😀", false, {}},
    };
    PatternFile file("x");
    ASSERT_NE(file.get(), nullptr);
    for (const PatternCase &c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " on " + c.fileName);
        file->SetField(FieldComment, QString::fromUtf8(c.fileName));
        ASSERT_EQ(file->GetField(FieldComment), QString::fromUtf8(c.fileName));
        const DS pattern(QString::fromUtf8(c.pattern), FieldComment, false);
        DS::CaptureMap map;
        EXPECT_EQ(pattern.MatchAttribute(file.get(), map), c.matches);
        EXPECT_EQ(plain(map), c.captures);
        for (const auto &[row, text] : map)
            EXPECT_FALSE(hasLoneSurrogate(text)) << "row " << int(row);
    }
}

// Nested captures that each fail at the end would retry every split of the text; the match
// gives up whole instead of running for hours, and sets nothing.
TEST(PatternParse, HostilePatternGivesUpCleanly)
{
    PatternFile file("x");
    ASSERT_NE(file.get(), nullptr);
    ASSERT_TRUE(file->SetField(FieldComment, QString(3000, QLatin1Char('a'))));
    const DS pattern(QStringLiteral("<artist>{<album>{<title>{<genre>{<year>{<track>q}r}s}t}u}z"),
                     FieldComment, false);
    DS::CaptureMap map;
    EXPECT_FALSE(pattern.MatchAttribute(file.get(), map));
    EXPECT_TRUE(map.empty());
    EXPECT_FALSE(pattern.ParseAttribute(file.get()));
    EXPECT_EQ(file->GetField(FieldArtist), QString());
}

} // namespace
