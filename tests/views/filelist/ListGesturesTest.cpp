/*
 * Tests the pure pieces behind the file list's mouse handling with no list widget: the classifier
 * that turns a press, hold, move or release into an action, cell icon hit zones, drag sweeps over
 * rows, marker choices and edge auto-scroll speeds. The classifier reads time from a clock the
 * test owns, so holds and quick clicks are made by advancing a number, not by waiting. Keys are
 * given as {shift, ctrl, alt}. MarkerChoice keeps a remembered marker between calls, so its test
 * sets that state first and puts it back at the end.
 */
#include "fields/Fields.h"
#include "views/filelist/AutoScrollSpeed.h"
#include "views/filelist/DragSelectSweep.h"
#include "views/filelist/GestureClassifier.h"
#include "views/filelist/ListHitGeometry.h"
#include "views/filelist/MarkerChoice.h"

#include <gtest/gtest.h>

#include <set>

namespace {

using Action = GestureClassifier::Action;
using Hit = GestureClassifier::Hit;
using Keys = GestureClassifier::Keys;

// Every hit lies on row 3, column 2; attribute is the field under the pointer and icon the icon
// hit there, 0 for none.
Hit cell(int attribute, int icon = 0, bool selected = false, bool editable = false)
{
    Hit hit;
    hit.row = 3;
    hit.column = 2;
    hit.attribute = attribute;
    hit.icon = icon;
    hit.rowSelected = selected;
    hit.editable = editable;
    return hit;
}

// A classifier whose clock the test sets.
struct Clocked {
    // now is declared before classifier and read through the lambda on every call, so raising now
    // moves the classifier's time; copying a Clocked would leave the copy reading the original's
    // clock, because the lambda captures this.
    int64_t now = 1000;
    GestureClassifier classifier{[this] { return now; }};
};

} // namespace

TEST(GestureClassifier, PressDecidesByKeysCellAndIcon)
{
    // A default Hit stands for a press on no row.
    Hit noRow;
    struct Case {
        const char *name;
        Hit hit;
        Keys keys;
        Action expected;
    };
    const Case cases[] = {
        {"shift extends the selection", cell(FieldTitle), {true, false, false}, Action::PassOn},
        {"no row sweeps rows", noRow, {}, Action::DragSelectRows},
        {"picture letter drags the picture", cell(FieldFeatures, 10), {}, Action::DragPicture},
        {"picture letter with ctrl sweeps",
         cell(FieldFeatures, 10),
         {false, true, false},
         Action::DragSelectRows},
        {"alt drags the text", cell(FieldTitle), {false, false, true}, Action::DragCellText},
        {"ctrl sweeps", cell(FieldTitle), {false, true, false}, Action::DragSelectRows},
        {"missing value icon", cell(FieldTitle, 3), {}, Action::SuggestionMenu},
        {"suggestion icon", cell(FieldArtist, 17), {}, Action::SuggestionMenu},
        {"missing icon in the state column", cell(0, 3), {}, Action::Watch},
        {"playing icon", cell(0, 11), {}, Action::StopPlayerThenClick},
        {"read-only icon in the file name", cell(FieldFileName, 14), {}, Action::RepairReadOnly},
        {"read-only icon elsewhere", cell(FieldTitle, 14), {}, Action::Watch},
        {"pinned icon", cell(0, 24), {}, Action::Unpin},
        {"marker zone", cell(FieldMarker, 30), {}, Action::MarkerMenu},
        {"ordinary click", cell(FieldTitle), {}, Action::Watch},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clocked clocked;
        // Each case gets its own classifier, so no press state carries over.
        EXPECT_EQ(clocked.classifier.press(c.hit, c.keys, QPoint(10, 10)), c.expected);
    }
}

TEST(GestureClassifier, HoldAndReleaseTimes)
{
    struct Case {
        const char *name;
        Hit hit;
        int heldMs;
        bool released;
        Action expected;
    };
    // Holding on an editable cell edits once the hold is past a point between 0.9 and 1.2 seconds;
    // a release at 0.5 s also edits, while one at 0.1 s on a selected cell waits for a double
    // click instead. Non-editable cells only select their row, however long the press.
    const Case cases[] = {
        {"hold 1.2 s on an editable cell edits before release", cell(FieldTitle, 0, false, true), 1200, false,
         Action::EditCell},
        {"hold 0.9 s is not yet an edit", cell(FieldTitle, 0, false, true), 900, false, Action::None},
        {"release at 0.5 s edits", cell(FieldTitle, 0, false, true), 500, true, Action::EditCell},
        {"quick click on a selected editable cell waits for a double click", cell(FieldTitle, 0, true, true),
         100, true, Action::WaitDoubleClick},
        {"quick click on an unselected editable cell selects the row", cell(FieldTitle, 0, false, true), 100,
         true, Action::SelectOnly},
        {"quick click on a non-editable cell selects the row", cell(FieldLength, 0, true, false), 100, true,
         Action::SelectOnly},
        {"slow click on a non-editable cell selects the row", cell(FieldLength, 0, false, false), 500, true,
         Action::SelectOnly},
        {"hold on a non-editable cell never edits", cell(FieldLength, 0, false, false), 1500, false,
         Action::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clocked clocked;
        // Every case starts with an ordinary press, which the classifier keeps watching.
        ASSERT_EQ(clocked.classifier.press(c.hit, {}, QPoint(5, 5)), Action::Watch);
        clocked.now += c.heldMs;
        // An unreleased case is checked with tick() at the new time, a released one with
        // release().
        EXPECT_EQ(c.released ? clocked.classifier.release() : clocked.classifier.tick(), c.expected);
    }
}

TEST(GestureClassifier, MovingWithTheButtonDownStartsADrag)
{
    struct Case {
        const char *name;
        Hit hit;
        Keys keys;
        QPoint to;
        Action expected;
    };
    // The press is at (5, 5) with no keys; the keys given to move() decide the drag, and a move to
    // the same point starts none.
    const Case cases[] = {
        {"state column drags the files", cell(0), {}, QPoint(9, 9), Action::DragFiles},
        {"a text cell selects part of its text", cell(FieldTitle), {}, QPoint(9, 9), Action::SelectCellText},
        {"alt pressed on the way drags the text",
         cell(FieldTitle),
         {false, false, true},
         QPoint(9, 9),
         Action::DragCellText},
        {"ctrl pressed on the way sweeps rows",
         cell(FieldTitle),
         {false, true, false},
         QPoint(9, 9),
         Action::DragSelectRows},
        {"no move is no drag", cell(FieldTitle), {}, QPoint(5, 5), Action::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Clocked clocked;
        ASSERT_EQ(clocked.classifier.press(c.hit, {}, QPoint(5, 5)), Action::Watch);
        EXPECT_EQ(clocked.classifier.move(c.to, c.keys), c.expected);
    }
}

TEST(GestureClassifier, StatusTextsCursorsAndDoubleClicks)
{
    EXPECT_EQ(GestureClassifier::statusTextId(Hit()), 148);
    EXPECT_EQ(GestureClassifier::statusTextId(cell(0)), 185);
    EXPECT_EQ(GestureClassifier::statusTextId(cell(FieldFeatures, 10)), 189);
    EXPECT_EQ(GestureClassifier::statusTextId(cell(FieldMarker)), 180);
    EXPECT_EQ(GestureClassifier::statusTextId(cell(FieldTitle)), 181);
    EXPECT_EQ(GestureClassifier::statusTextId(cell(FieldLength)), 179);

    using Cursor = GestureClassifier::Cursor;
    EXPECT_EQ(GestureClassifier::cursor(cell(0), {}), Cursor::Drag);
    // With ctrl held the state column shows an arrow rather than the drag cursor.
    EXPECT_EQ(GestureClassifier::cursor(cell(0), {false, true, false}), Cursor::Arrow);
    EXPECT_EQ(GestureClassifier::cursor(cell(FieldTitle, 3), {}), Cursor::Hand);
    EXPECT_EQ(GestureClassifier::cursor(cell(FieldTitle, 12), {}), Cursor::Arrow);
    EXPECT_EQ(GestureClassifier::cursor(cell(FieldTitle), {}), Cursor::Arrow);

    using Double = GestureClassifier::DoubleAction;
    // Ctrl with a double click on a field cell selects rows of the same value; on the features
    // cell the clicked letter chooses between lyrics and picture.
    EXPECT_EQ(GestureClassifier::doubleClick(cell(FieldTitle), {false, true, false}, QChar()),
              Double::SelectSameValue);
    EXPECT_EQ(GestureClassifier::doubleClick(cell(FieldFeatures), {}, QLatin1Char('L')), Double::ShowLyrics);
    EXPECT_EQ(GestureClassifier::doubleClick(cell(FieldFeatures), {}, QLatin1Char('P')), Double::ShowPicture);
    EXPECT_EQ(GestureClassifier::doubleClick(cell(FieldTitle), {}, QChar()), Double::EditField);
    EXPECT_EQ(GestureClassifier::doubleClick(cell(FieldLength), {}, QChar()), Double::Play);
    EXPECT_EQ(GestureClassifier::selectSameMode(true, true), -1);
    EXPECT_EQ(GestureClassifier::selectSameMode(true, false), 1);
    EXPECT_EQ(GestureClassifier::selectSameMode(false, true), 1);
}

TEST(ListHitGeometry, IconZones)
{
    // Hits are probed at y 25, inside the cell's height.
    const QRect cell(100, 20, 80, 18); // x 100..179
    ListHitGeometry::CellIcons state;
    state.kind = ListHitGeometry::CellKind::State;
    state.stateIcon = 7;
    ListHitGeometry::CellIcons marker;
    marker.kind = ListHitGeometry::CellKind::Marker;
    ListHitGeometry::CellIcons features;
    features.kind = ListHitGeometry::CellKind::Features;
    features.features = QStringLiteral("LP");
    features.featureIcon = [](QChar c) { return c == QLatin1Char('L') ? 9 : 10; };
    ListHitGeometry::CellIcons other;
    other.attributeIcon = 17;

    struct Case {
        const char *name;
        const ListHitGeometry::CellIcons &icons;
        int x;
        int expected;
    };
    // From the cases: the state icon covers x 105 but not 120, the marker zone ends at x 115, the
    // feature letters begin at 102 with the second one covering 118 and none by 134, and the
    // attribute icon sits at the right edge, covering 175 but not 150.
    const Case cases[] = {
        {"state icon", state, 105, 7},
        {"state column past the icon", state, 120, 0},
        {"marker zone", marker, 115, 30},
        {"marker column past the zone", marker, 116, 0},
        {"before the first letter", features, 101, 0},
        {"first letter", features, 102, 9},
        {"second letter", features, 118, 10},
        {"past the letters", features, 134, 0},
        {"attribute icon at the right", other, 175, 17},
        {"attribute cell left of its icon", other, 150, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const ListHitGeometry::IconHit hit = ListHitGeometry::iconAt(cell, QPoint(c.x, 25), c.icons);
        EXPECT_EQ(hit.icon, c.expected);
        // A miss returns an empty rect, a hit a rect containing the probed point.
        EXPECT_EQ(hit.rect.isEmpty(), c.expected == 0);
        if (c.expected) {
            EXPECT_TRUE(hit.rect.contains(QPoint(c.x, 25)));
        }
    }
    EXPECT_EQ(ListHitGeometry::featureLetterAt(cell, QPoint(120, 25), QStringLiteral("LP")),
              QLatin1Char('P'));
    EXPECT_TRUE(ListHitGeometry::featureLetterAt(cell, QPoint(140, 25), QStringLiteral("LP")).isNull());
}

namespace {

// Applies a sweep to a set of selected rows, as the list does.
std::set<int> sweep(std::set<int> selected, int start, bool apply, std::initializer_list<int> moves)
{
    // Each move yields (row, on) changes, which are applied to the set as the list applies them to
    // its selection.
    DragSelectSweep s(start, apply);
    for (int row : moves)
        for (const auto &[r, on] : s.moveTo(row))
            on ? (void)selected.insert(r) : (void)selected.erase(r);
    return selected;
}

} // namespace

TEST(DragSelectSweep, SweptRowsFollowThePointer)
{
    struct Case {
        const char *name;
        std::set<int> before;
        int start;
        bool apply;
        std::initializer_list<int> moves;
        std::set<int> expected;
    };
    // The start row itself is never changed by a move, and rows passed over and then left are
    // returned to their earlier state; with no start row the first row moved to becomes the start
    // and is itself set, as {3, 5} giving {3, 4, 5} shows.
    const Case cases[] = {
        {"down from a row", {2}, 2, true, {3, 4}, {2, 3, 4}},
        {"down then back up past the start", {2}, 2, true, {4, 1}, {1, 2}},
        {"back to the start leaves the start alone", {2}, 2, true, {5, 2}, {2}},
        {"ctrl sweep deselecting", {1, 2, 3, 4}, 2, false, {4}, {1, 2}},
        {"ctrl sweep keeps other rows outside the span", {0, 6}, 2, true, {4}, {0, 3, 4, 6}},
        {"no start row: the first row becomes the start", {}, -1, true, {3, 5}, {3, 4, 5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(sweep(c.before, c.start, c.apply, c.moves), c.expected);
    }
}

TEST(DragSelectSweep, BelowTheLastRowStopsAtTheLastRow)
{
    // Five rows of 20 pixels, the last one ending at y 99.
    EXPECT_EQ(DragSelectSweep::currentRow(-1, 150, 5, 99, 20), 4);
    // A row already found under the pointer is returned as it is.
    EXPECT_EQ(DragSelectSweep::currentRow(2, 50, 5, 99, 20), 2);
    // Above the first row the first row is used, and with no rows at all the result is -1.
    EXPECT_EQ(DragSelectSweep::currentRow(-1, -5, 5, 99, 20), 0);
    EXPECT_EQ(DragSelectSweep::currentRow(-1, 10, 0, 0, 20), -1);
    // A point far below the list clamps to row 4, so a sweep from row 1 selects rows 1 to 4.
    EXPECT_EQ(sweep({1}, 1, true, {DragSelectSweep::currentRow(-1, 500, 5, 99, 20)}),
              (std::set<int>{1, 2, 3, 4}));
}

TEST(MarkerChoice, QuickClicksAndTheMenu)
{
    MarkerChoice::menuChoice(1); // remembered from any earlier test
    // A quick click on an unmarked file sets the remembered marker, 1; on a marked one it clears
    // it.
    EXPECT_EQ(MarkerChoice::quickClick(0), 1);
    EXPECT_EQ(MarkerChoice::quickClick(1), 0);
    // A menu choice is returned and becomes the marker later quick clicks set.
    EXPECT_EQ(MarkerChoice::menuChoice(5), 5);
    EXPECT_EQ(MarkerChoice::quickClick(0), 5);
    // Clearing from the menu keeps the remembered marker for the next quick click.
    EXPECT_EQ(MarkerChoice::menuChoice(-1), 0);
    EXPECT_EQ(MarkerChoice::quickClick(0), 5);
    EXPECT_EQ(MarkerChoice::highlighted(QColor(0, 0, 0)), QColor(110, 104, 50));
    EXPECT_EQ(MarkerChoice::highlighted(QColor(255, 255, 255)), QColor(237, 232, 177));
    // Marker numbers are shown as letters, 1 as A and 10 as J, after two spaces.
    EXPECT_EQ(MarkerChoice::itemText(1), QStringLiteral("  A"));
    EXPECT_EQ(MarkerChoice::itemText(10), QStringLiteral("  J"));
    // Puts the remembered marker back to 1 for any later test.
    MarkerChoice::menuChoice(1);
}

TEST(AutoScrollSpeed, ScrollsOnlyNearAnEdgeWhileMovingTowardsIt)
{
    AutoScrollSpeed speed;
    const QRect area(0, 0, 400, 300); // inner rectangle y 70..229
    speed.start(area, QPoint(200, 150));
    // At the starting point nothing scrolls.
    EXPECT_TRUE(speed.tick(QPoint(200, 150)).isZero());
    // The pointer moves down to 70 pixels below the inner rectangle: speeds build up smoothly.
    EXPECT_EQ(speed.tick(QPoint(200, 299)).y, 0); // the move is noticed at this tick
    EXPECT_EQ(speed.tick(QPoint(200, 299)).y, 3); // raw 20: (0 + 20) / 6
    EXPECT_EQ(speed.tick(QPoint(200, 299)).y, 5); // (15 + 20) / 6
    EXPECT_EQ(speed.tick(QPoint(200, 299)).x, 0);
    // Moving back up while still near the bottom stops the scrolling.
    speed.tick(QPoint(200, 280));
    int y = 1;
    for (int i = 0; i < 12; ++i)
        y = speed.tick(QPoint(200, 280)).y;
    EXPECT_EQ(y, 0);
    // Inside the inner rectangle nothing scrolls.
    speed.start(area, QPoint(200, 150));
    // The pointer moves inside the inner rectangle, where the next tick must give no speed on
    // either axis.
    speed.tick(QPoint(100, 100));
    EXPECT_TRUE(speed.tick(QPoint(100, 100)).isZero());
}
