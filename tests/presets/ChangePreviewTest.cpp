/*
 * Checks CChangePreview, which marks list cells with the text a preset, a drag or editor typing
 * would write, without changing any file. FakeList implements the preview's List interface over
 * four opened media files, maps columns to fields through kColumns and records every redraw
 * request as a string, so tests compare both the marked texts and what was invalidated. The timer
 * is driven by hand: the driver set in SetUp only records intervals, and tests call OnTimer to let
 * a delay pass. TearDown stops the preview and compares each file's disk hash and field state with
 * the snapshot taken in SetUp, so every test also proves the preview wrote nothing.
 */
#include "OperationFakes.h"
#include "TempDir.h"

#include "fields/CaseMaps.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "presets/ChangePreview.h"

#include <QCryptographicHash>
#include <QFile>

#include <gtest/gtest.h>

#include <set>

using namespace Presets;

namespace {

// The columns of the fake list, in order.
const int kColumns[] = {0,           FieldTitle,    FieldArtist, FieldAlbum, FieldFileName, FieldLocation,
                        FieldFolder, FieldFolderUp, FieldBitrate};

// Linear search of kColumns: a field with no column, such as FieldComment, gives -1, and field 0
// maps to column 0.
int columnOf(int field)
{
    for (int c = 0; c < int(std::size(kColumns)); ++c)
        if (kColumns[c] == field)
            return c;
    return -1;
}

// A list of rows with a selection, which records what the preview asks it to redraw.
class FakeList final : public CChangePreview::List {
public:
    // Opened in SetUp in the order of the Values table, so row i is "music/f<i>.mp3"; each is
    // released with forget in TearDown.
    std::vector<CMediaFile *> rows;
    // Row indices the preview treats as selected; SetUp picks rows 1 and 2, and CaseChanges widens
    // this to all four.
    std::set<int> selected;
    // Holds field values, not rows: isEditorRowDisabled is asked per field, so one entry switches
    // that field off for every row of the list.
    std::set<int> disabled;
    // Each entry is "cell <row> <field>" or "column <field>", with " selected" added when only
    // selected rows were invalidated; the numbers are field values, so "column 2 selected" in the
    // tests is the title column.
    QStringList redraws;

    CMediaFile *GetItemFile(int row) const override
    {
        // Any row outside the vector, negative ones included, yields nullptr.
        return row >= 0 && row < int(rows.size()) ? rows[size_t(row)] : nullptr;
    }
    bool isRowSelected(int row) const override { return selected.count(row) != 0; }
    int FieldOfColumn(int column) const override
    {
        // Out-of-range columns map to field 0, the same value column 0 holds.
        return column >= 0 && column < int(std::size(kColumns)) ? kColumns[column] : 0;
    }
    int ColumnOfField(int field) const override { return columnOf(field); }
    void InvalidateCell(int row, int column) override
    {
        // Converts the column back to its field so that cell records and column records both name
        // fields.
        redraws << QStringLiteral("cell %1 %2").arg(row).arg(FieldOfColumn(column));
    }
    void InvalidateFieldColumn(int field, bool selectedOnly) override
    {
        // The flag becomes a suffix, so a whole-column redraw and a selection-only redraw of the
        // same field give different strings.
        redraws << QStringLiteral("column %1%2").arg(field).arg(selectedOnly ? " selected" : "");
    }
    bool isEditorRowDisabled(int field) const override { return disabled.count(field) != 0; }
};

// Title and artist of one fixture file, as UTF-8 literals read with fromUtf8.
struct Values {
    const char *title;
    const char *artist;
};

class ChangePreviewTest : public ::testing::Test {
protected:
    // Four files in "<dir>/music"; rows 1 and 2 selected.
    void SetUp() override
    {
        // The copies must sit in "music" so the rename test can expect new places such as
        // "<dir>/music/Beta" and a FolderUp of "music".
        QDir().mkpath(dir.path("music"));
        // The titles feed the case and find-and-replace tests: "xiv" becomes "XIV" under title
        // case, and of the titles only "plain" contains an 'a', while every artist holds one.
        const Values values[] = {
            {"slon one", "Alpha"}, {"xiv", "Beta"}, {"r&b", "Gamma"}, {"plain", "Delta"}};
        for (int i = 0; i < 4; ++i) {
            const QString name = QStringLiteral("music/f%1.mp3").arg(i);
            CMediaFile *file = openRead(dir.copyFixture("tone.mp3", name));
            // These fields are set in memory before the snapshot below, so they are part of the
            // baseline TearDown compares against; ASSERT_TRUE ends SetUp at the first failure.
            ASSERT_TRUE(file->SetField(FieldTitle, QString::fromUtf8(values[i].title)));
            ASSERT_TRUE(file->SetField(FieldArtist, QString::fromUtf8(values[i].artist)));
            list.rows.push_back(file);
        }
        list.selected = {1, 2};
        // The first callback receives each interval the preview arms, the second its stop request;
        // recording both replaces a real timer, so time advances only when a test calls OnTimer.
        preview.setTimerDriver([this](int ms) { armed.push_back(ms); }, [this] { armed.push_back(0); });
        // One snapshot per row, taken only after every field above is set.
        for (CMediaFile *file : list.rows)
            before.push_back(stateOf(file));
    }
    void TearDown() override
    {
        // Stop runs first, so the comparison also covers anything stopping the preview might do to
        // a file.
        preview.Stop();
        // Nothing the preview did reached a file, in memory or on disk.
        for (size_t i = 0; i < list.rows.size(); ++i)
            EXPECT_EQ(stateOf(list.rows[i]), before[i]) << "row " << i;
        for (CMediaFile *file : list.rows)
            forget(file);
    }

    // Builds a comparable fingerprint: the SHA-1 of the file's bytes, then each writable field's
    // value with a '*' when the file reports it changed, and a "|modified" tail for the modified
    // flag. A file that cannot be opened hashes an empty array instead of failing.
    static QString stateOf(CMediaFile *file)
    {
        QFile disk(file->GetFilePath());
        const QByteArray bytes = disk.open(QIODevice::ReadOnly) ? disk.readAll() : QByteArray();
        QString state =
            QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Sha1).toHex());
        // Field ids run from 1 to kFieldCount - 1, and g_Fields is indexed by the same id; the
        // name row here counts fields, not list rows.
        for (int row = 1; row < kFieldCount; ++row)
            if (g_Fields[row].IsWritable)
                state += QLatin1Char('|') + file->GetField(row) + (file->IsFieldChanged(row) ? "*" : "");
        return state + (file->HasFlag(CMediaFile::FlagModified) ? "|modified" : "");
    }

    // The cell's would-be text; "-" when the cell is not previewed.
    QString cell(int row, int field)
    {
        QString text;
        // Asked twice, with and without an output string, to check that the nullptr form anyMarked
        // relies on reports the same marking.
        const bool marked = preview.GetPreviewText(row, columnOf(field), &text);
        EXPECT_EQ(marked, preview.GetPreviewText(row, columnOf(field), nullptr));
        return marked ? text : QStringLiteral("-");
    }
    QStringList column(int field)
    {
        QStringList out;
        // Rows run in list order, so the expected lists read row 0 to row 3.
        for (int row = 0; row < int(list.rows.size()); ++row)
            out << cell(row, field);
        return out;
    }

    // Whether any cell of the list shows a would-be text.
    bool anyMarked()
    {
        // Every column is scanned, column 0 included, and the first marked cell ends the search.
        for (int row = 0; row < int(list.rows.size()); ++row)
            for (int c = 0; c < int(std::size(kColumns)); ++c)
                if (preview.GetPreviewText(row, c, nullptr))
                    return true;
        return false;
    }

    // Hovers a menu item and lets the delay pass: the preview redraws the cells it marks.
    void show(const PPtr &preset)
    {
        preview.HoverPreset(preset, QRect());
        // Counted after HoverPreset, so the assertion needs OnTimer itself to request a redraw; as
        // an ASSERT inside a helper it ends only show, not the calling test.
        const qsizetype redrawn = list.redraws.size();
        preview.OnTimer();
        ASSERT_GT(list.redraws.size(), redrawn);
    }

    Upstairs up;
    TempDir dir;
    FakeList list;
    // Declared after list, so list is constructed before the preview that refers to it and
    // destroyed after it.
    CChangePreview preview{list};
    std::vector<int> armed; // intervals the timer was armed with, 0 when it was stopped
    std::vector<QString> before;
};

TEST_F(ChangePreviewTest, SetOnTitleMarksTheSelectedRowsOnly)
{
    // For row 1 the expression gives "Beta" plus "!", that is "Beta!"; rows 0 and 3 are unselected
    // and stay unmarked.
    const PPtr set = CreatePreset(TypeSetAttribute, 0, QStringLiteral("<artist>!"), FieldTitle, {}, {});
    preview.HoverPreset(set, QRect());
    // Hovering arms the timer exactly once, with the hover delay, and shows nothing yet.
    EXPECT_EQ(armed, std::vector<int>{CChangePreview::kHoverDelayMs});
    // Nothing shows before the delay has passed.
    EXPECT_EQ(column(FieldTitle), QStringList({"-", "-", "-", "-"}));
    preview.OnTimer();
    EXPECT_EQ(column(FieldTitle), QStringList({"-", "Beta!", "Gamma!", "-"}));
    EXPECT_EQ(column(FieldArtist), QStringList({"-", "-", "-", "-"}));
    // One request covers the title column's selected rows instead of one per cell.
    EXPECT_EQ(list.redraws, QStringList({"column 2 selected"}));

    // An empty would-be value shows as "»".
    show(CreatePreset(TypeSetAttribute, 0, QStringLiteral("<album>"), FieldTitle, {}, {}));
    EXPECT_EQ(column(FieldTitle), QStringList({"-", "»", "»", "-"}));
}

TEST_F(ChangePreviewTest, RenameWithAFolderShowsTheNewPlace)
{
    const QString music = dir.path("music");
    // The backslash makes "<artist>" a folder: row 1 moves to "<dir>/music/Beta" under the name
    // "xiv", so the name cell shows the new name, padding and the new folder in brackets, and
    // Location, Folder and FolderUp show the new place.
    show(CreatePreset(TypeSetAttribute, 0, QStringLiteral("<artist>\\<title>"), FieldFileName, {}, {}));
    EXPECT_EQ(column(FieldFileName),
              QStringList({"-", "xiv      [" + music + "/Beta]", "r&b      [" + music + "/Gamma]", "-"}));
    EXPECT_EQ(column(FieldLocation), QStringList({"-", music + "/Beta", music + "/Gamma", "-"}));
    EXPECT_EQ(column(FieldFolder), QStringList({"-", "Beta", "Gamma", "-"}));
    EXPECT_EQ(column(FieldFolderUp), QStringList({"-", "music", "music", "-"}));
    // The title is only read by the expression, so it stays unmarked.
    EXPECT_EQ(column(FieldTitle), QStringList({"-", "-", "-", "-"}));

    // A plain rename marks the name alone, without the extension the column does not show.
    list.redraws.clear();
    // Without a folder separator row 1 becomes "Beta - xiv" and the place columns stay unmarked.
    show(CreatePreset(TypeSetAttribute, 0, QStringLiteral("<artist> - <title>"), FieldFileName, {}, {}));
    EXPECT_EQ(column(FieldFileName), QStringList({"-", "Beta - xiv", "Gamma - r&b", "-"}));
    EXPECT_EQ(column(FieldLocation), QStringList({"-", "-", "-", "-"}));
    EXPECT_EQ(column(FieldFolder), QStringList({"-", "-", "-", "-"}));
}

TEST_F(ChangePreviewTest, FindAndReplaceOnEveryRowOrTheSelection)
{
    // Settings are CRLF-separated key:value lines. With the "slon:0" line every row is searched
    // and the whole column is redrawn; without it only the selection is. In case one only row 0's
    // title contains "slon", giving "elephant one"; in case two neither selected title does, so
    // nothing is marked although the column is still redrawn.
    struct Case {
        const char *name;
        const char *settings;
        QStringList titles;
        QString redraw;
    } cases[] = {
        {"whole list",
         "what:slon\r\nwith:elephant\r\nslon:0\r\natrb:title\r\n",
         {"elephant one", "-", "-", "-"},
         "column 2"},
        {"selection only",
         "what:slon\r\nwith:elephant\r\natrb:title\r\n",
         {"-", "-", "-", "-"},
         "column 2 selected"},
        {"selected rows match",
         "what:a\r\nwith:4\r\nslon:0\r\natrb:title,artist\r\n",
         {"-", "-", "-", "pl4in"},
         "column 2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        list.redraws.clear();
        // Field 0 is passed because the attributes come from the "atrb" line.
        show(CreatePreset(TypeFindReplace, 0, QString::fromUtf8(c.settings), 0, {}, {}));
        EXPECT_EQ(column(FieldTitle), c.titles);
        // Only the first redraw is checked; value(0) yields an empty string when none was
        // recorded, which then fails the comparison.
        EXPECT_EQ(list.redraws.value(0), c.redraw);
        // The album is not in the preset's list.
        EXPECT_EQ(column(FieldAlbum), QStringList({"-", "-", "-", "-"}));
        // Stop clears the marks so the next case starts from an unmarked list.
        preview.Stop();
    }
    show(CreatePreset(TypeFindReplace, 0,
                      QStringLiteral("what:a\r\nwith:4\r\nslon:0\r\natrb:title,artist\r\n"), 0, {}, {}));
    // The match ignores letter case: "Alpha" becomes "4lph4", its capital and small 'a' both
    // replaced.
    EXPECT_EQ(column(FieldArtist), QStringList({"4lph4", "Bet4", "G4mm4", "Delt4"}));
}

TEST_F(ChangePreviewTest, CaseChanges)
{
    struct Text {
        const char *in;
        const char *title;
    } texts[] = {
        {"xiv", "XIV"},           {"ivy", "Ivy"},       {"o'neil", "O'neil"}, {"r&b", "R&B"},
        {"2nd TIME", "2nd Time"}, {"mix-vi", "Mix-VI"}, {"XIV's", "XIV's"},   {"élan vital", "Élan Vital"},
    };
    // The conversion the preview shows for a Title Case step.
    for (const Text &t : texts)
        EXPECT_EQ(CaseMaps::ChangeCaseText(QString::fromUtf8(t.in), int(CaseMaps::CaseMode::Title)),
                  QString::fromUtf8(t.title))
            << t.in;

    // With all four rows selected, a "-" can only mean the step leaves that value as it is: lower
    // case marks no title because every title is already lower case, and title case marks no
    // artist.
    list.selected = {0, 1, 2, 3};
    struct Case {
        uint32_t flags;
        QStringList titles;
        QStringList artists;
    } cases[] = {
        {UtilityTitleCase, {"Slon One", "XIV", "R&B", "Plain"}, {"-", "-", "-", "-"}},
        {UtilityUpperCase, {"SLON ONE", "XIV", "R&B", "PLAIN"}, {"ALPHA", "BETA", "GAMMA", "DELTA"}},
        {UtilityLowerCase, {"-", "-", "-", "-"}, {"alpha", "beta", "gamma", "delta"}},
        {UtilitySentenceCase, {"Slon one", "Xiv", "R&b", "Plain"}, {"-", "-", "-", "-"}},
        // Two case bits at once are no case change the program makes.
        {UtilityTitleCase | UtilityUpperCase, {"-", "-", "-", "-"}, {"-", "-", "-", "-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.flags);
        // The case step is carried by the flags alone; expression and field are left empty.
        show(CreatePreset(TypeUtility, c.flags, {}, 0, {}, {}));
        EXPECT_EQ(column(FieldTitle), c.titles);
        EXPECT_EQ(column(FieldArtist), c.artists);
        preview.Stop();
    }
    // A row the editor switched off keeps its case.
    list.disabled = {FieldArtist};
    show(CreatePreset(TypeUtility, UtilityUpperCase, {}, 0, {}, {}));
    EXPECT_EQ(column(FieldArtist), QStringList({"-", "-", "-", "-"}));
    EXPECT_EQ(column(FieldTitle).value(0), QStringLiteral("SLON ONE"));
}

TEST_F(ChangePreviewTest, DragMatrix)
{
    // Each case drags the text "drag", with "rest" as what a move leaves at the source, then sets
    // one drop target. The case names pair effect 0 with none, 1 with copy, 2 with move and 4 with
    // exchange; a source row of -1 with a field takes each selected row's own value of that field,
    // and attribute 0 means text from outside the list.
    struct Case {
        const char *name;
        int sourceAttribute, sourceRow;
        int dropRow, dropAttribute, effect;
        QStringList titles, artists;
    } cases[] = {
        // A cell of row 0 dragged with Ctrl onto a selected row: every selected row takes the
        // text, the source keeps the remainder.
        {"move onto a selected row",
         FieldTitle,
         0,
         2,
         FieldArtist,
         2,
         {"rest", "-", "-", "-"},
         {"-", "drag", "drag", "-"}},
        {"copy onto a selected row",
         FieldTitle,
         0,
         2,
         FieldArtist,
         1,
         {"-", "-", "-", "-"},
         {"-", "drag", "drag", "-"}},
        {"copy onto an unselected row",
         FieldTitle,
         1,
         3,
         FieldArtist,
         1,
         {"-", "-", "-", "-"},
         {"-", "-", "-", "drag"}},
        {"no effect", FieldTitle, 0, 2, FieldArtist, 0, {"-", "-", "-", "-"}, {"-", "-", "-", "-"}},
        {"no tag attribute", FieldTitle, 0, 2, FieldBitrate, 1, {"-", "-", "-", "-"}, {"-", "-", "-", "-"}},
        {"text from elsewhere", 0, -1, -1, FieldTitle, 1, {"-", "drag", "drag", "-"}, {"-", "-", "-", "-"}},
        // The editor's value of every selected row, moved within each file.
        {"editor copy", FieldTitle, -1, -1, FieldArtist, 1, {"-", "-", "-", "-"}, {"-", "xiv", "r&b", "-"}},
        {"editor move", FieldTitle, -1, -1, FieldArtist, 2, {"-", "»", "»", "-"}, {"-", "xiv", "r&b", "-"}},
        {"editor exchange",
         FieldTitle,
         -1,
         -1,
         FieldArtist,
         4,
         {"-", "Beta", "Gamma", "-"},
         {"-", "xiv", "r&b", "-"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        preview.BeginDrag(QStringLiteral("drag"), c.sourceAttribute, c.sourceRow, QStringLiteral("rest"));
        preview.SetDropTarget(c.dropRow, c.dropAttribute, c.effect);
        // Editor move empties each selected title, shown as "»", and exchange swaps title and
        // artist within each row, e.g. row 1 shows title "Beta" and artist "xiv".
        EXPECT_EQ(column(FieldTitle), c.titles);
        EXPECT_EQ(column(FieldArtist), c.artists);
        preview.Stop();
        // After Stop no artist cell stays marked, whatever the case drew.
        EXPECT_EQ(column(FieldArtist), QStringList({"-", "-", "-", "-"}));
    }
    // Moving the pointer redraws the old marks and the new ones, and nothing while it stays.
    preview.BeginDrag(QStringLiteral("drag"), 0, -1, QString());
    preview.SetDropTarget(3, FieldTitle, 1);
    list.redraws.clear();
    // An identical target is recognised, so nothing is redrawn.
    preview.SetDropTarget(3, FieldTitle, 1);
    EXPECT_TRUE(list.redraws.isEmpty());
    preview.SetDropTarget(1, FieldArtist, 1);
    // The old mark was one cell, row 3's title, and the new one is the artist column of the
    // selected rows, so exactly these two requests appear, the old one first.
    EXPECT_EQ(list.redraws, QStringList({"cell 3 2", "column 3 selected"}));
}

TEST_F(ChangePreviewTest, EditFollowsTheTextAfterOneQuietTick)
{
    // The edit preview arms its own tick interval instead of the hover delay; true makes the typed
    // text evaluate as an expression.
    preview.BeginEditPreview(FieldAlbum, true);
    EXPECT_EQ(armed, std::vector<int>{CChangePreview::kEditTickMs});
    EXPECT_EQ(column(FieldAlbum), QStringList({"-", "-", "-", "-"}));
    // Typing on every tick never refreshes the marks.
    for (const char *typed : {"<", "<ar", "<artist>"}) {
        // Each text replaces the previous one before its tick, so no tick ever sees the same text
        // twice.
        preview.SetEditText(QString::fromUtf8(typed));
        preview.OnTimer();
        EXPECT_EQ(column(FieldAlbum), QStringList({"-", "-", "-", "-"})) << typed;
    }
    list.redraws.clear();
    // This tick finds "<artist>" unchanged since the last one, so it marks the selected rows with
    // their artists and requests one selection-only redraw of the album column.
    preview.OnTimer();
    EXPECT_EQ(list.redraws, QStringList({"column 4 selected"}));
    EXPECT_EQ(column(FieldAlbum), QStringList({"-", "Beta", "Gamma", "-"}));
    // Further quiet ticks change nothing.
    list.redraws.clear();
    preview.OnTimer();
    EXPECT_TRUE(list.redraws.isEmpty());
    // A new text shows once it stayed, the old one until then.
    preview.SetEditText(QStringLiteral("<title>"));
    // The first tick after a change keeps showing "Beta" and "Gamma"; only the second, quiet one
    // switches to the titles.
    preview.OnTimer();
    EXPECT_EQ(column(FieldAlbum), QStringList({"-", "Beta", "Gamma", "-"}));
    preview.OnTimer();
    EXPECT_EQ(column(FieldAlbum), QStringList({"-", "xiv", "r&b", "-"}));

    // As plain text the same typing is shown as it stands.
    preview.BeginEditPreview(FieldAlbum, false);
    preview.SetEditText(QStringLiteral("<title>"));
    preview.OnTimer();
    preview.OnTimer();
    EXPECT_EQ(column(FieldAlbum), QStringList({"-", "<title>", "<title>", "-"}));
    preview.Stop();
    EXPECT_EQ(column(FieldAlbum), QStringList({"-", "-", "-", "-"}));
    // Text arriving after the end is ignored.
    list.redraws.clear();
    armed.clear();
    // After Stop, SetEditText and OnTimer neither mark, redraw nor arm the timer.
    preview.SetEditText(QStringLiteral("late"));
    preview.OnTimer();
    EXPECT_EQ(column(FieldAlbum), QStringList({"-", "-", "-", "-"}));
    EXPECT_TRUE(list.redraws.isEmpty());
    EXPECT_TRUE(armed.empty());
}

TEST_F(ChangePreviewTest, HoverLifecycle)
{
    const PPtr set = CreatePreset(TypeSetAttribute, 0, QStringLiteral("x"), FieldTitle, {}, {});
    const PPtr other = CreatePreset(TypeSetAttribute, 0, QStringLiteral("y"), FieldTitle, {}, {});
    const PPtr macro = CreatePreset(TypeMacro, 0, {}, 0, QStringLiteral("M"), {});
    const PPtr bookmark = CreatePreset(TypeFolderBookmark, 0, QStringLiteral("/music"), 0, {}, {});

    // Macros, bookmarks and folders stop a preview.
    for (const PPtr &stopper : {macro, bookmark, CreatePreset(TypeFolder, 0, {}, 0, {}, {})}) {
        // Each stopper is hovered right after set is shown, and hovering it clears the marks at
        // once, without waiting for the timer.
        show(set);
        preview.HoverPreset(stopper, QRect());
        EXPECT_FALSE(anyMarked());
        EXPECT_EQ(column(FieldTitle), QStringList({"-", "-", "-", "-"}));
    }

    // Hovering the shown preset again re-arms nothing; another restarts the delay.
    show(set);
    armed.clear();
    // Hovering the preset already shown arms nothing.
    preview.HoverPreset(set, QRect());
    EXPECT_TRUE(armed.empty());
    preview.HoverPreset(other, QRect());
    // The old preset's marks stay until the delay for the new one passes.
    EXPECT_EQ(column(FieldTitle).value(1), QStringLiteral("x"));
    preview.OnTimer();
    EXPECT_EQ(column(FieldTitle).value(1), QStringLiteral("y"));

    // A stop during the delay forgets the waiting preset: hovering it again starts over.
    preview.Stop();
    preview.HoverPreset(set, QRect());
    // Stopping during the delay drops the pending preset, so hovering the same preset again arms
    // the full hover delay instead of counting as already shown.
    preview.Stop();
    armed.clear();
    preview.HoverPreset(set, QRect());
    EXPECT_EQ(armed, std::vector<int>{CChangePreview::kHoverDelayMs});
    preview.OnTimer();
    EXPECT_TRUE(anyMarked());
    preview.Stop();

    // An organizer item: the preview lasts while the pointer stays inside its rectangle.
    QPoint pointer(15, 15);
    // The lambda captures pointer by reference, so moving the local moves the cursor the preview
    // sees.
    preview.setCursorSource([&pointer] { return pointer; });
    const QRect item(10, 10, 100, 20);
    // A non-empty rectangle makes each tick check the cursor: (15, 15) lies inside the 100 by 20
    // item at (10, 10), which spans x 10 to 109 and y 10 to 29.
    preview.HoverPreset(set, item);
    preview.OnTimer();
    EXPECT_TRUE(anyMarked());
    preview.OnTimer();
    EXPECT_TRUE(anyMarked());
    // x 200 is outside the item, so the next tick ends the preview and clears every mark.
    pointer = QPoint(200, 15);
    preview.OnTimer();
    EXPECT_FALSE(anyMarked());
}

} // namespace
