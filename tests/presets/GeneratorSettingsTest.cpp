/*
 * Tests the playlist generator settings' Exchange text and their built-in presets. Exchange(text,
 * false) reads keyed lines into the fields and gives defaults for missing keys. Exchange(text,
 * true) writes back only the keys whose values differ from those defaults, so default settings
 * store an empty text. The fixture pins MediaSettings::defaultFolder to a fixed path and restores
 * it afterwards, because the default location follows that folder.
 */
#include "presets/GeneratorSettings.h"
#include "media/MediaSettings.h"

#include <gtest/gtest.h>

using Playlists::GeneratorSettings;

namespace {

// Pins the default move-to folder, which is the default of the fixed location.
class GeneratorSettingsTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        m_saved = MediaSettings::defaultFolder();
        MediaSettings::defaultFolder() = QStringLiteral("/srv/music");
    }
    void TearDown() override { MediaSettings::defaultFolder() = m_saved; }

private:
    QString m_saved;
};

// Takes the settings by value and returns the text Exchange writes for them.
QString stored(GeneratorSettings settings)
{
    QString text;
    settings.Exchange(text, true);
    return text;
}

TEST_F(GeneratorSettingsTest, EmptyTextGivesDefaultsAndStoresNothing)
{
    GeneratorSettings s;
    // Reading an empty text sets every field to its default, so the record starts from known
    // values.
    QString empty;
    s.Exchange(empty, false);
    EXPECT_EQ(s.m_fileType, 0);
    EXPECT_EQ(s.m_groupExpression, QStringLiteral("<band|artist> - <album>"));
    EXPECT_EQ(s.m_minimumSize, 3);
    EXPECT_EQ(s.m_linkMode, 1187);
    EXPECT_EQ(s.m_locationMode, 1191);
    EXPECT_EQ(s.m_location, QStringLiteral("/srv/music"));
    EXPECT_EQ(s.m_overwrite, 1);
    EXPECT_EQ(s.m_selectedOnly, 0);
    // The default bookmark group is a single newline, not an empty string.
    EXPECT_EQ(s.m_bookmarkGroup, QStringLiteral("\n"));
    EXPECT_EQ(s.m_renameExpression, QString());
    EXPECT_EQ(s.m_sortKeyword, QStringLiteral("fn"));
    // Every field holds its default, so nothing is stored.
    EXPECT_EQ(stored(s), QString());
}

TEST_F(GeneratorSettingsTest, ChangedFieldsRoundTrip)
{
    GeneratorSettings s;
    QString empty;
    s.Exchange(empty, false);
    s.m_fileType = 2;
    s.m_minimumSize = 0;
    s.m_linkMode = 1186;
    s.m_locationMode = 1190;
    s.m_location = QStringLiteral("DEF:\\Lists\\");
    s.m_overwrite = 0;
    s.m_selectedOnly = 1;
    s.m_bookmarkGroup = QStringLiteral("Road trip");
    s.m_renameExpression = QStringLiteral("<album>");
    s.m_sortKeyword = QStringLiteral("title");
    // Each changed field is written as key:value ending in CRLF, while the unchanged group
    // expression gets no exp: line.
    QString text = stored(s);
    for (const char *key : {"typ:2", "min:0", "lnk:1186", "lct:1190", "loc:DEF:\\Lists\\", "ovw:0", "sel:1",
                            "bmk:Road trip", "rnm:<album>", "srt:title"}) {
        SCOPED_TRACE(key);
        EXPECT_TRUE(text.contains(QString::fromUtf8(key) + QStringLiteral("\r\n")));
    }
    EXPECT_FALSE(text.contains(QStringLiteral("exp:")));

    GeneratorSettings back;
    back.Exchange(text, false);
    // Reading back and storing again gives the identical text.
    EXPECT_EQ(stored(back), text);
    EXPECT_EQ(back.m_location, s.m_location);
    EXPECT_EQ(back.m_bookmarkGroup, s.m_bookmarkGroup);
    EXPECT_EQ(back.m_linkMode, 1186);
}

// A location equal to the default move-to folder is not stored, so it follows that setting.
TEST_F(GeneratorSettingsTest, LocationOfTheDefaultFolderIsNotStored)
{
    GeneratorSettings s;
    QString empty;
    s.Exchange(empty, false);
    // Only the location mode differs; the location still equals the default folder, so no loc:
    // line is written.
    s.m_locationMode = 1190;
    const QString text = stored(s);
    EXPECT_EQ(text, QStringLiteral("lct:1190\r\n"));
    // Changing the default folder afterwards moves the read-back location with it.
    MediaSettings::defaultFolder() = QStringLiteral("/srv/other");
    GeneratorSettings back;
    QString copy = text;
    back.Exchange(copy, false);
    EXPECT_EQ(back.m_location, QStringLiteral("/srv/other"));
}

TEST_F(GeneratorSettingsTest, BuiltIns)
{
    struct Case {
        const char *name;
        const char *exp;
        int min;
        int locationMode;
        const char *location; // null: the default folder
        const char *rename;
        const char *sort;
    } cases[] = {
        {"Generate a playlist inside every folder", "<loc#cs:lw>", 0, 1191, nullptr, "<folder>", "fn"},
        {"Generate a playlist for every Album (By Artist)", "{{<band|artist> - }<album>#cs:tt}", 3, 1190,
         "DEF:\\Playlists\\By Album\\", "", "fn"},
        {"Generate a playlist for every Artist", "<artist#cs:tt>", 3, 1190, "DEF:\\Playlists\\By Artist\\",
         "", "fn"},
        {"Generate a playlist for every Year", "<year#nf:0000>", 0, 1190, "DEF:\\Playlists\\By Year\\", "",
         "fn"},
        {"Generate a playlist for every Genre", "<genre#cs:tt>", 0, 1190, "DEF:\\Playlists\\By Genre\\", "",
         "fn"},
        {"Group songs alphabetically", "<title#1#up>", 0, 1190, "DEF:\\Playlists\\By Letter\\",
         "<title#1#up> Songs", "title"},
    };
    int index = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text, name, comment;
        // The built-ins are indexes 0 to 5, in the same order as this table.
        ASSERT_TRUE(GeneratorSettings::GetBuiltIn(index++, text, name, comment));
        EXPECT_EQ(name, QString::fromUtf8(c.name));
        EXPECT_TRUE(
            comment.startsWith(QStringLiteral("Create an M3U playlist for every")) ||
            comment == QStringLiteral("Create an M3U playlist inside every folder of all the opened files."));
        GeneratorSettings s;
        s.Exchange(text, false);
        EXPECT_EQ(s.m_groupExpression, QString::fromUtf8(c.exp));
        EXPECT_EQ(s.m_minimumSize, c.min);
        EXPECT_EQ(s.m_locationMode, c.locationMode);
        EXPECT_EQ(s.m_location, c.location ? QString::fromUtf8(c.location) : QStringLiteral("/srv/music"));
        EXPECT_EQ(s.m_renameExpression, QString::fromUtf8(c.rename));
        EXPECT_EQ(s.m_sortKeyword, QString::fromUtf8(c.sort));
        EXPECT_EQ(s.m_fileType, 0);
        EXPECT_EQ(s.m_overwrite, 1);
        EXPECT_EQ(s.m_bookmarkGroup, QStringLiteral("\n"));
        // Defaults stay out of the text.
        EXPECT_FALSE(text.contains(QStringLiteral("typ:")));
        // A min: line appears only when the minimum size differs from its default of 3.
        EXPECT_EQ(text.contains(QStringLiteral("min:")), c.min != 3);
    }
    QString text, name, comment;
    // 6 is one past the last built-in and -1 comes before the first; both return false.
    EXPECT_FALSE(GeneratorSettings::GetBuiltIn(6, text, name, comment));
    EXPECT_FALSE(GeneratorSettings::GetBuiltIn(-1, text, name, comment));
}

// The folder playlist follows its files wherever they are: it keeps neither a location nor a
// location mode.
TEST_F(GeneratorSettingsTest, FolderBuiltInStoresNoLocation)
{
    QString text, name, comment;
    ASSERT_TRUE(GeneratorSettings::GetBuiltIn(0, text, name, comment));
    EXPECT_FALSE(text.contains(QStringLiteral("loc:")));
    EXPECT_FALSE(text.contains(QStringLiteral("lct:")));
    // Only the group expression, the minimum size and the rename expression differ from the
    // defaults, in that order.
    EXPECT_EQ(text, QStringLiteral("exp:<loc#cs:lw>\r\nmin:0\r\nrnm:<folder>\r\n"));
    QString letters;
    ASSERT_TRUE(GeneratorSettings::GetBuiltIn(5, letters, name, comment));
    EXPECT_EQ(comment,
              QStringLiteral("Create an M3U playlist for every first letter of the songs and place it in "
                             "folder 'By Letter'."));
}

} // namespace
