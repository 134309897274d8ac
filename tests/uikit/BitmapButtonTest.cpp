/*
 * Tests ButtonStrip, a strip of 20 x 20 button images, together with the bitmap buttons and the
 * CDlgToolBar that use it. A strip has one column per button and one row per look (normal, hover,
 * pressed); strips with fewer rows map looks onto the rows they have. Only pixels that are neither
 * the key colour nor transparent count as hits. The toolbar is placed by its bottom-right corner
 * through MoveTo, so it grows and shrinks leftward as buttons are added or hidden. It hides when
 * moved to a zero or negative coordinate, and emits command with a button's id when a click lands
 * on a visible pixel.
 */
#include "uikit/ButtonBitmap.h"
#include "uikit/ButtonStrip.h"
#include "uikit/DlgToolBar.h"
#include "uikit/ToolBarLayout.h"

#include <QPainter>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

#include <array>

using namespace MiscMFC;

namespace {

// Pixels of exactly this colour count as transparent in keyed strips.
const QColor kKey(255, 0, 255);

// The colour of one cell's square: each row in its own colour, the second column darker, so the
// drawn row and column can be told apart.
QColor cellColour(int row, int column)
{
    const QColor colours[2][3] = {{Qt::red, Qt::green, Qt::blue}, {Qt::darkRed, Qt::darkGreen, Qt::darkBlue}};
    // The table's first index is the column, so rows 0..2 get red, green and blue, and column 1
    // gets the dark shades.
    return colours[column][row];
}

// Two 20 x 20 buttons per row, `rows` rows: each image an opaque square (5..14) on the
// transparent colour.
QImage makeStrip(int rows)
{
    // Two 20-pixel columns give a width of 40. RGB32 has no alpha, so transparency here comes only
    // from the key colour.
    QImage strip(40, 20 * rows, QImage::Format_RGB32);
    strip.fill(kKey);
    QPainter painter(&strip);
    for (int row = 0; row < rows; ++row) {
        for (int column = 0; column < 2; ++column)
            painter.fillRect(column * 20 + 5, row * 20 + 5, 10, 10, cellColour(row, column));
    }
    return strip;
}

} // namespace

TEST(ButtonStrip, RowForEachLook)
{
    struct Case {
        ButtonLook look;
        int rows;
        int row;
    };
    // Three rows map each look to its own row. With one row every look uses row 0. With two rows,
    // pressed uses row 1.
    const Case cases[] = {
        {ButtonLook::Normal, 3, 0}, {ButtonLook::Hover, 3, 1},   {ButtonLook::Pressed, 3, 2},
        {ButtonLook::Hover, 1, 0},  {ButtonLook::Pressed, 1, 0}, {ButtonLook::Pressed, 2, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << int(c.look) << " of " << c.rows);
        EXPECT_EQ(ButtonStrip::rowFor(c.look, c.rows), c.row);
    }
}

TEST(ButtonStrip, OnlyVisiblePixelsHit)
{
    const ButtonStrip keyed(makeStrip(3), QSize(20, 20), kKey);
    QImage alpha(20, 20, QImage::Format_ARGB32);
    alpha.fill(Qt::transparent);
    QPainter(&alpha).fillRect(5, 5, 10, 10, Qt::black);
    // This strip has no key colour, so hits rest on the alpha channel alone.
    const ButtonStrip seeThrough(alpha, QSize(20, 20));

    struct Case {
        const char *name;
        const ButtonStrip &strip;
        int column;
        QPoint point;
        bool hit;
    };
    // (14, 14) is the last pixel of the 5..14 square. (25, 10) lies past the 20-pixel cell.
    const Case cases[] = {
        {"transparent colour", keyed, 0, {1, 1}, false}, {"opaque pixel", keyed, 0, {10, 10}, true},
        {"second column", keyed, 1, {14, 14}, true},     {"outside the button", keyed, 0, {25, 10}, false},
        {"negative", keyed, 0, {-1, 10}, false},         {"see-through pixel", seeThrough, 0, {1, 1}, false},
        {"painted pixel", seeThrough, 0, {6, 6}, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.strip.isOpaque(c.column, 0, c.point), c.hit);
    }
    // The pixmap of a keyed cell turns the key colour into alpha 0.
    EXPECT_EQ(keyed.cellPixmap(0, 0).toImage().pixelColor(1, 1).alpha(), 0);
}

namespace {

struct BarFixture {
    QWidget parent;
    CDlgToolBar *bar;
    BarFixture()
        : bar(new CDlgToolBar(&parent, 4))
    {
        parent.resize(400, 200);
        parent.show();
    }
    void addThree(int rows = 3)
    {
        bar->AddButton(5007, "Edit", 0, makeStrip(rows), 20, 20, kKey);
        // Buttons given no image share the first button's strip, using the column passed here.
        bar->AddButton(5008, "Apply", 1, QImage(), 0, 0);
        bar->AddButton(5011, "Cancel", 0, QImage(), 0, 0);
    }
};

} // namespace

TEST(DlgToolBar, GrowsLeftKeepingItsRightEdge)
{
    BarFixture f;
    EXPECT_FALSE(f.bar->isVisible());
    f.bar->MoveTo(300, 100);
    f.addThree();
    // MoveTo(300, 100) fixes the bar's bottom-right: 228 + 72 = 300 and 80 + 20 = 100.
    EXPECT_EQ(f.bar->geometry(), QRect(228, 80, 72, 20));
    EXPECT_EQ(f.bar->button(5007)->x(), 0);
    EXPECT_EQ(f.bar->button(5011)->x(), 48);
    // Later buttons share the first one's strip with a column of their own.
    EXPECT_EQ(f.bar->button(5008)->strip().cell(), QSize(20, 20));
    // Apply's cell centre shows row 0 of column 1 from Edit's strip.
    EXPECT_EQ(f.bar->button(5008)->grab().toImage().pixelColor(10, 10), cellColour(0, 1));

    f.bar->ShowButton(5008, false);
    EXPECT_FALSE(f.bar->button(5008)->isVisible());
    // Hiding Apply shrinks the bar to 52 while its right edge stays at 300 (248 + 52).
    EXPECT_EQ(f.bar->geometry(), QRect(248, 80, 52, 20));
    EXPECT_EQ(f.bar->button(5007)->x(), 4);
    EXPECT_EQ(f.bar->button(5011)->x(), 28);

    f.bar->MoveTo(350, 150);
    // The new bottom-right sets the position at the same width: 350 - 52 = 298 and 150 - 20 = 130.
    EXPECT_EQ(f.bar->geometry(), QRect(298, 130, 52, 20));
    EXPECT_TRUE(f.bar->isVisible());
    // A zero or negative coordinate on either axis hides the bar.
    const QPoint hides[] = {{0, 150}, {350, 0}, {-5, -5}};
    for (const QPoint &p : hides) {
        // Each hide case starts from a visible bar.
        f.bar->MoveTo(350, 150);
        f.bar->MoveTo(p.x(), p.y());
        EXPECT_FALSE(f.bar->isVisible());
    }
}

TEST(DlgToolBar, ClicksOnlyOnVisiblePixelsSendTheCommand)
{
    BarFixture f;
    f.bar->MoveTo(300, 100);
    f.addThree();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
    QSignalSpy commands(f.bar, &CDlgToolBar::command);
    CButtonBitmap *apply = f.bar->button(5008);

    // (1, 1) is key colour in Apply's cell, so no command is sent. (10, 10) is inside the painted
    // square.
    QTest::mouseClick(apply, Qt::LeftButton, {}, QPoint(1, 1));
    EXPECT_EQ(commands.count(), 0);
    QTest::mouseClick(apply, Qt::LeftButton, {}, QPoint(10, 10));
    ASSERT_EQ(commands.count(), 1);
    EXPECT_EQ(commands.at(0).at(0).toUInt(), 5008u);
}

TEST(DlgToolBar, ButtonShowsTheRowOfItsLook)
{
    // Expected rows for normal, hover and pressed, first for a three-row strip, then for a one-row
    // strip.
    const std::pair<int, std::array<int, 3>> cases[] = {
        {3, {0, 1, 2}}, // normal, hover, pressed
        {1, {0, 0, 0}}, // one row for every look
    };
    for (const auto &[rows, expected] : cases) {
        SCOPED_TRACE(rows);
        BarFixture f;
        f.bar->MoveTo(300, 100);
        f.addThree(rows);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&f.parent));
        CButtonBitmap *edit = f.bar->button(5007);
        EXPECT_EQ(edit->currentRow(), expected[0]);
        QTest::mouseMove(edit, QPoint(10, 10));
        EXPECT_EQ(edit->look(), ButtonLook::Hover);
        EXPECT_EQ(edit->currentRow(), expected[1]);
        EXPECT_EQ(edit->cursor().shape(), Qt::PointingHandCursor);
        QTest::mousePress(edit, Qt::LeftButton, {}, QPoint(10, 10));
        EXPECT_EQ(edit->currentRow(), expected[2]);
        // The painted pixel must match the expected row's colour in column 0, which ties
        // currentRow to what is drawn.
        EXPECT_EQ(edit->grab().toImage().pixelColor(10, 10), cellColour(expected[2], 0));
        QTest::mouseRelease(edit, Qt::LeftButton, {}, QPoint(10, 10));
        // (1, 1) is still inside the button but on the key colour, and the look and cursor go back
        // to normal there.
        QTest::mouseMove(edit, QPoint(1, 1));
        EXPECT_EQ(edit->look(), ButtonLook::Normal);
        EXPECT_EQ(edit->cursor().shape(), Qt::ArrowCursor);
    }
}
