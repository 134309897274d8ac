/*
 * Tests CFileNameParser, which proposes attribute values from pieces of a file's name, and the
 * NameTrie name lookup. NamedFile copies a fixture under a chosen name and owns its entry in the
 * shared media file map. best() turns a parser's top suggestion into trimmed text, or "(none)"
 * when there is none. The parser's learned-name dictionaries are static. The fixture frees them
 * before and after each test, so names learned in one test cannot raise priorities in another.
 */
#include "expressions/FileNameParser.h"

#include "expressions/NameTrie.h"

#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <string>

namespace {

using Parser = CFileNameParser;

// A fixture copied under `name`, its tags read. Untagged fixtures miss every basic attribute.
class NamedFile {
public:
    // The caller gives the name without its extension; ".mp3" is appended. Each instance has its
    // own TempDir, so equal names in different instances do not collide.
    NamedFile(const QString &name, const char *fixture = "tone.mp3")
    {
        m_file = CMediaFileMap::instance().GetOrCreate(
            m_dir.copyFixture(QString::fromUtf8(fixture), name + QStringLiteral(".mp3")));
        // Failures are only recorded here. Callers must check get() for null before using the
        // file.
        EXPECT_NE(m_file, nullptr);
        if (m_file) {
            EXPECT_TRUE(m_file->ReadTags(true));
        }
    }
    ~NamedFile()
    {
        // The body removes the map entry before the TempDir member, and the copied file it holds,
        // are destroyed.
        if (m_file)
            CMediaFileMap::instance().RemoveFile(m_file);
    }
    CMediaFile *get() const { return m_file; }
    CMediaFile *operator->() const { return m_file; }

private:
    TempDir m_dir;
    CMediaFile *m_file = nullptr;
};

// "(none)" is the same string as the tables' none marker, so a missing suggestion compares equal
// like any other text.
std::string best(const Parser &parser, int attribute)
{
    const Parser::SEGMENT *segment = parser.GetBestSuggestion(attribute);
    return segment ? parser.GetSegmentText(*segment).trimmed().toStdString() : "(none)";
}

class FileNameAnalyser : public testing::Test {
protected:
    void SetUp() override { Parser::FreeDictionaries(); }
    void TearDown() override { Parser::FreeDictionaries(); }
};

TEST_F(FileNameAnalyser, ProposesFromCommonNameStyles)
{
    struct Case {
        const char *name;
        const char *track;
        const char *title;
        const char *artist;
        const char *album;
        const char *year;
    };
    const char *none = "(none)";
    // In these cases 1999 and 2004 become years while 2030 and 1920 stay part of the title. A
    // leading "99" is not taken as a track, underscores read as spaces, and trailing brackets like
    // "[Live]" are dropped from the title but "(Remix)" is kept.
    const Case cases[] = {
        {"01 - Some Artist - Song Title", "01", "Song Title", "Some Artist", none, none},
        {"01. Some Artist - Song Title", "01", "Song Title", "Some Artist", none, none},
        {"Some Artist - Some Album - 03 - Song Title", "03", "Song Title", "Some Artist", "Some Album", none},
        {"03.Title", "03", "Title", none, none, none},
        {"07_some_artist_-_song_name", "07", "song name", "some artist", none, none},
        {"Artist - Title (1999)", none, "Title", "Artist", none, "1999"},
        {"[2004] Artist - Title", none, "Title", "Artist", none, "2004"},
        {"1999 Song", none, "Song", none, none, "1999"},
        {"2030 Song", none, "2030 Song", none, none, none},
        {"1920 Song", none, "1920 Song", none, none, none},
        {"99 Luftballons", none, "99 Luftballons", none, none, none},
        {"Artist - 05 - Title [Live]", "05", "Title", "Artist", none, none},
        {"Artist feat Guest - Song", none, "Song", "Artist feat Guest", none, none},
        {"Song (Remix)", none, "Song (Remix)", none, none, none},
        {"Simon & Garfunkel - Mrs Robinson", none, "Mrs Robinson", "Simon & Garfunkel", none, none},
        {"A - B", none, "A - B", none, none, none}, // one-letter runs are not split
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NamedFile file(QString::fromUtf8(c.name));
        ASSERT_NE(file.get(), nullptr);
        // Only const queries follow, so every suggestion is ready once the parser is constructed.
        const Parser parser(file.get());
        EXPECT_EQ(best(parser, FieldTrack), c.track);
        EXPECT_EQ(best(parser, FieldTitle), c.title);
        EXPECT_EQ(best(parser, FieldArtist), c.artist);
        EXPECT_EQ(best(parser, FieldAlbum), c.album);
        EXPECT_EQ(best(parser, FieldYear), c.year);
    }
}

TEST_F(FileNameAnalyser, ValuesTheFileHasAreRecognised)
{
    NamedFile file(QStringLiteral("The Beatles - 05 - Help"));
    ASSERT_NE(file.get(), nullptr);
    // The artist is set in a different case from the name. Matching it still gives the segment the
    // top priority of 20.
    ASSERT_TRUE(file->SetField(FieldArtist, QStringLiteral("the beatles")));
    ASSERT_TRUE(file->SetField(FieldTrack, QStringLiteral("05")));
    Parser parser(file.get());
    const Parser::SEGMENT *artist = parser.GetBestSuggestion(FieldArtist);
    ASSERT_NE(artist, nullptr);
    EXPECT_EQ(artist->priority, 20);
    EXPECT_EQ(parser.GetSegmentText(*artist), QStringLiteral("The Beatles"));
    EXPECT_EQ(best(parser, FieldTitle), "Help"); // the artist's words are not offered as a title
    const Parser::SEGMENT *track = parser.GetBestSuggestion(FieldTrack);
    ASSERT_NE(track, nullptr);
    // A track matching the file's own value gets priority 10. In the next test, learned names get
    // 8 and segments found only by position get 5.
    EXPECT_EQ(track->priority, 10);
    EXPECT_EQ(best(parser, FieldAlbum), "(none)"); // the track's digits are no album

    QStringList all;
    QString text;
    // it is a cursor that GetNextSuggestion advances. Suggestions come out in the order their
    // segments appear in the name, left to right.
    for (int it = 0; parser.GetNextSuggestion(text, it);)
        all << text.trimmed();
    EXPECT_EQ(all,
              (QStringList{QStringLiteral("The Beatles"), QStringLiteral("05"), QStringLiteral("Help")}));

    // Present attributes are never overwritten; missing ones become suggestions, not changes.
    EXPECT_FALSE(parser.ApplySuggestion(FieldArtist));
    EXPECT_TRUE(parser.ApplySuggestion(FieldTitle));
    EXPECT_EQ(file->GetField(FieldArtist), QStringLiteral("the beatles"));
    EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Help"));
    EXPECT_EQ(file->GetRowState(FieldTitle), CMediaFile::StateSuggested);
    QString shown;
    EXPECT_FALSE(file->GetFieldIfSet(FieldTitle, shown, true)); // expressions see it as missing
    EXPECT_FALSE(parser.ApplySuggestion(FieldTitle));           // no longer missing
}

TEST_F(FileNameAnalyser, LearnsNamesFromOtherFiles)
{
    {
        NamedFile tagged(QStringLiteral("tagged"), "tagged.mp3");
        ASSERT_EQ(tagged->GetField(FieldArtist), QStringLiteral("Tagged Artist"));
        // Learning outlives the block. The tagged file is removed from the map, but its artist and
        // album stay in the static dictionaries.
        Parser::LearnNamesFromFile(tagged.get(), Parser::LearnArtist | Parser::LearnAlbum);
    }
    Parser::LearnName(QStringLiteral("AB"), Parser::LearnArtist); // too short to learn
    Parser::LearnName(QStringLiteral("ABC"), Parser::LearnArtist);

    struct Case {
        const char *name;
        int attribute;
        const char *text;
        int priority;
    };
    // A learned name gets priority 8 and is found whatever its case or separators, as
    // "TAGGED-ARTIST" shows. The rest of that name then becomes the title at the positional
    // priority 5.
    const Case cases[] = {
        {"Song Name TAGGED-ARTIST", FieldArtist, "TAGGED-ARTIST", 8}, // at the very end, any spelling
        {"Song Name TAGGED-ARTIST", FieldTitle, "Song Name", 5},
        {"Tagged Album - Song", FieldAlbum, "Tagged Album", 8},
        {"ABC - Song", FieldArtist, "ABC", 8},
        {"AB - Song", FieldArtist, "AB", 5}, // found only by position
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        NamedFile file(QString::fromUtf8(c.name));
        ASSERT_NE(file.get(), nullptr);
        const Parser parser(file.get());
        const Parser::SEGMENT *segment = parser.GetBestSuggestion(c.attribute);
        ASSERT_NE(segment, nullptr);
        EXPECT_EQ(parser.GetSegmentText(*segment).trimmed().toStdString(), c.text);
        EXPECT_EQ(segment->priority, c.priority);
    }
}

// The media layer reaches the analyser through its suggestion service: tags read teach it names,
// and completing a file's empty attributes applies its proposals.
TEST_F(FileNameAnalyser, ServesTheMediaLayer)
{
    // Installing registers the analyser as the media layer's suggestion service. The uninstall at
    // the end must run, and is checked, so later tests do not get suggestions they did not ask
    // for.
    FileNameSuggestions::install();
    {
        NamedFile tagged(QStringLiteral("tagged"), "tagged.mp3"); // read: its names are learned
        NamedFile file(QStringLiteral("02 - Song Title - Tagged Artist"));
        ASSERT_NE(file.get(), nullptr);
        // Track and title come from the name's positions, and the artist from the name learned
        // when "tagged" was read. Nothing offers an album, so it stays missing.
        ASSERT_TRUE(file->CompleteEmptyFields(true));
        EXPECT_EQ(file->GetField(FieldTitle), QStringLiteral("Song Title"));
        EXPECT_EQ(file->GetField(FieldArtist), QStringLiteral("Tagged Artist"));
        EXPECT_EQ(file->GetField(FieldTrack), QStringLiteral("02"));
        EXPECT_EQ(file->GetField(FieldAlbum), QString());
        for (const int row : {FieldTitle, FieldArtist, FieldTrack})
            EXPECT_EQ(file->GetRowState(row), CMediaFile::StateSuggested) << row;
        EXPECT_TRUE(file->GetRowState(FieldAlbum) & CMediaFile::StateMissing);
        // Suggestions fill rows without marking the file as modified.
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagModified));
    }
    FileNameSuggestions::uninstall();
    EXPECT_EQ(MediaServices::suggestions(), nullptr);
}

TEST(NameTrie, FindsTheLongestName)
{
    // FindLongest returns how many characters of the text, from start, match the longest inserted
    // name. Case is ignored and separators are skipped: "ac dc" matches "AC/DC" over 5 characters,
    // "a-b-c" matches "abc", and "  ab" consumes its leading blanks for 4. Text that only begins a
    // name, like "acdx", or a start past the end gives 0.
    NameTrie trie;
    for (const char *name : {"abc", "abd", "ab", "AC/DC", "abcdef", "x"})
        trie.Insert(QString::fromUtf8(name));
    trie.Insert(QStringLiteral("--")); // nothing to learn
    struct Case {
        const char *text;
        int start;
        qsizetype length;
    };
    const Case cases[] = {
        {"abd e", 0, 3}, {"ab x", 0, 2},  {"a-b-c", 0, 5}, {"abcd", 0, 3},   {"abcdef!", 0, 6},
        {"ABCDE", 0, 3}, {"ac dc", 0, 5}, {"acdx", 0, 0},  {"zz abc", 3, 3}, {"  ab", 0, 4},
        {"x", 0, 1},     {"", 0, 0},      {"a", 0, 0},     {"abc", 5, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(trie.FindLongest(QString::fromUtf8(c.text), c.start), c.length);
    }
    // After Clear no name matches, even one inserted earlier.
    trie.Clear();
    EXPECT_EQ(trie.FindLongest(QStringLiteral("abc"), 0), 0);
}

TEST(NameTrie, MatchWordAt)
{
    // MatchWordAt compares one word with the text at a position under the same rules: case is
    // ignored, non-Latin letters included, and separators are skipped. It returns the number of
    // text characters consumed, or 0 unless the whole word matched.
    struct Case {
        const char *text;
        int position;
        const char *word;
        qsizetype length;
    };
    const Case cases[] = {
        {"AC/DC - x", 0, "acdc", 5}, {"ac dc", 0, "AC/DC", 5},        {"abc", 0, "abd", 0},
        {"ab", 0, "abc", 0},         {"xx Beatles", 3, "beatles", 7}, {"abc", 0, "--", 0},
        {"Dvořák", 0, "DVOŘÁK", 6},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(Parser::MatchWordAt(QString::fromUtf8(c.text), c.position, QString::fromUtf8(c.word)),
                  c.length);
    }
}

} // namespace
