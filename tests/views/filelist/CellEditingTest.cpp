/*
 * Tests the pure helpers behind in-place cell editing in the file list. They remove a span of text
 * and tidy the separators around it, decide which characters count as separators, place the caret
 * for a click position, and move Tab and arrow keys to the next editable column or available row
 * with wrap-around.
 */
#include "views/filelist/CellEditing.h"

#include <gtest/gtest.h>

#include <set>

TEST(CellEditing, RemovalTextTidiesTheSeparators)
{
    struct Case {
        const char *name;
        const char *text;
        int start;
        int end;
        const char *expected;
        int caret;
    };
    // Removing "Artist" (0..6) from "Artist - Title" also drops the " - " after it, leaving
    // "Title" with the caret at 0. A removed middle word keeps one separator run so its neighbours
    // do not join, unless the span held only separators. An end past the text is clamped to its
    // length.
    const Case cases[] = {
        {"first word with its separators", "Artist - Title", 0, 6, "Title", 0},
        {"last word with its separators", "Artist - Title", 9, 14, "Artist", 6},
        {"middle word keeps one separator", "The Best Song", 4, 8, "The Song", 4},
        {"middle word keeps the separator run before it", "A - B - C", 4, 5, "A - C", 4},
        {"separators only join the words", "A - B", 1, 4, "AB", 1},
        {"everything", "Title", 0, 5, "", 0},
        {"inside a word", "TheBestSong", 3, 7, "TheSong", 3},
        {"out of range is clamped", "Song", 2, 99, "So", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const CellEditing::Removal removal =
            CellEditing::removalText(QString::fromUtf8(c.text), c.start, c.end);
        EXPECT_EQ(removal.text, QString::fromUtf8(c.expected));
        EXPECT_EQ(removal.caret, c.caret);
    }
}

TEST(CellEditing, SeparatorsAreTheTwentyNineCharacters)
{
    const QString separators = QStringLiteral(" ~!#$%^&*_+-=\\{}|;':,./<>?@`\"");
    EXPECT_EQ(separators.size(), 29);
    for (QChar c : separators)
        EXPECT_TRUE(CellEditing::isSeparator(c)) << QString(c).toStdString();
    for (QChar c : QStringLiteral("aZ09()[]é"))
        EXPECT_FALSE(CellEditing::isSeparator(c)) << QString(c).toStdString();
}

TEST(CellEditing, CaretStandsBeforeTheCharacterWhoseMiddleIsNotReached)
{
    // Each character is 10 wide and the text starts at 20, so character i spans 20 + 10i to 30 +
    // 10i with its middle at 25 + 10i. x 24 falls before "a"'s middle and gives 0, x 25 gives 1, x
    // 44 falls short of "c"'s middle at 45 and gives 2, and anything past the end gives 4.
    const auto width = [](const QString &s) { return int(s.size()) * 10; };
    const QString text = QStringLiteral("abcd");
    EXPECT_EQ(CellEditing::caretAt(text, 20, 0, width), 0);
    EXPECT_EQ(CellEditing::caretAt(text, 20, 24, width), 0);
    EXPECT_EQ(CellEditing::caretAt(text, 20, 25, width), 1);
    EXPECT_EQ(CellEditing::caretAt(text, 20, 44, width), 2);
    EXPECT_EQ(CellEditing::caretAt(text, 20, 500, width), 4);
}

TEST(CellEditing, TabAndArrowsWrap)
{
    // Six columns; 0 is the state column; 2 and 4 can be edited.
    const std::set<int> editable{2, 4};
    const auto canEdit = [&](int c) { return editable.count(c) > 0; };
    struct Case {
        const char *name;
        int column;
        int step;
        int expected;
    };
    const Case columns[] = {
        {"next", 2, 1, 4},
        {"from the last wraps to the first after the state column", 4, 1, 2},
        {"back from the first wraps to the last", 2, -1, 4},
        {"no step", 2, 0, 2},
        {"from the state column", 0, 1, 2},
    };
    for (const Case &c : columns) {
        SCOPED_TRACE(c.name);
        // Six columns are stepped with wrap-around. Wrapping forward skips column 0, the state
        // column, and starting from column 0 finds the first editable column after it.
        EXPECT_EQ(CellEditing::nextEditableColumn(c.column, c.step, 6, canEdit), c.expected);
    }
    // With no editable column, the column it started from comes back.
    EXPECT_EQ(CellEditing::nextEditableColumn(3, 1, 6, [](int) { return false; }), 3);

    const std::set<int> unavailable{1};
    const auto available = [&](int r) { return unavailable.count(r) == 0; };
    const Case rows[] = {
        {"down from the last row wraps to the first", 4, 1, 0},
        {"up from the first wraps to the last", 0, -1, 4},
        {"an unavailable row is skipped", 0, 1, 2},
        {"up skips it too", 2, -1, 0},
    };
    for (const Case &c : rows) {
        SCOPED_TRACE(c.name);
        // The column field holds the row here. There are five rows, both directions wrap, and row
        // 1 is skipped both ways.
        EXPECT_EQ(CellEditing::nextAvailableRow(c.column, c.step, 5, available), c.expected);
    }
    // With no available row, the row it started from comes back.
    EXPECT_EQ(CellEditing::nextAvailableRow(2, 1, 5, [](int) { return false; }), 2);
}
