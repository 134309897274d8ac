// Mouse, keys and in-place editing on a file list over real files.
#include "ListGestureFixture.h"
#include "media/StringTable.h"
#include "QueueIdle.h"

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QSignalSpy>
#include <QTimer>
#include <QUrl>

#include <taglib/fileref.h>
#include <taglib/tag.h>

namespace {

// The title as TagLib itself reads it from disk.
QString titleOnDisk(const QString &path)
{
    TagLib::FileRef ref(QFile::encodeName(path).constData());
    return ref.isNull() || !ref.tag() ? QStringLiteral("(unreadable)")
                                      : QString::fromStdString(ref.tag()->title().to8Bit(true));
}

} // namespace

TEST_F(ListGestureTest, EnterWithoutTypingCommitsNothingAndEscWritesNothing)
{
    listFive();
    ASSERT_TRUE(list().EditCell(1, kTitleColumn, 0, QStringLiteral("\n")));
    ASSERT_TRUE(cellEditor());
    EXPECT_EQ(cellEditor()->text(), QStringLiteral("Title 1"));
    QTest::keyClick(cellEditor(), Qt::Key_Return);
    EXPECT_EQ(cellEditor(), nullptr);
    EXPECT_FALSE(file(1)->IsFieldChanged(FieldTitle));

    ASSERT_TRUE(list().EditCell(1, kTitleColumn, 0, QStringLiteral("\n")));
    QTest::keyClicks(cellEditor(), QStringLiteral("New "));
    QTest::keyClick(cellEditor(), Qt::Key_Escape);
    EXPECT_EQ(cellEditor(), nullptr);
    EXPECT_EQ(file(1)->GetField(FieldTitle), QStringLiteral("Title 1"));
    EXPECT_FALSE(file(1)->IsFieldChanged(FieldTitle));

    // A given text counts as typed: Enter at once commits it.
    ASSERT_TRUE(list().EditCell(1, kTitleColumn, 0, QStringLiteral("Given")));
    QTest::keyClick(cellEditor(), Qt::Key_Return);
    EXPECT_EQ(file(1)->GetField(FieldTitle), QStringLiteral("Given"));

    // Cells that cannot be edited open no editor.
    EXPECT_FALSE(list().EditCell(1, kLengthColumn, 0, QStringLiteral("\n")));
    file(2)->SetFlags(CMediaFile::FlagReadOnly);
    EXPECT_FALSE(list().EditCell(2, kTitleColumn, 0, QStringLiteral("\n")));
}

TEST_F(ListGestureTest, EnterOnASelectedRowWritesEverySelectedFile)
{
    listFive();
    selectRows({0, 2, 3});
    ASSERT_TRUE(list().EditCell(2, kTitleColumn, 0, QStringLiteral("\n")));
    cellEditor()->selectAll();
    QTest::keyClicks(cellEditor(), QStringLiteral("<artist> live"));
    QTest::keyClick(cellEditor(), Qt::Key_Return);
    for (int row : {0, 2, 3})
        EXPECT_EQ(file(row)->GetField(FieldTitle), QStringLiteral("Artist %1 live").arg(row));
    EXPECT_EQ(file(1)->GetField(FieldTitle), QStringLiteral("Title 1"));

    // On a row outside the selection only its own file is written.
    ASSERT_TRUE(list().EditCell(4, kTitleColumn, 0, QStringLiteral("Solo")));
    QTest::keyClick(cellEditor(), Qt::Key_Return);
    EXPECT_EQ(file(4)->GetField(FieldTitle), QStringLiteral("Solo"));
    EXPECT_EQ(file(0)->GetField(FieldTitle), QStringLiteral("Artist 0 live"));
}

TEST_F(ListGestureTest, TabAndArrowsMoveTheEditorAndWrap)
{
    listFive();
    // The editable columns of the default layout: file name, track, title, artist, album, band,
    // genre, year, comment.
    struct Case {
        const char *name;
        int row;
        int column;
        Qt::Key key;
        Qt::KeyboardModifiers keys;
        int expectedRow;
        int expectedColumn;
    };
    const Case cases[] = {
        {"tab goes to the next editable column", 1, kTitleColumn, Qt::Key_Tab, {}, 1, kArtistColumn},
        {"shift+tab goes back", 1, kTitleColumn, Qt::Key_Backtab, Qt::ShiftModifier, 1, 3},
        {"tab from the last editable column wraps to the file name",
         1,
         10,
         Qt::Key_Tab,
         {},
         1,
         kFileNameColumn},
        {"down", 1, kTitleColumn, Qt::Key_Down, {}, 2, kTitleColumn},
        {"down from the last row wraps", 4, kTitleColumn, Qt::Key_Down, {}, 0, kTitleColumn},
        {"up from the first row wraps", 0, kTitleColumn, Qt::Key_Up, {}, 4, kTitleColumn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(list().EditCell(c.row, c.column, 0, QStringLiteral("\n")));
        QTest::keyClick(cellEditor(), c.key, c.keys);
        ASSERT_TRUE(QTest::qWaitFor([&] { return cellEditor() != nullptr; }, 1000));
        const QRect expected = cell(c.expectedRow, c.expectedColumn).translated(1, -1);
        EXPECT_EQ(cellEditor()->geometry(), expected);
        EXPECT_EQ(selectedRows(), std::vector<int>{c.expectedRow});
        list().EndCellEdit(false);
    }
}

TEST_F(ListGestureTest, ASlowClickEditsAndAQuickOneSelects)
{
    listFive();
    const QPoint title = cell(2, kTitleColumn).center();
    // Released after half a second: the editor opens.
    mouse(QEvent::MouseButtonPress, title);
    m_now += 500;
    mouse(QEvent::MouseButtonRelease, title);
    ASSERT_NE(cellEditor(), nullptr);
    list().EndCellEdit(false);
    // A quick click on a cell that cannot be edited selects its row alone.
    selectRows({0, 1});
    mouse(QEvent::MouseButtonPress, cell(3, kLengthColumn).center());
    m_now += 100;
    mouse(QEvent::MouseButtonRelease, cell(3, kLengthColumn).center());
    EXPECT_EQ(cellEditor(), nullptr);
    EXPECT_EQ(selectedRows(), std::vector<int>{3});
    // A quick click on a selected editable cell keeps the selection, waiting for a double click.
    selectRows({1, 2});
    mouse(QEvent::MouseButtonPress, title);
    m_now += 100;
    mouse(QEvent::MouseButtonRelease, title);
    EXPECT_EQ(cellEditor(), nullptr);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2}));
}

TEST_F(ListGestureTest, SweepingSelectsRowsAndStopsAtTheLastRow)
{
    listFive();
    // Down a column of cells that cannot be edited, to below the last row.
    mouse(QEvent::MouseButtonPress, cell(1, kLengthColumn).center());
    mouse(QEvent::MouseMove, cell(2, kLengthColumn).center());
    mouse(QEvent::MouseMove, cell(4, kLengthColumn).center() + QPoint(0, 100));
    mouse(QEvent::MouseButtonRelease, cell(4, kLengthColumn).center() + QPoint(0, 100));
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 2, 3, 4}));

    // Ctrl toggles the pressed row and gives the swept rows its new state.
    mouse(QEvent::MouseButtonPress, cell(2, kTitleColumn).center(), Qt::ControlModifier);
    mouse(QEvent::MouseMove, cell(3, kTitleColumn).center(), Qt::ControlModifier);
    mouse(QEvent::MouseButtonRelease, cell(3, kTitleColumn).center(), Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 4}));
    EXPECT_TRUE(list().deselectDrag());
    mouse(QEvent::MouseButtonPress, cell(0, kTitleColumn).center(), Qt::ControlModifier);
    mouse(QEvent::MouseButtonRelease, cell(0, kTitleColumn).center(), Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{0, 1, 4}));
    EXPECT_FALSE(list().deselectDrag());
}

TEST_F(ListGestureTest, CtrlDoubleClickSelectsTheSameValue)
{
    listFive();
    for (int row : {1, 3})
        file(row)->SetField(FieldAlbum, QStringLiteral("Shared"));
    list().SelectOnly(-1);
    list().OnDoubleClick(1, 6, cell(1, 6).center(), Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), (std::vector<int>{1, 3}));
    // After a ctrl+click deselected a row, ctrl+double-click deselects the same value.
    selectRows({0, 1, 2, 3});
    mouse(QEvent::MouseButtonPress, cell(2, kTitleColumn).center(), Qt::ControlModifier);
    mouse(QEvent::MouseButtonRelease, cell(2, kTitleColumn).center(), Qt::ControlModifier);
    ASSERT_TRUE(list().deselectDrag());
    list().OnDoubleClick(3, 6, cell(3, 6).center(), Qt::ControlModifier);
    EXPECT_EQ(selectedRows(), std::vector<int>{0});
}

TEST_F(ListGestureTest, MarkerQuickClicksToggle)
{
    listFive();
    const QPoint zone = cell(2, kMarkerColumn).topLeft() + QPoint(5, 5);
    mouse(QEvent::MouseButtonPress, zone);
    mouse(QEvent::MouseButtonRelease, zone);
    EXPECT_EQ(file(2)->GetMarker(), 1);
    mouse(QEvent::MouseButtonPress, zone);
    mouse(QEvent::MouseButtonRelease, zone);
    EXPECT_EQ(file(2)->GetMarker(), 0);
    // On a selected row every selected file is marked.
    selectRows({2, 4});
    mouse(QEvent::MouseButtonPress, zone);
    mouse(QEvent::MouseButtonRelease, zone);
    EXPECT_EQ(file(2)->GetMarker(), 1);
    EXPECT_EQ(file(4)->GetMarker(), 1);
    EXPECT_EQ(file(3)->GetMarker(), 0);
}

TEST_F(ListGestureTest, HeaderRightClickDeleteKeyAndTheCellMenu)
{
    listFive();
    QHeaderView *header = list().horizontalHeader();
    QContextMenuEvent headerClick(QContextMenuEvent::Mouse, QPoint(30, 5),
                                  header->viewport()->mapToGlobal(QPoint(30, 5)));
    QApplication::sendEvent(header->viewport(), &headerClick);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !commands.empty(); }, 1000));
    EXPECT_EQ(commands, std::vector<unsigned>{32913});
    commands.clear();
    list().setFocus();
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(commands, std::vector<unsigned>{32808});
    EXPECT_EQ(list().fileModel().rowCount(), 5); // nothing left the list

    QMenu fileMenu;
    QAction *play = fileMenu.addAction(QStringLiteral("Play"));
    fileMenu.addAction(QStringLiteral("Update"));
    list().hooks().contextMenu = [&] { return &fileMenu; };
    list().hooks().commandAction = [&](unsigned id) { return id == 32841 ? play : nullptr; };
    std::unique_ptr<QMenu> menu(list().buildCellMenu(1, kTitleColumn));
    ASSERT_TRUE(menu);
    const QList<QAction *> items = menu->actions();
    ASSERT_GE(items.size(), 4);
    ASSERT_TRUE(items.at(0)->menu());
    EXPECT_EQ(items.at(0)->text(), QStringLiteral("Column Title Menu"));
    ASSERT_TRUE(items.at(0)->menu()->defaultAction());
    EXPECT_EQ(items.at(0)->menu()->defaultAction()->text(), QStringLiteral("Edit Title"));
    EXPECT_TRUE(items.at(1)->isSeparator());
    EXPECT_EQ(items.at(2), play);
    EXPECT_EQ(menu->defaultAction(), nullptr);
    EXPECT_EQ(list().SortAttribute(), FieldTitle);
    EXPECT_EQ(selectedRows(), std::vector<int>{1});

    // A column that cannot be written makes Play the default.
    menu.reset(list().buildCellMenu(2, kLengthColumn));
    EXPECT_EQ(menu->defaultAction(), play);
    // The state column has no column menu.
    menu.reset(list().buildCellMenu(2, 0));
    EXPECT_EQ(menu->actions().first(), play);
}

TEST_F(ListGestureTest, CloneTagCopiesThePickedFileIntoTheSelection)
{
    listFive();
    selectRows({1, 2});
    list().hooks().chooseCloneMode = [](const QPoint &) { return 1; };
    // While the list waits for the pick, the pointer over it is a cross.
    const auto picking = [this] { return list().viewport()->cursor().shape() == Qt::CrossCursor; };
    ASSERT_TRUE(list().CloneTag());
    EXPECT_TRUE(picking());
    mouse(QEvent::MouseButtonPress, cell(4, kTitleColumn).center());
    EXPECT_FALSE(picking());
    EXPECT_EQ(file(1)->GetField(FieldArtist), QStringLiteral("Artist 4"));
    EXPECT_EQ(file(2)->GetField(FieldTitle), QStringLiteral("Title 4"));
    EXPECT_EQ(file(3)->GetField(FieldArtist), QStringLiteral("Artist 3"));

    // Esc cancels the pick.
    ASSERT_TRUE(list().CloneTag());
    ASSERT_TRUE(picking());
    QTest::keyClick(&list(), Qt::Key_Escape);
    EXPECT_FALSE(picking());
}

TEST_F(ListGestureTest, DropReorderEditUpdateAndReopen)
{
    // Three files dropped on an empty list from elsewhere.
    QStringList paths;
    for (const char *name : {"x.mp3", "y.mp3", "z.mp3"}) {
        writeFile(QStringLiteral("in/%1").arg(QLatin1String(name)), int(paths.size()));
        paths.append(m_dir.path(QStringLiteral("in/%1").arg(QLatin1String(name))));
    }
    list().show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list()));
    auto *data = new QMimeData;
    data->setUrls(
        {QUrl::fromLocalFile(paths[0]), QUrl::fromLocalFile(paths[1]), QUrl::fromLocalFile(paths[2])});
    ASSERT_EQ(drop(data, QPoint(50, 50)), Qt::LinkAction);
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
    ASSERT_EQ(listedNames(), (QStringList{"x.mp3", "y.mp3", "z.mp3"}));

    // z dragged between x and y: the insertion line marks the row it goes above.
    list().SelectOnly(-1);
    data = new QMimeData;
    data->setUrls({QUrl::fromLocalFile(paths[2])});
    QDragEnterEvent enter(cell(1, 2).center(), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(list().viewport(), &enter);
    QDragMoveEvent move(cell(1, 2).center(), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(list().viewport(), &move);
    // The line is the top of y's row.
    const QWidget *mark = list().viewport()->findChild<QWidget *>(QStringLiteral("plintor-insert-mark"));
    ASSERT_NE(mark, nullptr);
    EXPECT_TRUE(mark->isVisible());
    EXPECT_EQ(mark->geometry().top(), list().rowViewportPosition(1));
    const QString shot = qEnvironmentVariable("PLINTOR_SCREENSHOT");
    if (!shot.isEmpty()) {
        EXPECT_TRUE(list().grab().save(shot));
    }
    QDropEvent dropped(cell(1, 2).center(), Qt::CopyAction | Qt::LinkAction, data, Qt::LeftButton, {});
    QApplication::sendEvent(list().viewport(), &dropped);
    delete data;
    EXPECT_FALSE(mark->isVisible());
    ASSERT_EQ(listedNames(), (QStringList{"x.mp3", "z.mp3", "y.mp3"}));

    // The title of y edited in place, then Update and a fresh read from disk.
    list().SelectOnly(-1);
    ASSERT_TRUE(list().EditCell(2, kTitleColumn, 0, QStringLiteral("\n")));
    cellEditor()->selectAll();
    QTest::keyClicks(cellEditor(), QStringLiteral("Edited in place"));
    QTest::keyClick(cellEditor(), Qt::Key_Return);
    list().SelectAll(false);
    m_editor->UpdateFiles();
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10)));
    EXPECT_EQ(titleOnDisk(paths[1]), QStringLiteral("Edited in place"));
    EXPECT_EQ(titleOnDisk(paths[0]), QStringLiteral("Title 0"));
    EXPECT_EQ(titleOnDisk(paths[2]), QStringLiteral("Title 2"));
}

namespace {

// Where the boundary before character k of a cell's text lies.
int boundaryX(const CViewFiles &list, const QRect &cell, const QString &text, int k)
{
    const QFontMetrics metrics(list.font());
    return cell.left() + metrics.horizontalAdvance(QStringLiteral("  ")) +
           metrics.horizontalAdvance(text.left(k));
}

} // namespace

TEST_F(ListGestureTest, PartOfACellsTextIsPickedAndRemovedWithItsSeparators)
{
    listFive();
    file(2)->SetField(FieldTitle, QStringLiteral("The Best Song"));
    const QString text = QStringLiteral("The Best Song");
    const QRect title = cell(2, kTitleColumn);
    const int y = title.center().y();
    // Picks characters 4 to 8 ("Best") by dragging across them.
    const auto pick = [&] {
        mouse(QEvent::MouseButtonPress, QPoint(boundaryX(list(), title, text, 4) + 1, y));
        for (int k = 5; k <= 8; ++k)
            mouse(QEvent::MouseMove, QPoint(boundaryX(list(), title, text, k), y));
        mouse(QEvent::MouseButtonRelease, QPoint(boundaryX(list(), title, text, 8), y));
    };
    pick();
    ASSERT_TRUE(list().cellTextSelection());
    EXPECT_EQ(*list().cellTextSelection(), std::make_pair(4, 8));
    QTest::keyClick(&list(), Qt::Key_C, Qt::ControlModifier);
    EXPECT_EQ(QGuiApplication::clipboard()->text(), QStringLiteral("Best"));
    EXPECT_FALSE(list().cellTextSelection());

    pick();
    QTest::keyClick(&list(), Qt::Key_Delete);
    EXPECT_EQ(file(2)->GetField(FieldTitle), QStringLiteral("The Song"));
    EXPECT_TRUE(commands.empty()); // Delete acted on the text, not on the files

    // Typing over a picked part goes on in the editor with the rest of the text.
    file(2)->SetField(FieldTitle, text);
    pick();
    QTest::keyClick(&list(), Qt::Key_G);
    ASSERT_TRUE(cellEditor());
    EXPECT_EQ(cellEditor()->text(), QStringLiteral("The g Song"));
    EXPECT_EQ(cellEditor()->cursorPosition(), 5);
    QTest::keyClick(cellEditor(), Qt::Key_Return);
    EXPECT_EQ(file(2)->GetField(FieldTitle), QStringLiteral("The g Song"));

    // Backspace commits the removal even when Enter follows at once.
    file(2)->SetField(FieldTitle, text);
    pick();
    QTest::keyClick(&list(), Qt::Key_Backspace);
    ASSERT_TRUE(cellEditor());
    QTest::keyClick(cellEditor(), Qt::Key_Return);
    EXPECT_EQ(file(2)->GetField(FieldTitle), QStringLiteral("The Song"));

    // A click on the picked part opens the editor with that part selected.
    file(2)->SetField(FieldTitle, text);
    pick();
    const QPoint inside(boundaryX(list(), title, text, 6), y);
    mouse(QEvent::MouseButtonPress, inside);
    mouse(QEvent::MouseButtonRelease, inside);
    ASSERT_TRUE(cellEditor());
    EXPECT_EQ(cellEditor()->selectedText(), QStringLiteral("Best"));
    list().EndCellEdit(false);

    // A click without a drag picks nothing and selects the row.
    list().SelectOnly(-1);
    mouse(QEvent::MouseButtonPress, QPoint(boundaryX(list(), title, text, 4) + 1, y));
    mouse(QEvent::MouseButtonRelease, QPoint(boundaryX(list(), title, text, 4) + 1, y));
    EXPECT_FALSE(list().cellTextSelection());
}

// The picked part's menu: Find and Replace starts with the picked characters on the cell's
// attribute, and is greyed where the cell cannot be written.
TEST_F(ListGestureTest, APickedPartOpensFindAndReplaceWithIt)
{
    listFive();
    const QString text = QStringLiteral("The Best Song");
    file(2)->SetField(FieldTitle, text);
    ASSERT_TRUE(waitForIdleQueue(CQueueThread::instance(), std::chrono::seconds(10))); // its save ends
    const QRect title = cell(2, kTitleColumn);
    const int y = title.center().y();
    std::vector<std::pair<QString, int>> asked;
    list().hooks().findReplace = [&asked](const QString &find, int attribute) {
        asked.emplace_back(find, attribute);
    };
    // Right-clicks the picked part and takes the menu's item of that name (nothing when greyed).
    const auto chooseFromMenu = [&](const QString &item) {
        bool enabled = false;
        QTimer::singleShot(0, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            ASSERT_NE(menu, nullptr);
            QAction *chosen = nullptr;
            for (QAction *action : menu->actions())
                if (action->text() == item)
                    chosen = action;
            ASSERT_NE(chosen, nullptr);
            enabled = chosen->isEnabled();
            if (enabled)
                menu->setActiveAction(chosen);
            QTest::keyClick(menu, enabled ? Qt::Key_Return : Qt::Key_Escape);
        });
        // As Qt delivers a right click: to the viewport, in its coordinates.
        const QPoint at(boundaryX(list(), title, text, 6), y);
        QContextMenuEvent event(QContextMenuEvent::Mouse, at, list().viewport()->mapToGlobal(at));
        QApplication::sendEvent(list().viewport(), &event);
        return enabled;
    };
    mouse(QEvent::MouseButtonPress, QPoint(boundaryX(list(), title, text, 4) + 1, y));
    for (int k = 5; k <= 8; ++k)
        mouse(QEvent::MouseMove, QPoint(boundaryX(list(), title, text, k), y));
    mouse(QEvent::MouseButtonRelease, QPoint(boundaryX(list(), title, text, 8), y));
    ASSERT_TRUE(list().cellTextSelection());
    EXPECT_TRUE(chooseFromMenu(QStringLiteral("Find && Replace...")));
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].first, QStringLiteral("Best"));
    EXPECT_EQ(asked[0].second, int(FieldTitle));
    EXPECT_FALSE(list().cellTextSelection()) << "a choice ends the pick";
}

// A right click on the first row opens that row's cell menu: the click's point is the
// viewport's, not shifted by the header above it.
TEST_F(ListGestureTest, ARightClickOnTheFirstRowOpensItsCellMenu)
{
    listFive();
    QMenu fileMenu;
    fileMenu.addAction(QStringLiteral("Play"));
    list().hooks().contextMenu = [&] { return &fileMenu; };
    QStringList shown;
    QTimer::singleShot(0, [&shown] {
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget())) {
            for (const QAction *action : menu->actions())
                shown << action->text();
            menu->close();
        }
    });
    const QPoint at = cell(0, kTitleColumn).topLeft() + QPoint(4, 2);
    QContextMenuEvent event(QContextMenuEvent::Mouse, at, list().viewport()->mapToGlobal(at));
    QApplication::sendEvent(list().viewport(), &event);
    EXPECT_TRUE(event.isAccepted());
    EXPECT_TRUE(shown.contains(QStringLiteral("Column Title Menu"))) << shown.join('|').toStdString();
}

TEST_F(ListGestureTest, HoverShowsTheStatusTextAndCursorOfTheCell)
{
    listFive();
    QSignalSpy status(&list(), &CViewFiles::statusText);
    struct Case {
        const char *name;
        QPoint point;
        int text;
        Qt::CursorShape cursor;
    };
    const QPoint below(cell(4, kTitleColumn).center().x(), cell(4, kTitleColumn).bottom() + 40);
    const Case cases[] = {
        {"a writable column", cell(1, kTitleColumn).center(), 181, Qt::ArrowCursor},
        {"a read-only column", cell(1, kLengthColumn).center(), 179, Qt::ArrowCursor},
        {"the marker column", cell(1, kMarkerColumn).center(), 180, Qt::PointingHandCursor},
        {"the state column", cell(1, 0).center(), 185, Qt::OpenHandCursor},
        {"no row", below, 148, Qt::ArrowCursor},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        status.clear();
        QMouseEvent move(QEvent::MouseMove, c.point, list().viewport()->mapToGlobal(c.point), Qt::NoButton,
                         Qt::NoButton, Qt::NoModifier);
        QApplication::sendEvent(list().viewport(), &move);
        ASSERT_FALSE(status.isEmpty());
        EXPECT_EQ(status.last().first().toString(), Strings::text(c.text));
        EXPECT_EQ(list().viewport()->cursor().shape(), c.cursor);
    }
}
