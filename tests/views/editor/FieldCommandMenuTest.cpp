// The attribute menu, the drop rules, the pasted-lines split and the track numbering of the tag
// editor, without a window.
#include "views/shared/FieldCommandMenu.h"
#include "fields/Fields.h"
#include "views/editor/EditorDrop.h"
#include "views/editor/FieldValues.h"
#include "views/editor/RenamePreviewModel.h"
#include "views/editor/TrackNumbering.h"

#include <gtest/gtest.h>

namespace {

using FieldCommandMenu::Input;
using FieldCommandMenu::Item;

// "text|1" for an enabled item, "text|0" for a greyed one, "---" for a separator.
QStringList shown(const QList<Item> &items)
{
    QStringList out;
    // Flattening each item into one string lets a whole menu be compared in a single EXPECT_EQ and
    // printed readably when it fails.
    for (const Item &item : items)
        out << (item.kind == Item::Kind::Separator
                    ? QStringLiteral("---")
                    : item.text + QLatin1Char('|') + QLatin1Char(item.enabled ? '1' : '0'));
    return out;
}

Input input(int attribute, int files, const char *common, std::optional<QString> clipboard = std::nullopt)
{
    // Fills only the fields every case needs. The clipboard defaults to absent, which the menu
    // shows as a greyed Paste.
    Input in;
    in.attribute = attribute;
    in.selectedFiles = files;
    in.commonValue = QString::fromUtf8(common);
    in.clipboardText = std::move(clipboard);
    return in;
}

TEST(FieldCommandMenu, LabelsAndStatesFollowTheSelection)
{
    struct Case {
        const char *name;
        Input in;
        QStringList expected;
    };
    // The file-name case needs both the original and the current path; from them the revert label
    // gets the old path relative to the new folder, ../Old/a.mp3.
    Input fileName = input(FieldFileName, 1, "b", QStringLiteral("x"));
    fileName.originalValue = QStringLiteral("/music/Old/a.mp3");
    fileName.currentPath = QStringLiteral("/music/New/b.mp3");
    // One file with a value to revert to, so the revert label quotes that earlier value.
    Input kept = input(FieldTitle, 1, "Now", std::nullopt);
    kept.originalValue = QStringLiteral("Before");
    // clickedText is the text of a file-list cell. It feeds the Copy item and the select-all-where
    // item that comes last.
    Input clicked = input(FieldGenre, 3, "", QStringLiteral("x"));
    clicked.clickedText = QStringLiteral("Rock");
    // In the cases, one file with an empty common value greys Clear, Cut and Copy. With three
    // files that differ, Cut and Copy lose their quoted value and grey out, while Copy Multiple
    // Lines and the revert item turn on. A clipboard of several lines is pasted one per file when
    // there are several files, but one file is offered only the first line. Values longer than 20
    // characters are cut to 20 followed by ..., and exactly 20 stays whole.
    const Case cases[] = {
        {"one file, a value, one clipboard line",
         input(FieldTitle, 1, "A", QStringLiteral("x")),
         {"Edit Title|1", "Clear Title|1", "Revert Title (Undo) |0", "---", "Cut: \"A\"|1", "Copy: \"A\"|1",
          "Copy Multiple Lines|0", "Paste: \"x\"|1", "---", "Edit Title in Expression Editor...|1",
          "Parse Title...|1", "Polish Title|1", "---", "Show/Hide Column|1"}},
        {"three files that differ, several clipboard lines",
         input(FieldTitle, 3, "", QStringLiteral("a\nb\nc")),
         {"Edit Title|1", "Clear Title|1", "Revert Title (Undo) |1", "---", "Cut|0", "Copy|0",
          "Copy Multiple Lines|1", "Paste Multiple Lines (One per file)|1", "---",
          "Edit Title in Expression Editor...|1", "Parse Title...|1", "Polish Title|1", "---",
          "Show/Hide Column|1"}},
        {"one file: only the first clipboard line",
         input(FieldArtist, 1, "", QStringLiteral("first\r\nsecond")),
         {"Edit Track Artist|1", "Clear Track Artist|0", "Revert Track Artist (Undo) |0", "---", "Cut|0",
          "Copy|0", "Copy Multiple Lines|0", "Paste: \"first\"|1", "---",
          "Edit Track Artist in Expression Editor...|1", "Parse Track Artist...|1", "Polish Track Artist|1",
          "---", "Show/Hide Column|1"}},
        {"no clipboard text, a long value",
         input(FieldAlbum, 3, "abcdefghijklmnopqrstuvwxy"),
         {"Edit Album|1", "Clear Album|1", "Revert Album (Undo) |1", "---",
          "Cut: \"abcdefghijklmnopqrst...\"|1", "Copy: \"abcdefghijklmnopqrst...\"|1",
          "Copy Multiple Lines|1", "Paste|0", "---", "Edit Album in Expression Editor...|1",
          "Parse Album...|1", "Polish Album|1", "---", "Show/Hide Column|1"}},
        {"a value of exactly 20 characters is whole",
         input(FieldAlbum, 1, "abcdefghijklmnopqrst"),
         {"Edit Album|1", "Clear Album|1", "Revert Album (Undo) |0", "---", "Cut: \"abcdefghijklmnopqrst\"|1",
          "Copy: \"abcdefghijklmnopqrst\"|1", "Copy Multiple Lines|0", "Paste|0", "---",
          "Edit Album in Expression Editor...|1", "Parse Album...|1", "Polish Album|1", "---",
          "Show/Hide Column|1"}},
        {"the file name: moved from another folder, never cleared, no column item",
         fileName,
         {"Edit Filename|1", "Clear Filename|0", "Revert Filename (Undo) to: ../Old/a.mp3|1", "---",
          "Cut: \"b\"|0", "Copy: \"b\"|1", "Copy Multiple Lines|0", "Paste: \"x\"|1", "---",
          "Edit Filename in Expression Editor...|1", "Parse Filename...|1", "Polish Filename|1"}},
        {"one file keeping a value to revert to",
         kept,
         {"Edit Title|1", "Clear Title|1", "Revert Title (Undo) to: \" Before\"|1", "---", "Cut: \"Now\"|1",
          "Copy: \"Now\"|1", "Copy Multiple Lines|0", "Paste|0", "---",
          "Edit Title in Expression Editor...|1", "Parse Title...|1", "Polish Title|1", "---",
          "Show/Hide Column|1"}},
        {"the track number has the numbering commands",
         input(FieldTrack, 3, "", QStringLiteral("7")),
         {"Edit Track Number|1", "Clear Track Number|1", "Revert Track Number (Undo) |1", "---", "Cut|0",
          "Copy|0", "Copy Multiple Lines|1", "Paste: \"7\"|1", "---",
          "Edit Track Number in Expression Editor...|1", "Parse Track Number...|1", "Polish Track Number|1",
          "Enumerate Tracks|1", "Customize Enumerate...|1", "---", "Show/Hide Column|1"}},
        {"a file-list cell: copy its text, select by it",
         clicked,
         {"Edit Genre|1", "Clear Genre|1", "Revert Genre (Undo) |1", "---", "Cut|0", "Copy: \"Rock\"|1",
          "Copy Multiple Lines|1", "Paste: \"x\"|1", "---", "Edit Genre in Expression Editor...|1",
          "Parse Genre...|1", "Polish Genre|1", "---", "Show/Hide Column|1",
          "Select All, where: Genre is \"Rock\"|1"}},
    };
    // The file-name row greys Clear and Cut and has no Show/Hide Column item. The track row adds
    // the two enumerate commands after Polish, and a clicked cell appends the select-all item
    // after Show/Hide Column.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(shown(FieldCommandMenu::build(c.in)), c.expected);
    }
}

TEST(FieldCommandMenu, ItemIdsCarryTheBase)
{
    // The track row has the most command items; kIdBase is given as the base for their ids.
    const QList<Item> items = FieldCommandMenu::build(input(FieldTrack, 2, ""), FieldCommandMenu::kIdBase);
    QList<uint32_t> ids;
    for (const Item &item : items)
        if (item.kind == Item::Kind::Command)
            ids << (item.id & ~FieldCommandMenu::kIdBase);
    // There are 13 ids, one for each command item of the track row; separators carry no id and are
    // skipped above.
    EXPECT_EQ(ids, (QList<uint32_t>{32900, 32907, 32903, 32904, 32905, 32935, 32906, 32902, 32908, 32898,
                                    32897, 32899, 32909}));
    for (const Item &item : items) {
        if (item.kind == Item::Kind::Command) {
            EXPECT_TRUE(item.id & FieldCommandMenu::kIdBase);
        }
    }
    // Other attributes polish with 32901; the file list's menu has no base.
    EXPECT_EQ(FieldCommandMenu::build(input(FieldTitle, 1, ""), 0)[11].id, 32901u);
}

TEST(EditorDrop, KeysDecideWhatADropDoes)
{
    using EditorDrop::Effect;
    struct Case {
        const char *name;
        int target;
        int dragged;
        bool alt;
        bool ctrl;
        Effect expected;
    };
    // In every case shown, a row dropped on itself, the Track row, the rename row and target 0
    // refuse. Alt copies and wins over Ctrl, and Ctrl moves. With no key a fitting row links,
    // while Year on Title is refused. A dragged row of -1, text from outside the rows, copies with
    // or without Ctrl.
    const Case cases[] = {
        {"Artist on Title switches", FieldTitle, FieldArtist, false, false, Effect::Link},
        {"Artist on Title with Ctrl moves", FieldTitle, FieldArtist, false, true, Effect::Move},
        {"Artist on Title with Alt copies", FieldTitle, FieldArtist, true, false, Effect::Copy},
        {"Alt wins over Ctrl", FieldTitle, FieldArtist, true, true, Effect::Copy},
        {"Year on Title is refused", FieldTitle, FieldYear, false, false, Effect::None},
        {"Year on Title with Ctrl moves", FieldTitle, FieldYear, false, true, Effect::Move},
        {"Comment on Album switches", FieldAlbum, FieldComment, false, false, Effect::Link},
        {"a row on itself, Ctrl", FieldTitle, FieldTitle, false, true, Effect::None},
        {"a row on itself, Alt", FieldArtist, FieldArtist, true, false, Effect::None},
        {"a row on itself", FieldAlbum, FieldAlbum, false, false, Effect::None},
        {"a text from elsewhere copies", FieldGenre, -1, false, false, Effect::Copy},
        {"a text from elsewhere, Ctrl", FieldComment, -1, false, true, Effect::Copy},
        {"the Track row takes no drop", FieldTrack, -1, false, false, Effect::None},
        {"the rename row takes no drop", FieldFileName, FieldArtist, true, false, Effect::None},
        {"outside the rows", 0, -1, false, false, Effect::None},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The modifier pair is passed as {alt, ctrl}, in that order.
        EXPECT_EQ(EditorDrop::effect(c.target, c.dragged, {c.alt, c.ctrl}), c.expected);
    }
    // Every CR and LF is removed with no space left in its place, so the two lines join as
    // NewTitle.
    EXPECT_EQ(EditorDrop::droppedText(QStringLiteral("New\r\nTitle\n")), QStringLiteral("NewTitle"));
}

TEST(FieldValues, PastedTextSplitsAtItsFirstKindOfLineBreak)
{
    struct Case {
        const char *name;
        const char *text;
        std::optional<QStringList> expected;
    };
    // nullopt means the text has no line break and is used as one value. Otherwise only the first
    // kind of break found (CRLF, LF or lone CR) separates, so the later LF in A\r\nB\nC stays
    // inside the second piece. Pieces are trimmed of spaces and tabs. One trailing break adds no
    // empty piece, but A\nB\n\n gives three pieces, one for each of three files.
    const Case cases[] = {
        {"one line is one value", "<title> live", std::nullopt},
        {"LF", "A\nB\nC", QStringList{"A", "B", "C"}},
        {"CR LF, ending in a break", "A\r\nB\r\n", QStringList{"A", "B"}},
        {"lone CR", "A\rB", QStringList{"A", "B"}},
        {"pieces are trimmed", " A \n\tB ", QStringList{"A", "B"}},
        {"an empty line stays", "A\n\nB", QStringList{"A", "", "B"}},
        {"the first break decides", "A\r\nB\nC", QStringList{"A", "B\nC"}},
        {"copied lines of three files", "A\nB\n\n", QStringList{"A", "B", ""}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(FieldValues::splitLines(QString::fromUtf8(c.text)), c.expected);
    }
    // lineFor picks the line at a file's 0-based index, so index 1 gets B. Index 2 is past both
    // lines: it gives an empty value for Title, but nullopt for the file name.
    const QStringList lines{"A", "B"};
    EXPECT_EQ(FieldValues::lineFor(lines, 1, FieldTitle), QStringLiteral("B"));
    EXPECT_EQ(FieldValues::lineFor(lines, 2, FieldTitle), QString()) << "files beyond the lines are emptied";
    EXPECT_EQ(FieldValues::lineFor(lines, 2, FieldFileName), std::nullopt) << "never an empty file name";
}

TEST(TrackNumbering, StartNumberFromTheFirstTrack)
{
    struct Case {
        const char *text;
        int expected;
    };
    // As the cases show, the digits before a slash are read, so 07/12 gives 7. Other non-digits
    // are skipped, so 1.5 gives 15 and 12: 30 gives 1230. Text with no ASCII digit starts at 1, 0
    // stays 0, and a number too large is capped at kMaxStart.
    const Case cases[] = {
        {"07/12", 7},     {"", 1},
        {"Track 3", 3},   {"1.5", 15},
        {"12: 30", 1230}, {"no digits", 1},
        {"0", 0},         {"123456789012345678901234567890", TrackNumbering::kMaxStart},
        {"\xd9\xa3", 1}, // an Arabic-Indic digit is no digit of ours
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(TrackNumbering::startNumber(QString::fromUtf8(c.text)), c.expected);
    }
    // The number is start plus the third argument, 7 + 2 = 9, zero-padded to the two # signs as
    // 09; a single # with 1 + 0 gives a bare 1.
    EXPECT_EQ(TrackNumbering::trackText(QStringLiteral("##"), 7, 2), QStringLiteral("09"));
    EXPECT_EQ(TrackNumbering::trackText(QStringLiteral("Track #"), 1, 0), QStringLiteral("Track 1"));
    // kMaxStart plus 5 is held at the cap, and the result is 999999999 even though ## has only two
    // places.
    EXPECT_EQ(TrackNumbering::trackText(QStringLiteral("##"), TrackNumbering::kMaxStart, 5),
              QStringLiteral("999999999"))
        << "numbering on stops at the largest number";
}

TEST(RenamePreview, RowsShowWhereThePathsPart)
{
    using Texts = RenamePreviewModel::Texts;
    struct Case {
        const char *name;
        const char *current;
        const char *renamed;
        bool complete;
        Texts expected;
    };
    // Without complete paths, each side shows the name plus the folders below the point where the
    // two paths part. The same folder gives bare names, a move shows the folders under /m, and a
    // difference in letter case alone still counts as parting.
    const Case cases[] = {
        {"unchanged", "/m/a/x.mp3", "/m/a/x.mp3", false, {"x.mp3", "x.mp3"}},
        {"renamed in its folder", "/m/a/x.mp3", "/m/a/y.mp3", false, {"x.mp3", "y.mp3"}},
        {"moved into another folder", "/m/a/x.mp3", "/m/b/c/x.mp3", false, {"a/x.mp3", "b/c/x.mp3"}},
        {"only the letter case of the name", "/m/a/X.mp3", "/m/a/x.mp3", false, {"X.mp3", "x.mp3"}},
        {"only the letter case of a folder", "/m/A/x.mp3", "/m/a/x.mp3", false, {"A/x.mp3", "a/x.mp3"}},
        {"parting at the root", "/a/x.mp3", "/b/x.mp3", false, {"a/x.mp3", "b/x.mp3"}},
        {"complete paths", "/m/a/x.mp3", "/m/a/y.mp3", true, {"/m/a/x.mp3", "/m/a/y.mp3"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(RenamePreviewModel::rowTexts(QString::fromUtf8(c.current), QString::fromUtf8(c.renamed),
                                               c.complete),
                  c.expected);
    }
}

} // namespace
