// The Windows Media back-end over TagLib's ASF classes: the attributes another tagger wrote,
// attributes written and read back (by a fresh object, by TagLib and by mutagen), the number
// forms of track and genre, read-only attributes, pictures and the info text.

#include "FfmpegDecode.h"
#include "TagTestSupport.h"

#include "tags/asf/TagWm.h"

#include <QJsonArray>

#include <functional>

#include <taglib/asffile.h>
#include <taglib/asfpicture.h>
#include <taglib/asftag.h>

namespace {

// One row to write, paired with the attribute name mutagen lists it under. The same record drives
// SetField, the read back by a fresh object and the mutagen lookup.
struct WmRowValue {
    int row;
    QString value;
    const char *attribute; // as stored in the file
};

// Rows 1 to 7, the Content Description fields beyond them, and extended rows.
std::vector<WmRowValue> rowValues()
{
    // The non-ASCII texts check that text survives the write and every reader. The bare numbers
    // are rows without named constants; their pairing with an attribute name is the only thing
    // this test relies on. The genre goes in as the text "Rock" and must show up as text under
    // "WM/GenreID".
    return {
        {FieldTrack, QStringLiteral("7/12"), "WM/TrackNumber"},
        {FieldTitle, QStringLiteral("Motörhead"), "Title"},
        {FieldArtist, QStringLiteral("東京"), "Author"},
        {FieldAlbum, QStringLiteral("€ Album"), "WM/AlbumTitle"},
        {FieldGenre, QStringLiteral("Rock"), "WM/GenreID"},
        {FieldYear, QStringLiteral("2001"), "WM/Year"},
        {FieldComment, QStringLiteral("Comment € 東京"), "Description"},
        {49, QStringLiteral("© 2001 Someone"), "Copyright"},
        {43, QStringLiteral("5"), "Rating"},
        {25, QStringLiteral("Band ö"), "WM/AlbumArtist"},
        {27, QStringLiteral("Dvořák"), "WM/Composer"},
        {39, QStringLiteral("Chill"), "WM/Mood"},
        {55, QStringLiteral("1/2"), "WM/PartOfSet"},
        {87, QStringLiteral("https://example.com/art"), "WM/AuthorURL"},
        {FieldLyrics, QStringLiteral("Line one\nLine two €"), "WM/Lyrics"},
    };
}

// to8Bit(true) yields UTF-8, which fromStdString expects, so the non-ASCII expected strings
// compare equal.
QString fromTagLibForTest(const TagLib::String &text)
{
    return QString::fromStdString(text.to8Bit(true));
}

// Changes the copy through TagLib itself, to make the attribute forms other programs write.
void editWithTagLib(const QString &path, const std::function<void(TagLib::ASF::Tag &)> &edit)
{
    // ASSERT_TRUE inside a void helper only returns from the helper. A failed open or save records
    // a fatal failure, but the calling test goes on to read the unedited copy.
    TagLib::ASF::File file(QFile::encodeName(path).constData());
    ASSERT_TRUE(file.isValid());
    edit(*file.tag());
    ASSERT_TRUE(file.save());
}

// Joins every value mutagen lists under the name with '|', in mutagen's order. A name that is
// absent gives an empty array and so an empty string, and the clearing checks rely on that. A
// value that is not a JSON string also turns into empty text.
QString attributeText(const QJsonObject &tags, const char *name)
{
    const QJsonArray values =
        tags.value(QStringLiteral("attributes")).toObject().value(QLatin1String(name)).toArray();
    QStringList texts;
    for (const QJsonValue &v : values)
        texts.append(v.toObject().value(QStringLiteral("value")).toString());
    return texts.join(QLatin1Char('|'));
}

} // namespace

TEST(WmBackEnd, ReadsWhatAnotherTaggerWrote)
{
    TempDir dir;
    bool opened = false;
    // The file object exists even when opening fails, so backEnd(*file) can still supply the error
    // message.
    auto file = openMedia(dir.copyFixture(QStringLiteral("tagged.wma")), &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(file->GetTagType(), TagKindWindowsMedia);
    EXPECT_EQ(backEnd(*file)->presence(), PresenceWindowsMedia);
    const struct {
        int row;
        const char *value;
    } expected[] = {
        {FieldTrack, "03"}, // a number, shown with two digits
        {FieldTitle, "Tagged Title"},
        {FieldArtist, "Tagged Artist"},
        {FieldAlbum, "Tagged Album"},
        {FieldGenre, "Jazz"}, // from "WM/Genre", the file has no "WM/GenreID"
        {FieldYear, "2001"},
        {FieldComment, "Tagged comment"},
        {25, "Tagged Album Artist"},
        {27, "Dvořák Æsir"},
        {55, "1/2"},
        {FieldLyrics, "First line\nSecond line"},
    };
    // SCOPED_TRACE labels each failing comparison with its row.
    for (const auto &e : expected) {
        SCOPED_TRACE(e.row);
        EXPECT_EQ(field(*file, e.row), QString::fromUtf8(e.value));
    }
    // The picture must equal the cover.jpg fixture byte for byte.
    EXPECT_EQ(pictureOf(*file), fileBytes(fixturePath(QStringLiteral("cover.jpg"))));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasLyrics));
    EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
}

TEST(WmBackEnd, ReadsAudioPropertiesAndTheInfoText)
{
    TempDir dir;
    bool opened = false;
    auto file = openMedia(dir.copyFixture(QStringLiteral("tone.wma")), &opened);
    ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
    EXPECT_EQ(file->m_SampleRate, 44100);
    EXPECT_EQ(file->m_ChannelMode, 1);
    EXPECT_EQ(file->m_BitRate, 64);
    EXPECT_EQ(file->m_Length, 0);
    // Three yes/no lines, each ending in a newline, including the last.
    EXPECT_EQ(backEnd(*file)->GetInfoText(), QStringLiteral("Seekable: Yes\nBroadcast: No\nIs Protected: No\n"));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasLyrics));
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasPicture));
}

TEST(WmBackEnd, WritesAttributesThatEveryReaderFinds)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.wma"));
    // The hash of the decoded samples is taken before any write. It is compared after the save to
    // show that rewriting the header left the audio alone.
    const DecodedAudio audio = decodeAudio(path);
    ASSERT_TRUE(audio.ok) << qPrintable(audio.error);
    const auto values = rowValues();
    {
        // The inner scope destroys the writing object, so everything below reads only what reached
        // the disk.
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        for (const WmRowValue &v : values)
            EXPECT_TRUE(backEnd(*file)->SetField(v.row, v.value)) << v.row;
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    // mutagen's reading of the saved file, as JSON, independent of this code and of TagLib.
    const QJsonObject mutagen = mutagenTags(path);
    TagLib::ASF::File taglib(QFile::encodeName(path).constData());
    ASSERT_TRUE(taglib.isValid());
    for (const WmRowValue &v : values) {
        SCOPED_TRACE(v.row);
        EXPECT_EQ(field(*file, v.row), v.value);
        // The joined text must equal the value exactly. A duplicate attribute of the same name
        // would show up as an extra "|value".
        EXPECT_EQ(attributeText(mutagen, v.attribute), v.value);
    }
    // The Content Description object holds these, outside the attribute list.
    const TagLib::ASF::Tag &tag = *taglib.tag();
    EXPECT_EQ(fromTagLibForTest(tag.title()), QStringLiteral("Motörhead"));
    EXPECT_EQ(fromTagLibForTest(tag.artist()), QStringLiteral("東京"));
    EXPECT_EQ(fromTagLibForTest(tag.comment()), QStringLiteral("Comment € 東京"));
    EXPECT_EQ(fromTagLibForTest(tag.copyright()), QStringLiteral("© 2001 Someone"));
    EXPECT_EQ(fromTagLibForTest(tag.rating()), QStringLiteral("5"));
    // Other programs read the genre from "WM/Genre".
    EXPECT_EQ(fromTagLibForTest(tag.genre()), QStringLiteral("Rock"));
    EXPECT_EQ(attributeText(mutagen, "WM/Genre"), QStringLiteral("Rock"));
    EXPECT_EQ(decodeAudio(path).hash, audio.hash);

    // "" removes every attribute of the name; Content Description fields become empty.
    for (const int row : {int(FieldLyrics), int(FieldTitle), int(FieldGenre)})
        EXPECT_TRUE(backEnd(*file)->SetField(row, QString()));
    ASSERT_TRUE(backEnd(*file)->Save());
    const QJsonObject cleared = mutagenTags(path);
    // Clearing the genre must empty both genre attributes, the number one and the text one.
    for (const char *name : {"WM/Lyrics", "Title", "WM/GenreID", "WM/Genre"})
        EXPECT_TRUE(attributeText(cleared, name).isEmpty()) << name;
    EXPECT_EQ(field(*file, FieldGenre), QString());
    EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasLyrics));
}

// Each case uses a fresh copy of tone.wma and gives it one attribute form through TagLib before
// the back-end reads it. Track numbers stored as numbers come back as two digits, while the text
// "3" stays as written.
TEST(WmBackEnd, TrackAndGenreNumbersReadAsText)
{
    using TagLib::ASF::Attribute;
    const struct {
        const char *name;
        std::function<void(TagLib::ASF::Tag &)> edit;
        int row;
        const char *expected;
    } cases[] = {
        {"WM/TrackNumber number", [](auto &t) { t.setAttribute("WM/TrackNumber", Attribute(7u)); },
         FieldTrack, "07"},
        // "WM/Track" counts from 0: 6 is the seventh track.
        {"WM/Track number only", [](auto &t) { t.setAttribute("WM/Track", Attribute(6u)); }, FieldTrack,
         "07"},
        {"WM/Track text only", [](auto &t) { t.setAttribute("WM/Track", Attribute(TagLib::String("6"))); },
         FieldTrack, "07"},
        {"WM/TrackNumber text",
         [](auto &t) { t.setAttribute("WM/TrackNumber", Attribute(TagLib::String("3"))); }, FieldTrack, "3"},
        {"WM/GenreID number", [](auto &t) { t.setAttribute("WM/GenreID", Attribute(17u)); }, FieldGenre,
         "Rock"},
        {"WM/GenreID beyond the list", [](auto &t) { t.setAttribute("WM/GenreID", Attribute(200u)); },
         FieldGenre, ""},
        {"WM/Genre number", [](auto &t) { t.setAttribute("WM/Genre", Attribute(8u)); }, FieldGenre, "Jazz"},
        {"WM/Genre text wins",
         [](auto &t) {
             // Both genre forms are present; the text in "WM/Genre" must win over the number 17 in
             // "WM/GenreID".
             t.setAttribute("WM/GenreID", Attribute(17u));
             t.setAttribute("WM/Genre", Attribute(TagLib::String("Jazz")));
         },
         FieldGenre, "Jazz"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("tone.wma"));
        editWithTagLib(path, c.edit);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        QString value;
        // GetField must return true exactly when a value is expected. *c.expected != 0 tests the
        // first character, so the "" of the out-of-list genre 200 expects false and an empty
        // value.
        EXPECT_EQ(backEnd(*file)->GetField(c.row, value), *c.expected != 0);
        EXPECT_EQ(value, QString::fromLatin1(c.expected));
    }
}

TEST(WmBackEnd, RefusesAttributesTheFileDerivesFromItself)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.wma"));
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    for (const int row : {56, 68, 70}) { // Duration, File Size, Signature Name
        SCOPED_TRACE(row);
        // The row's attribute name is in the back-end's read-only set, so the refusal below comes
        // from that check.
        EXPECT_TRUE(CTag_WM::isReadOnlyAttribute(QString::fromLatin1(g_Fields[row].WmAttribute)));
        // A refused row returns false and leaves an error message behind.
        EXPECT_FALSE(backEnd(*file)->SetField(row, QStringLiteral("1234")));
        EXPECT_FALSE(backEnd(*file)->lastError().isEmpty());
    }
    EXPECT_FALSE(backEnd(*file)->SetField(FieldFileName, QStringLiteral("x"))); // no attribute at all
    // A permitted change saved afterwards shows that the refusals leave nothing pending that
    // blocks the save or reaches the file.
    ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Kept")));
    ASSERT_TRUE(backEnd(*file)->Save());
    const QJsonObject tags = mutagenTags(path);
    // None of the refused values reached the file.
    for (const char *name : {"Duration", "FileSize", "Signature_Name"})
        EXPECT_TRUE(attributeText(tags, name).isEmpty()) << name;
    EXPECT_EQ(attributeText(tags, "Title"), QStringLiteral("Kept"));
}

TEST(WmBackEnd, PicturesRoundTrip)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.wma"));
    // The eight-byte PNG signature followed by 500 filler bytes. The second argument to SetPicture
    // is empty, and mutagen must still report image/png for it.
    QByteArray png("\x89PNG\r\n\x1A\n", 8);
    png.append(QByteArray(500, 'p'));
    {
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(backEnd(*file)->SetPicture(bufferOf(png), QString()));
        ASSERT_TRUE(backEnd(*file)->Save());
    }
    {
        bool opened = false;
        auto file = openMedia(path, &opened);
        EXPECT_EQ(pictureOf(*file), png);
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
        const QJsonArray pictures = mutagenTags(path).value(QStringLiteral("pictures")).toArray();
        ASSERT_EQ(pictures.size(), 1); // the old cover is replaced, not kept beside
        EXPECT_EQ(pictures[0].toObject().value(QStringLiteral("mime")).toString(),
                  QStringLiteral("image/png"));
        // Comparing md5 checks the stored picture content, not just its type.
        EXPECT_EQ(pictures[0].toObject().value(QStringLiteral("md5")).toString(),
                  QString::fromLatin1(md5(png)));
        // An empty buffer removes the picture, and the flag must drop as soon as the save returns.
        ASSERT_TRUE(backEnd(*file)->SetPicture(CSmartBuffer(), QString()));
        ASSERT_TRUE(backEnd(*file)->Save());
        EXPECT_FALSE(file->HasFlag(CMediaFile::FlagHasPicture));
    }
    // The file object is gone by now, so this is what the disk holds.
    EXPECT_TRUE(mutagenTags(path).value(QStringLiteral("pictures")).toArray().isEmpty());
}

TEST(WmBackEnd, RemovingTheTagKeepsTheAudio)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.wma"));
    const DecodedAudio audio = decodeAudio(path);
    bool opened = false;
    auto file = openMedia(path, &opened);
    ASSERT_TRUE(opened);
    // RemoveTag writes to the file itself; no Save call follows before mutagen reads it.
    ASSERT_TRUE(backEnd(*file)->RemoveTag()) << qPrintable(backEnd(*file)->lastError());
    const QJsonObject tags = mutagenTags(path);
    // The Content Description object stays, with its five fields empty.
    const QJsonObject attributes = tags.value(QStringLiteral("attributes")).toObject();
    // Every attribute mutagen still lists must be one of the five Content Description names, and
    // empty.
    for (auto it = attributes.begin(); it != attributes.end(); ++it) {
        SCOPED_TRACE(it.key().toStdString());
        const QStringList described = {QStringLiteral("Title"), QStringLiteral("Author"),
                                       QStringLiteral("Description"), QStringLiteral("Copyright"),
                                       QStringLiteral("Rating")};
        EXPECT_TRUE(described.contains(it.key()));
        EXPECT_TRUE(attributeText(tags, it.key().toLatin1().constData()).isEmpty());
    }
    EXPECT_TRUE(tags.value(QStringLiteral("pictures")).toArray().isEmpty());
    EXPECT_EQ(decodeAudio(path).hash, audio.hash);
}

TEST(WmBackEnd, RefusesToWriteAChangedOrDamagedFile)
{
    {
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("tagged.wma"));
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never written")));
        // One byte is appended after the back-end parsed the file, so the bytes on disk no longer
        // match that parse. Save must then refuse and leave the grown file exactly as it is.
        QFile append(path);
        ASSERT_TRUE(append.open(QIODevice::Append));
        append.write("x");
        append.close();
        const QByteArray changed = fileBytes(path);
        EXPECT_FALSE(backEnd(*file)->Save());
        EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("changed on disk")));
        EXPECT_EQ(fileBytes(path), changed);
    }
    {
        // The header object claims more bytes than the file has.
        QByteArray bytes = fileBytes(fixturePath(QStringLiteral("tagged.wma")));
        // Bytes 16 to 23 are the header object's 64-bit little-endian size, which follows its
        // 16-byte GUID. The value written is 0x100000, that is 1,048,576 bytes, far beyond the
        // 8,947-byte fixture.
        bytes.replace(16, 8, QByteArray("\x00\x00\x10\x00\x00\x00\x00\x00", 8));
        TempDir dir;
        const QString path = dir.write(QStringLiteral("a.wma"), bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        // Opening may succeed or fail here; either way the file must stay byte for byte as
        // written.
        if (opened) {
            backEnd(*file)->SetField(FieldTitle, QStringLiteral("Never written"));
            EXPECT_FALSE(backEnd(*file)->Save());
            EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("left as it is")));
        }
        EXPECT_EQ(fileBytes(path), bytes);
    }
}

TEST(WmBackEnd, LongTextsAreWrittenWholeOrRefused)
{
    struct Case {
        const char *name;
        int row;
        int length;
        bool fits;
    };
    // Worked numbers: 32,766 UTF-16 characters are 65,532 bytes, and with the two-byte zero that
    // makes 65,534, which fits under 65,535. One more character makes 65,536, which does not.
    const Case cases[] = {
        // The description's byte count has 16 bits: 32,766 characters and the closing zero.
        {"longest description", FieldComment, 32766, true},
        {"description one longer", FieldComment, 32767, false},
        {"pasted description", FieldComment, 40000, false},
        {"title", FieldTitle, 40000, false},
        // Other attributes with a long value go where 32-bit sizes are allowed.
        {"lyrics", FieldLyrics, 40000, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const QString path = dir.copyFixture(QStringLiteral("tagged.wma"));
        const QByteArray before = fileBytes(path);
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        const QString value(c.length, QLatin1Char('d'));
        // SetField accepts every length; a value that does not fit is refused only by Save.
        ASSERT_TRUE(backEnd(*file)->SetField(c.row, value));
        EXPECT_EQ(backEnd(*file)->Save(), c.fits) << qPrintable(backEnd(*file)->lastError());
        // The file is reopened in both outcomes. A fitting value must read back whole, with the
        // fixture's other fields intact; a refused one must leave the file unchanged.
        auto again = openMedia(path, &opened);
        ASSERT_TRUE(opened);
        if (c.fits) {
            EXPECT_EQ(field(*again, c.row), value);
            EXPECT_EQ(field(*again, FieldArtist), QStringLiteral("Tagged Artist"));
        } else {
            EXPECT_TRUE(backEnd(*file)->lastError().contains(QStringLiteral("a Windows Media file holds")))
                << qPrintable(backEnd(*file)->lastError());
            EXPECT_EQ(fileBytes(path), before);
        }
        // The audio must still decode whether the save happened or not.
        EXPECT_TRUE(decodeAudio(path).ok);
    }
}

TEST(WmBackEnd, SavesThroughTheMediaFileWhichDropsTheParseBetweenOperations)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tagged.wma"));
    CMediaFile file(path);
    // This goes through CMediaFile, not the back-end directly. Both reading and saving must work
    // across whatever the file object keeps or drops between the calls.
    ASSERT_TRUE(file.ReadTags(true));
    EXPECT_EQ(file.GetField(FieldArtist), QStringLiteral("Tagged Artist"));
    EXPECT_EQ(file.GetField(27), QStringLiteral("Dvořák Æsir"));
    ASSERT_TRUE(file.SetField(FieldArtist, QStringLiteral("Through the file")));
    ASSERT_TRUE(file.SetField(27, QStringLiteral("Another composer")));
    ASSERT_TRUE(file.SaveChanges(true));
    const QJsonObject tags = mutagenTags(path);
    EXPECT_EQ(attributeText(tags, "Author"), QStringLiteral("Through the file"));
    EXPECT_EQ(attributeText(tags, "WM/Composer"), QStringLiteral("Another composer"));
    // Fields that were not set, and the single cover, must come through SaveChanges untouched.
    EXPECT_EQ(attributeText(tags, "Title"), QStringLiteral("Tagged Title"));
    EXPECT_EQ(tags.value(QStringLiteral("pictures")).toArray().size(), 1);
}

namespace {

// The values of each name as TagLib's own ASF classes list them: "Name=v1|v2", pictures by type.
QStringList taglibLists(const QString &path)
{
    TagLib::ASF::File file(QFile::encodeName(path).constData());
    EXPECT_TRUE(file.isValid());
    // The first entry is the artist as TagLib's tag() reports it, taken from the Content
    // Description object rather than the attribute list.
    QStringList out{QStringLiteral("(artist)=") + fromTagLibForTest(file.tag()->artist())};
    for (const char *name : {"Author", "WM/Picture", "Plintor/Custom"}) {
        QStringList values;
        // Values of BytesType are read as pictures and listed by their picture-type number; every
        // other value is listed as text.
        for (const TagLib::ASF::Attribute &a : file.tag()->attribute(name))
            values.append(a.type() == TagLib::ASF::Attribute::BytesType
                              ? QString::number(int(a.toPicture().type()))
                              : fromTagLibForTest(a.toString()));
        out.append(QLatin1String(name) + QLatin1Char('=') + values.join(QLatin1Char('|')));
    }
    return out;
}

// The picture types mutagen lists, in its order, joined with '|'. A missing type reads as 0.
QString pictureTypes(const QJsonObject &tags)
{
    QStringList types;
    for (const QJsonValue &p : tags.value(QStringLiteral("pictures")).toArray())
        types.append(QString::number(p.toObject().value(QStringLiteral("type")).toInt()));
    return types.join(QLatin1Char('|'));
}

} // namespace

TEST(WmBackEnd, SeveralValuesOfANameKeepTheirOrderThroughSaves)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("rich-multi.wma"));
    const QByteArray cover = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    // The file's order, as mutagen reads it: the Content Description and Extended Content
    // Description values first, then those of the Metadata Library.
    const QJsonObject original = mutagenTags(path);
    ASSERT_EQ(attributeText(original, "Author"), QStringLiteral("First Author|Second Author|Third Author"));
    ASSERT_EQ(pictureTypes(original), QStringLiteral("3|4"));
    ASSERT_EQ(attributeText(original, "Plintor/Custom"), QStringLiteral("One|Two"));
    // TagLib lists the Metadata Library values first: the header has that object first.
    const QStringList taglibOriginal = taglibLists(path);
    // TagLib lists the same two pictures in the reverse order of mutagen ("4|3" against "3|4"),
    // because the two read the objects in a different order.
    ASSERT_TRUE(taglibOriginal.contains(QStringLiteral("WM/Picture=4|3")));
    QStringList taglibAfterFirst;
    // Three open-edit-save rounds on the same file. After the first round, TagLib's listing must
    // repeat exactly, so later saves move no value between objects and change no order.
    for (int save = 1; save <= 3; ++save) {
        SCOPED_TRACE(save);
        {
            bool opened = false;
            auto file = openMedia(path, &opened);
            ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
            EXPECT_EQ(pictureOf(*file), cover); // the front cover, which the file shows first
            // Every value, in the file's order, as other formats show several values.
            EXPECT_EQ(field(*file, FieldArtist), QStringLiteral("First Author;Second Author;Third Author"));
            // A different title in each round forces every save to rewrite the header.
            ASSERT_TRUE(backEnd(*file)->SetField(FieldTitle, QStringLiteral("Save %1").arg(save)));
            ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
        }
        const QJsonObject tags = mutagenTags(path);
        EXPECT_EQ(attributeText(tags, "Title"), QStringLiteral("Save %1").arg(save));
        EXPECT_EQ(attributeText(tags, "Author"), QStringLiteral("First Author|Second Author|Third Author"));
        // The whole picture list must equal the original: types, MIME types and md5 sums, in the
        // same order.
        EXPECT_EQ(tags.value(QStringLiteral("pictures")), original.value(QStringLiteral("pictures")));
        EXPECT_EQ(attributeText(tags, "Plintor/Custom"), QStringLiteral("One|Two"));
        // The pictures and the custom values stay in the objects that held them; the second
        // Author goes to the Extended Content Description object on the first save and stays.
        const QStringList taglib = taglibLists(path);
        EXPECT_TRUE(taglib.contains(QStringLiteral("WM/Picture=4|3"))) << qPrintable(taglib.join(u' '));
        EXPECT_TRUE(taglib.contains(QStringLiteral("Plintor/Custom=Two|One")))
            << qPrintable(taglib.join(u' '));
        EXPECT_TRUE(taglib.contains(QStringLiteral("(artist)=First Author")));
        // The listing after the first save becomes the reference that the second and third saves
        // must match.
        if (save == 1)
            taglibAfterFirst = taglib;
        else
            EXPECT_EQ(taglib, taglibAfterFirst);
    }
}

TEST(WmBackEnd, SettingASingleTextRowReplacesEveryValueOfItsName)
{
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("rich-multi.wma"));
    {
        bool opened = false;
        auto file = openMedia(path, &opened);
        ASSERT_TRUE(opened) << qPrintable(backEnd(*file)->lastError());
        // One value replaces all three Author values.
        ASSERT_TRUE(backEnd(*file)->SetField(FieldArtist, QStringLiteral("Only Author")));
        ASSERT_TRUE(backEnd(*file)->Save()) << qPrintable(backEnd(*file)->lastError());
    }
    const QJsonObject tags = mutagenTags(path);
    EXPECT_EQ(attributeText(tags, "Author"), QStringLiteral("Only Author"));
    EXPECT_EQ(pictureTypes(tags), QStringLiteral("3|4")); // untouched names keep every value
    EXPECT_EQ(attributeText(tags, "Plintor/Custom"), QStringLiteral("One|Two"));
    TagLib::ASF::File taglib(QFile::encodeName(path).constData());
    ASSERT_TRUE(taglib.isValid());
    // The single value lives only in the Content Description object; no "Author" entry is left in
    // the attribute list.
    EXPECT_EQ(fromTagLibForTest(taglib.tag()->artist()), QStringLiteral("Only Author"));
    EXPECT_TRUE(taglib.tag()->attribute("Author").isEmpty());
}

namespace {

// Writes a 16-bit value little-endian, into bytes that already exist. For example, 0xFFF0 puts F0
// at `at` and FF at at + 1.
void putWord(QByteArray &bytes, qsizetype at, uint16_t value)
{
    bytes[at] = char(value & 0xFF);
    bytes[at + 1] = char(value >> 8);
}

// Writes a 32-bit value little-endian, low byte first. For example, 0xFFFFFFF0 becomes F0 FF FF
// FF.
void putDword(QByteArray &bytes, qsizetype at, uint32_t value)
{
    for (int b = 0; b < 4; ++b)
        bytes[at + b] = char((value >> (8 * b)) & 0xFF);
}

// tagged.wma with one count or size of its header damaged, as a fuzzer finds them: the
// header's objects sit at 30 (File Properties), 134 (Header Extension, holding a Metadata object
// at 180 and a Metadata Library object at 206), ..., 446 (Content Description) and 564 (Extended
// Content Description).
struct DamagedHeader {
    // Labels the case in SCOPED_TRACE; damage changes a copy of the fixture's bytes.
    const char *what;
    std::function<void(QByteArray &)> damage;
    const char *reason; // in the refusal
};

std::vector<DamagedHeader> damagedHeaders()
{
    // Each offset is counted from an object's start, as listed above. +24 is the first field after
    // the 16-byte GUID and 8-byte size: the record count, the title length, or for the header
    // object its object count. +26 is the first record's name length, which follows the two-byte
    // count. +42 is the extension data size, which follows the 24-byte object header, a 16-byte
    // GUID and a 2-byte field. +16 is the low half of an object's size; the value 1 there is
    // smaller than any object header.
    return {
        // 65,535 metadata records in an object that holds none: TagLib read them from the
        // objects that follow, a few KB kept a reader for many seconds.
        {"metadata count", [](QByteArray &b) { putWord(b, 180 + 24, 0xFFFF); }, "metadata"},
        {"metadata library count", [](QByteArray &b) { putWord(b, 206 + 24, 0xFFFF); }, "metadata"},
        {"extended content count", [](QByteArray &b) { putWord(b, 564 + 24, 0xFFFF); },
         "extended content description"},
        {"extended content name length", [](QByteArray &b) { putWord(b, 564 + 26, 0xFFF0); },
         "extended content description"},
        {"header extension data size", [](QByteArray &b) { putDword(b, 134 + 42, 0xFFFFFFF0); },
         "header extension"},
        {"inner object size", [](QByteArray &b) { putDword(b, 180 + 16, 1); }, "header extension"},
        {"content description text length", [](QByteArray &b) { putWord(b, 446 + 24, 0x7FFF); },
         "content description"},
        {"object count", [](QByteArray &b) { putDword(b, 24, 0x00FFFFFF); }, "fewer objects"},
        {"object size", [](QByteArray &b) { putDword(b, 446 + 16, 0x7FFFFFFF); }, "more bytes than the header"},
    };
}

} // namespace

TEST(WmBackEnd, RefusesAHeaderWhoseCountsOrSizesCannotBeRight)
{
    const QByteArray sound = fileBytes(fixturePath(QStringLiteral("tagged.wma")));
    // The offsets in damagedHeaders assume this exact fixture, and the size check guards that
    // assumption.
    ASSERT_EQ(sound.size(), 8947);
    TempDir dir;
    {
        bool opened = false;
        // The undamaged bytes open, so each refusal below comes from its damage alone.
        openMedia(dir.write(QStringLiteral("sound.wma"), sound), &opened);
        ASSERT_TRUE(opened); // the layout the damages below assume
    }
    for (const DamagedHeader &c : damagedHeaders()) {
        SCOPED_TRACE(c.what);
        QByteArray bytes = sound;
        c.damage(bytes);
        // Each damage changes at least one byte; otherwise the case would test nothing.
        ASSERT_NE(bytes, sound);
        const QString path = dir.write(QStringLiteral("damaged.wma"), bytes);
        bool opened = false;
        auto file = openMedia(path, &opened);
        EXPECT_FALSE(opened);
        const QString error = backEnd(*file)->lastError();
        EXPECT_TRUE(error.contains(QStringLiteral("is not a valid Windows Media file: "))) << error.toStdString();
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        // A refused file must also stay untouched on disk.
        EXPECT_EQ(fileBytes(path), bytes);
    }
}
