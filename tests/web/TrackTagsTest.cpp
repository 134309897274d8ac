/*
 * Tests what a lookup hands back. ExportRecordText gives the byte-exact text of a record with its
 * track table. SetTrackTags writes checked columns into copies of an MP3 and a FLAC file, which
 * are read back from disk through a JSON dump of their tags. tenTracks supplies the record,
 * tableFor the table, and xiph and id3 pull single values from the dump.
 */
#include "web/TrackTags.h"

#include "OperationFakes.h"
#include "TagTestSupport.h"
#include "TempDir.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QJsonArray>
#include <QJsonObject>

#include <gtest/gtest.h>

using namespace TagFromWeb;

namespace {

TagWebRecord tenTracks()
{
    TagWebRecord record;
    record.m_artist = QStringLiteral("Band");
    record.m_album = QStringLiteral("Album");
    record.m_year = QStringLiteral("2001");
    // Track numbers are zero-padded to two digits, "01" to "10", as the exported text expects.
    for (int n = 1; n <= 10; ++n) {
        TrackPtr track(new TrackValues);
        (*track)[FieldTrack] = QString::asprintf("%02i", n);
        (*track)[FieldTitle] = QStringLiteral("Song %1").arg(n);
        record.m_tracks << track;
    }
    return record;
}

// Columns "#", "Track Title", "Year", "Selected Files".
TrackTable tableFor(const TagWebRecord &record, const Placement &placement)
{
    // The file getter gives no values, and files are named f0, f1 and so on. Every row's year cell
    // is 1990, unlike the record's 2001.
    TrackTable table(
        {FieldTrack, FieldTitle, FieldYear, FieldFileName}, [](int, int) { return QString(); },
        [](int file) { return QStringLiteral("f%1").arg(file); });
    QList<QStringList> cells;
    for (const TrackPtr &track : record.m_tracks)
        cells << QStringList{track->value(FieldTrack), track->value(FieldTitle), QStringLiteral("1990")};
    table.Fill(cells, placement);
    return table;
}

QString xiph(const QJsonObject &tags, const QString &key)
{
    // Comment names are compared case-insensitively and the first match wins; no match gives an
    // empty string.
    for (const QJsonValue &pair : tags.value(QStringLiteral("comments")).toArray()) {
        if (pair.toArray().at(0).toString().compare(key, Qt::CaseInsensitive) == 0)
            return pair.toArray().at(1).toString();
    }
    return {};
}

QString id3(const QJsonObject &tags, const char *frame)
{
    // Gives the first text of the named frame, or an empty string when the frame or the tag is
    // absent.
    return tags.value(QStringLiteral("id3"))
        .toObject()
        .value(QStringLiteral("frames"))
        .toObject()
        .value(QLatin1String(frame))
        .toArray()
        .at(0)
        .toString();
}

} // namespace

TEST(TrackTags, ExportTextGoldenBytes)
{
    const TagWebRecord record = tenTracks();
    Placement placement;
    placement.fileOfTrack = {0, 1, 2, -1, 3, 4, 5, 6, -1, 7};
    const TrackTable table = tableFor(record, placement);
    // Lines end in CRLF, labels are right-aligned, and the genre is the text passed in. Tracks 4
    // and 9 have no file, so they start with "*", which the footer explains.
    const QByteArray expected = "\r\n\r\n"
                                "    Artist : Band\r\n"
                                "     Album : Album\r\n"
                                "      Year : 2001\r\n"
                                "     Genre : Rock\r\n"
                                "\r\n\r\n"
                                "        01 - Song 1 \r\n"
                                "        02 - Song 2 \r\n"
                                "        03 - Song 3 \r\n"
                                "*       04 - Song 4 \r\n"
                                "        05 - Song 5 \r\n"
                                "        06 - Song 6 \r\n"
                                "        07 - Song 7 \r\n"
                                "        08 - Song 8 \r\n"
                                "*       09 - Song 9 \r\n"
                                "        10 - Song 10 \r\n"
                                "\r\n"
                                "* missing\r\n";
    EXPECT_EQ(ExportRecordText(record, QStringLiteral("Rock"), table), expected);
}

TEST(TrackTags, SetTagsWritesCheckedValuesIntoMp3AndFlac)
{
    TempDir dir;
    const QString mp3 = dir.copyFixture(QStringLiteral("tone.mp3"), QStringLiteral("a.mp3"));
    const QString flac = dir.copyFixture(QStringLiteral("tone.flac"), QStringLiteral("b.flac"));
    const QString aside = dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("c.mp3"));
    Upstairs up;
    std::vector<CMediaFile *> files;
    for (const QString &path : {mp3, flac, aside}) {
        files.push_back(openRead(path));
        ASSERT_TRUE(files.back()->HasFlag(CMediaFile::FlagRead)) << path.toStdString();
    }
    const QString asideTitle = files[2]->GetField(FieldTitle);

    const TagWebRecord record = tenTracks();
    Placement placement;
    // The MP3 goes to track 2 and the FLAC to track 7, while the third file sits below the mark
    // and must stay unchanged.
    placement.fileOfTrack = {-1, 0, -1, -1, -1, -1, 1, -1, -1, -1};
    placement.belowMark = {2};
    TrackTable table = tableFor(record, placement);
    // Year is kept out twice, by unchecking its column and by choice.year, and the test expects no
    // year tag in either file.
    ASSERT_EQ(table.toggleCheck(2), 0) << "the Year column unchecked";
    SetTagsChoice choice;
    choice.year = false;
    choice.genreText = QStringLiteral("Rock");
    choice.keepOpen = true;
    const QByteArray jpeg = fileBytes(fixturePath(QStringLiteral("cover.jpg")));
    ASSERT_FALSE(jpeg.isEmpty());
    // The getter maps a table file index to its opened file; the expected 2 matches the two files
    // placed on tracks.
    EXPECT_EQ(SetTrackTags(table, record, bufferOf(jpeg), choice, [&](int f) { return files[size_t(f)]; }),
              2);
    EXPECT_EQ(table.rows()[1].file, TrackTable::kNoFile) << "Keep Open without Keep Files lets the file go";
    EXPECT_EQ(table.rows()[1].cells[3], TrackTable::noMatchText());
    EXPECT_FALSE(files[2]->HasFlag(CMediaFile::FlagModified));
    // Changes are saved to disk so the tag dump reads what was written.
    for (CMediaFile *file : files)
        ASSERT_TRUE(file->SaveChanges(true));

    const QJsonObject a = mutagenTags(mp3);
    EXPECT_EQ(id3(a, "TIT2"), QStringLiteral("Song 2"));
    EXPECT_EQ(id3(a, "TRCK"), QStringLiteral("02"));
    EXPECT_EQ(id3(a, "TALB"), QStringLiteral("Album"));
    EXPECT_EQ(id3(a, "TPE1"), QStringLiteral("Band"));
    // Both the lead artist and the album artist frames are expected to carry the record's artist.
    EXPECT_EQ(id3(a, "TPE2"), QStringLiteral("Band"));
    EXPECT_EQ(id3(a, "TCON"), QStringLiteral("Rock"));
    EXPECT_TRUE(id3(a, "TDRC").isEmpty() && id3(a, "TYER").isEmpty()) << "no year: unchecked column and box";
    EXPECT_EQ(a.value(QStringLiteral("id3")).toObject().value(QStringLiteral("pictures")).toArray().size(),
              1);

    const QJsonObject b = mutagenTags(flac);
    EXPECT_EQ(xiph(b, QStringLiteral("TITLE")), QStringLiteral("Song 7"));
    EXPECT_EQ(xiph(b, QStringLiteral("ALBUM")), QStringLiteral("Album"));
    EXPECT_TRUE(xiph(b, QStringLiteral("DATE")).isEmpty());
    EXPECT_EQ(b.value(QStringLiteral("pictures")).toArray().size(), 1);

    EXPECT_EQ(files[2]->GetField(FieldTitle), asideTitle) << "below the mark: untouched";
    EXPECT_NE(id3(mutagenTags(aside), "TALB"), QStringLiteral("Album"));
    for (CMediaFile *file : files)
        forget(file);
}
