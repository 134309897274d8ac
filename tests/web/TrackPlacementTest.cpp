/*
 * Tests the steps that match a record's tracks to local files. Word, loose-name and length scores
 * add up in PlacementScores, and AssignFiles turns a [track][file] score table into a Placement.
 * TrackTable takes a Placement through Fill and lists tracks above a mark row and unplaced files
 * below it. The table then answers moves by hand, cell tips, colours and column checks.
 * sampleTable and shape give those tests a common start and a compact view of its rows.
 */
#include "web/TrackPlacement.h"

#include "fields/Fields.h"

#include <gtest/gtest.h>

using namespace TagFromWeb;

namespace {

// Only titles are set; number, artist and length stay empty.
QList<PlacementTrack> titledTracks(const QStringList &titles)
{
    QList<PlacementTrack> tracks;
    for (const QString &title : titles)
        tracks << PlacementTrack{QString(), title, QString(), QString()};
    return tracks;
}

PlacementFile namedFile(const QString &name)
{
    PlacementFile file;
    file.fileName = name;
    return file;
}

} // namespace

TEST(TrackPlacement, ScoreParts)
{
    const auto wordScore = [](const char *title, const char *fileName) {
        return WordScore(TitleWords(QString::fromUtf8(title)), FileNameKey(QString::fromUtf8(fileName)));
    };
    // Two shared words give 4 and one gives 2, so each word found is worth 2. The one-letter "A"
    // is not counted, and "in" counts when found inside "Rain".
    EXPECT_EQ(wordScore("Hello World", "01-hello_world"), 4);
    EXPECT_EQ(wordScore("A Day", "a day"), 2) << "one-letter words count not";
    EXPECT_EQ(wordScore("", "x"), 0);
    EXPECT_EQ(wordScore("in", "Rain"), 2) << "found inside a word";

    struct Loose {
        const char *a;
        const char *b;
        bool equal;
    };
    // A leading "The" does not count, "&" stands for "and" and punctuation is ignored. A key that
    // starts the other, the empty one included, counts as equal. Each pair is checked both ways.
    const Loose loose[] = {
        {"The Beatles", "beatles", true},
        {"Simon & Garfunkel", "Simon and Garfunkel", true},
        {"Sand", "S", true},
        {"", "anything", true},
        {"Queen", "King", false},
        {"AC/DC", "acdc", true},
        {"Hand", "Band", false},
    };
    for (const Loose &c : loose) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const QString a = LooseKey(QString::fromUtf8(c.a)), b = LooseKey(QString::fromUtf8(c.b));
        EXPECT_EQ(LooseKeysEqual(a, b), c.equal);
        EXPECT_EQ(LooseKeysEqual(b, a), c.equal);
    }

    struct Length {
        int file;
        const char *track;
        int score;
    };
    // Scores by the distance between file seconds and track length: exact gives 10, 3 s off gives
    // 7, 95 s off gives -9, 1800 s off gives -180. A file length of 0 or an empty track length
    // gives 0, and a bare "225" reads as seconds.
    const Length lengths[] = {
        {228, "3:45", 7}, {225 + 95, "3:45", -9}, {225, "225", 10},
        {0, "3:45", 0},   {225, "", 0},           {225 + 1800, "3:45", -180},
    };
    for (const Length &c : lengths) {
        SCOPED_TRACE(c.track);
        EXPECT_EQ(LengthScore(c.file, TrackLengthSeconds(QString::fromLatin1(c.track))), c.score);
    }
    EXPECT_EQ(TrackLengthSeconds(QStringLiteral("3:45")), 225);
    // "3:45" reads as 3 × 60 + 45 = 225; text that is no length gives -1.
    EXPECT_EQ(TrackLengthSeconds(QStringLiteral("none")), -1);
}

TEST(TrackPlacement, ScoresAddUp)
{
    PlacementFile file;
    file.fileName = QStringLiteral("02 Blue Sky");
    file.title = QStringLiteral("Blue Sky");
    file.artist = QStringLiteral("The Band");
    file.album = QStringLiteral("Album");
    file.trackNumber = QStringLiteral("2/10");
    file.seconds = 200;
    QList<PlacementTrack> tracks{
        {QStringLiteral("1"), QStringLiteral("Red"), QString(), QStringLiteral("3:20")},
        {QString(), QStringLiteral("Blue Sky"), QStringLiteral("Band"), QStringLiteral("4:00")}};
    const auto scores = PlacementScores(tracks, QStringLiteral("Band"), QStringLiteral("Album"), {file});
    // Red: no words, titles differ (-2), number 1 vs 2, artist +1, album +1, length 0 s off +10.
    EXPECT_EQ(scores[0][0], -2 + 1 + 1 + 10);
    // Blue Sky: words +4, title +6, number (t + 1 = 2) +6, artists +1 +4, album +1, 40 s off -4.
    EXPECT_EQ(scores[1][0], 4 + 6 + 6 + 1 + 4 + 1 - 4);

    PlacementFile untitled;
    untitled.cdTrack = 1;
    const auto cd = PlacementScores(tracks, QString(), QString(), {untitled});
    // An empty title equals every title; empty artist and album too. CD track 1 fits track 1.
    EXPECT_EQ(cd[0][0], 6 + 10 + 1 + 1);
    // Blue Sky has no number, and its position 2 does not fit CD track 1, so it gets only title,
    // artists and album.
    EXPECT_EQ(cd[1][0], 6 + 1 + 4 + 1);

    // Half an hour off only ever lowers a score.
    PlacementFile far = file;
    far.seconds = 240 + 1800;
    EXPECT_LT(PlacementScores(tracks, QString(), QString(), {far})[1][0],
              PlacementScores(tracks, QString(), QString(), {file})[1][0]);
}

// Files are named after titles 3, 1, 12, 5, 7, 2, 9, 10, 4 and 6 in that order, so file 1 holds
// Alpha and goes to track 0. Hotel and Kilo have no file and get -1, even though every title
// shares the word "Song".
TEST(TrackPlacement, TitlesInFileNamesFindTheirTracks)
{
    const QStringList titles{"Alpha Song", "Bravo Song",   "Charlie Song", "Delta Song",
                             "Echo Song",  "Foxtrot Song", "Golf Song",    "Hotel Song",
                             "India Song", "Juliet Song",  "Kilo Song",    "Lima Song"};
    QList<PlacementFile> files;
    for (int n : {3, 1, 12, 5, 7, 2, 9, 10, 4, 6})
        files << namedFile(QStringLiteral("x - ") + titles[n - 1]);
    const auto scores = PlacementScores(titledTracks(titles), QString(), QString(), files);
    const Placement placement = AssignFiles(scores, int(files.size()));
    const std::vector<int> expected{1, 5, 0, 8, 3, 9, 4, -1, 6, 7, -1, 2};
    EXPECT_EQ(placement.fileOfTrack, expected);
    EXPECT_TRUE(placement.belowMark.empty());
}

TEST(TrackPlacement, AssignmentPasses)
{
    struct Case {
        const char *name;
        std::vector<std::vector<int>> scores; // [track][file]
        std::vector<int> fileOfTrack;
        std::vector<int> belowMark;
    };
    // In {{8, 9}, {5, 1}} track 0 takes file 1 for 9, and file 0 then goes to track 1 for 5. In
    // {{8, 9}, {3, 1}} file 0's best score left is 3, under 4, so it stays below the mark. The
    // chain case shows that 4 is enough.
    const Case cases[] = {
        {"a tie goes to the earlier file, the other to its next best", {{8, 8}, {5, 6}}, {0, 1}, {}},
        {"the higher score wins, the earlier file waits a pass", {{8, 9}, {5, 1}}, {1, 0}, {}},
        {"second best below 4 leaves the file below the mark", {{8, 9}, {3, 1}}, {1, -1}, {0}},
        {"unplaced files below the mark, last selected first", {{9, 1, 2, 3}}, {0}, {3, 2, 1}},
        {"no tracks", {}, {}, {1, 0}},
        {"a chain of later better files", {{4, 5, 6}, {4, 5, 0}, {4, 0, 0}}, {2, 1, 0}, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The file count comes from the first row, or 2 when there are no tracks, which is why "no
        // tracks" lists both files below the mark, the last one first.
        const int files = c.scores.empty() ? 2 : int(c.scores[0].size());
        const Placement placement = AssignFiles(c.scores, files);
        EXPECT_EQ(placement.fileOfTrack, c.fileOfTrack);
        EXPECT_EQ(placement.belowMark, c.belowMark);
    }
}

namespace {

// Columns "#", "Track Title", "Year", "Length" (not in tags), "Selected Files"; files 0..2 have
// the values "T<file>" for titles and "200<file>" for years.
TrackTable sampleTable()
{
    // Track 0 gets file 0 and track 1 none, while files 2 and 1 sit below the mark in that order.
    // That gives the rows track, track, mark, f2, f1. The getter numbers file N as N + 7 and gives
    // it year 200N, which the tips and hand-added tracks show.
    TrackTable table(
        {FieldTrack, FieldTitle, FieldYear, FieldLength, FieldFileName},
        [](int file, int row) {
            switch (row) {
            case FieldTitle:
                return QStringLiteral("T%1").arg(file);
            case FieldYear:
                return QStringLiteral("200%1").arg(file);
            case FieldTrack:
                return QStringLiteral("%1").arg(file + 7);
            case FieldLength:
                return QStringLiteral("3:00");
            default:
                return QString();
            }
        },
        [](int file) { return QStringLiteral("f%1.mp3").arg(file); });
    Placement placement;
    placement.fileOfTrack = {0, -1};
    placement.belowMark = {2, 1};
    table.Fill({{"01", "One", "2000", "3:00"}, {"02", "Two", "2000", "4:00"}}, placement);
    return table;
}

// "#|title|file" per row, with the mark as "--".
QStringList shape(const TrackTable &table)
{
    QStringList out;
    for (int r = 0; r < table.rows().size(); ++r) {
        const TrackTable::Row &row = table.rows()[r];
        // The file cell is trimmed so the comparison ignores spacing around the name.
        out << (r == table.markRow() ? QStringLiteral("--")
                                     : row.cells[0] + u'|' + row.cells[1] + u'|' + row.cells[4].trimmed());
    }
    return out;
}

} // namespace

TEST(TrackPlacement, MovingFilesByHand)
{
    struct Move {
        int from;
        int to;
        bool answer;
        QStringList rows;
        int tracks;
    };
    struct Case {
        const char *name;
        std::vector<Move> moves;
    };
    // Rows 0 and 1 are tracks, row 2 the mark, rows 3 and 4 files below it; a move names a source
    // and a target row, and -1 is outside the table.
    const QStringList start{"01|One|f0.mp3", "02|Two|(no match)", "--", "||f2.mp3", "||f1.mp3"};
    // A file dropped on the mark becomes a new track numbered 03 and titled from the file;
    // dragging that row away removes the track again. In every case, a file that leaves a track
    // lands first below the mark.
    const Case cases[] = {
        {"below the mark onto the mark: a new track, and back",
         {{3, 2, true, {"01|One|f0.mp3", "02|Two|(no match)", "03|T2|f2.mp3", "--", "||f1.mp3"}, 3},
          {2, 4, true, {"01|One|f0.mp3", "02|Two|(no match)", "--", "||f2.mp3", "||f1.mp3"}, 2}}},
        {"a track's file below the mark",
         {{0,
           2,
           true,
           {"01|One|(no match)", "02|Two|(no match)", "--", "||f0.mp3", "||f2.mp3", "||f1.mp3"},
           2}}},
        {"swap between tracks",
         {{0, 1, true, {"01|One|(no match)", "02|Two|f0.mp3", "--", "||f2.mp3", "||f1.mp3"}, 2}}},
        {"below the mark onto an empty track",
         {{4, 1, true, {"01|One|f0.mp3", "02|Two|f1.mp3", "--", "||f2.mp3"}, 2}}},
        {"below the mark onto a track with a file",
         {{3, 0, true, {"01|One|f2.mp3", "02|Two|(no match)", "--", "||f0.mp3", "||f1.mp3"}, 2}}},
        {"below the mark to below the mark or outside", {{3, 4, true, start, 2}, {3, -1, true, start, 2}}},
        {"a row without file, or onto itself",
         {{1, 0, false, start, 2}, {0, 0, false, start, 2}, {2, 0, false, start, 2}}},
        {"a hand-added track dragged away is removed",
         {{4, 2, true, {"01|One|f0.mp3", "02|Two|(no match)", "03|T1|f1.mp3", "--", "||f2.mp3"}, 3},
          {2, -1, true, {"01|One|f0.mp3", "02|Two|(no match)", "--", "||f1.mp3", "||f2.mp3"}, 2}}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        TrackTable table = sampleTable();
        ASSERT_EQ(shape(table), start);
        for (const Move &m : c.moves) {
            SCOPED_TRACE(testing::Message() << m.from << " -> " << m.to);
            // The answer is false when nothing can move: a track without a file, the mark row, or
            // a row onto itself.
            EXPECT_EQ(table.MoveFileRow(m.from, m.to), m.answer);
            EXPECT_EQ(shape(table), m.rows);
            EXPECT_EQ(table.trackCount(), m.tracks);
        }
    }
    TrackTable table = sampleTable();
    table.MoveFileRow(4, 2);
    EXPECT_EQ(table.rows()[2].cells[2], QStringLiteral("2001")) << "the new track carries the file's values";
    EXPECT_EQ(table.rows()[2].cells[3], QString()) << "length is no tag";
    EXPECT_EQ(table.rows()[2].file, 1);
}

// Tips are checked only for rows 0 to 2; row 3 lies below the mark and is checked for colours
// only.
TEST(TrackPlacement, CellTipsAndColours)
{
    TrackTable table = sampleTable();
    const QColor face(0xF0, 0xF0, 0xF0), shadow(0xA0, 0xA0, 0xA0);
    const QColor blended(242, 242, 242), blendedOdd(226, 226, 226);
    // 2000 matches the getter's year for file 0, so the tip says the year will remain.
    table.setCell(0, 2, QStringLiteral("2000")); // equals file 0's year
    struct Case {
        const char *name;
        int row;
        int column;
        QString tip;
        QColor background;
        QColor text;
    };
    const Case cases[] = {
        {"unchanged year", 0, 2, "Year in the assigned file will remain the same", blended, Qt::black},
        {"no file", 1, 2, "This track is not assigned to any file.", blendedOdd, QColor(0x40, 0x40, 0x40)},
        {"not a tag", 0, 3, "", blended, QColor(0x55, 0x55, 0x55)},
        {"the file", 0, 4, "Title: T0\n#7   2000   3:00", Qt::white, Qt::black},
        {"no file's cell", 1, 4, "This track is not assigned to any file.", QColor(0xEE, 0xEE, 0xEE),
         QColor(0x55, 0x55, 0x55)},
        {"below the mark", 3, 2, "This track is not assigned to any file.", face, shadow},
        {"title column has no tip", 0, 1, "", blended, QColor(0x00, 0x44, 0x88)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.row < 3) {
            EXPECT_EQ(table.cellTip(c.row, c.column), c.tip);
        }
        const TrackTable::Colours colours = table.cellColours(c.row, c.column, face, shadow);
        EXPECT_EQ(colours.background, c.background);
        EXPECT_EQ(colours.text, c.text);
    }
    table.setCell(0, 2, QStringLiteral("1999"));
    EXPECT_EQ(table.cellTip(0, 2),
              QStringLiteral("Year in the assigned file will be modified\n  from:\t2000\n  to:\t1999"));
    EXPECT_EQ(table.cellColours(0, 2, face, shadow).text, QColor(0x00, 0x44, 0x88)) << "will change";
    // toggleCheck returns the column's new state, 0 unchecked and 1 checked, or -1 for a column
    // without a box; an unchecked column greys a year that would change.
    EXPECT_EQ(table.toggleCheck(2), 0);
    EXPECT_EQ(table.cellColours(0, 2, face, shadow).text, QColor(0xAA, 0xAA, 0xAA)) << "column unchecked";
    EXPECT_EQ(table.toggleCheck(1), -1) << "the title has no box";
    EXPECT_EQ(table.toggleCheck(3), -1) << "length is no tag";
    EXPECT_EQ(table.toggleCheck(2), 1);
}

TEST(TrackPlacement, ColumnWidths)
{
    struct Case {
        const char *name;
        int content, listWidth, left;
        int capped, last;
    };
    // CappedColumnWidth caps content at 150. LastColumnWidth gives the larger of the content and
    // the list width minus the left edge minus 4; for example, 600 − 300 − 4 = 296 beats 40, and
    // 400 beats 296.
    const Case cases[] = {
        {"narrow content", 40, 600, 300, 40, 296},
        {"wide content is capped, the last column keeps it", 400, 600, 300, 150, 400},
        {"no room left", 80, 300, 400, 80, 80},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CappedColumnWidth(c.content), c.capped);
        EXPECT_EQ(LastColumnWidth(c.content, c.listWidth, c.left), c.last);
    }
}
