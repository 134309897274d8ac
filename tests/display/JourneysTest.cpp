// What a person does with the program, start to end, on a real display: checked by what lands
// on disk (read back with mutagen) and what the window shows.
#include "DisplayRun.h"
#include "DisplayFiles.h"

#include "settings/Preset.h"
#include "settings/SettingsFile.h"
#include "settings/VarMap.h"

#include <QTemporaryDir>

namespace {

// Test fixture for whole-program journeys: it builds on DisplayRun's process start, queries and
// xdo input, and adds helpers that read the list, status bar, windows and menus through ask()
// replies, so each test can act as a user would and then check both the window and the files on
// disk.
class Journey : public DisplayRun {
protected:
    // Creates count test files in a Music folder under the fixture's root folder. It must run
    // before startListing, which lists m_files.folder().
    void makeFiles(int count)
    {
        ASSERT_NO_FATAL_FAILURE(m_files.make(m_folders.root() + QStringLiteral("/Music"), count));
    }
    // Starts the program on the test folder and waits until the list holds exactly rows rows.
    // Later tests call it again after closeWindow to start a second run on the same settings.
    void startListing(int rows)
    {
        ASSERT_NO_FATAL_FAILURE(start({m_files.folder()}));
        ASSERT_TRUE(waitUntil([&] { return listRows() == rows; })) << "the folder was not listed";
    }
    // Reads the shown text of one list cell. Each call is a separate ask() round trip, so loops
    // over rows cost one query per cell.
    QString cellText(int row, int column)
    {
        return ask(QStringLiteral("cell %1 %2").arg(row).arg(column)).value(QStringLiteral("text")).toString();
    }
    // Looks up the Filename column, then scans rows top-down and returns the first row whose name
    // starts with name, or -1 when none does. It is a prefix match, so "Track 01" matches "Track
    // 01.mp3".
    int rowOfName(const QString &name)
    {
        const int nameColumn = column(QStringLiteral("Filename"));
        const int rows = listRows();
        for (int row = 0; row < rows; ++row)
            if (cellText(row, nameColumn).startsWith(name))
                return row;
        return -1;
    }
    // Collects every text the status bar reports, in the order the reply lists them. Callers join
    // them with '|' for a single search and for failure messages.
    QStringList statusTexts()
    {
        QStringList texts;
        for (const QJsonValue &text : ask(QStringLiteral("status")).value(QStringLiteral("texts")).toArray())
            texts << text.toString();
        return texts;
    }
    // A dialog is shown before the window manager has made it the active window: keys meant for
    // it wait for that, as a user's hand waits to see it in front.
    bool windowActive(const QString &title)
    {
        // A window counts only when one and the same entry both contains title (a substring, not
        // an exact match) and is marked active.
        for (const QJsonValue &window : ask(QStringLiteral("windows")).value(QStringLiteral("windows")).toArray())
            if (window.toObject().value(QStringLiteral("title")).toString().contains(title) &&
                window.toObject().value(QStringLiteral("active")).toBool())
                return true;
        return false;
    }
    // Closes the main window as its close button does (openbox's Alt+F4).
    void closeWindow()
    {
        // Alt+F4 reaches the active window, so callers must make sure the main window has the
        // focus first. A run that does not end within 20 s, or ends with a nonzero code, fails the
        // test.
        ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("alt+F4")}));
        ASSERT_TRUE(m_program.waitForFinished(20000)) << "the program did not end";
        EXPECT_EQ(m_program.exitCode(), 0);
    }

    // Opens a menu of the menu bar with a click and goes down the path as a hand does: each
    // sub-menu opens as the mouse rests on its item, and the last item is clicked.
    void chooseFromMenus(const QStringList &path)
    {
        // The menu bar reply maps each top-level menu title to its rectangle. The first menu is
        // clicked at its centre.
        const QJsonObject top =
            ask(QStringLiteral("menubar")).value(QStringLiteral("menus")).toObject().value(path.first()).toObject();
        ASSERT_FALSE(top.isEmpty()) << "no menu " << qPrintable(path.first());
        apartFromLastClick();
        ASSERT_TRUE(xdo(at({top.value(QStringLiteral("x")).toInt() + top.value(QStringLiteral("w")).toInt() / 2,
                                      top.value(QStringLiteral("y")).toInt() + top.value(QStringLiteral("h")).toInt() / 2}) +
                                  QStringList{QStringLiteral("click"), QStringLiteral("1")}));
        // Intermediate items are only hovered, so their sub-menus open; only the last item in path
        // gets a click.
        for (int step = 1; step < path.size(); ++step) {
            QJsonObject item;
            // texts is cleared on each attempt, so a failure message lists the items of the last
            // popup seen, not every attempt.
            QStringList texts;
            ASSERT_TRUE(waitUntil([&] {
                texts.clear();
                for (const QJsonValue &entry : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray()) {
                    texts << entry.toObject().value(QStringLiteral("text")).toString();
                    if (texts.last() == path[step])
                        item = entry.toObject();
                }
                return !item.isEmpty();
            })) << "no item \"" << qPrintable(path[step]) << "\" among " << qPrintable(texts.join(QLatin1Char('|')));
            ASSERT_TRUE(item.value(QStringLiteral("enabled")).toBool()) << qPrintable(path[step]) << " is disabled";
            const QJsonObject rect = item.value(QStringLiteral("rect")).toObject();
            // x + 20 points into the item's text rather than onto its left edge; y is the item's
            // vertical middle.
            const QPoint point(rect.value(QStringLiteral("x")).toInt() + 20,
                               rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2);
            ASSERT_NO_FATAL_FAILURE(moveTo(point));
            if (step == path.size() - 1) {
                apartFromLastClick();
                ASSERT_TRUE(xdo({QStringLiteral("click"), QStringLiteral("1")}));
            }
        }
        // Waiting for every popup to close confirms that the final click was taken as a choice.
        ASSERT_TRUE(waitUntil([&] { return !popupOpen(); })) << "the menus stayed open";
    }

    // The test's main set of files; its folder is the one startListing opens.
    DisplayFiles m_files;
};

TEST_F(Journey, SelectionByEveryGestureThenUpdateChangesExactlyTheSelectedFiles)
{
    // Row r lists file r + 1, so the rows chosen below map to file numbers one higher.
    ASSERT_NO_FATAL_FAILURE(makeFiles(12));
    ASSERT_NO_FATAL_FAILURE(startListing(12));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(title, 0);
    // Click, Down, Shift+click, Ctrl+sweep, Ctrl+click off again.
    clickCell(1, 0);
    ASSERT_TRUE(waitForSelection({1}));
    key(QStringLiteral("Down"));
    ASSERT_TRUE(waitForSelection({2}));
    clickCell(4, 0, "shift");
    ASSERT_TRUE(waitForSelection({2, 3, 4}));
    // The sweep starts at the centre of row 7, then moves through points 0.6 of the way down rows
    // 7, 8 and 9. With Ctrl held it adds rows 7 to 9 to the selection instead of replacing it.
    drag({cellPoint(7, 0), cellPoint(7, 0, 0.6), cellPoint(8, 0, 0.6), cellPoint(9, 0, 0.6)}, "ctrl");
    ASSERT_TRUE(waitForSelection({2, 3, 4, 7, 8, 9}));
    // Ctrl+click on a selected row takes only that row out: 8 goes, and 7 and 9 stay.
    clickCell(8, 0, "ctrl");
    ASSERT_TRUE(waitForSelection({2, 3, 4, 7, 9}));

    // One edit in a selected row goes to every selected file; Update writes them.
    ASSERT_NO_FATAL_FAILURE(holdToEdit(3, title));
    // Ctrl+A first selects the editor's current text, so the typed words replace it rather than
    // being added to it.
    ASSERT_TRUE(xdo({QStringLiteral("key"), QStringLiteral("ctrl+a"), QStringLiteral("type"),
                               QStringLiteral("Picked Title")}));
    key(QStringLiteral("Return"));
    // Row 9 is the last selected row; seeing the new title there shows the edit reached every
    // selected row, not only row 3.
    ASSERT_TRUE(waitUntil([&] { return cellText(9, title) == QLatin1String("Picked Title"); }));
    key(QStringLiteral("ctrl+s"));
    const std::vector<int> selected{3, 4, 5, 8, 10}; // the files' numbers: rows 2, 3, 4, 7, 9
    // Waiting for file 10, the highest selected number, gives Update time to write before all
    // twelve files are checked.
    ASSERT_TRUE(waitUntil([&] { return DisplayFiles::tag(m_files.filePath(10), QStringLiteral("TIT2")) == QLatin1String("Picked Title"); }))
        << "the last selected file was not written";
    for (int number = 1; number <= 12; ++number) {
        const bool wasSelected = std::find(selected.begin(), selected.end(), number) != selected.end();
        // Unselected files keep their made title with a two-digit number, for example file 7 keeps
        // "Song 07".
        EXPECT_EQ(DisplayFiles::tag(m_files.filePath(number), QStringLiteral("TIT2")),
                  wasSelected ? QStringLiteral("Picked Title") : QStringLiteral("Song %1").arg(number, 2, 10, QLatin1Char('0')))
            << "file " << number;
    }
}

TEST_F(Journey, RenameWithPreviewThenUndo)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(3));
    // The third file has no artist: its new path must stay in the folder.
    ASSERT_TRUE(DisplayFiles::setTag(m_files.filePath(3), QStringLiteral("TPE1"), QString()));
    ASSERT_NO_FATAL_FAILURE(startListing(3));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    key(QStringLiteral("ctrl+a"));
    ASSERT_TRUE(waitForSelection({0, 1, 2}));
    key(QStringLiteral("ctrl+shift+r"));
    ASSERT_TRUE(waitUntil([&] { return windowActive(QStringLiteral("Expression Editor")); }));
    // Ctrl+A then BackSpace empties the expression editor before the new expression is typed.
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("BackSpace"));
    // The expression puts each file in a folder named after its artist and names it after its
    // title; the preview dialog then opens, and Return confirms it.
    ASSERT_NO_FATAL_FAILURE(typeExpression({QStringLiteral("artist>/"), QStringLiteral("title>")}));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return windowActive(QStringLiteral("Rename or Move files")); })) << "no preview";
    key(QStringLiteral("Return"));
    const QString music = m_files.folder();
    // Files 1 and 2 go into Artist/ under the music folder. File 3, with an empty artist, stays
    // directly in the music folder.
    const QStringList renamed{music + QStringLiteral("/Artist/Song 01.mp3"), music + QStringLiteral("/Artist/Song 02.mp3"),
                              music + QStringLiteral("/Song 03.mp3")};
    EXPECT_TRUE(waitUntil([&] {
        return std::all_of(renamed.begin(), renamed.end(), [](const QString &p) { return QFileInfo::exists(p); });
    })) << "the files were not renamed as previewed";
    // Checks that the empty artist did not produce a path at the file system root.
    EXPECT_FALSE(QFileInfo::exists(QStringLiteral("/Song 03.mp3")));
    // The renamed file keeps its tags: its title is still "Song 01".
    EXPECT_EQ(DisplayFiles::tag(renamed[0], QStringLiteral("TIT2")), QStringLiteral("Song 01"));

    // Undo Rename/Move puts every file back under its old name.
    key(QStringLiteral("ctrl+alt+r"));
    // Undo counts as done only when all three old paths exist again.
    EXPECT_TRUE(waitUntil([&] {
        for (int number = 1; number <= 3; ++number)
            if (!QFileInfo::exists(m_files.filePath(number)))
                return false;
        return true;
    })) << "Undo did not put the files back";
    for (const QString &path : renamed)
        EXPECT_FALSE(QFileInfo::exists(path)) << qPrintable(path);
    // Undo changes names on disk but keeps the list at three rows.
    EXPECT_EQ(listRows(), 3);
}

// A rename onto another file system copies the files and keeps the originals; the user lists the
// originals again beside the copies, then undoes the rename. The copies go, and each file is one
// row again, showing its own values.
TEST_F(Journey, UndoOfARenameOntoAnotherDiskWithTheOriginalsListedAgainLeavesOneRowAFile)
{
    // Placing the target under /dev/shm makes the rename cross file systems, which the test
    // expects to end as a copy with the originals kept.
    QTemporaryDir other(QStringLiteral("/dev/shm/plintor-display-XXXXXX")); // a tmpfs: another file system
    ASSERT_TRUE(other.isValid());
    constexpr int kFiles = 5;
    ASSERT_NO_FATAL_FAILURE(makeFiles(kFiles));
    ASSERT_NO_FATAL_FAILURE(startListing(kFiles));
    ASSERT_NO_FATAL_FAILURE(selectAllRows(kFiles));
    key(QStringLiteral("ctrl+shift+r"));
    ASSERT_TRUE(waitUntil([&] { return windowActive(QStringLiteral("Expression Editor")); }));
    key(QStringLiteral("ctrl+a"));
    key(QStringLiteral("BackSpace"));
    // The typed absolute folder plus title> makes each target "<tmpfs folder>/Song NN.mp3".
    ASSERT_TRUE(xdo({QStringLiteral("type"), other.path() + QLatin1Char('/')}));
    ASSERT_NO_FATAL_FAILURE(typeExpression({QStringLiteral("title>")}));
    key(QStringLiteral("Return"));
    ASSERT_TRUE(waitUntil([&] { return windowActive(QStringLiteral("Rename or Move files")); }))
        << "no preview";
    key(QStringLiteral("Return"));
    // Maps a file number to its copy's path, for example 3 gives "<tmpfs folder>/Song 03.mp3".
    const auto copied = [&](int number) {
        return other.path() + QStringLiteral("/Song %1.mp3").arg(number, 2, 10, QLatin1Char('0'));
    };
    ASSERT_TRUE(waitUntil([&] {
        for (int number = 1; number <= kFiles; ++number)
            if (!QFileInfo::exists(copied(number)))
                return false;
        return true;
    })) << "the files were not copied to the other disk";
    // Only file 1 is checked here; the loop after Undo checks that every original still exists.
    ASSERT_TRUE(QFileInfo::exists(m_files.filePath(1))) << "the original was not kept";

    // The originals are listed again, beside their copies, by a second start of the program.
    QProcess another;
    // The second process gets the same environment as the running program. It finishes within 20
    // s, and the running window's list grows, so the folder ends up listed in the window already
    // open.
    another.setProcessEnvironment(m_program.processEnvironment());
    another.start(QStringLiteral(PLINTOR_EXECUTABLE), {m_files.folder()});
    ASSERT_TRUE(another.waitForFinished(20000));
    // 2 * kFiles is 10 rows: the five copies plus the five originals listed again.
    ASSERT_TRUE(waitUntil([&] { return listRows() == 2 * kFiles; }))
        << "the list holds " << listRows() << " rows";
    // The copies stay the selection, in rows 0 to 4, after the originals are added.
    ASSERT_TRUE(waitForSelection({0, 1, 2, 3, 4})) << "the copies are no longer the selection";

    key(QStringLiteral("ctrl+alt+r"));
    // The last copy's removal is the signal to check all copies and originals.
    ASSERT_TRUE(waitUntil([&] { return !QFileInfo::exists(copied(kFiles)); })) << "Undo left the copies";
    for (int number = 1; number <= kFiles; ++number) {
        EXPECT_FALSE(QFileInfo::exists(copied(number))) << number;
        EXPECT_TRUE(QFileInfo::exists(m_files.filePath(number))) << number;
    }
    const int name = column(QStringLiteral("Filename"));
    const int title = column(QStringLiteral("Title"));
    ASSERT_GT(name, 0);
    ASSERT_GT(title, 0);
    // Undo must leave one row for each original: from 10 rows back to 5.
    EXPECT_TRUE(waitUntil([&] { return listRows() == kFiles; }))
        << "the list holds " << listRows() << " rows for " << kFiles << " files";
    // A second check after a pause catches rows that reappear late.
    QTest::qWait(1000); // nothing comes back a moment later
    ASSERT_EQ(listRows(), kFiles);
    QStringList names;
    for (int row = 0; row < kFiles; ++row) {
        // The first 8 characters of a name are "Track NN"; characters 6 and 7 are the number, for
        // example "Track 03..." gives "03", which must match the row's title "Song 03".
        names << cellText(row, name).left(8);
        const QString number = cellText(row, name).mid(6, 2); // "Track NN"
        EXPECT_EQ(cellText(row, title), QStringLiteral("Song ") + number) << "row " << row;
    }
    // Sorting makes the check independent of row order; the exact list of five names proves that
    // no copy row and no duplicate remains.
    names.sort();
    EXPECT_EQ(names,
              QStringList({QStringLiteral("Track 01"), QStringLiteral("Track 02"), QStringLiteral("Track 03"),
                           QStringLiteral("Track 04"), QStringLiteral("Track 05")}));
}

TEST_F(Journey, AFileDraggedBetweenTwoRowsMovesThere)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(5));
    ASSERT_NO_FATAL_FAILURE(startListing(5));
    // Track 01 starts at the top, so its move can be measured by its new row.
    ASSERT_EQ(rowOfName(QStringLiteral("Track 01")), 0);
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    // The state column drags files. Once the drag has begun the window system's drag carries
    // the mouse: each further move waits until the program has seen the one before, as a hand's
    // moves come apart from a busy program's view.
    const QPoint from = cellPoint(0, 0);
    // Into the upper part of row 3: the file goes in before it.
    const QPoint to = cellPoint(3, 0) - QPoint(0, (cellPoint(4, 0).y() - cellPoint(3, 0).y()) / 4);
    ASSERT_NO_FATAL_FAILURE(moveTo(from));
    apartFromLastClick();
    ASSERT_TRUE(xdo({QStringLiteral("mousedown"), QStringLiteral("1")}));
    const auto dragMoves = [&] { return mouseCount("dragMoves"); };
    int seen = dragMoves();
    // The path is cut into 12 equal steps: step k goes k/12 of the way from the state cell of row
    // 0 to the drop point.
    for (int step = 1; step <= 12; ++step) {
        ASSERT_TRUE(xdo(at(from + (to - from) * step / 12)));
        // The first steps start the drag; from then on every step is seen as a drag move.
        if (step == 4) {
            ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("mouse")).value(QStringLiteral("dragging")).toBool(); }))
                << "no drag began";
        } else if (step > 4) {
            // Each later step must raise the drag-move count past the count taken after the step
            // before, so no move is sent before the previous one was handled.
            ASSERT_TRUE(waitUntil([&] { return dragMoves() > seen; })) << "the drag did not follow step " << step;
        }
        seen = dragMoves();
    }
    // One more 1-pixel move, seen as a drag move, makes sure the program has handled the drop
    // position before the button is released.
    ASSERT_TRUE(xdo(at(to + QPoint(1, 0))));
    ASSERT_TRUE(waitUntil([&] { return dragMoves() > seen; }));
    ASSERT_TRUE(xdo({QStringLiteral("mouseup"), QStringLiteral("1")}));
    // Dropped before row 3, Track 01 leaves row 0, so the rows above the drop point shift up by
    // one and it lands at row 2, with Track 02 now first.
    EXPECT_TRUE(waitUntil([&] { return rowOfName(QStringLiteral("Track 01")) == 2; }))
        << "Track 01 is at row " << rowOfName(QStringLiteral("Track 01"));
    EXPECT_EQ(listRows(), 5);
    EXPECT_EQ(rowOfName(QStringLiteral("Track 02")), 0);
    EXPECT_TRUE(QFileInfo::exists(m_files.filePath(1))); // the list changed, not the disk
}

TEST_F(Journey, TheInPlaceEditorKeepsItsStatusTextWhileOpen)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(3));
    ASSERT_NO_FATAL_FAILURE(startListing(3));
    const int title = column(QStringLiteral("Title"));
    ASSERT_NO_FATAL_FAILURE(holdToEdit(1, title));
    const auto editing = [&] {
        return statusTexts().join(QLatin1Char('|')).contains(QLatin1String("Press Esc to cancel edit"));
    };
    // Holding on a Title cell opens the in-place editor, and the status bar must then show the
    // hint for cancelling the edit.
    EXPECT_TRUE(waitUntil(editing)) << qPrintable(statusTexts().join(QLatin1Char('|')));
    // Typing and moving the mouse over the list keep it while the edit is open.
    ASSERT_TRUE(xdo({QStringLiteral("type"), QStringLiteral("abc")}));
    ASSERT_NO_FATAL_FAILURE(moveTo(cellPoint(2, 0)));
    // Waits until the list has handled the typing and the mouse move while the CellEditor widget
    // is still shown.
    ASSERT_TRUE(waitUntil([&] { return cellText(1, title) != QLatin1String("x") && widgetVisible(QStringLiteral("CellEditor")); }));
    // After typing and hovering another row, the status bar must still hold the editing hint.
    EXPECT_TRUE(editing()) << qPrintable(statusTexts().join(QLatin1Char('|')));
    key(QStringLiteral("Escape"));
    EXPECT_TRUE(waitUntil([&] { return !widgetVisible(QStringLiteral("CellEditor")); }));
}

TEST_F(Journey, RemoveSelectedTakesTheRowsOutAndLeavesTheFiles)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(5));
    ASSERT_NO_FATAL_FAILURE(startListing(5));
    clickCell(1, 0);
    // Rows 1 and 3 hold Track 02 and Track 04.
    clickCell(3, 0, "ctrl");
    ASSERT_TRUE(waitForSelection({1, 3}));
    // Ctrl+H is Remove Selected: the two rows leave the list, and the loop below checks that all
    // five files stay on disk.
    key(QStringLiteral("ctrl+h"));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 3; })) << "Remove Selected did not take the rows out";
    EXPECT_EQ(rowOfName(QStringLiteral("Track 02")), -1);
    EXPECT_EQ(rowOfName(QStringLiteral("Track 04")), -1);
    // Track 03 sat between the two removed rows and must still be listed.
    EXPECT_GE(rowOfName(QStringLiteral("Track 03")), 0);
    for (int number = 1; number <= 5; ++number)
        EXPECT_TRUE(QFileInfo::exists(m_files.filePath(number))) << number;
}

TEST_F(Journey, APresetsPanelOpenAtExitIsOpenAtTheNextStart)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(2));
    ASSERT_NO_FATAL_FAILURE(startListing(2));
    // F8 toggles the panel whose widget is named bar2000.
    key(QStringLiteral("F8"));
    ASSERT_TRUE(waitUntil([&] { return widgetVisible(QStringLiteral("bar2000")); })) << "F8 showed no panel";
    // The panel keeps the focus; the main window gets it back for its close.
    ASSERT_TRUE(xdo({QStringLiteral("search"), QStringLiteral("--onlyvisible"), QStringLiteral("--pid"),
                               QString::number(m_program.processId()), QStringLiteral("--name"),
                               QStringLiteral("^Plintor - "), QStringLiteral("windowactivate"), QStringLiteral("--sync")}));
    // The panel's state is saved at this exit and read back by the next start.
    ASSERT_NO_FATAL_FAILURE(closeWindow());

    ASSERT_NO_FATAL_FAILURE(startListing(2));
    EXPECT_TRUE(waitUntil([&] { return widgetVisible(QStringLiteral("bar2000")); }))
        << "the panel open at exit is hidden at the next start";
    // Closed by the user, it stays closed.
    key(QStringLiteral("F8"));
    // Closing the panel with F8 again must also be saved: the third start shows it hidden.
    ASSERT_TRUE(waitUntil([&] { return !widgetVisible(QStringLiteral("bar2000")); }));
    ASSERT_NO_FATAL_FAILURE(closeWindow());
    ASSERT_NO_FATAL_FAILURE(startListing(2));
    EXPECT_FALSE(widgetVisible(QStringLiteral("bar2000")));
}

TEST_F(Journey, ApplyPresetListsTheOtherPresetsAndAddsNoFolder)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(2));
    ASSERT_NO_FATAL_FAILURE(startListing(2));
    clickCell(0, 0);
    ASSERT_TRUE(waitForSelection({0}));
    // Edit > Apply Preset, with the mouse.
    const QJsonObject edit =
        ask(QStringLiteral("menubar")).value(QStringLiteral("menus")).toObject().value(QStringLiteral("Edit")).toObject();
    ASSERT_FALSE(edit.isEmpty());
    const QPoint editPoint(edit.value(QStringLiteral("x")).toInt() + edit.value(QStringLiteral("w")).toInt() / 2,
                           edit.value(QStringLiteral("y")).toInt() + edit.value(QStringLiteral("h")).toInt() / 2);
    apartFromLastClick();
    ASSERT_TRUE(xdo(at(editPoint) + QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    QJsonObject item;
    ASSERT_TRUE(waitUntil([&] {
        for (const QJsonValue &entry : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray())
            if (entry.toObject().value(QStringLiteral("text")).toString() == QLatin1String("Apply Preset"))
                item = entry.toObject();
        return !item.isEmpty();
    })) << "the Edit menu did not open";
    const QJsonObject rect = item.value(QStringLiteral("rect")).toObject();
    // Hovering Apply Preset opens its sub-menu; the item list then includes "Organize Presets...".
    ASSERT_NO_FATAL_FAILURE(moveTo({rect.value(QStringLiteral("x")).toInt() + 20,
                                    rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2}));
    QStringList texts;
    ASSERT_TRUE(waitUntil([&] {
        texts.clear();
        for (const QJsonValue &entry : ask(QStringLiteral("popup")).value(QStringLiteral("items")).toArray())
            texts << entry.toObject().value(QStringLiteral("text")).toString();
        return texts.contains(QLatin1String("Organize Presets..."));
    })) << "the Apply Preset menu did not open";
    // The sub-menu must list the preset categories rather than an "(empty)" placeholder.
    EXPECT_FALSE(texts.contains(QLatin1String("(empty)"))) << qPrintable(texts.join(QLatin1Char('|')));
    EXPECT_TRUE(texts.contains(QLatin1String("Audio Format Converter Presets"))) << qPrintable(texts.join(QLatin1Char('|')));
    // The first Escape closes the sub-menu, the second closes the Edit menu; an empty popup reply
    // confirms that both are gone.
    key(QStringLiteral("Escape"));
    key(QStringLiteral("Escape"));
    ASSERT_TRUE(waitUntil([&] { return ask(QStringLiteral("popup")).isEmpty(); }));
    ASSERT_NO_FATAL_FAILURE(closeWindow());

    // The saved tree has no nameless folder among the other presets.
    Settings::CVarMap root;
    // Settings.dat is read after the program has ended, so it holds what was saved at exit.
    ASSERT_TRUE(Settings::LoadFile(root, m_folders.settingsFolder() + QStringLiteral("Settings.dat")));
    // The variable with id 4001 must exist and be of the preset type; its value pointer holds the
    // preset tree.
    const Settings::VarPtr var = root.GetVar(4001);
    ASSERT_TRUE(var && var->GetType() == Settings::TypePreset);
    const Presets::PPtr tree = *static_cast<Presets::PPtr *>(var->GetValuePtr());
    const Presets::PPtr other = Presets::FindCategoryFolder(tree, Presets::KeyOther);
    ASSERT_TRUE(other);
    // Every direct child of the Other category must have a non-empty name.
    for (const Presets::PPtr &child : other->m_children)
        EXPECT_FALSE(child->m_name.isEmpty()) << "a nameless folder was saved under Other Presets";
}

TEST_F(Journey, OutsideTagEditsAndCopiesAreShownWithTwoFoldersOpen)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(3));
    DisplayFiles second;
    // A second folder, More, with 2 files, to be listed beside the first folder's 3.
    ASSERT_NO_FATAL_FAILURE(second.make(m_folders.root() + QStringLiteral("/More"), 2));
    ASSERT_NO_FATAL_FAILURE(startListing(3));
    QProcess another;
    another.setProcessEnvironment(m_program.processEnvironment());
    // The second process hands its folder to the running window and ends; the list grows from 3 to
    // 5 rows.
    another.start(QStringLiteral(PLINTOR_EXECUTABLE), {second.folder()});
    ASSERT_TRUE(another.waitForFinished(20000));
    ASSERT_TRUE(waitUntil([&] { return listRows() == 5; })) << "the second folder was not listed beside the first";
    const int title = column(QStringLiteral("Title"));
    const int row = rowOfName(QStringLiteral("Track 02"));
    ASSERT_GE(row, 0);
    ASSERT_EQ(cellText(row, title), QStringLiteral("Song 02"));
    // Asks the program to report what the screen shows for the cell at row and title; shown()
    // reads that back, so the check covers what is drawn as well as what the list holds.
    ask(QStringLiteral("watch %1 %2").arg(row).arg(title));
    const auto shown = [&] { return ask(QStringLiteral("shown")).value(QStringLiteral("text")).toString(); };
    ASSERT_TRUE(waitUntil([&] { return shown() == QLatin1String("Song 02"); }));

    // Another program edits a tag, and copies a file into each folder.
    ASSERT_TRUE(DisplayFiles::setTag(m_files.filePath(2), QStringLiteral("TIT2"), QStringLiteral("Edited Elsewhere")));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tone.mp3")), m_files.folder() + QStringLiteral("/Copied In.mp3")));
    ASSERT_TRUE(QFile::copy(fixturePath(QStringLiteral("tone.mp3")), second.folder() + QStringLiteral("/Copied Too.mp3")));
    // Within 3 s (a sanitizer's build on a busy machine the factor more).
    EXPECT_TRUE(waitUntil([&] { return shown() == QLatin1String("Edited Elsewhere"); }, 3000 * kToolSlowdown))
        << "the outside edit was not shown within 3 s (the list holds \"" << qPrintable(cellText(row, title))
        << "\", the screen \"" << qPrintable(shown()) << "\")";
    // 7 rows means both copied-in files, one in each folder, joined the five already listed.
    EXPECT_TRUE(waitUntil([&] { return listRows() == 7; }, 3000 * kToolSlowdown)) << "the copied files were not listed within 3 s";
    EXPECT_GE(rowOfName(QStringLiteral("Copied In")), 0);
    EXPECT_GE(rowOfName(QStringLiteral("Copied Too")), 0);
}

TEST_F(Journey, ApplyPresetFromTheEditMenuConvertsTheSelectedFile)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(3));
    ASSERT_NO_FATAL_FAILURE(startListing(3));
    clickCell(1, 0);
    ASSERT_TRUE(waitForSelection({1}));
    ASSERT_NO_FATAL_FAILURE(chooseFromMenus({QStringLiteral("Edit"), QStringLiteral("Apply Preset"),
                                             QStringLiteral("Audio Format Converter Presets"),
                                             QStringLiteral("Encode a copy in MP3")}));
    // A copy of the second file, with its tags, beside it; the others are not converted.
    const QString copy = m_files.folder() + QStringLiteral("/Cnv. Track 02.mp3");
    // The converted copy, named "Cnv. Track 02.mp3", must carry the source's tags; the conversion
    // gets 30 s.
    ASSERT_TRUE(waitUntil([&] { return DisplayFiles::tag(copy, QStringLiteral("TIT2")) == QLatin1String("Song 02"); }, 30000))
        << "no converted copy with the file's tags: " << qPrintable(DisplayFiles::tag(copy, QStringLiteral("TIT2")));
    EXPECT_EQ(DisplayFiles::tag(copy, QStringLiteral("TPE1")), QStringLiteral("Artist"));
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(2), QStringLiteral("TIT2")), QStringLiteral("Song 02"));
    // 4 mp3 files: the three originals plus the one copy, so no other file was converted.
    EXPECT_EQ(QDir(m_files.folder()).entryList({QStringLiteral("*.mp3")}, QDir::Files).size(), 4);
}

TEST_F(Journey, ABuiltInMacroRunFromTheMenusChangesTheSelectedFiles)
{
    ASSERT_NO_FATAL_FAILURE(makeFiles(3));
    ASSERT_NO_FATAL_FAILURE(startListing(3));
    clickCell(0, 0);
    clickCell(2, 0, "ctrl");
    ASSERT_TRUE(waitForSelection({0, 2}));
    // Rows 0 and 2 hold files 1 and 3, the only files the macro should change.
    ASSERT_NO_FATAL_FAILURE(chooseFromMenus(
        {QStringLiteral("Edit"), QStringLiteral("Run Macro"), QStringLiteral("Switch Artist <-> Title")}));
    // It asks first; the user clicks OK.
    ASSERT_TRUE(waitUntil([&] {
        // The confirmation box must both ask about the selected files and name the macro.
        const QString text = ask(QStringLiteral("widget qt_msgbox_label")).value(QStringLiteral("text")).toString();
        return text.startsWith(QLatin1String("Are you sure you want to run this macro on selected file(s)?")) &&
               text.contains(QLatin1String("Switch Artist <-> Title"));
    })) << "no question before the macro";
    QJsonObject ok;
    // The OK button's reply gives its rectangle; the click lands at the button's centre.
    ASSERT_TRUE(waitUntil([&] { return (ok = ask(QStringLiteral("button OK"))).value(QStringLiteral("found")).toBool(); }));
    const QJsonObject rect = ok.value(QStringLiteral("rect")).toObject();
    apartFromLastClick();
    ASSERT_TRUE(xdo(at({rect.value(QStringLiteral("x")).toInt() + rect.value(QStringLiteral("w")).toInt() / 2,
                                  rect.value(QStringLiteral("y")).toInt() + rect.value(QStringLiteral("h")).toInt() / 2}) +
                              QStringList{QStringLiteral("click"), QStringLiteral("1")}));
    // The list shows the change at once; Update (Ctrl+S) writes it: artist and title change
    // places in files 1 and 3 only.
    const int title = column(QStringLiteral("Title"));
    // The list shows the swapped values before anything is written: rows 0 and 2 now have "Artist"
    // as their title.
    ASSERT_TRUE(waitUntil([&] { return cellText(0, title) == QLatin1String("Artist") && cellText(2, title) == QLatin1String("Artist"); }))
        << "the macro did not run: " << qPrintable(cellText(0, title));
    key(QStringLiteral("ctrl+s"));
    // After Ctrl+S, files 1 and 3 hold their old titles as artists, for example "Song 01", and the
    // loop below checks their titles became "Artist".
    EXPECT_TRUE(waitUntil([&] {
        return DisplayFiles::tag(m_files.filePath(1), QStringLiteral("TPE1")) == QLatin1String("Song 01") &&
               DisplayFiles::tag(m_files.filePath(3), QStringLiteral("TPE1")) == QLatin1String("Song 03");
    })) << "the macro's changes were not written";
    for (int number : {1, 3})
        EXPECT_EQ(DisplayFiles::tag(m_files.filePath(number), QStringLiteral("TIT2")), QStringLiteral("Artist")) << number;
    // File 2 was not selected and keeps its artist "Artist" and its title "Song 02".
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(2), QStringLiteral("TPE1")), QStringLiteral("Artist"));
    EXPECT_EQ(DisplayFiles::tag(m_files.filePath(2), QStringLiteral("TIT2")), QStringLiteral("Song 02"));
}

} // namespace
