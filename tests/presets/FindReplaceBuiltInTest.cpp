/*
 * Checks the shipped find-and-replace presets by index. GetBuiltIn fills a stored text, a name and
 * a comment, and feeding that text through Exchange into a fresh record must rebuild the same
 * attributes, find and replace strings. An index outside the list makes GetBuiltIn return false
 * and leaves every output, and the record itself, untouched.
 */
#include "fields/Fields.h"
#include "presets/FindReplaceSettings.h"

#include <gtest/gtest.h>

namespace {

// The shipped find-and-replace presets: their stored texts, and what reading one back gives.
TEST(FindReplaceBuiltIn, EachPresetStoresItsPairsAndAttributes)
{
    // Index 2 is left out of this table; its long genre lists are checked after the loop by
    // counting lines.
    struct Case {
        int index;
        const char *name;
        const char *text;
        std::vector<uint8_t> attributes;
    };
    const Case cases[] = {
        {0,
         "Split multiple Contributing Artists",
         "atrb:artist\r\nslon:0\r\nwhat:/\n and \n & \n feat. \r\nwith:;\n;\n;\n;\r\n",
         {FieldArtist}},
        {1,
         "Replace UnderScores (_) with Spaces ( )",
         "atrb:artist,album,title,fn\r\nslon:0\r\nwhat:_\r\nwith: \r\n",
         {FieldArtist, FieldAlbum, FieldTitle, FieldFileName}},
        {3, "Delete 0s from Track Number", "atrb:track\r\nslon:0\r\nwhat:0\r\n", {FieldTrack}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        FindReplaceSettings record;
        record.m_matchCase = 1; // reset by the built-in
        // The text starts as "stale", so the equality check below proves GetBuiltIn overwrites its
        // output rather than appending to it.
        QString text = QStringLiteral("stale"), name, comment;
        ASSERT_TRUE(record.GetBuiltIn(c.index, text, name, comment));
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_EQ(text, QString::fromUtf8(c.text));
        FindReplaceSettings back;
        back.Exchange(text, false);
        EXPECT_EQ(back.m_attributes, c.attributes);
        EXPECT_EQ(back.m_selectedOnly, 0);
        EXPECT_EQ(back.m_matchCase, 0);
        // GetBuiltIn also loads find and replace into the record it is called on, so the copy
        // parsed from the text must agree with it.
        EXPECT_EQ(back.m_find, record.m_find);
        EXPECT_EQ(back.m_replace, record.m_replace);
    }
    // Ten genre pairs, line for line.
    FindReplaceSettings genres;
    QString text, name, comment;
    ASSERT_TRUE(genres.GetBuiltIn(2, text, name, comment));
    // Nine line breaks in each string means ten lines, so the find and replace lists stay aligned
    // pair for pair.
    EXPECT_EQ(genres.m_find.count(QLatin1Char('\n')), 9);
    EXPECT_EQ(genres.m_replace.count(QLatin1Char('\n')), 9);
    EXPECT_TRUE(comment.startsWith(QStringLiteral("Use this preset to allow your Library Player")));
}

TEST(FindReplaceBuiltIn, AnIndexPastTheListChangesNothing)
{
    // Indexes 0 to 3 succeed above, so -1 and 4 sit just outside the list and 100 is far past it.
    for (int index : {-1, 4, 100}) {
        SCOPED_TRACE(index);
        FindReplaceSettings record;
        record.m_find = QStringLiteral("keep");
        QString text = QStringLiteral("keep"), name = QStringLiteral("keep"), comment;
        EXPECT_FALSE(record.GetBuiltIn(index, text, name, comment));
        EXPECT_EQ(text, QStringLiteral("keep"));
        EXPECT_EQ(name, QStringLiteral("keep"));
        EXPECT_EQ(record.m_find, QStringLiteral("keep"));
    }
}

} // namespace
