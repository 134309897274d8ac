/*
 * These tests check the editor's row panel against fixed numbers. Layout places each row's box for
 * a client size, and hit tests map a point in those boxes to a row and a part. Tab order skips
 * buttons and rows switched off. The row text shows what the selected files share, and the track
 * and suggestion arrows depend on how many files are chosen. Files come from EditorFiles in the
 * test support; recompute must run before a row reflects them, and layout before any hit test.
 */
#include "views/editor/EditorRows.h"
#include "../EditorTestSupport.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QFont>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace {

// Takes edges rather than a size, so box(10, 57, 190, 77) becomes QRect(10, 57, 180, 20) and the
// cases read like the layout's own coordinates.
QRect box(int left, int top, int right, int bottom)
{
    return QRect(left, top, right - left, bottom - top);
}

// At 300 wide the artist box ends at 190 and genre starts at 193, a 3-pixel gap; at 600 the split
// moves to 407 and 410, and every right edge stays 10 in from the client width.
TEST(EditorRows, LayoutFollowsTheClientSize)
{
    struct Case {
        int cx, cy;
        int row;
        QRect expected;
    };
    // In the 150x100 cases the genre box collapses to zero width at 193 and the comment box to
    // zero height at 127, since boxes never get negative sizes.
    const Case cases[] = {
        {300, 300, EditorRows::RowArtist, box(10, 57, 190, 77)},
        {300, 300, EditorRows::RowGenre, box(193, 57, 290, 77)},
        {600, 400, EditorRows::RowArtist, box(10, 57, 407, 77)},
        {600, 400, EditorRows::RowGenre, box(410, 57, 590, 77)},
        {600, 400, EditorRows::RowTrack, box(10, 22, 65, 42)},
        {600, 400, EditorRows::RowTitle, box(68, 22, 590, 42)},
        {600, 400, EditorRows::RowAlbum, box(10, 92, 507, 112)},
        {600, 400, EditorRows::RowYear, box(510, 92, 590, 112)},
        {600, 400, EditorRows::RowComment, box(10, 127, 590, 335)},
        {600, 400, EditorRows::RowUpdate, box(530, 343, 590, 363)},
        {600, 400, EditorRows::RowMacro, box(530, 370, 590, 390)},
        {600, 400, EditorRows::RowRename, box(10, 370, 527, 390)},
        // A window too small for the layout gives empty boxes, which take no clicks.
        {150, 100, EditorRows::RowGenre, box(193, 57, 193, 77)},
        {150, 100, EditorRows::RowComment, box(10, 127, 140, 127)},
    };
    // Each case builds fresh rows so that no earlier layout carries over.
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.cx << "x" << c.cy << " row " << c.row);
        EditorRows rows;
        rows.layout(c.cx, c.cy);
        EXPECT_EQ(rows.row(c.row).rect, c.expected);
        // An empty box is probed at its top-left corner, with no part pointer, to show that a
        // collapsed row hits as 0.
        if (c.expected.isEmpty()) {
            EXPECT_EQ(rows.HitTestRows(c.expected.topLeft(), nullptr), 0);
        }
    }
}

TEST(EditorRows, HitTestFindsTheRowAndItsPart)
{
    EditorRows rows;
    // All points below hold only for this 300x300 layout.
    rows.layout(300, 300);
    struct Case {
        const char *name;
        QPoint point;
        int row;
        PaneButton::HitPart part;
    };
    const Case cases[] = {
        {"title box", {100, 30}, EditorRows::RowTitle, PaneButton::HitField},
        {"title mark above the box", {285, 15}, EditorRows::RowTitle, PaneButton::HitMark},
        {"title mark's grown edge", {288, 20}, EditorRows::RowTitle, PaneButton::HitMark},
        {"genre arrow zone", {280, 67}, EditorRows::RowGenre, PaneButton::HitArrow},
        {"genre box left of the arrow", {270, 67}, EditorRows::RowGenre, PaneButton::HitField},
        {"update button", {250, 250}, EditorRows::RowUpdate, PaneButton::HitButton},
        {"macro arrow", {285, 280}, EditorRows::RowMacro, PaneButton::HitArrow},
        {"macro button", {260, 280}, EditorRows::RowMacro, PaneButton::HitButton},
        {"rename arrow", {220, 280}, EditorRows::RowRename, PaneButton::HitArrow},
        // The rename row has no mark: the place of one is nothing.
        {"above the rename box", {221, 263}, 0, PaneButton::HitNone},
        {"between rows", {100, 50}, 0, PaneButton::HitNone},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Starting from HitButton rather than HitNone shows that HitTestRows writes the part even
        // when it hits nothing.
        PaneButton::HitPart part = PaneButton::HitButton;
        EXPECT_EQ(rows.HitTestRows(c.point, &part), c.row);
        EXPECT_EQ(part, c.part);
    }
}

TEST(EditorRows, TabSkipsButtonsAndRowsSwitchedOff)
{
    struct Case {
        const char *name;
        int files;
        std::vector<int> disabled;
        int from;
        int expected;
    };
    // With two files the track row is the Enum button, so tabbing from comment skips it. Tabbing
    // past rename wraps to the first row, and -1 means no row is left to reach.
    const Case cases[] = {
        {"comment to track", 1, {}, EditorRows::RowComment, EditorRows::RowTrack},
        {"track is the Enum button", 2, {}, EditorRows::RowComment, EditorRows::RowTitle},
        {"next row", 1, {}, EditorRows::RowTitle, EditorRows::RowArtist},
        {"switched-off rows skipped", 1, {3, 4}, EditorRows::RowTitle, EditorRows::RowGenre},
        {"rename goes to the first row", 1, {}, EditorRows::RowRename, EditorRows::RowTrack},
        {"no other row", 1, {1, 3, 4, 5, 6, 7}, EditorRows::RowTitle, -1},
    };
    // Two files are made once, and each case passes only its first c.files of them.
    EditorFiles files;
    files.add(QStringLiteral("a.mp3"));
    files.add(QStringLiteral("b.mp3"));
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EditorRows rows;
        // The file count has to be set by recompute before the tab test, because it decides
        // whether the track row is a button.
        rows.recompute(std::vector<CMediaFile *>(files.files.begin(), files.files.begin() + c.files));
        for (int row : c.disabled)
            rows.setRowDisabled(row, true);
        EXPECT_EQ(rows.nextTabRow(c.from), c.expected);
    }
}

// Rows of several files show what they share, or the attribute's keyword when they differ.
TEST(EditorRows, CommonValuesAndDiffering)
{
    struct Case {
        const char *name;
        std::vector<const char *> artists;
        const char *shown;
        bool differs;
    };
    // Values that differ only in letter case count as shared and keep the first spelling; empty
    // values are ignored, so one name among blanks is shown as shared.
    const Case cases[] = {
        {"same artist", {"Nina Vale", "Nina Vale", "Nina Vale"}, "Nina Vale", false},
        {"letter case only", {"Nina Vale", "NINA VALE"}, "Nina Vale", false},
        {"one empty", {"", "Nina Vale", ""}, "Nina Vale", false},
        {"different", {"Nina Vale", "Otto Brand"}, "<artist>", true},
        {"one file", {"Otto Brand"}, "Otto Brand", false},
        {"no file", {}, "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own files, so artists from one case never leak into the next.
        EditorFiles files;
        for (size_t i = 0; i < c.artists.size(); ++i) {
            CMediaFile *file = files.add(QStringLiteral("f%1.mp3").arg(i));
            ASSERT_NE(file, nullptr);
            file->SetField(FieldArtist, QString::fromUtf8(c.artists[i]));
        }
        EditorRows rows;
        // Starting from the opposite of the expected answer proves GetRowText really sets the
        // flag.
        bool differs = !c.differs;
        EXPECT_EQ(rows.GetRowText(files.files, FieldArtist, &differs), QString::fromUtf8(c.shown));
        EXPECT_EQ(differs, c.differs);

        // After recompute the row must show the same text GetRowText returned.
        rows.recompute(files.files);
        const PaneButton &artist = rows.row(EditorRows::RowArtist);
        EXPECT_EQ(artist.valueText, QString::fromUtf8(c.shown));
        // Differing artists offer the values in use; a single file without a real artist would
        // offer suggestions instead.
        EXPECT_EQ(artist.has(PaneButton::RF_ARROW), c.differs);
        // Only a single file gives the file's own field colour; no files and several files alike
        // expect kDiffers, even when the several share one value.
        EXPECT_EQ(artist.valueColor, files.files.size() == 1 ? files.files[0]->GetFieldColor(FieldArtist)
                                                             : PaneColors::kDiffers);
        // The cached text answers later questions without the files.
        EXPECT_EQ(rows.GetRowText({}, FieldArtist, nullptr), QString::fromUtf8(c.shown));
    }
}

TEST(EditorRows, TrackBecomesTheEnumButtonForSeveralFiles)
{
    EditorFiles files;
    files.add(QStringLiteral("a.mp3"));
    files.add(QStringLiteral("b.mp3"));
    EditorRows rows;
    // The 2, 1, 2 sequence on one rows object checks that recompute clears the button and arrow
    // flags as well as setting them. With one file the row shows that file's own track, 3/12.
    for (size_t count : {size_t(2), size_t(1), size_t(2)}) {
        SCOPED_TRACE(count);
        rows.recompute(std::vector<CMediaFile *>(files.files.begin(), files.files.begin() + long(count)));
        const PaneButton &track = rows.row(EditorRows::RowTrack);
        EXPECT_EQ(track.has(PaneButton::RF_BUTTON), count >= 2);
        EXPECT_EQ(track.has(PaneButton::RF_ARROW), count >= 2);
        EXPECT_TRUE(track.has(PaneButton::RF_LABEL_ON_BUTTON)) << "the label stays above the button";
        EXPECT_EQ(track.valueText, count >= 2 ? QStringLiteral("Enum") : QStringLiteral("3/12"));
    }
}

TEST(EditorRows, ASingleFileWithoutARealTitleOffersSuggestions)
{
    EditorFiles files;
    CMediaFile *tagged = files.add(QStringLiteral("tagged.mp3"));
    CMediaFile *bare = files.add(QStringLiteral("Somebody - Something.mp3"), QStringLiteral("tone.mp3"));
    // The bare file must start with no title, or the first arrow checks would prove nothing.
    ASSERT_TRUE(bare->GetRowState(FieldTitle) & CMediaFile::StateMissing);
    EditorRows rows;
    rows.recompute({bare});
    EXPECT_TRUE(rows.row(EditorRows::RowTitle).has(PaneButton::RF_ARROW)) << "an empty title";
    EXPECT_TRUE(rows.row(EditorRows::RowArtist).has(PaneButton::RF_ARROW)) << "an empty artist";
    ASSERT_TRUE(bare->SetSuggestedField(FieldTitle, QStringLiteral("Something")));
    // The arrow stays when the title is only suggested, so suggestions alone do not count as a
    // real title.
    rows.recompute({bare});
    EXPECT_TRUE(rows.row(EditorRows::RowTitle).has(PaneButton::RF_ARROW)) << "a suggested title";
    rows.recompute({tagged});
    EXPECT_FALSE(rows.row(EditorRows::RowTitle).has(PaneButton::RF_ARROW)) << "a real title";
    EXPECT_FALSE(rows.row(EditorRows::RowArtist).has(PaneButton::RF_ARROW)) << "a real artist";
    // Once two files are chosen the title arrow is gone, even though one of them has no real
    // title.
    rows.recompute({bare, tagged});
    EXPECT_FALSE(rows.row(EditorRows::RowTitle).has(PaneButton::RF_ARROW)) << "several files";
}

TEST(EditorRows, RowsSwitchedOffAnswerForEveryThread)
{
    // Album is switched off, and year is switched on again to show that the flag can be cleared.
    // The loop passes field numbers to IsRowDisabled after disabling by row number, so the two
    // must coincide for album.
    EditorRows rows;
    rows.setRowDisabled(EditorRows::RowAlbum, true);
    rows.setRowDisabled(EditorRows::RowYear, true);
    rows.setRowDisabled(EditorRows::RowYear, false);
    for (int attribute = 0; attribute < 20; ++attribute) {
        SCOPED_TRACE(attribute);
        EXPECT_EQ(rows.IsRowDisabled(attribute), attribute == FieldAlbum);
        // Only attributes that have a row also carry the RF_DISABLED flag, and it must agree with
        // IsRowDisabled.
        if (EditorRows::isRow(attribute)) {
            EXPECT_EQ(rows.row(attribute).has(PaneButton::RF_DISABLED), attribute == FieldAlbum);
        }
    }
}

// Renders one row onto a white 120x50 image so that two rows can be compared pixel for pixel.
QImage painted(const PaneButton &row, bool filesSelected)
{
    QImage image(120, 50, QImage::Format_RGB32);
    image.fill(Qt::white);
    QPainter painter(&image);
    row.Paint(painter, false, filesSelected, QFont(QStringLiteral("Arial"), 7),
              QFont(QStringLiteral("Arial"), 8));
    return image;
}

TEST(EditorRows, ARowSwitchedOffShowsNoValue)
{
    PaneButton row;
    row.rect = box(10, 20, 110, 40);
    row.label = QStringLiteral("Artist");
    row.flags = PaneButton::FormatLeft | PaneButton::RF_NEEDS_FILES | PaneButton::RF_TOGGLE;
    row.hasValue = true;
    // The copy is taken before valueText is set, so the two rows differ only in their value.
    PaneButton empty = row;
    row.valueText = QStringLiteral("WWWWWW");

    EXPECT_NE(painted(row, true), painted(empty, true)) << "an enabled row shows its value";
    row.set(PaneButton::RF_DISABLED, true);
    empty.set(PaneButton::RF_DISABLED, true);
    EXPECT_EQ(painted(row, true), painted(empty, true)) << "a disabled row shows none";
    // Its mark is the tick, not the cross; without files there is no mark at all.
    PaneButton enabled = empty;
    enabled.set(PaneButton::RF_DISABLED, false);
    const QImage tick = painted(empty, true);
    const QImage cross = painted(enabled, true);
    // The mark's rectangle is grown by one pixel on each side so the comparison also covers its
    // edge.
    const QRect mark = empty.markRect().adjusted(-1, -1, 1, 1);
    EXPECT_NE(tick.copy(mark), cross.copy(mark));
    PaneButton noMark = empty;
    noMark.set(PaneButton::RF_TOGGLE, false);
    // Without files, a toggle row and a row without a toggle must draw the same pixels where a
    // mark would be.
    EXPECT_EQ(painted(empty, false).copy(mark), painted(noMark, false).copy(mark));
}

TEST(EditorRows, GradientRingsRunFromDarkToTheBase)
{
    const Misc::ColorRef base = Misc::Rgb(160, 184, 192);
    // The expected colours equal the base times 0.9, with the 10, and times 0.7, with the 30, each
    // truncated: 184 times 0.9 is 165.6 and gives 165. Ring 17 of 18 reaches the base itself.
    EXPECT_EQ(GradientRingColor(0, 18, 10, 1.0, base, 0), Misc::Rgb(144, 165, 172));
    EXPECT_EQ(GradientRingColor(17, 18, 10, 1.0, base, 0), base);
    EXPECT_EQ(GradientRingColor(0, 15, 30, 0.5, base, 0), Misc::Rgb(112, 128, 134));
    // Halfway in rings is more than halfway in colour with an exponent below 1.
    const Misc::ColorRef mid = GradientRingColor(7, 15, 30, 0.5, base, 0);
    // The midpoint of that channel's range, 112 to 160, is 136, so ring 7 of 15 must be lighter
    // than that.
    EXPECT_GT(mid & 0xFF, (112u + 160u) / 2);
}

} // namespace
