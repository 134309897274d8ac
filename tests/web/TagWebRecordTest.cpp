/*
 * Checks ParseRecordText, which reads "name: value" lines with brace-nested blocks into a
 * TagWebRecord. It is also given a page number to store and a separator for joined lists. Each
 * test builds a text, parses it into a record that may already hold values, and reads fields and
 * track rows back. The cases are one full sample, a table of edge cases, a record over 69 KB and a
 * flood of genres.
 */
#include "web/TagWebRecord.h"

#include <gtest/gtest.h>

using namespace TagFromWeb;

namespace {

// QList::value returns a null pointer for an index past the end, so a short list and a null track
// both give "<no track>". A failing equality then shows instead of a crash.
QString track(const TagWebRecord &record, int index, uint8_t row)
{
    return record.m_tracks.value(index) ? record.m_tracks[index]->value(row) : QStringLiteral("<no track>");
}

constexpr uint8_t kTrack = 1;
constexpr uint8_t kTitle = 2;
constexpr uint8_t kArtist = 3;

} // namespace

TEST(RecordText, ReadsARecord)
{
    const char *text = R"(
artist: "Bj&#246;rk",
album: Homogenic
year: 1997
"genre": ignored, the quotes belong to the name
genre: " rock; hard rock; ; 80s pop ",
totalrecords: 1,234
picurl: http://127.0.0.1/p.jpg
label: {
  nested: {
    artist: not the record's
  }
}
tracks: {
  1: {
    title: Hunter
    track: 7
    set: 2/3
  }
  2: {
    title: "Jóga",
    artist: A; B
  }
  03: {
    title: 東京 &amp; more
    len: {
      minutes: 5
    }
  }
}
}
}
)";
    TagWebRecord record;
    record.m_artistQuery = QStringLiteral("bjork");
    // Returns 1 for this record; the page given is stored, while the artist query set before
    // parsing stays untouched.
    EXPECT_EQ(ParseRecordText(QString::fromUtf8(text), 2, record, QStringLiteral("/")), 1);
    EXPECT_EQ(record.m_artistQuery, QStringLiteral("bjork"));
    EXPECT_EQ(record.m_page, 2);
    EXPECT_EQ(record.m_artist, QStringLiteral("Björk"));
    EXPECT_EQ(record.m_album, QStringLiteral("Homogenic"));
    EXPECT_EQ(record.m_year, QStringLiteral("1997"));
    // " rock; hard rock; ; 80s pop " splits on ';', trims each piece, drops the empty one and
    // capitalises each word, then joins with the "/" passed in; the earlier line whose name is the
    // quoted "genre" counts as another name and adds nothing.
    EXPECT_EQ(record.m_genres, (QStringList{"Rock", "Hard Rock", "80s Pop"}));
    EXPECT_EQ(record.m_joinedGenres, QStringLiteral("Rock/Hard Rock/80s Pop"));
    // "1,234" loses its comma and becomes 1234; the artist inside label's nested block does not
    // replace the record's artist.
    EXPECT_EQ(record.m_total, 1234);
    EXPECT_EQ(record.m_picUrl, QStringLiteral("http://127.0.0.1/p.jpg"));
    ASSERT_EQ(record.m_tracks.size(), 3);
    // Track 7 with set 2/3 comes out as the disc number followed by the track in two digits: 2
    // then 07.
    EXPECT_EQ(track(record, 0, kTrack), QStringLiteral("207")); // disc 2 of 3, track 7
    EXPECT_EQ(track(record, 0, kTitle), QStringLiteral("Hunter"));
    EXPECT_EQ(track(record, 1, kTrack), QStringLiteral("02"));
    EXPECT_EQ(track(record, 1, kTitle), QString::fromUtf8("Jóga"));
    EXPECT_EQ(track(record, 1, kArtist), QStringLiteral("A/B"));
    // Tracks named "2" and "03" have no track line, and the three closing braces after the list
    // are tolerated.
    EXPECT_EQ(track(record, 2, kTrack), QStringLiteral("03")); // no track line: its position
    EXPECT_EQ(track(record, 2, kTitle), QString::fromUtf8("東京 & more"));
}

TEST(RecordText, EdgeCases)
{
    struct Case {
        const char *name;
        const char *text;
        int totalBefore;
        int total;
        const char *artist;
        int tracks;
        const char *joined;
    };
    // Every case starts from total totalBefore, artist "old" and one empty track, so the
    // expectations show what a parse resets: the old track is dropped, the artist ends as parsed
    // or empty, and a total of 0 becomes -1 while 5 with an unreadable total stays 5.
    const Case cases[] = {
        {"total without digits stays", "totalrecords: many", 5, 5, "", 0, ""},
        {"total below 1 becomes unknown", "artist: x", 0, -1, "x", 0, ""},
        {"unmatched close at record level", "}\nartist: after", -1, -1, "after", 0, ""},
        {"value of { empties a text", "artist: {\nname: x\n}\nalbum: y", -1, -1, "", 0, ""},
        {"colon first is ignored", ":artist: x", -1, -1, "", 0, ""},
        {"line without colon is ignored", "artist x", -1, -1, "", 0, ""},
        {"genre of { adds nothing", "genre: {\n}\ngenre: jazz", -1, -1, "", 0, "Jazz"},
        {"tracks without a brace still opens the list", "tracks: x\n1: {\ntitle: t\n}\n", -1, -1, "", 1, ""},
        {"names not starting with a digit in the list", "tracks: {\nx: {\n1: a\n}\n1: {\n}\n}", -1, -1, "", 1,
         ""},
        {"a track line without a brace opens the track", "tracks: {\n1: a\ntitle: t\n}\n2: b\n}", -1, -1, "",
         2, ""},
        {"name is case-sensitive", "Artist: x", -1, -1, "", 0, ""},
        {"carriage returns", "artist: x\r\nalbum: y\r\n", -1, -1, "x", 0, ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TagWebRecord record;
        record.m_total = c.totalBefore;
        record.m_artist = QStringLiteral("old");
        record.m_tracks.append(TrackPtr(new TrackValues));
        // The return value is not checked here; the separator only shows in m_joinedGenres, which
        // stays empty unless a genre line gives text.
        ParseRecordText(QString::fromUtf8(c.text), 0, record, QStringLiteral("; "));
        EXPECT_EQ(record.m_total, c.total);
        EXPECT_EQ(record.m_artist, QString::fromUtf8(c.artist));
        EXPECT_EQ(record.m_tracks.size(), c.tracks);
        EXPECT_EQ(record.m_joinedGenres, QString::fromUtf8(c.joined));
    }
}

// Records of tens of KB (a script decides their length): every track and value still arrives.
TEST(RecordText, ALongRecordReadsWhole)
{
    // Builds a record past 69 KB: 500 genres, 1000 tracks with entity-laden titles, and a
    // 20000-character album placed after the track list, so a value after a long list must still
    // arrive.
    QString text = QStringLiteral("artist: A &amp; B\ngenre: ");
    for (int i = 0; i < 500; ++i)
        text += QStringLiteral("style %1; ").arg(i);
    text += QStringLiteral("\ntracks: {\n");
    for (int i = 1; i <= 1000; ++i)
        text += QStringLiteral("%1: {\ntitle: Song &#8220;%1&#8221; &amp; more\nartist: X; Y\n}\n").arg(i);
    text += QStringLiteral("}\nalbum: ") + QString(20000, QLatin1Char('z')) + QLatin1Char('\n');
    ASSERT_GT(text.size(), 69 * 1024);
    TagWebRecord record;
    EXPECT_EQ(ParseRecordText(text, 1, record, QStringLiteral(" / ")), 1);
    EXPECT_EQ(record.m_artist, QStringLiteral("A & B"));
    ASSERT_EQ(record.m_genres.size(), 500);
    EXPECT_EQ(record.m_genres.last(), QStringLiteral("Style 499"));
    EXPECT_EQ(record.m_album, QString(20000, QLatin1Char('z')));
    ASSERT_EQ(record.m_tracks.size(), 1000);
    // Positions pad to at least two digits: track 1 shows "01", track 1000 shows "1000"; the
    // curly-quote entities are expected as plain apostrophes.
    EXPECT_EQ(track(record, 0, kTrack), QStringLiteral("01"));
    EXPECT_EQ(track(record, 999, kTrack), QStringLiteral("1000"));
    EXPECT_EQ(track(record, 999, kTitle), QStringLiteral("Song '1000' & more"));
    EXPECT_EQ(track(record, 999, kArtist), QStringLiteral("X / Y"));
}

// A script's flood of genres (a million fit in an answer) is cut at the first thousand: the rest
// of the record still reads, and genre lines past the bound add nothing.
TEST(RecordText, AFloodOfGenresKeepsTheFirstThousand)
{
    // Each genre is written as "; style N", so the first piece is empty and dropped; the 1500
    // genres are cut to 1000, and the later "genre: late" line adds nothing because the bound is
    // reached.
    QString text = QStringLiteral("genre: ");
    for (int i = 1; i <= 1500; ++i)
        text += QStringLiteral("; style %1").arg(i);
    text += QStringLiteral("\ngenre: late\nartist: A\ntracks: {\n1: {\ntitle: T\n}\n}\n");
    TagWebRecord record;
    EXPECT_EQ(ParseRecordText(text, 0, record, QStringLiteral("; ")), 1);
    ASSERT_EQ(record.m_genres.size(), 1000);
    EXPECT_EQ(record.m_genres.first(), QStringLiteral("Style 1"));
    EXPECT_EQ(record.m_genres.last(), QStringLiteral("Style 1000"));
    EXPECT_TRUE(record.m_joinedGenres.endsWith(QStringLiteral("; Style 1000")));
    EXPECT_EQ(record.m_artist, QStringLiteral("A"));
    ASSERT_EQ(record.m_tracks.size(), 1);
    EXPECT_EQ(track(record, 0, kTitle), QStringLiteral("T"));
}
