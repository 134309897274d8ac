/*
 * Tests BuildRecordView, which turns a TagWebRecord into what the record view shows: the page
 * counter and the previous and next buttons, the genre choices and the selected one, and the track
 * table's columns, headers and cells with the buttons that depend on them. Each test fills a
 * record by hand and checks the view built from it.
 */
#include "web/RecordView.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace TagFromWeb;

namespace {

// Sets only the listed field rows of a new TrackValues; every other field stays unset.
TrackPtr track(std::initializer_list<std::pair<uint8_t, const char *>> values)
{
    TrackPtr out(new TrackValues);
    for (const auto &[row, value] : values)
        (*out)[row] = QString::fromUtf8(value);
    return out;
}

} // namespace

TEST(RecordView, CounterAndButtons)
{
    struct Case {
        int page;
        int total;
        const char *counter;
        bool previous;
        bool next;
    };
    // The page is zero-based and shown plus one: total -1 shows "1" with next on, total 0 shows
    // "-/-" with both off, page 1 of 5 shows "2/5", and page 4 is the last, so next is off.
    const Case cases[] = {{0, -1, "1", false, true},
                          {0, 0, "-/-", false, false},
                          {1, 5, "2/5", true, true},
                          {4, 5, "5/5", true, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.counter);
        TagWebRecord record;
        record.m_page = c.page;
        record.m_total = c.total;
        const RecordView view = BuildRecordView(record, false);
        EXPECT_EQ(view.counter, QString::fromLatin1(c.counter));
        EXPECT_EQ(view.previous, c.previous);
        EXPECT_EQ(view.next, c.next);
        // With no tracks, setting tags and info stay off whatever the page.
        EXPECT_FALSE(view.setTags) << "no tracks";
        EXPECT_FALSE(view.info);
    }
}

TEST(RecordView, Genres)
{
    TagWebRecord record;
    record.m_genres = {QStringLiteral("Rock"), QStringLiteral("Pop")};
    record.m_joinedGenres = QStringLiteral("Rock/Pop");
    // With true and several genres, the joined form is added after them and selected at index 2;
    // with false the first genre is selected.
    const RecordView joined = BuildRecordView(record, true);
    EXPECT_EQ(joined.genres, (QStringList{"Rock", "Pop", "Rock/Pop"}));
    EXPECT_EQ(joined.genreIndex, 2);
    EXPECT_EQ(joined.genreText, QStringLiteral("Rock/Pop"));
    EXPECT_TRUE(joined.genre);
    const RecordView first = BuildRecordView(record, false);
    EXPECT_EQ(first.genreIndex, 0);
    EXPECT_EQ(first.genreText, QStringLiteral("Rock"));
    record.m_genres = {QStringLiteral("Jazz")};
    record.m_joinedGenres = QStringLiteral("Jazz");
    // A single genre equal to its joined form is listed once.
    EXPECT_EQ(BuildRecordView(record, true).genres, QStringList{"Jazz"});
    EXPECT_FALSE(BuildRecordView(TagWebRecord(), true).genre);
}

TEST(RecordView, ColumnsAndCells)
{
    TagWebRecord record;
    record.m_artist = QStringLiteral("Band");
    record.m_url = QStringLiteral("http://example.invalid/r");
    record.m_tracks
        << track({{FieldTrack, "01"}, {FieldTitle, "One"}, {FieldArtist, "Band"}, {FieldLength, "245"}})
        << track({{FieldTrack, "02"}, {FieldTitle, "Two"}, {FieldLength, "3:10"}, {FieldFileName, "x"}});
    RecordView view = BuildRecordView(record, false);
    // Track one has the record's artist and track two has none, so there is no artist column.
    EXPECT_EQ(view.columns, (QList<uint8_t>{FieldTrack, FieldTitle, FieldLength, FieldFileName}))
        << "no track-artist column when every track has the record's artist; no file name column";
    EXPECT_EQ(view.headers.last(), QStringLiteral("Selected Files"));
    // A length of 245 seconds shows as 4 minutes 5 seconds, "04:05", while "3:10" is shown as
    // given.
    EXPECT_EQ(view.cells[0], (QStringList{"01", "One", "04:05"}));
    EXPECT_EQ(view.cells[1], (QStringList{"02", "Two", "3:10"}));
    EXPECT_TRUE(view.setTags);
    EXPECT_TRUE(view.info);
    // The record has an artist and no album, and artist is on while album is off.
    EXPECT_TRUE(view.artist);
    EXPECT_FALSE(view.album);

    (*record.m_tracks[1])[FieldArtist] = QStringLiteral("Guest");
    view = BuildRecordView(record, false);
    ASSERT_TRUE(view.columns.contains(FieldArtist));
    const auto artist = view.columns.indexOf(FieldArtist);
    EXPECT_EQ(view.cells[0][artist], QStringLiteral("Band"));
    EXPECT_EQ(view.cells[1][artist], QStringLiteral("Guest"));
    EXPECT_EQ(view.headers[artist], QString::fromUtf8(g_Fields[FieldArtist].Name));
    // The last column is the Selected Files one, which has no cell, so each row holds one cell
    // fewer than the columns.
    for (const QStringList &row : view.cells)
        EXPECT_EQ(row.size(), view.columns.size() - 1);
}
