// The main window with its placeholder panes, offscreen: layout and sizes, placement, status
// panes, the error balloon, commands and menus, the toolbar and the close sequence.
#include "app/MainFrame.h"

#include "BalloonText.h"
#include "TagWriteFaults.h"
#include "TempDir.h"
#include "UserFolders.h"
#include "actions/QueueThread.h"
#include "app/AboutDialog.h"
#include "app/CommandTable.h"
#include "app/FrameOnline.h"
#include "app/FrameStatusBar.h"
#include "app/MainToolBar.h"
#include "app/MenuPresets.h"
#include "app/PaneFlash.h"
#include "app/SettingDefaults.h"
#include "app/ToolbarButtons.h"
#include "app/ToolbarCustomizeDialog.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/MediaServices.h"
#include "media/StringTable.h"
#include "settings/VarMap.h"
#include "uikit/SplitterWndEx.h"
#include "uikit/XInfoTip.h"
#include "views/filelist/PlaylistReader.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QScreen>
#include <QSet>
#include <QTest>
#include <QTextBrowser>
#include <QThread>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

using namespace Settings;

namespace {

// What a status pane shows, read from its label (named after the pane's id).
QString paneText(const FrameStatusBar *bar, unsigned pane)
{
    const auto *label = bar->findChild<QLabel *>(QStringLiteral("pane%1").arg(pane));
    EXPECT_NE(label, nullptr) << "pane " << pane;
    return label ? label->text() : QString();
}

// The toolbar's button that shows the command `id` (the first one), or null.
// The frame's toolbar and splitters, found by type and name as a user's tools find them.
MainToolBar *toolBarOf(const QWidget &frame)
{
    auto *bar = frame.findChild<MainToolBar *>();
    EXPECT_NE(bar, nullptr);
    return bar;
}

CSplitterWndEx *splitterOf(const QWidget &frame, const char *name)
{
    auto *splitter = frame.findChild<CSplitterWndEx *>(QLatin1String(name));
    EXPECT_NE(splitter, nullptr) << name;
    return splitter;
}

QToolButton *buttonFor(const QToolBar *bar, uint32_t id)
{
    for (QAction *action : bar->actions()) {
        auto *button = qobject_cast<QToolButton *>(bar->widgetForAction(action));
        if (button && button->property("commandId").toUInt() == id)
            return button;
    }
    return nullptr;
}

class FakeViews final : public MediaServices::Views {
public:
    int listCount() const override { return rows; }
    int listIndexOf(const CMediaFile *) const override { return -1; }
    bool listRowHolds(int, const CMediaFile *) const override { return false; }
    int selectionCount() const override { return selection; }
    int selectionOrderOf(const CMediaFile *) const override { return 0; }
    void refreshListRow(CMediaFile *) override {}
    void refreshEditor(CMediaFile *) override {}
    void detach(CMediaFile *) override {}
    bool isEditorRowDisabled(int) const override { return false; }

    int rows = 0;
    int selection = 0;
};

// Presets bound to menu ids: 34005 is the one preset; runs are recorded.
class FramePresets final : public MenuPresets {
public:
    FramePresets()
    {
        Presets::CreatePreset(bound, 1, 0, QStringLiteral("<artist>"), 2, QStringLiteral("Artist"), {});
    }
    void resetMenuIds() override {}
    QList<MenuEntry> categoryItems(uint32_t category, char) override
    {
        return category == 0x10000 ? QList<MenuEntry>{MenuEntry::command(QStringLiteral("My macro"), 34005)}
                                   : QList<MenuEntry>();
    }
    QList<MenuEntry> recentExpressions(int) override { return {}; }
    QList<MenuEntry> recentFolders(bool, int) override { return {}; }
    QList<MenuEntry> favoriteFolders(bool) override { return {}; }
    std::optional<QList<MenuEntry>> subFolders(uint32_t) override { return std::nullopt; }
    Presets::PPtr lookup(uint32_t id) override { return id == 34005 ? bound : Presets::PPtr(); }
    void run(const Presets::PPtr &preset) override { runs << preset; }
    QString details(const Presets::PPtr &) override { return QStringLiteral("Sets the\nartist"); }
    QString confirmationText(const Presets::PPtr &) override { return {}; }

    Presets::PPtr bound;
    QList<Presets::PPtr> runs;
};

QStringList actionTexts(const QMenu *menu)
{
    QStringList texts;
    for (const QAction *action : menu->actions())
        texts << (action->isSeparator() ? QStringLiteral("-") : action->text());
    return texts;
}

QMenu *subMenu(QMenu *menu, const QString &title)
{
    for (QAction *action : menu->actions()) {
        if (action->menu() && action->text() == title)
            return action->menu();
    }
    return nullptr;
}

QMenu *topMenu(CMainFrame &frame, const QString &title)
{
    for (QAction *action : frame.menuBar()->actions()) {
        if (action->text() == title)
            return action->menu();
    }
    return nullptr;
}

void open(QMenu *menu)
{
    emit menu->aboutToShow();
}

void collectIds(const QMenu *menu, QSet<uint32_t> &ids)
{
    for (const QAction *action : menu->actions()) {
        if (action->menu())
            collectIds(action->menu(), ids);
        else if (action->data().toUInt())
            ids.insert(action->data().toUInt());
    }
}

class MainFrameTest : public testing::Test {
protected:
    void SetUp() override { MediaServices::setViews(&m_views); }
    void TearDown() override { MediaServices::setViews(nullptr); }

    std::unique_ptr<CMainFrame> makeFrame(bool show = true)
    {
        auto frame = std::make_unique<CMainFrame>(m_root, CMainFrame::Start::WithFolder);
        frame->setQueue(&m_queue);
        frame->setPrompt([this](QMessageBox::Icon, const QString &text, QMessageBox::StandardButtons) {
            m_prompts << text;
            return m_answer;
        });
        frame->infoTip()->setSoundPlayer([this](const QString &alias) { m_sounds << alias; });
        if (show) {
            frame->show();
            QCoreApplication::processEvents();
        }
        return frame;
    }
    void storeWindow(int x, int y, int width, int height)
    {
        *m_root->GetRectById(2005) = {x, y, x + width, y + height};
    }
    template <class T> T &value(uint32_t id) { return *m_root->GetById<T>(id); }
    bool has(uint32_t id) const { return !m_root->GetVar(id).isEmpty(); }

    UserFolders m_folders; // the bar layout goes to a profile of this test's own
    RootPtr m_root{new CVarMap};
    CQueueThread m_queue;
    FakeViews m_views;
    QStringList m_prompts;
    QMessageBox::StandardButton m_answer = QMessageBox::Cancel;
    QStringList m_sounds;
};

} // namespace

TEST_F(MainFrameTest, PaneSizesFollowThePriorityRulesAndSurviveARestart)
{
    struct Case {
        const char *name;
        int width;
        std::optional<std::array<int, 3>> stored; // lower row, tree, editor
        int tree, editor, info, lowerRow;
        bool roundTrips; // nothing collapsed: the next start shows the same sizes
    };
    const Case cases[] = {
        {"no settings: a third, at most 300", 1000, std::nullopt, 300, 300, 1000 - 600 - 20, 240, true},
        {"no settings, narrow window", 780, std::nullopt, 260, 260, 780 - 520 - 20, 240, true},
        {"stored sizes", 1200, std::array<int, 3>{300, 180, 400}, 180, 400, 1200 - 580 - 20, 300, true},
        {"info too narrow: the editor takes the rest", 600, std::array<int, 3>{240, 200, 300}, 200, 380, 0,
         240, false},
        {"editor below its minimum collapses", 1000, std::array<int, 3>{240, 300, 200}, 300, 0,
         1000 - 300 - 20, 240, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_root = RootPtr(new CVarMap);
        storeWindow(0, 0, c.width, 700);
        if (c.stored) {
            value<int32_t>(2001) = (*c.stored)[0];
            value<int32_t>(2002) = (*c.stored)[1];
            value<int32_t>(2003) = (*c.stored)[2];
        }
        auto frame = makeFrame();
        ASSERT_EQ(frame->width(), c.width);
        EXPECT_EQ(splitterOf(*frame, "Columns")->sizes(), (QList<int>{c.tree, c.editor, c.info}));
        EXPECT_EQ(splitterOf(*frame, "Rows")->sizes().value(1), c.lowerRow);
        if (!c.stored) {
            EXPECT_EQ(value<int32_t>(2001), 240); // the defaults are written
            EXPECT_EQ(value<int32_t>(2002), c.tree);
        }

        // A wider window widens the info column only.
        frame->resize(c.width + 200, 700);
        QCoreApplication::processEvents();
        if (c.roundTrips) {
            EXPECT_EQ(splitterOf(*frame, "Columns")->sizes(), (QList<int>{c.tree, c.editor, c.info + 200}));
        }
        frame->resize(c.width, 700);
        QCoreApplication::processEvents();

        frame->close();
        frame.reset();
        EXPECT_EQ(value<int32_t>(2001), c.lowerRow);
        if (!c.roundTrips)
            continue;
        auto again = makeFrame();
        EXPECT_EQ(splitterOf(*again, "Columns")->sizes(), (QList<int>{c.tree, c.editor, c.info}));
        EXPECT_EQ(splitterOf(*again, "Rows")->sizes().value(1), c.lowerRow);
        again->close();
        EXPECT_EQ(value<int32_t>(2002), c.tree);
        EXPECT_EQ(value<int32_t>(2003), c.editor);
    }
}

TEST_F(MainFrameTest, AStoredWindowOffTheScreenComesBackAndTheCloseStoresWhereItIs)
{
    const QRect desk = QGuiApplication::primaryScreen()->availableGeometry();
    struct Case {
        const char *name;
        QRect stored; // empty: none
        QRect expected;
    };
    const Case cases[] = {
        {"far right and below", QRect(desk.right() + 4000, desk.bottom() + 3000, 500, 400),
         QRect(desk.right() + 1 - 500, desk.bottom() + 1 - 400, 500, 400)},
        {"above and left", QRect(desk.left() - 900, desk.top() - 700, 500, 400),
         QRect(desk.topLeft(), QSize(500, 400))},
        {"inside", QRect(desk.left() + 10, desk.top() + 20, 300, 200),
         QRect(desk.left() + 10, desk.top() + 20, 300, 200)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        m_root = RootPtr(new CVarMap);
        storeWindow(c.stored.x(), c.stored.y(), c.stored.width(), c.stored.height());
        auto frame = makeFrame(false);
        EXPECT_EQ(frame->geometry(), c.expected);
    }
    // No rectangle, or one without area: a window of its own size inside the screen.
    for (bool empty : {false, true}) {
        SCOPED_TRACE(empty);
        m_root = RootPtr(new CVarMap);
        if (empty)
            storeWindow(100, 100, 0, 0);
        auto frame = makeFrame();
        const QRect g = frame->geometry();
        EXPECT_TRUE(desk.contains(g)) << g.x() << "," << g.y() << " " << g.width() << "x" << g.height()
                                      << " in " << desk.width() << "x" << desk.height();
        EXPECT_GT(frame->width(), 200);
        frame->move(desk.left() + 5, desk.top() + 7);
        QCoreApplication::processEvents();
        frame->close();
        const Rect stored = value<Rect>(2005);
        EXPECT_EQ(stored.left, desk.left() + 5);
        EXPECT_EQ(stored.top, desk.top() + 7);
        EXPECT_EQ(stored.right - stored.left, frame->width());
    }
}

TEST_F(MainFrameTest, StatusPanesCountFilesShowAutoUpdateAndKeepAStickyMessage)
{
    auto frame = makeFrame();
    FrameStatusBar *bar = frame->frameStatusBar();
    EXPECT_EQ(paneText(bar, FrameStatusBar::kFilesPane), QStringLiteral("No files"));
    EXPECT_EQ(paneText(bar, FrameStatusBar::kMessagePane), QStringLiteral("Ready"));
    EXPECT_FALSE(bar->isPaneShown(FrameStatusBar::kBusyPane)); // no room taken while idle

    // A burst of changes costs one refresh, a moment later.
    m_views.rows = 2;
    frame->UpdateStatusPane(FrameStatusBar::kFilesPane, false);
    frame->UpdateStatusPane(FrameStatusBar::kFilesPane, false);
    EXPECT_EQ(paneText(bar, FrameStatusBar::kFilesPane), QStringLiteral("No files"));
    EXPECT_TRUE(QTest::qWaitFor(
        [&] { return paneText(bar, FrameStatusBar::kFilesPane) == QLatin1String("2 files"); }, 3000));
    m_views.rows = 1;
    frame->UpdateStatusPane(FrameStatusBar::kFilesPane, true);
    EXPECT_EQ(paneText(bar, FrameStatusBar::kFilesPane), QStringLiteral("1 file"));

    // Auto-Update starts on (its default) and the command turns it off.
    EXPECT_EQ(paneText(bar, FrameStatusBar::kAutoUpdatePane), QStringLiteral("Auto-Update: On"));
    frame->ExecuteCommand(32993);
    EXPECT_FALSE(value<bool>(1004));
    EXPECT_EQ(paneText(bar, FrameStatusBar::kAutoUpdatePane), QStringLiteral("Auto-Update: Off"));
    EXPECT_FALSE(frame->commandAction(32993)->isChecked());

    const auto message = [&] { return paneText(bar, FrameStatusBar::kMessagePane); };
    frame->SetStatusText(150);
    EXPECT_EQ(message(), Strings::text(150));
    frame->SetStatusText(212, true);
    frame->SetStatusText(213);
    EXPECT_EQ(message(), Strings::text(212)); // the sticky text stays
    // A menu's prompt passes over it and the message comes back when the menus close.
    QMenu *edit = topMenu(*frame, QStringLiteral("&Edit"));
    ASSERT_NE(edit, nullptr);
    open(edit);
    emit edit->hovered(frame->commandAction(32800));
    EXPECT_EQ(message(), Strings::text(32800));
    emit edit->aboutToHide();
    EXPECT_EQ(message(), Strings::text(212));
    frame->SetStatusText(0);
    EXPECT_EQ(message(), QString());
    frame->SetStatusText(213);
    EXPECT_EQ(message(), Strings::text(213));
}

TEST_F(MainFrameTest, AWorkerErrorShowsOneWarningBalloonOnTheUiThread)
{
    auto frame = makeFrame();
    ASSERT_EQ(MediaServices::errors(), frame.get());
    std::thread worker([&] {
        for (int i = 0; i < 3; ++i) {
            frame->ReportError(212);
            MediaServices::errors()->report(212, QString());
        }
    });
    worker.join();
    EXPECT_FALSE(frame->infoTip()->isVisible()); // the worker only posted
    QCoreApplication::processEvents();
    EXPECT_TRUE(frame->infoTip()->isVisible());
    EXPECT_EQ(balloonText(*frame->infoTip()), QStringLiteral("Warning:\n") + Strings::text(212));
    // Shown under the error's key: another request with that key changes nothing.
    frame->infoTip()->Show(MiscMFC::InfoTipRequest(212, QStringLiteral("another text"), MiscMFC::TipAtOnce));
    EXPECT_EQ(balloonText(*frame->infoTip()), QStringLiteral("Warning:\n") + Strings::text(212));
    EXPECT_EQ(m_sounds, QStringList{QStringLiteral("SystemExclamation")}); // six reports, one balloon

    // The error path is the frame's only while it lives.
    frame.reset();
    EXPECT_EQ(MediaServices::errors(), nullptr);
}

TEST_F(MainFrameTest, EveryCommandIsInAMenuOrOnTheToolbarAndRoutesThroughTheDispatcher)
{
    auto frame = makeFrame();
    QSet<uint32_t> inMenus;
    for (QAction *top : frame->menuBar()->actions())
        collectIds(top->menu(), inMenus);
    collectIds(frame->fileListContextMenu(), inMenus);
    const QSet<uint32_t> fromPanes{32915, CommandTable::kEditPaste};
    for (uint32_t id : CommandTable::dispatchIds()) {
        SCOPED_TRACE(id);
        ASSERT_NE(frame->commandAction(id), nullptr);
        EXPECT_TRUE(inMenus.contains(id) || ToolbarButtons::find(id) || fromPanes.contains(id));
    }

    // Without the features built later, only the frame's own commands are available; the rest
    // are disabled and do nothing.
    const QSet<uint32_t> own{
        32911, 32912, 32914, 32969, 32993, 32994, 57665, 57667, CommandTable::kViewStatusBar};
    frame->updateCommandStates();
    for (uint32_t id : CommandTable::dispatchIds()) {
        SCOPED_TRACE(id);
        EXPECT_EQ(frame->commands().isAvailable(id), own.contains(id));
        if (!own.contains(id)) {
            EXPECT_FALSE(frame->commandAction(id)->isEnabled());
            EXPECT_EQ(frame->commands().route(id), CommandRouter::Outcome::NotAvailable);
        }
    }

    // With a handler for every id (as the features will register), each reaches its own.
    QList<uint32_t> ran;
    for (uint32_t id : CommandTable::dispatchIds())
        frame->commands().setHandler(id, [&ran](uint32_t command) { ran << command; });
    for (uint32_t id : CommandTable::dispatchIds())
        frame->ExecuteCommand(id);
    EXPECT_EQ(ran, QList<uint32_t>(CommandTable::dispatchIds().begin(), CommandTable::dispatchIds().end()));
    ran.clear();
    frame->ExecuteCommand(34012); // a menu id no preset is bound to
    EXPECT_TRUE(ran.isEmpty());

    // Menu items, context menu items under another text, accelerators and buttons all arrive.
    m_views.selection = 1;
    m_views.rows = 3;
    frame->updateCommandStates();
    frame->commandAction(32993)->trigger();
    QAction *update = nullptr;
    for (QAction *item : frame->fileListContextMenu()->actions()) {
        if (item->data().toUInt() == 32800)
            update = item;
    }
    ASSERT_NE(update, nullptr);
    EXPECT_EQ(update->text(), QStringLiteral("Update")); // the main menu says "Update\tCtrl+S"
    EXPECT_TRUE(update->isEnabled());
    update->trigger();
    frame->activateWindow();
    QTest::keyClick(frame.get(), Qt::Key_I, Qt::ControlModifier);
    QToolButton *all = buttonFor(toolBarOf(*frame), 32820);
    ASSERT_NE(all, nullptr);
    all->click();
    EXPECT_EQ(ran, (QList<uint32_t>{32993, 32800, 32821, 32820}));

    // A disabled command's accelerator does nothing.
    m_views.rows = 0;
    m_views.selection = 0;
    frame->updateCommandStates();
    EXPECT_FALSE(frame->commandAction(32821)->isEnabled());
    QTest::keyClick(frame.get(), Qt::Key_I, Qt::ControlModifier);
    EXPECT_EQ(ran.size(), 4);
}

// The file list offers Import Playlists, but it stays off until a playlist reader is there.
TEST_F(MainFrameTest, ImportPlaylistsFollowsThePlaylistReader)
{
    class Reader final : public PlaylistReader {
    public:
        bool openPlaylistIntoList(const QString &) override { return true; }
    } reader;
    auto frame = makeFrame();
    frame->commands().setHandler(32964, [](uint32_t) {});
    frame->updateCommandStates();
    EXPECT_FALSE(frame->commandAction(32964)->isEnabled());
    PlaylistReader::setInstance(&reader);
    frame->updateCommandStates();
    EXPECT_TRUE(frame->commandAction(32964)->isEnabled());
    PlaylistReader::setInstance(nullptr);
}

TEST_F(MainFrameTest, PresetsBoundToMenuIdsRunBeforeTheCommandTable)
{
    auto frame = makeFrame();
    FramePresets presets;
    QList<uint32_t> ran;
    frame->commands().setHandler(34005, [&ran](uint32_t id) { ran << id; });
    frame->setMenuPresets(&presets);
    frame->ExecuteCommand(34005);
    ASSERT_EQ(presets.runs.size(), 1);
    EXPECT_EQ(presets.runs[0].get(), presets.bound.get());
    EXPECT_TRUE(ran.isEmpty());

    // The built-in case presets run through the presets layer; Ctrl+U takes the case setting,
    // lower case for a mode out of range.
    struct Case {
        uint32_t id;
        uint8_t mode;
        uint32_t flags;
    };
    const Case cases[] = {{32835, 2, 8}, {32834, 2, 4},     {32837, 3, 8},   {32837, 0, 1},
                          {32837, 9, 1}, {32808, 2, 0x200}, {32942, 2, 0x40}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.id);
        value<uint8_t>(1012) = c.mode;
        presets.runs.clear();
        frame->ExecuteCommand(c.id);
        ASSERT_EQ(presets.runs.size(), 1);
        EXPECT_EQ(presets.runs[0]->m_type, 4u);
        EXPECT_EQ(presets.runs[0]->m_flags, c.flags);
    }

    // Hovering the bound item shows the preset's description on one line.
    m_views.selection = 1;
    QMenu *runMacro = subMenu(topMenu(*frame, QStringLiteral("&Edit")), QStringLiteral("Run Macro"));
    ASSERT_NE(runMacro, nullptr);
    open(runMacro);
    ASSERT_EQ(actionTexts(runMacro).first(), QStringLiteral("My macro"));
    emit runMacro->hovered(runMacro->actions().first());
    EXPECT_EQ(paneText(frame->frameStatusBar(), FrameStatusBar::kMessagePane),
              QStringLiteral("Sets the artist"));
    runMacro->actions().first()->trigger();
    EXPECT_EQ(presets.runs.size(), 2);
    frame->setMenuPresets(nullptr);
}

TEST_F(MainFrameTest, PlaceholderMenusFillWhenTheyOpen)
{
    value<uint8_t>(1012) = 4;
    auto frame = makeFrame();
    QMenu *edit = topMenu(*frame, QStringLiteral("&Edit"));
    QMenu *runMacro = subMenu(edit, QStringLiteral("Run Macro"));
    QMenu *favorites = topMenu(*frame, QStringLiteral("Favorites"));
    ASSERT_TRUE(runMacro && favorites);

    open(runMacro);
    EXPECT_EQ(actionTexts(runMacro), QStringList{QStringLiteral("(No files selected)")});
    EXPECT_FALSE(runMacro->actions().first()->isEnabled());
    open(favorites); // never waits for a selection
    EXPECT_EQ(actionTexts(favorites),
              (QStringList{QStringLiteral("Add To Favorites\tCtrl+B"), QStringLiteral("Organize..."),
                           QStringLiteral("-"), QStringLiteral("(empty)")}));

    m_views.selection = 2;
    for (int opening = 0; opening < 2; ++opening) { // found again although its first item is gone
        SCOPED_TRACE(opening);
        open(runMacro);
        EXPECT_EQ(actionTexts(runMacro), (QStringList{QStringLiteral("(empty)"), QStringLiteral("-"),
                                                      QStringLiteral("Organize Macros...")}));
    }
    // The folder tree lifts the gate for its own menu.
    m_views.selection = 0;
    frame->setMenusNeedSelection(false);
    QMenu *copyTo = subMenu(topMenu(*frame, QStringLiteral("&File")), QStringLiteral("Copy To..."));
    ASSERT_NE(copyTo, nullptr);
    open(copyTo);
    EXPECT_EQ(actionTexts(copyTo),
              (QStringList{QStringLiteral("(recent)"), QStringLiteral("-"), QStringLiteral("Favorites"),
                           QStringLiteral("Select Folder...\tCtrl+Shift+C")}));
    QMenu *copyFavorites = subMenu(copyTo, QStringLiteral("Favorites"));
    ASSERT_NE(copyFavorites, nullptr);
    open(copyFavorites);
    EXPECT_EQ(actionTexts(copyFavorites), QStringList{QStringLiteral("(empty)")});
    frame->setMenusNeedSelection(true);

    // The toolbar's drop-downs: Case lists the four cases with the setting's as default; the
    // others open their placeholder menus.
    QMenu *caseMenu = buttonFor(toolBarOf(*frame), 32837)->menu();
    ASSERT_NE(caseMenu, nullptr);
    open(caseMenu);
    EXPECT_EQ(actionTexts(caseMenu),
              (QStringList{QStringLiteral("Title Case"), QStringLiteral("Sentence case"),
                           QStringLiteral("UPPER CASE"), QStringLiteral("lower case")}));
    ASSERT_NE(caseMenu->defaultAction(), nullptr);
    EXPECT_EQ(caseMenu->defaultAction()->data().toUInt(), 32834u);
    m_views.selection = 1;
    QMenu *converter = buttonFor(toolBarOf(*frame), 32996)->menu();
    open(converter);
    EXPECT_EQ(actionTexts(converter),
              (QStringList{QStringLiteral("(empty)"), QStringLiteral("-"),
                           QStringLiteral("Open File Converter"), QStringLiteral("Organize Presets...")}));
    EXPECT_EQ(converter->defaultAction()->data().toUInt(), 32996u);
}

TEST_F(MainFrameTest, ToolbarLayoutRoundTripsThroughItsSetting)
{
    const QList<uint32_t> stored{32820, 0, 99999, 32861, 32993};
    value<ULongList>(2004) = stored;
    {
        auto frame = makeFrame();
        MainToolBar *bar = toolBarOf(*frame);
        EXPECT_EQ(bar->buttons(), stored);
        QToolButton *blank = buttonFor(bar, 99999);
        ASSERT_NE(blank, nullptr); // an unknown id keeps its slot
        EXPECT_EQ(blank->defaultAction(), nullptr);
        EXPECT_FALSE(blank->isEnabled());
        QToolButton *rename = buttonFor(bar, 32861);
        EXPECT_EQ(rename->popupMode(), QToolButton::MenuButtonPopup);
        EXPECT_EQ(rename->text(), QStringLiteral("Rename"));
        EXPECT_FALSE(buttonFor(bar, 32820)->icon().isNull());
        EXPECT_TRUE(buttonFor(bar, 32993)->isChecked()); // Auto-Update is on

        bar->setButtons({32800, 0, 32844, 32858});
        frame->LoadToolbarButtons(false);
        EXPECT_EQ(value<ULongList>(2004), (ULongList{32800, 0, 32844, 32858}));
        frame->close();
    }
    {
        auto frame = makeFrame();
        EXPECT_EQ(toolBarOf(*frame)->buttons(), (QList<uint32_t>{32800, 0, 32844, 32858}));
        // The bar layout line of the toolbar band was written at close.
        EXPECT_TRUE(value<QString>(2006).startsWith(QLatin1String("wID=0096,cx=")));
        frame->ResetToolbarButtons();
        frame->LoadToolbarButtons(true);
        EXPECT_EQ(toolBarOf(*frame)->buttons(),
                  QList<uint32_t>(ToolbarButtons::defaults().begin(), ToolbarButtons::defaults().end()));
    }
    // Nothing stored: the defaults, written back.
    value<ULongList>(2004).clear();
    auto frame = makeFrame();
    EXPECT_EQ(toolBarOf(*frame)->buttons().size(), 31);
    EXPECT_EQ(value<ULongList>(2004).size(), 31);

    // A hidden toolbar stays hidden at the next start.
    frame->ExecuteCommand(32969);
    EXPECT_TRUE(toolBarOf(*frame)->isHidden());
    frame->close();
    frame.reset();
    EXPECT_TRUE(value<QString>(2006).contains(QLatin1String("fStyle=00000288")));
    frame = makeFrame();
    EXPECT_TRUE(toolBarOf(*frame)->isHidden());
    EXPECT_FALSE(frame->commandAction(32969)->isChecked());
}

TEST(ToolbarCustomizeDialog, OffersWhatIsMissingAndResetsToTheDefaults)
{
    ToolbarCustomizeDialog dialog({32820, 0, 32861});
    QListWidget *available = dialog.findChildren<QListWidget *>().value(0);
    ASSERT_NE(available, nullptr);
    // The separator, then the rows not on the toolbar, in table order.
    EXPECT_EQ(available->count(), 1 + 75 - 2);
    EXPECT_EQ(available->item(0)->text(), QStringLiteral("Separator"));
    EXPECT_EQ(available->item(1)->text(), QStringLiteral("Invert"));

    // A new button goes before the chosen one (the last added is chosen).
    available->setCurrentRow(1);
    dialog.addSelected();
    EXPECT_EQ(dialog.ids(), (QList<uint32_t>{32820, 0, 32821, 32861}));
    EXPECT_EQ(available->item(1)->text(), QStringLiteral("Hide")); // Invert is on the toolbar now
    dialog.moveSelected(-1);
    EXPECT_EQ(dialog.ids(), (QList<uint32_t>{32820, 32821, 0, 32861}));
    dialog.removeSelected();
    EXPECT_EQ(dialog.ids(), (QList<uint32_t>{32820, 0, 32861}));
    dialog.reset();
    EXPECT_EQ(dialog.ids(),
              QList<uint32_t>(ToolbarButtons::defaults().begin(), ToolbarButtons::defaults().end()));
}

TEST_F(MainFrameTest, CloseRunsItsStepsInOrderAndTheUserMayKeepTheWindow)
{
    value<int32_t>(2002) = 222;
    storeWindow(0, 0, 1000, 650);
    auto frame = makeFrame();
    ASSERT_EQ(splitterOf(*frame, "Columns")->sizes().value(0), 222);
    QStringList log;
    bool keepList = true;
    CMainFrame::Hooks &hooks = frame->hooks();
    hooks.conversionsRunning = [&] {
        log << QStringLiteral("conversions?");
        return true;
    };
    hooks.cancelConversions = [&] { log << QStringLiteral("cancel"); };
    hooks.openedLocations = [&] {
        log << QStringLiteral("locations");
        return QStringLiteral("/music/a|/music/b");
    };
    hooks.clearListForClose = [&](CMainFrame::CloseBy by) {
        log << QStringLiteral("clear");
        EXPECT_EQ(by, CMainFrame::CloseBy::User);
        // The start folders and the version are written before the list is asked.
        EXPECT_EQ(value<QString>(1001), QStringLiteral("/music/a|/music/b"));
        EXPECT_EQ(value<uint32_t>(1013), SettingDefaults::kVersionNumber);
        return !keepList;
    };
    hooks.storeColumnLayout = [&] {
        log << QStringLiteral("columns");
        EXPECT_TRUE(frame->isVisible());
    };
    hooks.stopPlayer = [&] { log << QStringLiteral("player"); };

    // The user does not want to cancel the conversions: nothing happens.
    m_answer = QMessageBox::No;
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(m_prompts.value(0),
              QStringLiteral("Some files are being converted. Are you sure to want to cancel and exit?"));
    EXPECT_EQ(log, QStringList{QStringLiteral("conversions?")});
    EXPECT_EQ(value<uint32_t>(1013), 0u);

    // The user keeps the list: the window stays, with 1001 and 1013 written and no sizes.
    m_answer = QMessageBox::Yes;
    value<Rect>(2005) = Rect{};
    splitterOf(*frame, "Columns")->SetColumnInfo(0, 260, 50);
    splitterOf(*frame, "Columns")->RecalcLayout();
    log.clear();
    EXPECT_FALSE(frame->close());
    EXPECT_TRUE(frame->isVisible());
    EXPECT_EQ(log, (QStringList{"conversions?", "cancel", "locations", "clear"}));
    EXPECT_EQ(value<int32_t>(2002), 222);
    EXPECT_EQ(value<Rect>(2005), Rect{});

    keepList = false;
    log.clear();
    EXPECT_TRUE(frame->close());
    EXPECT_FALSE(frame->isVisible());
    EXPECT_EQ(log, (QStringList{"conversions?", "cancel", "locations", "clear", "columns", "player"}));
    EXPECT_EQ(value<int32_t>(2002), 260);
    EXPECT_EQ(value<int32_t>(2003), splitterOf(*frame, "Columns")->sizes().value(1));
    EXPECT_EQ(value<int32_t>(2001), splitterOf(*frame, "Rows")->sizes().value(1));
    EXPECT_EQ(value<Rect>(2005), (Rect{0, 0, 1000, 650}));

    // Always starting in the same folders leaves them as they are.
    value<bool>(1006) = true;
    value<QString>(1001) = QStringLiteral("/srv/fixed");
    auto second = makeFrame();
    second->hooks().openedLocations = [] { return QStringLiteral("/elsewhere"); };
    second->close();
    EXPECT_EQ(value<QString>(1001), QStringLiteral("/srv/fixed"));
}

// Saves that fail while the window closes are named in one message, or only logged when the
// session closes the program; no balloon outlives the window, and the close happens once. A file
// deleted meanwhile is said to be gone, one that refused its save (cut short) to be unwritable.
TEST_F(MainFrameTest, SavesRefusedDuringTheCloseAreNamedOnceAndTheCloseGoesOn)
{
    const struct {
        const char *name;
        bool unattended;
        bool deleted; // else cut short
    } cases[] = {{"deleted, File > Exit", false, true},
                 {"cut short, File > Exit", false, false},
                 {"deleted, SIGTERM", true, true}};
    TempDir dir;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_prompts.clear();
        CQueueThread queue; // a stopped queue never starts again: one for each close
        queue.registerAsActions();
        const QString path = dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("gone.mp3"));
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        file->UpdateFileInfo();
        ASSERT_TRUE(file->ReadTags(true));
        ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Edited")));
        if (c.deleted) {
            ASSERT_TRUE(QFile::remove(path));
        } else {
            QFile fixture(fixturePath(QStringLiteral("truncated.mp3")));
            ASSERT_TRUE(fixture.open(QIODevice::ReadOnly));
            QFile damaged(path);
            ASSERT_TRUE(damaged.open(QIODevice::WriteOnly | QIODevice::Truncate));
            ASSERT_GT(damaged.write(fixture.readAll()), 0);
        }
        auto frame = makeFrame();
        frame->setQueue(&queue);
        int closes = 0;
        QObject::connect(frame.get(), &CMainFrame::closed, [&] { ++closes; });
        frame->hooks().clearListForClose = [file](CMainFrame::CloseBy) { return file->SaveChanges(false); };

        if (c.unattended)
            frame->closeUnattended();
        else
            EXPECT_TRUE(frame->close());
        EXPECT_TRUE(frame->hasClosed());
        QCoreApplication::processEvents(); // the worker's own warning arrives, and is not shown
        EXPECT_FALSE(frame->infoTip()->isVisible());
        if (c.unattended) {
            EXPECT_TRUE(m_prompts.isEmpty());
        } else {
            ASSERT_EQ(m_prompts.size(), 1);
            EXPECT_TRUE(m_prompts[0].startsWith(QLatin1String("Could not Save one or more files")))
                << qPrintable(m_prompts[0]);
            EXPECT_EQ(m_prompts[0].contains(QLatin1String("are gone")), c.deleted)
                << qPrintable(m_prompts[0]);
            EXPECT_EQ(m_prompts[0].contains(QLatin1String("were not written")), !c.deleted)
                << qPrintable(m_prompts[0]);
            EXPECT_FALSE(m_prompts[0].contains(QLatin1String("Make sure the disk is writable")))
                << qPrintable(m_prompts[0]);
            EXPECT_TRUE(m_prompts[0].contains(path));
        }
        EXPECT_TRUE(file->HasFlag(CMediaFile::FlagModified)); // the changes stay, unsaved
        EXPECT_TRUE(frame->close());                          // a later request finds the close done
        EXPECT_EQ(closes, 1);
        EXPECT_EQ(m_prompts.size(), c.unattended ? 0 : 1);
        frame.reset();
        CMediaFileMap::instance().RemoveFile(file);
    }
}

// Saves that fail for different reasons each say their own, under what became of the file: in
// the balloon while the window is open (up to 12 reasons, the rest counted), in the report of
// the close, and in the log it writes. "Not written" is said only of files left byte for byte
// as they were; none is said to need a writable disk when the disk was not the reason.
TEST_F(MainFrameTest, EachFailedSaveIsSaidWithItsOwnReasonUnderWhatBecameOfItsFile)
{
    TempDir dir;
    struct Failing {
        QString path;
        QString reason;      // what the window must say of it
        QString part;        // the heading it is said under
        bool atClose = true; // fails again at the close (the others were made to fail on this thread)
        QByteArray bytes;    // as the failed saves must leave it; none: gone
    };
    std::vector<Failing> failing;
    std::vector<CMediaFile *> files;
    const auto bytesOf = [](const QString &path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    };
    const auto edited = [&](const QString &fixture, const QString &name) {
        const QString path = dir.copyFixture(fixture, name);
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        file->UpdateFileInfo();
        file->ReadTags(true);
        EXPECT_TRUE(file->SetField(FieldTitle, QStringLiteral("Edited")));
        EXPECT_TRUE(file->SetField(FieldArtist, QStringLiteral("Kept Artist")));
        files.push_back(file);
        return path;
    };
    const QString notWritten = QStringLiteral("Could not Save one or more files:");
    // Gone: deleted by another program after the edit.
    const QString gone = edited(QStringLiteral("tagged.mp3"), QStringLiteral("gone.mp3"));
    ASSERT_TRUE(QFile::remove(gone));
    failing.push_back({gone, QStringLiteral("no longer there"), QStringLiteral("they are gone"), true, {}});
    // A damaged tag, found when the file was read.
    const QString damaged = edited(QStringLiteral("damaged-picture.flac"), QStringLiteral("damaged.flac"));
    failing.push_back({damaged, QStringLiteral("a picture of its tag claims more bytes"),
                       QStringLiteral("their tags are damaged"), true, bytesOf(damaged)});
    // Replaced by another program after it was read.
    const QString replaced = edited(QStringLiteral("tagged.mp3"), QStringLiteral("replaced.mp3"));
    {
        QFile other(replaced);
        ASSERT_TRUE(other.open(QIODevice::WriteOnly | QIODevice::Truncate));
        ASSERT_GT(other.write(bytesOf(fixturePath(QStringLiteral("truncated.mp3")))), 0);
    }
    failing.push_back({replaced, QStringLiteral("'replaced.mp3': it has not been read"), notWritten, true,
                       bytesOf(replaced)});
    // Read back without a value its writer left out: the save's result never became the file.
    const QString dropped = edited(QStringLiteral("tagged.flac"), QStringLiteral("dropped.flac"));
    failing.push_back({dropped, QStringLiteral("does not show Track Artist \"Kept Artist\""), notWritten,
                       false, bytesOf(dropped)});
    // Twelve more that fail alike, so that the balloon counts what it does not list.
    for (int i = 0; i < 12; ++i) {
        const QString path = edited(QStringLiteral("tagged.ogg"), QStringLiteral("more-%1.ogg").arg(i));
        failing.push_back(
            {path, QStringLiteral("does not show Track Artist"), notWritten, false, bytesOf(path)});
    }

    CQueueThread queue; // a stopped queue never starts again: one of the test's own
    queue.registerAsActions();
    auto frame = makeFrame();
    frame->setQueue(&queue);
    TagWriteFaults::dropOnWrite(FieldArtist);
    for (CMediaFile *file : files)
        EXPECT_FALSE(file->SaveChanges(true));
    TagWriteFaults::dropOnWrite(0);
    QCoreApplication::processEvents();
    const QString balloon = frame->infoTip()->currentText();
    EXPECT_FALSE(balloon.contains(QLatin1String("Make sure the disk is writable"))) << qPrintable(balloon);
    const QStringList lines = balloon.split(u'\n');
    for (size_t i = 0; i < 4; ++i) {
        const Failing &f = failing[i];
        const QString name = QFileInfo(f.path).fileName();
        const auto at = std::find_if(lines.begin(), lines.end(), [&](const QString &l) {
            return l.contains(QStringLiteral("%1'").arg(name));
        });
        ASSERT_NE(at, lines.end()) << qPrintable(name) << " is not in:\n" << qPrintable(balloon);
        EXPECT_TRUE(at->contains(f.reason)) << qPrintable(*at);
        // Under its own heading: the nearest one above its line.
        auto heading = at;
        while (heading != lines.begin() && !heading->startsWith(QLatin1String("Could not Save")))
            --heading;
        EXPECT_TRUE(heading->startsWith(f.part) || heading->contains(f.part)) << qPrintable(*heading);
    }
    EXPECT_TRUE(balloon.contains(QLatin1String("(and 4 more: see the log)"))) << qPrintable(balloon);

    // The close saves them again: the report and the log say each that failed again.
    // The queue's workers log from several threads at once.
    static QStringList s_logged;
    static std::mutex s_loggedLock;
    s_logged.clear();
    const QtMessageHandler previous =
        qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &text) {
            std::lock_guard lock(s_loggedLock);
            s_logged.append(text);
        });
    frame->hooks().clearListForClose = [&files](CMainFrame::CloseBy) {
        for (CMediaFile *file : files)
            file->SaveChanges(false);
        return true;
    };
    m_prompts.clear();
    EXPECT_TRUE(frame->close());
    qInstallMessageHandler(previous);
    ASSERT_EQ(m_prompts.size(), 1);
    const QString report = m_prompts[0];
    EXPECT_FALSE(report.contains(QLatin1String("Make sure the disk is writable"))) << qPrintable(report);
    QStringList logged;
    {
        std::lock_guard lock(s_loggedLock);
        logged = s_logged;
    }
    const QStringList log =
        logged.filter(QStringLiteral("could not be saved at the close")).join(u'\n').split(u'\n');
    for (const Failing &f : failing) {
        SCOPED_TRACE(f.path.toStdString());
        if (!f.atClose) {
            EXPECT_FALSE(report.contains(f.path)) << "saved at the close, but said not to be";
            continue;
        }
        EXPECT_TRUE(report.contains(f.reason)) << qPrintable(report);
        EXPECT_TRUE(report.contains(f.part)) << qPrintable(report);
        const QStringList said = log.filter(f.path);
        ASSERT_EQ(said.size(), 1) << "in the log:\n" << qPrintable(log.join(u'\n'));
        EXPECT_TRUE(said[0].contains(f.reason)) << qPrintable(said[0]);
        EXPECT_EQ(said[0].contains(QLatin1String("not written")), !f.bytes.isEmpty()) << qPrintable(said[0]);
        if (!f.bytes.isEmpty()) {
            EXPECT_EQ(bytesOf(f.path), f.bytes);
        }
    }
    frame.reset();
    for (CMediaFile *file : files)
        CMediaFileMap::instance().RemoveFile(file);
}

// A close for the session lets the queued work go on for a few seconds, then drops what still
// waits while the files being written are finished whole; the files whose edits were not written
// are named on stderr, and those written are not.
TEST_F(MainFrameTest, ASessionsCloseGivesTheQueueAFewSecondsAndNamesTheEditsNotWritten)
{
    // An action of the test's own: a slow step, then the file's save, on a worker.
    class SlowSave final : public CQueueThread::QueueAction {
    public:
        SlowSave()
            : QueueAction(CQueueThread::ActionPreset)
        {}
        bool Execute(CMediaFile *file) override
        {
            QThread::msleep(300);
            return file->SaveChanges(true);
        }
    };
    constexpr int kFiles = 60; // 60 × 300 ms over the queue's workers: longer than the close allows
    static_assert(kFiles * 300 / CQueueThread::kWorkers > CMainFrame::kSessionWorkMs + 1000);
    TempDir dir;
    CQueueThread queue;
    queue.registerAsActions();
    std::vector<CMediaFile *> files;
    for (int n = 0; n < kFiles; ++n) {
        const QString path =
            dir.copyFixture(QStringLiteral("tagged.mp3"), QStringLiteral("song %1.mp3").arg(n));
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        file->UpdateFileInfo();
        ASSERT_TRUE(file->ReadTags(true));
        ASSERT_TRUE(file->SetField(FieldTitle, QStringLiteral("Edited")));
        files.push_back(file);
    }
    auto frame = makeFrame();
    frame->setQueue(&queue);
    frame->hooks().clearListForClose = [](CMainFrame::CloseBy by) {
        EXPECT_EQ(by, CMainFrame::CloseBy::Session);
        return true;
    };
    for (CMediaFile *file : files)
        queue.AddAction(file, std::make_unique<SlowSave>(), false);

    testing::internal::CaptureStderr();
    QElapsedTimer clock;
    clock.start();
    frame->closeUnattended();
    const qint64 took = clock.elapsed();
    const QString said = QString::fromStdString(testing::internal::GetCapturedStderr());
    EXPECT_TRUE(frame->hasClosed());
    EXPECT_TRUE(m_prompts.isEmpty());
    EXPECT_GE(took, CMainFrame::kSessionWorkMs - 100) << "the queued work was not given its time";
    EXPECT_LT(took, CMainFrame::kSessionWorkMs + 2000) << "the close waited for all the work";
    int written = 0;
    for (CMediaFile *file : files) {
        SCOPED_TRACE(file->GetFilePath().toStdString());
        const bool kept = !file->HasFlag(CMediaFile::FlagModified);
        written += kept ? 1 : 0;
        EXPECT_EQ(said.contains(file->GetFilePath() + QLatin1Char('\n')), !kept) << qPrintable(said);
    }
    EXPECT_GT(written, 0);
    EXPECT_LT(written, kFiles);
    EXPECT_TRUE(
        said.contains(QStringLiteral("the edits of %1 file(s) were not written").arg(kFiles - written)))
        << qPrintable(said);
    frame.reset();
    for (CMediaFile *file : files)
        CMediaFileMap::instance().RemoveFile(file);
}

TEST_F(MainFrameTest, RevertAndAbortAskFirstAndCancelDoesNothing)
{
    auto frame = makeFrame();
    int selectionAsked = 0;
    frame->hooks().editorSelection = [&] {
        ++selectionAsked;
        return QList<CMediaFile *>();
    };
    const std::pair<uint32_t, const char *> commands[] = {
        {33002, "Stop operations and discard all changes in selected files?"},
        {33041, "Are you sure you want to abort all operations in selected files?"},
    };
    for (const auto &[id, question] : commands) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(frame->commands().isAvailable(id));
        m_prompts.clear();
        m_answer = QMessageBox::Cancel;
        frame->ExecuteCommand(id);
        EXPECT_EQ(m_prompts, QStringList{QLatin1String(question)});
        EXPECT_EQ(selectionAsked, 0);
        m_answer = QMessageBox::Ok;
        frame->ExecuteCommand(id);
        EXPECT_EQ(selectionAsked, 1);
        selectionAsked = 0;
    }
}

TEST_F(MainFrameTest, ShowingAPaneReopensACollapsedLowerRowAndFlashesIt)
{
    storeWindow(0, 0, 1000, 700);
    auto frame = makeFrame();
    splitterOf(*frame, "Rows")->SetRowInfo(1, 0, 235);
    splitterOf(*frame, "Rows")->RecalcLayout();
    ASSERT_EQ(splitterOf(*frame, "Rows")->sizes().value(1), 0);
    PaneFlash *flash = frame->findChild<PaneFlash *>();
    ASSERT_NE(flash, nullptr);
    QElapsedTimer sinceFlash;
    sinceFlash.start();
    frame->ExecuteCommand(32914);
    EXPECT_EQ(splitterOf(*frame, "Rows")->sizes().value(1), 245); // 255 with the bar
    EXPECT_TRUE(QTest::qWaitFor([&] { return flash->isVisible(); }, 1000));
    const QRect editor(frame->pane(CMainFrame::Pane::Editor)->mapTo(frame.get(), QPoint()),
                       frame->pane(CMainFrame::Pane::Editor)->size());
    EXPECT_EQ(flash->geometry(), editor.adjusted(-2, -2, 2, 2));
    // Once its time is over the ring goes and does not blink again. The flash's own clock starts
    // a moment after this one, so the look waits a blink longer than the flash lasts.
    EXPECT_TRUE(QTest::qWaitFor(
        [&] {
            return sinceFlash.elapsed() > PaneFlash::kDurationMs + PaneFlash::kBlinkMs && !flash->isVisible();
        },
        3000));
    EXPECT_FALSE(QTest::qWaitFor([&] { return flash->isVisible(); }, 3 * PaneFlash::kBlinkMs));
}

TEST_F(MainFrameTest, ScreenshotShowsPanesToolbarAndStatusPanes)
{
    storeWindow(0, 0, 1180, 760);
    value<int32_t>(2001) = 260;
    m_views.rows = 0;
    auto frame = makeFrame();
    frame->SetStatusText(StatusTexts::kIdleMessage);
    QCoreApplication::processEvents();
    const QImage shot = frame->grab().toImage();
    ASSERT_EQ(shot.size(), QSize(1180, 760));
    TempDir dir;
    ASSERT_TRUE(shot.save(dir.path(QStringLiteral("main-window.png"))));

    EXPECT_EQ(frame->menuBar()->actions().size(), 7);
    EXPECT_EQ(toolBarOf(*frame)->buttons().size(), 31);
    for (uint32_t id : ToolbarButtons::defaults()) {
        if (id) {
            EXPECT_FALSE(buttonFor(toolBarOf(*frame), id)->icon().isNull()) << id;
        }
    }
    EXPECT_EQ(paneText(frame->frameStatusBar(), FrameStatusBar::kFilesPane), QStringLiteral("No files"));
    EXPECT_EQ(paneText(frame->frameStatusBar(), FrameStatusBar::kAutoUpdatePane),
              QStringLiteral("Auto-Update: On"));
    // The toolbar's area is drawn: its pictures are not one flat colour.
    const QRect bar(toolBarOf(*frame)->mapTo(frame.get(), QPoint()), toolBarOf(*frame)->size());
    QSet<QRgb> colours;
    for (int x = bar.left(); x < bar.right(); x += 3)
        colours.insert(shot.pixel(x, bar.center().y() - 8));
    EXPECT_GT(colours.size(), 20);
}

TEST_F(MainFrameTest, AboutAndGetCdInfoFromTheMenus)
{
    auto frame = makeFrame();
    FrameOnline::install(*frame, m_root, FrameOnline::Services{});
    EXPECT_FALSE(frame->commands().isAvailable(32873)) << "no CD lookup yet";
    EXPECT_FALSE(frame->commands().isAvailable(33029)) << "no maker's site set";

    QString shown;
    QString button;
    QTimer::singleShot(0, [&] {
        auto *about = qobject_cast<CAbout *>(QApplication::activeModalWidget());
        ASSERT_NE(about, nullptr);
        auto *page = about->findChild<QTextBrowser *>();
        auto *close = about->findChild<QPushButton *>(QStringLiteral("c%1").arg(CAbout::kCloseButton));
        ASSERT_NE(page, nullptr);
        ASSERT_NE(close, nullptr);
        shown = page->toPlainText();
        button = close->text();
        close->click();
    });
    frame->ExecuteCommand(CommandTable::kAppAbout);
    EXPECT_EQ(button, QStringLiteral("Close"));
    EXPECT_TRUE(shown.contains(QStringLiteral("Plintor 2.3.001")));
    EXPECT_TRUE(shown.contains(QStringLiteral("Duktape")));

    // With a lookup but no CD track listed, the user is asked to pick a CD.
    auto withCd = makeFrame();
    std::atomic<int> lookups{0};
    FrameOnline::install(*withCd, m_root, FrameOnline::Services{{}, [&lookups](const QString &) {
                                                                    ++lookups;
                                                                    return CdInfoLookup::kDownloaded;
                                                                }});
    withCd->hooks().listedFiles = [] { return QList<CMediaFile *>(); };
    ASSERT_TRUE(withCd->commands().isAvailable(32873));
    QString message;
    QTimer::singleShot(0, [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        ASSERT_NE(box, nullptr);
        message = box->text();
        box->accept();
    });
    withCd->ExecuteCommand(32873);
    EXPECT_EQ(message, QStringLiteral("Please select an Audio CD"));
    EXPECT_EQ(lookups.load(), 0);
}
namespace {

// Destinations as the presets layer gives them: one recent folder whose sub-menu lists its
// sub-folders when it opens, and a macro folder nested in the macro menu.
class DestinationPresets final : public MenuPresets {
public:
    void resetMenuIds() override {}
    QList<MenuEntry> categoryItems(uint32_t category, char) override
    {
        if (category != 0x10000)
            return {};
        MenuEntry group = MenuEntry::popup(QStringLiteral("Tidy"), 0);
        group.children = {MenuEntry::command(QStringLiteral("Inner"), 34009)};
        return {group};
    }
    QList<MenuEntry> recentExpressions(int) override { return {}; }
    QList<MenuEntry> recentFolders(bool, int pass) override
    {
        return pass == 0 ? QList<MenuEntry>{destination(QStringLiteral("Rock"), 34001)} : QList<MenuEntry>();
    }
    QList<MenuEntry> favoriteFolders(bool) override { return {}; }
    std::optional<QList<MenuEntry>> subFolders(uint32_t id) override
    {
        asked << id;
        if (id != 34001)
            return std::nullopt;
        return QList<MenuEntry>{MenuEntry::command(QStringLiteral("Rock"), 34001, true),
                                MenuEntry::separator(), destination(QStringLiteral("Live"), 34002)};
    }
    Presets::PPtr lookup(uint32_t) override { return {}; }
    void run(const Presets::PPtr &) override {}
    QString details(const Presets::PPtr &) override { return {}; }
    QString confirmationText(const Presets::PPtr &) override { return {}; }

    static MenuEntry destination(const QString &name, uint32_t id)
    {
        MenuEntry entry = MenuEntry::popup(name, 32922);
        entry.children = {MenuEntry::command(name, id, true)};
        return entry;
    }
    QList<uint32_t> asked;
};

} // namespace

TEST_F(MainFrameTest, CopyToFoldersOpenIntoTheirSubFolders)
{
    auto frame = makeFrame();
    DestinationPresets presets;
    frame->setMenuPresets(&presets);
    m_views.selection = 1;
    QMenu *copyTo = subMenu(topMenu(*frame, QStringLiteral("&File")), QStringLiteral("Copy To..."));
    ASSERT_NE(copyTo, nullptr);
    open(copyTo);
    // The closing separator (the list has no second part) is one QMenu collapses.
    EXPECT_EQ(actionTexts(copyTo),
              (QStringList{QStringLiteral("Rock"), QStringLiteral("-"), QStringLiteral("Favorites"),
                           QStringLiteral("Select Folder...\tCtrl+Shift+C"), QStringLiteral("-")}));
    EXPECT_TRUE(copyTo->separatorsCollapsible());
    QMenu *rock = subMenu(copyTo, QStringLiteral("Rock"));
    ASSERT_NE(rock, nullptr);
    // Built with only the folder itself: nothing was listed yet.
    EXPECT_EQ(actionTexts(rock), QStringList{QStringLiteral("Rock")});
    EXPECT_TRUE(presets.asked.isEmpty());
    open(rock);
    EXPECT_EQ(presets.asked, QList<uint32_t>{34001});
    EXPECT_EQ(actionTexts(rock),
              (QStringList{QStringLiteral("Rock"), QStringLiteral("-"), QStringLiteral("Live")}));
    EXPECT_EQ(rock->defaultAction()->data().toUInt(), 34001u);
    QMenu *live = subMenu(rock, QStringLiteral("Live"));
    ASSERT_NE(live, nullptr);
    open(live);
    EXPECT_EQ(actionTexts(live), QStringList{QStringLiteral("(missing)")}); // gone since
    open(rock);                                                             // filled once
    EXPECT_EQ(presets.asked.size(), 2);

    // Presets inside folders keep their nesting.
    QMenu *runMacro = subMenu(topMenu(*frame, QStringLiteral("&Edit")), QStringLiteral("Run Macro"));
    open(runMacro);
    QMenu *tidy = subMenu(runMacro, QStringLiteral("Tidy"));
    ASSERT_NE(tidy, nullptr);
    EXPECT_EQ(actionTexts(tidy), QStringList{QStringLiteral("Inner")});
    EXPECT_EQ(tidy->actions().first()->data().toUInt(), 34009u);
    frame->setMenuPresets(nullptr);
}
