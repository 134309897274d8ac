/*
 * Checks how a compiled CMediaDynamicString renders against one media file. The fixture builds a
 * file whose attributes are a known mix of present, suggested, missing and blank values. The table
 * test compiles each expression and checks four things: what Evaluate returns, whether DSF_MISSING
 * was set, and whether the strict EvaluateNode walk from the root succeeds. That strict walk must
 * either match the rendered text or leave its buffer empty. Two further tests check that a reused
 * output buffer is overwritten on every call, and that a file with no tag falls back to its name.
 */
#include "expressions/MediaDynamicString.h"

#include "TempDir.h"
#include "TreeDump.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"

#include <QFile>
#include <QString>

#include <gtest/gtest.h>

#include <id3v1tag.h>
#include <id3v2tag.h>
#include <mpegfile.h>

namespace {

using DS = CMediaDynamicString;

// The tagged MP3 fixture with its artist and year frames taken out by TagLib itself, so that
// the file offers the album artist as a suggested artist and has no year at all; then, in
// memory, an emptied album, a comment of blanks and a few values for the modifiers.
class ExpressionEvaluate : public testing::Test {
protected:
    void SetUp() override
    {
        const QString path =
            m_dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("Tagged File.mp3"));
        {
            // The TagLib file lives in its own block, so the edited file is saved and closed
            // before the media layer opens the same path.
            TagLib::MPEG::File mp3(QFile::encodeName(path).constData());
            ASSERT_TRUE(mp3.isValid());
            mp3.ID3v2Tag(true)->removeFrames("TPE1");
            mp3.ID3v2Tag(true)->removeFrames("TDRC"); // TagLib reads TYER as TDRC
            // StripOthers keeps only the edited ID3v2 tag. Without it, another tag in the fixture
            // could still supply the artist or year that were just removed.
            ASSERT_TRUE(mp3.save(TagLib::MPEG::File::ID3v2, TagLib::File::StripOthers, TagLib::ID3v2::v3));
        }
        // The map hands out a shared instance. TearDown must remove it, or a later test could see
        // this file's in-memory edits.
        m_file = CMediaFileMap::instance().GetOrCreate(path);
        ASSERT_NE(m_file, nullptr);
        ASSERT_TRUE(m_file->ReadTags(true));
        // With the artist frame gone, completing empty fields leaves the artist as a suggestion
        // and not a real value. The asserts below pin this, since the table expects <artist> alone
        // to count as missing.
        ASSERT_TRUE(m_file->CompleteEmptyFields(true));
        ASSERT_EQ(m_file->GetField(FieldTitle), QStringLiteral("Tagged Title"));
        ASSERT_EQ(m_file->GetField(25), QStringLiteral("Tagged Album Artist"));
        ASSERT_TRUE(m_file->GetRowState(FieldArtist) & CMediaFile::StateSuggested);
        ASSERT_EQ(m_file->GetField(FieldArtist), QStringLiteral("Tagged Album Artist"));
        ASSERT_TRUE(m_file->GetRowState(FieldYear) & CMediaFile::StateMissing);

        // These edits stay in memory. The empty album and the all-blank comment are both expected
        // to count as missing, while "  rocky iv  " is a real value that renders trimmed.
        m_file->SetField(FieldAlbum, QString());
        m_file->SetField(FieldComment, QStringLiteral("   "));
        // "3/12" lets the number modifiers show their work: nf:00 gives "03", and tl:2 keeps "12"
        // before padding.
        m_file->SetField(FieldTrack, QStringLiteral("3/12"));
        m_file->SetField(FieldTemp, QStringLiteral("hello WORLD"));
        m_file->SetField(FieldTemp2, QStringLiteral("  rocky iv  "));
        m_file->SetField(22, QStringLiteral("Sub / Title: Part?"));
        m_file->SetField(FieldLyrics, QStringLiteral("First line\nSecond line"));
        ASSERT_EQ(m_file->GetField(FieldFileName), QStringLiteral("Tagged File"));
        ASSERT_EQ(m_file->GetField(FieldGenre), QStringLiteral("Jazz"));
        ASSERT_EQ(m_file->GetField(27), QStringLiteral("Dvořák Æsir"));
        ASSERT_EQ(m_file->GetField(FieldTemp2), QStringLiteral("  rocky iv  "));
    }

    void TearDown() override
    {
        // m_file is still null if SetUp failed before the map returned a file.
        if (m_file)
            CMediaFileMap::instance().RemoveFile(m_file);
    }

    TempDir m_dir;
    CMediaFile *m_file = nullptr;
};

struct EvalCase {
    const char *expression;
    uint8_t attribute; // what self stands for
    const char *expected;
    bool strictSuccess; // the whole expression taken as one case of a group
    // Whether Evaluate is expected to set DSF_MISSING, even when an optional group hid the missing
    // value from the text.
    bool missing;
};

TEST_F(ExpressionEvaluate, RendersAgainstAFile)
{
    const EvalCase cases[] = {
        // attribute lists, missing and suggested values
        {"<title>", 0, "Tagged Title", true, false},
        {"<artist>", 0, "", false, true},  // only suggested
        {"<album>", 0, "", false, true},   // emptied
        {"<comment>", 0, "", false, true}, // blanks only
        {"<year>", 0, "", false, true},
        {"<artist|band>", 0, "Tagged Album Artist", true, false},
        {"<artist|orgartist>", 0, "", false, true},
        {"<album|comment|title>", 0, "Tagged Title", true, false},
        {"<genre> (<composer>)", 0, "Jazz (Dvořák Æsir)", true, false},
        {"<temp2>", 0, "rocky iv", true, false},
        {"<self>", FieldTitle, "Tagged Title", true, false},
        {"<self>", 0, "", false, true},
        {"<self>", FieldAlbum, "", false, true},
        {"<fn>", 0, "Tagged File", true, false},
        {"<ext>", 0, "mp3", true, false},
        {"<track>", 0, "3/12", true, false},
        {"<lyrics#rp:\n# / >", 0, "First line / Second line", true, false},
        // literal text and escapes
        {"", 0, "", true, false},
        {"Plain text", 0, "Plain text", true, false},
        {"~<title>{x}", 0, "<title>{x}", true, false},
        {"a~<title~>b", 0, "a<title>b", true, false},
        {"<title>#<track>|}", 0, "Tagged Title#3/12|}", true, false},
        {"{~{<title>~}}", 0, "{Tagged Title}", true, false},
        {"{<title>~|x}", 0, "Tagged Title|x", true, false},
        // sequences and groups
        {"<title> - <album>", 0, "Tagged Title - ", false, true},
        {"<title>{ - <album>}", 0, "Tagged Title", true, true},
        {"{<album> - }<title>", 0, "Tagged Title", true, true},
        {"{ <artist> - }", 0, "", true, true},
        {"{<album>|<artist>|<title>}", 0, "Tagged Title", true, true},
        {"{<album>|<artist>}", 0, "", true, true},
        {"{<year>|<artist>|Unknown}", 0, "Unknown", true, true},
        {"{x|<title>}", 0, "x", true, false},
        {"{<title>|x}", 0, "Tagged Title", true, false},
        {"{}", 0, "", true, false},
        {"{+}", 0, "", true, false},
        {"{<album>#ml:3#fl:*}", 0, "", true, true},
        {"{+<album>|<artist>#ml:3#fl:*}", 0, "***", true, true},
        {"{^<album>}x", 0, "x", false, true},
        {"{^<album>|<year>}", 0, "", false, true},
        {"{^<title> <album>}", 0, "", false, true},
        {"{^<title>|<album>}", 0, "Tagged Title", true, false},
        {"{a{^<album>}b|c}", 0, "c", true, true},
        {"{a{<album>}b|c}", 0, "ab", true, true},
        {"{[{<album>|<genre>}]}", 0, "[Jazz]", true, true},
        {"{<title>#cs:up}{<genre>#cs:lw}", 0, "TAGGED TITLEjazz", true, false},
        {"{<genre>, <title>#cs:up#ml:7}", 0, "JAZZ, T", true, false},
        // modifiers on attribute values
        {"<title#ml:6>", 0, "Tagged", true, false},
        {"<title#-5>", 0, "Title", true, false},
        {"<title#tl:7>", 0, "Title", true, false},
        {"<title#tr:6>", 0, "Tagged", true, false},
        {"<title#cs:up>", 0, "TAGGED TITLE", true, false},
        {"<title#cs:lw>", 0, "tagged title", true, false},
        {"<temp#cs:st>", 0, "Hello world", true, false},
        {"<temp#cs:tt>", 0, "Hello World", true, false},
        {"<temp2#cs:tt>", 0, "Rocky IV", true, false},
        // a case change covers the value alone, not the text before it
        {"ab<temp#cs:tt>", 0, "abHello World", true, false},
        {"AB<temp#cs:st>", 0, "ABHello world", true, false},
        {"<title#rp:tagged #>", 0, "Title", true, false},
        {"<title#rp:t#d>", 0, "dagged didle", true, false},
        {"<title#cs:tt#rp:tagged#the>", 0, "The Title", true, false},
        {"<composer#rp:ř#r#rp:æ#AE>", 0, "Dvorák AEsir", true, false},
        {"<track#nf:00>", 0, "03", true, false},
        {"<track#nf:000>", 0, "003", true, false},
        {"<track#tl:2#nf:00>", 0, "12", true, false},
        {"<fn#cs:up#nf:00>", 0, "TAGGED FILE", true, false},
        {"<title#ac:ns>", 0, "TT", true, false},
        {"<band#ac:dt>", 0, "T.A.A", true, false},
        {"<genre#ml:8#fl:.>", 0, "Jazz....", true, false},
        {"<genre#-8#fl:.>", 0, "....Jazz", true, false},
        {"<temp#tc:hD>", 0, "ello WORL", true, false},
        // outside path mode a value keeps its separators and colons (path mode: PathModeTest)
        {"<subtitle>", 0, "Sub / Title: Part?", true, false},
        // the program's own expressions
        {"{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}", 0,
         "Tagged Album Artist - 03 - Tagged Title", true, false},
        {"{{<track>.}{ <artist> - }<title>|<fn>}", 0, "3/12.Tagged Title", true, true},
        {"{{<artist|orgartist|band|lyricist|composer|remix> }<title>|<fn>}", 0,
         "Tagged Album Artist Tagged Title", true, false},
        {"{<band|artist>\n<album>|<band|artist>|\n<album>|\n\n<folder>}", 0, "Tagged Album Artist", true,
         true},
        {"{{<band|artist> - }<album>|<band|artist|title|fn>}.jpg", 0, "Tagged Album Artist.jpg", true, true},
        {"<artist#1#up>", 0, "", false, true},
        {"<track> - <title>", 0, "3/12 - Tagged Title", true, false},
    };
    // One buffer is shared by every case. The check below, expecting an empty string on failure,
    // therefore proves that EvaluateNode clears text left over from the previous case.
    QString strictText;
    for (const EvalCase &c : cases) {
        SCOPED_TRACE(c.expression);
        const DS expression(QString::fromUtf8(c.expression), c.attribute, true);
        EXPECT_EQ(expression.Evaluate(m_file), QString::fromUtf8(c.expected));
        // The flag is read after Evaluate. For "<title>{ - <album>}" it is set even though the
        // optional group renders cleanly as "Tagged Title".
        EXPECT_EQ((expression.GetFlags() & DS::DSF_MISSING) != 0, c.missing);
        // The strict walk treats the whole expression as one case. So "<title> - <album>" fails
        // here even though Evaluate still returns "Tagged Title - ".
        EXPECT_EQ(expression.EvaluateNode(m_file, expression.GetRoot(), strictText, true), c.strictSuccess);
        EXPECT_EQ(strictText, c.strictSuccess ? QString::fromUtf8(c.expected) : QString());
    }
}

TEST_F(ExpressionEvaluate, OneBufferServesManyRows)
{
    // This is the same list expression as the first of the program's own cases in the table.
    const DS list(QStringLiteral("{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}"), 0,
                  true);
    QString row;
    for (int i = 0; i < 3; ++i) {
        // The two-argument form writes into row instead of returning a new string.
        list.Evaluate(m_file, row);
        EXPECT_EQ(row, QStringLiteral("Tagged Album Artist - 03 - Tagged Title"));
        list.Evaluate(nullptr, row); // a row without a file shows nothing, not the last row
        EXPECT_EQ(row, QString());
    }
}

// A file without any tag falls back to its name.
TEST(ExpressionEvaluateUntagged, FallsBackToTheFileName)
{
    TempDir dir;
    // The fixture is copied under a name shaped like "track - title". No CompleteEmptyFields call
    // follows, so the file offers no suggestions either.
    const QString path = dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("05 - some song.mp3"));
    CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
    ASSERT_NE(file, nullptr);
    ASSERT_TRUE(file->ReadTags(true));
    const DS list(QStringLiteral("{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}"), 0,
                  true);
    // Band, artist and title are all missing, so the first case fails. The <fn> case then applies
    // cs:tt to "05 - some song".
    EXPECT_EQ(list.Evaluate(file), QStringLiteral("05 - Some Song"));
    // The fallback produced text, yet the flag still records that attributes were missing.
    EXPECT_TRUE(list.GetFlags() & DS::DSF_MISSING);
    const DS player(QStringLiteral("{{<track>.}{ <artist> - }<title>|<fn>}"), 0, true);
    // The track, artist and title groups and the title all fail, so <fn> is shown unchanged with
    // its lower case.
    EXPECT_EQ(player.Evaluate(file), QStringLiteral("05 - some song"));
    CMediaFileMap::instance().RemoveFile(file);
}

} // namespace
