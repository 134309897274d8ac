// Every TagLib format through its back-end: properties, the tags another program wrote, and
// attributes, lyrics and pictures written, saved and read back by a fresh object.

#include "TagTestSupport.h"

#include <QJsonObject>

namespace {

// Runs each test below once per entry of formatCases().
class TagLibFormats : public testing::TestWithParam<FormatCase> {
protected:
    // Copies the format's plain tone under a name ending in the case's extension, because the
    // back-end is chosen by extension; returns the copy's path.
    QString copyTone(const TempDir &dir) const
    {
        const FormatCase &c = GetParam();
        return dir.copyFixture(c.tone, QStringLiteral("tone.") + c.extension);
    }
};

// Values with text beyond Latin-1 where the tag can hold it; tracker modules store Latin-1.
struct RowValue {
    // A Field constant or a raw attribute row number.
    int row;
    QString value;
};

// Modules get only a title and a comment; every other format gets the full list, including a full
// date and number/total forms for track and disc.
std::vector<RowValue> valuesFor(const FormatCase &c)
{
    if (c.keys == KeyColumn::Module)
        return {{FieldTitle, QStringLiteral("Motörhead")}, {FieldComment, QStringLiteral("Ölmühle")}};
    return {
        {FieldTrack, QStringLiteral("7/12")},
        {FieldTitle, QStringLiteral("Motörhead")},
        {FieldArtist, QStringLiteral("東京")},
        {FieldAlbum, QStringLiteral("€ Album")},
        {FieldGenre, QStringLiteral("Jazz")},
        {FieldYear, QStringLiteral("2001-05-17")},
        {FieldComment, QStringLiteral("Comment € 東京")},
        {25, QStringLiteral("Band ö")},                  // Album Artist
        {27, QStringLiteral("Dvořák")},                  // Composer
        {42, QStringLiteral("120")},                     // Tempo
        {55, QStringLiteral("1/2")},                     // Disc
        {87, QStringLiteral("https://example.com/art")}, // Artist web page
        {FieldLyrics, QStringLiteral("Line one\nLine two €")},
    };
}

} // namespace

TEST_P(TagLibFormats, ReadsAudioProperties)
{
    const FormatCase &c = GetParam();
    TempDir dir;
    bool opened = false;
    auto file = openMedia(copyTone(dir), &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(file->GetTagType(), c.kind);
    EXPECT_EQ(file->m_SampleRate, c.sampleRate);
    EXPECT_EQ(file->m_ChannelMode, c.channelMode);
    EXPECT_EQ(file->m_Length, 0); // every fixture lasts about half a second
    // Modules must report a bit rate of 0; every other format must report a positive one.
    if (c.keys == KeyColumn::Module)
        EXPECT_EQ(file->m_BitRate, 0);
    else
        EXPECT_GT(file->m_BitRate, 0);
}

TEST_P(TagLibFormats, ReadsWhatAnotherTaggerWrote)
{
    const FormatCase &c = GetParam();
    TempDir dir;
    bool opened = false;
    // Module fixtures have no tag written by another program, so the test reads the names the
    // generator stored and expects no presence bits.
    if (c.keys == KeyColumn::Module) { // the generator names the module and its one sample
        auto file = openMedia(copyTone(dir), &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("Module Title"));
        // The comment is the instrument names (XM and IT have them), then the sample names.
        const QString xmNames = QStringLiteral("Sine sample\nSine sample");
        // Only the XM case expects the two-line form.
        EXPECT_EQ(field(*file, FieldComment),
                  c.extension == std::string("xm") ? xmNames : QStringLiteral("Sine sample"));
        EXPECT_EQ(backEnd(*file)->presence(), 0);
        return;
    }
    // Every other format opens its tagged fixture, copied under the case's extension.
    auto file = openMedia(dir.copyFixture(c.tagged, QStringLiteral("tagged.") + c.extension), &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    // The track text differs between formats, so it comes from the case; the other values are the
    // same in every tagged fixture.
    const RowValue expected[] = {
        {FieldTrack, QString::fromLatin1(c.taggedTrack)},
        {FieldTitle, QStringLiteral("Tagged Title")},
        {FieldArtist, QStringLiteral("Tagged Artist")},
        {FieldAlbum, QStringLiteral("Tagged Album")},
        {FieldGenre, QStringLiteral("Jazz")},
        {FieldYear, QStringLiteral("2001")},
        {FieldComment, QStringLiteral("Tagged comment")},
        {25, QStringLiteral("Tagged Album Artist")},
        {27, QStringLiteral("Dvořák Æsir")},
        {FieldLyrics, QStringLiteral("First line\nSecond line")},
    };
    for (const RowValue &e : expected) {
        SCOPED_TRACE(e.row);
        QString value;
        EXPECT_TRUE(backEnd(*file)->GetField(e.row, value));
        EXPECT_EQ(value, e.value);
    }
    // The embedded picture must equal cover.jpg byte for byte.
    EXPECT_EQ(pictureOf(*file), fileBytes(fixturePath("cover.jpg")));
    EXPECT_EQ(backEnd(*file)->presence(), c.taggedPresence);
    // Opening must also set the media file's flags for the lyrics and the picture it found, not
    // only return the values.
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasLyrics));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
}

TEST_P(TagLibFormats, WritesAttributesAndReadsThemBackFromDisk)
{
    const FormatCase &c = GetParam();
    TempDir dir;
    const QString path = copyTone(dir);
    const auto values = valuesFor(c);
    {
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        // SetField returns true only for rows the format can hold, so formatHolds gives the
        // expected answer, true or false, for each row.
        for (const RowValue &v : values) {
            SCOPED_TRACE(v.row);
            EXPECT_EQ(backEnd(*file)->SetField(v.row, v.value), formatHolds(c, v.row));
        }
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    // A fresh object reads from disk, so the values checked are those the save wrote, not any the
    // writer still holds in memory.
    auto file = openMedia(path);
    for (const RowValue &v : values) {
        SCOPED_TRACE(v.row);
        // A row the format cannot hold must read back empty after the save.
        EXPECT_EQ(field(*file, v.row), formatHolds(c, v.row) ? v.value : QString());
    }
    EXPECT_EQ(backEnd(*file)->presence(), c.savedPresence);
    EXPECT_EQ(file->HasFlag(CMediaFile::FlagHasLyrics), formatHolds(c, FieldLyrics));

    // Clearing a value removes it (the setter then reports that nothing is stored); the others
    // stay.
    EXPECT_FALSE(backEnd(*file)->SetField(FieldTitle, QString()));
    // The same object saves a second time, so a save must still work after an earlier one.
    ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    auto again = openMedia(path);
    EXPECT_EQ(field(*again, FieldTitle), QString());
    // Index 1 of the module list and index 6 of the full list are both the comment, which clearing
    // the title must leave unchanged.
    EXPECT_EQ(field(*again, FieldComment), values.at(c.keys == KeyColumn::Module ? 1 : 6).value);
}

TEST_P(TagLibFormats, PictureSetReadBackAndRemoved)
{
    const FormatCase &c = GetParam();
    TempDir dir;
    const QString path = copyTone(dir);
    const QByteArray cover = fileBytes(fixturePath("cover.jpg"));
    {
        auto file = openMedia(path);
        // Modules hold no picture: SetPicture must return false, and the test ends there.
        const bool canHold = c.keys != KeyColumn::Module;
        ASSERT_EQ(backEnd(*file)->SetPicture(bufferOf(cover), QStringLiteral("image/jpeg")), canHold);
        if (!canHold)
            return;
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    {
        auto file = openMedia(path);
        EXPECT_EQ(pictureOf(*file), cover);
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
        // An empty buffer with no MIME type removes the picture; the flag must drop as soon as the
        // save succeeds, before any reopen.
        ASSERT_TRUE(backEnd(*file)->SetPicture(CSmartBuffer(), QString()));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasPicture));
    }
    auto file = openMedia(path);
    EXPECT_TRUE(pictureOf(*file).isEmpty());
}

TEST_P(TagLibFormats, RemoveTagLeavesNoTag)
{
    const FormatCase &c = GetParam();
    TempDir dir;
    // A format with a tagged fixture strips that file; a module's tagged name is empty, so it
    // starts from its tone instead.
    const QString path =
        *c.tagged ? dir.copyFixture(c.tagged, QStringLiteral("tagged.") + c.extension) : copyTone(dir);
    {
        auto file = openMedia(path);
        if (!*c.tagged) { // give the module something to remove
            ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Title")));
            ASSERT_TRUE(backEnd(*file)->Save());
        }
        ASSERT_TRUE(backEnd(*file)->RemoveTag()) << qPrintable(backEnd(*file)->lastError());
        // Presence must read 0 on the same object right after the strip, without a reopen.
        EXPECT_EQ(backEnd(*file)->presence(), 0);
    }
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    // Every row from 1 to kFieldCount minus 1 must read as absent; the stream operator prints any
    // value found.
    for (int row = 1; row < kFieldCount; ++row) {
        SCOPED_TRACE(row);
        QString value;
        EXPECT_FALSE(backEnd(*file)->GetField(row, value)) << qPrintable(value);
    }
    EXPECT_TRUE(pictureOf(*file).isEmpty());
    EXPECT_EQ(backEnd(*file)->presence(), 0);
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasPicture));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasLyrics));
}

// Each instance is named after its case, so a failure names the format.
INSTANTIATE_TEST_SUITE_P(EveryFormat, TagLibFormats, testing::ValuesIn(formatCases()),
                         [](const testing::TestParamInfo<FormatCase> &info) { return info.param.name; });

TEST(TagLibBackEnd, WavInfoChunkIsReadAndKeptInStep)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged-info.wav"));
    {
        auto file = openMedia(path);
        EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("Tagged Title")); // only the INFO chunk has it
        EXPECT_EQ(field(*file, FieldArtist), QStringLiteral("Tagged Artist"));
        EXPECT_EQ(backEnd(*file)->presence(), 0); // RIFF INFO has no letter of its own
        ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("New Title")));
        // Clearing returns false because nothing is stored afterwards, so ASSERT_FALSE is the
        // success check here.
        ASSERT_FALSE(backEnd(*file)->SetField(FieldArtist, QString()));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    auto file = openMedia(path);
    EXPECT_EQ(field(*file, FieldTitle), QStringLiteral("New Title"));
    EXPECT_EQ(field(*file, FieldArtist), QString()); // cleared in the INFO chunk too
    EXPECT_EQ(field(*file, FieldAlbum), QStringLiteral("Tagged Album"));
    // The raw bytes show the old title text left the file, not only that a reader now prefers the
    // new one.
    const QByteArray bytes = fileBytes(path);
    EXPECT_TRUE(bytes.contains("New Title"));
    EXPECT_FALSE(bytes.contains("Tagged Title"));
}
