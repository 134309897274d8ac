#include "MainFrame.h"

#include "AppProfile.h"
#include "CommandTable.h"
#include "DynamicMenus.h"
#include "FrameCommands.h"
#include "FrameGeometry.h"
#include "FrameStatusBar.h"
#include "HelpPages.h"
#include "MainToolBar.h"
#include "MenuPresets.h"
#include "PaneFlash.h"
#include "SettingDefaults.h"
#include "ToolbarButtons.h"
#include "ToolbarCustomizeDialog.h"
#include "actions/QueueThread.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/StringIds.h"
#include "media/StringTable.h"
#include "platform/threads/HandOff.h"
#include "presets/PresetDescriptions.h"
#include "settings/CommandIds.h"
#include "uikit/FolderBrowser.h"
#include "uikit/SplitterWndEx.h"
#include "uikit/ToolTipCtrlTracking.h"
#include "uikit/XInfoTip.h"
#include "views/filelist/PlaylistReader.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDockWidget>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QSettings>
#include <QStatusTipEvent>
#include <QThread>
#include <QToolTip>

#include <algorithm>
#include <array>
#include <thread>

#include <cstdio>

namespace {

constexpr const char *kRevertQuestion = "Stop operations and discard all changes in selected files?";
constexpr const char *kAbortQuestion = "Are you sure you want to abort all operations in selected files?";
constexpr const char *kConversionQuestion =
    "Some files are being converted. Are you sure to want to cancel and exit?";
constexpr int kFirstRunMessage = 203;

// The default size of a window the settings do not place.
constexpr QSize kDefaultSize(1100, 760);

// Binds a setting; when it had to be made, writes the defaults table's number into it (the
// table has bound it already at start-up; this covers a settings root that skipped it).
template <class T> void bindWithDefault(Settings::Setting<T> &setting, const Settings::RootPtr &root)
{
    if (!setting.Bind(root))
        return;
    const SettingDefaults::Row *row = SettingDefaults::find(setting.id());
    if (row && row->source == SettingDefaults::Source::Number)
        *setting = T(row->number);
}

// A pane's slot until the pane itself exists.
QWidget *placeholder(const QString &name, const QColor &background)
{
    auto *label = new QLabel(name);
    label->setObjectName(QStringLiteral("placeholder") + QString(name).remove(QLatin1Char(' ')));
    label->setAlignment(Qt::AlignCenter);
    label->setFrameStyle(QFrame::StyledPanel | QFrame::Sunken);
    label->setAutoFillBackground(true);
    QPalette palette = label->palette();
    palette.setColor(QPalette::Window, background);
    palette.setColor(QPalette::WindowText,
                     background.lightness() > 200 ? QColor(150, 150, 150) : QColor(230, 236, 244));
    label->setPalette(palette);
    label->setMinimumSize(0, 0);
    return label;
}

// The wait cursor for a stretch of work.
class WaitCursor {
public:
    WaitCursor() { QGuiApplication::setOverrideCursor(Qt::WaitCursor); }
    ~WaitCursor() { QGuiApplication::restoreOverrideCursor(); }
    WaitCursor(const WaitCursor &) = delete;
    WaitCursor &operator=(const WaitCursor &) = delete;
};

// The screen a window rectangle lies most on; the primary one when it lies on none.
QRect desktopFor(const QRect &window)
{
    QScreen *best = QGuiApplication::primaryScreen();
    qint64 bestArea = 0;
    for (QScreen *screen : QGuiApplication::screens()) {
        const QRect common = screen->geometry().intersected(window);
        const qint64 area = qint64(common.width()) * common.height();
        if (area > bestArea) {
            bestArea = area;
            best = screen;
        }
    }
    return best ? best->availableGeometry() : QRect();
}

} // namespace

CMainFrame::CMainFrame(const Settings::RootPtr &settings, Start start, QWidget *parent)
    : QMainWindow(parent)
    , m_settings(settings)
    , m_start(start)
    , m_queue(&CQueueThread::instance())
{
    m_startFolders.Bind(settings);
    bindWithDefault(m_autoUpdate, settings);
    bindWithDefault(m_autoSuggest, settings);
    bindWithDefault(m_keepStartFolders, settings);
    bindWithDefault(m_caseMode, settings);
    bindWithDefault(m_lastRunVersion, settings);
    m_toolbarButtons.Bind(settings);
    m_bandLayout.Bind(settings);
    bindWithDefault(m_lastSync, settings);
    bindWithDefault(m_syncFailures, settings);
    setPrompt([this](QMessageBox::Icon icon, const QString &text, QMessageBox::StandardButtons buttons) {
        QMessageBox box(icon, Strings::text(StringId::AppTitle), text, buttons, this);
        box.setTextFormat(Qt::PlainText);
        return QMessageBox::StandardButton(box.exec());
    });

    setWindowTitle(Strings::text(StringId::AppTitle));
    setObjectName(QStringLiteral("MainFrame"));
    placeWindow();
    m_windowRect.Bind(settings);
    createClientArea();
    createBars();
    createTips();
    m_flash = new PaneFlash(this);
    registerOwnCommands();
    MediaServices::setErrors(this);
    // The queue's workers wait for the panes: they refresh them as they finish their actions.
    m_queue->SetPanesReady();

    createTimers();

    m_statusBar->setMessage(Strings::text(StatusTexts::kIdleMessage));
    UpdateStatusPane(FrameStatusBar::kFilesPane, true);
    UpdateStatusPane(FrameStatusBar::kAutoUpdatePane, true);
    updateCommandStates();
}

void CMainFrame::createTimers()
{
    m_autoSaveTimer.setInterval(kAutoSaveTickMs);
    connect(&m_autoSaveTimer, &QTimer::timeout, this, [] { CMediaFile::AutoSaveTick(); });
    m_autoSaveTimer.start();
    QTimer::singleShot(kStartFoldersDelayMs, this, &CMainFrame::openStartFolders);
    m_fileCountTimer.setSingleShot(true);
    connect(&m_fileCountTimer, &QTimer::timeout, this,
            [this] { UpdateStatusPane(FrameStatusBar::kFilesPane, true); });
    m_busyTimer.setSingleShot(true);
    connect(&m_busyTimer, &QTimer::timeout, this,
            [this] { UpdateStatusPane(FrameStatusBar::kBusyPane, true); });
    m_sessionEnd.setSingleShot(true);
    // A coarse timer may end up to 5% early: the queued work gets its whole time.
    m_sessionEnd.setTimerType(Qt::PreciseTimer);
    connect(&m_sessionEnd, &QTimer::timeout, this, [this] {
        if (m_queue)
            m_queue->AbandonWaiting();
    });
    m_syncTimer.setSingleShot(true);
    connect(&m_syncTimer, &QTimer::timeout, this, [this] {
        if (m_startSync)
            m_startSync();
    });
    // Buttons follow their commands' rules between user actions too, as work finishes.
    m_stateTimer.setInterval(kStateRefreshMs);
    connect(&m_stateTimer, &QTimer::timeout, this, &CMainFrame::updateCommandStates);
    m_stateTimer.start();
    // The refresh above lags a click by up to its interval: a shortcut pressed at once after a
    // click that enables its command (a row selected, then Ctrl+F) would find the command still
    // off and be lost. Each key is looked up against the rules as they stand.
    qApp->installEventFilter(this);
}

bool CMainFrame::eventFilter(QObject *watched, QEvent *event)
{
    // Qt asks the focused object whether it takes a key itself before it looks the key up among
    // the shortcuts: the one moment to bring the commands' states up to date.
    if (event->type() == QEvent::ShortcutOverride && watched == QGuiApplication::focusObject() &&
        watched->isWidgetType() && static_cast<QWidget *>(watched)->window() == this)
        updateCommandStates();
    return QMainWindow::eventFilter(watched, event);
}

CMainFrame::~CMainFrame()
{
    if (MediaServices::errors() == this)
        MediaServices::setErrors(nullptr);
    m_stateTimer.stop();
    // The dock bars (the presets panels) stop the list's preview through the frame's hooks as
    // they go: they go while the frame and its panes are whole.
    for (QDockWidget *bar : findChildren<QDockWidget *>(QString(), Qt::FindDirectChildrenOnly))
        delete bar;
    // The menus and buttons call back into the frame; their links go before the widgets do, so
    // a menu closing as it is destroyed finds no half-destroyed frame.
    delete m_commands;
    m_commands = nullptr;
}

// --- window and panes

void CMainFrame::placeWindow()
{
    // The stored rectangle holds where the window's frame starts and how large its inside is:
    // what move() and resize() take, so that a window comes back where it was left.
    QRect window;
    // Only a rectangle the settings hold places the window; binding would make an empty one.
    Settings::VarPtr stored = m_settings ? m_settings->GetVar(m_windowRect.id()) : Settings::VarPtr();
    if (stored && stored->GetType() == Settings::TypeRect) {
        const auto *rect = static_cast<const Settings::Rect *>(stored->GetValuePtr());
        window = QRect(rect->left, rect->top, rect->right - rect->left, rect->bottom - rect->top);
    }
    // A rectangle without area cannot be a window the user left; it counts as none.
    if (window.width() > 0 && window.height() > 0) {
        window = FrameGeometry::fitToDesktop(window, desktopFor(window));
    } else {
        const QRect desktop = desktopFor(QRect());
        // Room is left for the desktop's window decorations.
        window = QRect(QPoint(), kDefaultSize.boundedTo(desktop.size() * 9 / 10));
        window.moveCenter(desktop.center());
    }
    resize(window.size());
    move(window.topLeft());
}

int CMainFrame::clientWidth() const
{
    return width();
}

void CMainFrame::createClientArea()
{
    m_rows = new CSplitterWndEx(Qt::Vertical, this);
    m_rows->setObjectName(QStringLiteral("Rows"));
    m_columns = new CSplitterWndEx(Qt::Horizontal, m_rows);
    m_columns->setObjectName(QStringLiteral("Columns"));
    const QColor list = palette().color(QPalette::Base);
    const QColor panes(124, 148, 175);
    m_rows->addWidget(placeholder(QStringLiteral("File List"), list));
    m_rows->addWidget(m_columns);
    m_columns->addWidget(placeholder(QStringLiteral("Folder Tree"), list));
    m_columns->addWidget(placeholder(QStringLiteral("Tag Editor"), panes));
    m_columns->addWidget(placeholder(QStringLiteral("Info"), panes));
    setCentralWidget(m_rows);

    const int client = clientWidth();
    if (m_lowerRowHeight.Bind(m_settings))
        *m_lowerRowHeight = FrameGeometry::kDefaultLowerRow;
    if (m_treeWidth.Bind(m_settings))
        *m_treeWidth = FrameGeometry::defaultColumnWidth(client);
    if (m_editorWidth.Bind(m_settings))
        *m_editorWidth = FrameGeometry::defaultColumnWidth(client);
    // A damaged settings file must not hand the layout negative sizes.
    const FrameGeometry::SplitterPlan plan = FrameGeometry::splitterPlan(
        std::max(0, *m_lowerRowHeight), std::max(0, *m_treeWidth), std::max(0, *m_editorWidth), client);

    // The lower row is served first and the list takes the rest; below, the editor first, then
    // the tree, and the info pane the rest.
    const std::array<uint8_t, 2> rowOrder{1, 0};
    const std::array<uint8_t, 3> columnOrder{1, 0, 2};
    m_rows->SetPriorities(false, rowOrder);
    m_columns->SetPriorities(true, columnOrder);
    m_rows->SetRowInfo(1, plan.lowerRow.wanted, plan.lowerRow.minimum);
    m_columns->SetColumnInfo(0, plan.tree.wanted, plan.tree.minimum);
    m_columns->SetColumnInfo(1, plan.editor.wanted, plan.editor.minimum);
    m_columns->SetColumnInfo(2, plan.info.wanted, plan.info.minimum);
}

QWidget *CMainFrame::pane(Pane which) const
{
    switch (which) {
    case Pane::FileList:
        return m_rows->widget(0);
    case Pane::Tree:
        return m_columns->widget(0);
    case Pane::Editor:
        return m_columns->widget(1);
    case Pane::Info:
        return m_columns->widget(2);
    }
    return nullptr;
}

namespace {

// Where Tab puts the focus in a pane: the pane, or when it takes none, its first child that does.
QWidget *tabTarget(QWidget *pane)
{
    if (pane->focusPolicy() & Qt::TabFocus)
        return pane;
    for (QWidget *widget = pane->nextInFocusChain(); widget && widget != pane;
         widget = widget->nextInFocusChain())
        if (pane->isAncestorOf(widget) && widget->isVisible() && widget->isEnabled() &&
            (widget->focusPolicy() & Qt::TabFocus))
            return widget;
    return nullptr;
}

} // namespace

// The panes in the order they lie: the list above, then the tree, the editor and the info pane
// below it, left to right. Each takes the focus as a whole; a pane that is hidden is passed by.
bool CMainFrame::focusNextPrevChild(bool next)
{
    constexpr Pane kOrder[] = {Pane::FileList, Pane::Tree, Pane::Editor, Pane::Info};
    constexpr int kPanes = int(std::size(kOrder));
    const QWidget *focus = QApplication::focusWidget();
    const std::optional<Pane> holding = paneHolding(focus);
    int at =
        holding ? int(std::find(std::begin(kOrder), std::end(kOrder), *holding) - std::begin(kOrder)) : -1;
    // With the focus in no pane and in no other part of the window (a new window), Tab goes to
    // the list, Shift+Tab to the last pane.
    if (at < 0 && (!focus || focus == this)) {
        at = next ? kPanes - 1 : 0;
    } else if (at < 0) {
        return QMainWindow::focusNextPrevChild(next);
    }
    for (int step = 1; step < kPanes; ++step) {
        QWidget *widget = pane(kOrder[(at + (next ? step : kPanes - step)) % kPanes]);
        if (!widget || !widget->isVisible() || !widget->isEnabled())
            continue;
        if (QWidget *target = tabTarget(widget)) {
            target->setFocus(next ? Qt::TabFocusReason : Qt::BacktabFocusReason);
            return true;
        }
    }
    return QMainWindow::focusNextPrevChild(next);
}

std::optional<CMainFrame::Pane> CMainFrame::paneHolding(const QWidget *widget) const
{
    if (!widget)
        return std::nullopt;
    for (Pane which : {Pane::FileList, Pane::Tree, Pane::Editor, Pane::Info}) {
        const QWidget *holder = pane(which);
        if (holder && (holder == widget || holder->isAncestorOf(widget)))
            return which;
    }
    return std::nullopt;
}

// A command leaves the keyboard where the user has it: after Ctrl+S in the tag editor the next
// key still goes to the editor, not to the list, where F2 would open a file name. An edit open
// in the editor or a list cell is applied first, as leaving it applies it. A window whose focus
// is in no pane gives it to the file list.
void CMainFrame::keepFocusForCommand()
{
    QWidget *focus = QApplication::focusWidget();
    const std::optional<Pane> at = paneHolding(focus);
    if (!at) {
        setFocus(); // passed on to the file list
        return;
    }
    QWidget *holder = pane(*at);
    if ((*at == Pane::Editor || *at == Pane::FileList) && focus != holder)
        holder->setFocus(Qt::OtherFocusReason);
}

QWidget *CMainFrame::replacePane(Pane which, QWidget *widget)
{
    QWidget *old = nullptr;
    if (which == Pane::FileList) {
        old = m_rows->replaceWidget(0, widget);
        // The frame's focus goes on to the list.
        setFocusProxy(widget);
    } else {
        old = m_columns->replaceWidget(int(which) - int(Pane::Tree), widget);
    }
    m_rows->RecalcLayout();
    m_columns->RecalcLayout();
    return old;
}

void CMainFrame::FlashPane(QWidget *target, bool flash)
{
    if (!target)
        return;
    if (target->height() < FrameGeometry::kCollapsedRow) {
        m_rows->SetRowInfo(1, FrameGeometry::kReopenedRow, FrameGeometry::kLowerRowMinimum);
        m_rows->RecalcLayout();
    }
    if (flash)
        m_flash->flash(target);
}

void CMainFrame::bringToFront()
{
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void CMainFrame::openStartFolders()
{
    // A folder given on the command line arrives as a Browse command instead.
    if (m_start == Start::WithFolder)
        return;
    if (FolderBrowser *browser = FolderBrowser::instance())
        browser->browseLocation(*m_startFolders, FolderBrowser::ListMode::Clear);
}

// --- bars and tips

void CMainFrame::createBars()
{
    m_statusBar = new FrameStatusBar(this);
    setStatusBar(m_statusBar);

    FrameCommands::Host host;
    host.execute = [this](uint32_t id) { ExecuteCommand(id); };
    host.refreshStates = [this] { updateCommandStates(); };
    host.needSelection = [this] { return m_menusNeedSelection && commandState().selectionCount == 0; };
    host.caseMode = [this] { return int(*m_caseMode); };
    host.hover = [this](uint32_t id) { onMenuHover(id); };
    host.menusClosed = [this] { onMenusClosed(); };
    m_commands = new FrameCommands(this, std::move(host));
    m_commands->fillMenuBar(menuBar());

    MainToolBar::Host bar;
    bar.actionFor = [this](uint32_t id) { return m_commands->action(id); };
    bar.menuFor = [this](uint32_t id, QWidget *button) { return m_commands->dropDownMenu(id, button); };
    bar.promptFor = [](uint32_t id) { return Strings::text(int(id)); };
    m_toolBar = new MainToolBar(bar, this);
    // Labels in the panes' small 8-point text, so that more buttons fit.
    QFont labels = m_toolBar->font();
    labels.setPointSizeF(8);
    m_toolBar->setFont(labels);
    addToolBar(Qt::TopToolBarArea, m_toolBar);
    LoadToolbarButtons(true);
    // later: the player band, the preset panels and the macro form come here (player, presets).
    SerializeBarState(false);
}

void CMainFrame::createTips()
{
    m_infoTip = new CXInfoTip(this);
    const QPalette tips = QToolTip::palette();
    m_infoTip->setColors(tips.color(QPalette::ToolTipBase), tips.color(QPalette::ToolTipText));
    m_infoTip->setTipFont(QToolTip::font());
    m_infoTip->setLinkCursor(Qt::PointingHandCursor);
    connect(m_infoTip, &CXInfoTip::commandClicked, this, [this](unsigned id) { ExecuteCommand(id); });
    m_trackingTip = new MiscMFC::CToolTipCtrlTracking(this);
    m_trackingTip->setMaxTipWidth(500);
}

void CMainFrame::LoadToolbarButtons(bool load)
{
    if (load) {
        if (m_toolbarButtons->isEmpty())
            ResetToolbarButtons();
        m_toolBar->setButtons(ToolbarButtons::idsToShow(*m_toolbarButtons));
    } else {
        *m_toolbarButtons = m_toolBar->buttons();
    }
}

void CMainFrame::ResetToolbarButtons()
{
    const auto defaults = ToolbarButtons::defaults();
    *m_toolbarButtons = Settings::ULongList(defaults.begin(), defaults.end());
}

void CMainFrame::customizeToolbar()
{
    ToolbarCustomizeDialog dialog(m_toolBar->buttons(), this);
    dialog.exec();
    m_toolBar->setButtons(dialog.ids());
    LoadToolbarButtons(false);
}

void CMainFrame::SerializeBarState(bool save)
{
    const std::unique_ptr<QSettings> profile = AppProfile::open();
    const QString group = QLatin1String(AppProfile::kBarStateGroup);
    const uint32_t toolbarStyle = ToolbarButtons::BandGripperAlways | ToolbarButtons::BandUseChevron;
    if (save) {
        if (profile) {
            profile->beginGroup(group);
            profile->setValue(QStringLiteral("State"), saveState());
            profile->setValue(QStringLiteral("StatusBar"), !m_statusBar->isHidden());
            profile->endGroup();
        }
        ToolbarButtons::Band band{ToolbarButtons::kToolbarBand, m_toolBar->width(), toolbarStyle};
        if (m_toolBar->isHidden())
            band.style |= ToolbarButtons::BandHidden;
        if (toolBarBreak(m_toolBar))
            band.style |= ToolbarButtons::BandBreak;
        *m_bandLayout = ToolbarButtons::formatBands({band});
        return;
    }
    // The stored band layout first; the desktop toolkit's own state, when there is one, places
    // the bars exactly. Widths follow the buttons here, so stored widths are not applied.
    for (const std::optional<ToolbarButtons::Band> &band : ToolbarButtons::parseBands(*m_bandLayout)) {
        if (!band || band->id != ToolbarButtons::kToolbarBand)
            continue; // later: the player band
        const uint32_t style =
            (toolbarStyle & ~(ToolbarButtons::BandBreak | ToolbarButtons::BandHidden)) | band->style;
        m_toolBar->setVisible(!(style & ToolbarButtons::BandHidden));
        if (style & ToolbarButtons::BandBreak)
            insertToolBarBreak(m_toolBar);
    }
    if (profile) {
        profile->beginGroup(group);
        restoreState(profile->value(QStringLiteral("State")).toByteArray());
        m_statusBar->setVisible(profile->value(QStringLiteral("StatusBar"), true).toBool());
        profile->endGroup();
    }
}

// --- status

void CMainFrame::SetStatusText(unsigned stringId, bool sticky)
{
    if (m_statusMessage.set(stringId, sticky))
        m_statusBar->setMessage(stringId ? Strings::text(int(stringId)) : QString());
}

void CMainFrame::UpdateStatusPane(unsigned paneId, bool now)
{
    switch (paneId) {
    case FrameStatusBar::kFilesPane:
        if (now)
            refreshFileCountPane();
        else
            m_fileCountTimer.start(kFileCountDelayMs);
        break;
    case FrameStatusBar::kBusyPane:
        if (now)
            refreshBusyPane();
        else
            m_busyTimer.start(kBusyDelayMs);
        break;
    case FrameStatusBar::kAutoUpdatePane:
        m_statusBar->setAutoUpdateText(Strings::text(StatusTexts::autoUpdateStringId(*m_autoUpdate)));
        break;
    default:
        break;
    }
}

void CMainFrame::refreshFileCountPane()
{
    const MediaServices::Views *views = MediaServices::views();
    m_statusBar->setFileCountText(StatusTexts::fileCount(views ? views->listCount() : 0));
}

void CMainFrame::refreshBusyPane()
{
    // One file in progress for each worker running an action; the files still waiting are not
    // in progress yet.
    const int busy = m_queue ? m_queue->CountBusyWorkers() : 0;
    m_statusBar->setBusyText(StatusTexts::busy(busy));
    // While work is pending the pane watches the queue.
    if (busy != 0)
        m_busyTimer.start(kBusyPollMs);
}

bool CMainFrame::event(QEvent *event)
{
    if (event->type() == QEvent::StatusTip) {
        // Menus show their prompts through the hover rule; the toolbar's buttons through this.
        if (m_commands && !m_commands->isMenuOpen()) {
            const QString tip = static_cast<QStatusTipEvent *>(event)->tip();
            if (tip.isEmpty())
                m_statusBar->endPrompt();
            else
                m_statusBar->showPrompt(tip);
        }
        return true;
    }
    if (event->type() == QEvent::WindowActivate && !m_activatedOnce) {
        m_activatedOnce = true;
        // A new window gives the file list the keyboard, so that its keys work at once; the
        // first Tab goes on from it.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (!paneHolding(QApplication::focusWidget()))
                    setFocus(Qt::ActiveWindowFocusReason); // passed on to the file list
            },
            Qt::QueuedConnection);
    }
    return QMainWindow::event(event);
}

// --- errors

void CMainFrame::ReportError(unsigned stringId, const QString &detail)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(
            this, platform::handOff([this, stringId, detail] { ReportError(stringId, detail); }),
            Qt::QueuedConnection);
        return;
    }
    QString text = Strings::text(int(stringId));
    if (!detail.isEmpty() && ReadWarnings::gathers(stringId)) {
        // Files of a folder read at once: every one's reason is said, in one balloon.
        showGathered(stringId, stringId, text, detail);
        return;
    }
    if (!detail.isEmpty())
        text += QLatin1Char('\n') + detail;
    ShowErrorTip(text, stringId, kWarningTitle);
}

void CMainFrame::saveFailed(MediaServices::SaveFailure kind, const QString &reason)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, platform::handOff([this, kind, reason] { saveFailed(kind, reason); }),
                                  Qt::QueuedConnection);
        return;
    }
    // Each file whose save failed is said with its own reason, under what became of it, in the
    // balloon that gathers the read warnings.
    showGathered(SaveFailures::groupKey(kind), 215, SaveFailures::heading(kind), reason);
}

void CMainFrame::showGathered(unsigned group, unsigned balloonKey, const QString &heading,
                              const QString &detail)
{
    if (QThread::currentThread() != thread() || m_closing)
        return;
    const bool stillShown = !m_readWarningShown.isEmpty() && m_infoTip->currentText() == m_readWarningShown;
    const QString lines = m_readWarnings.add(group, heading, detail, stillShown);
    if (lines.isEmpty())
        return;
    if (stillShown)
        m_infoTip->Hide(true); // the same key again would leave the balloon as it is
    const auto request = CXInfoTip::errorRequest(int(balloonKey), lines, Strings::text(int(kWarningTitle)));
    m_readWarningShown = request.text;
    m_infoTip->Show(request);
}

void CMainFrame::notKept(const QString &sentence)
{
    sayUnkept(sentence, UnkeptNotices::Kind::Value);
}

void CMainFrame::notPutBack(const QString &sentence)
{
    sayUnkept(sentence, UnkeptNotices::Kind::FileNotPutBack);
}

void CMainFrame::sayUnkept(const QString &sentence, UnkeptNotices::Kind kind)
{
    // One queued call shows everything that came before it runs: a run over a long list posts
    // a few, not one a file.
    if (!m_unkept.add(sentence, kind))
        return;
    QMetaObject::invokeMethod(this, platform::handOff([this] {
                                  if (!m_unkeptClock.isValid())
                                      m_unkeptClock.start();
                                  const UnkeptNotices::Line line = m_unkept.take(m_unkeptClock.elapsed());
                                  m_statusBar->setMessage(line.text, line.tip);
                              }),
                              Qt::QueuedConnection);
}

void CMainFrame::ShowErrorTip(const QString &text, unsigned key, unsigned titleId)
{
    // Once the window is going, a balloon would outlive it; the close reports what failed.
    if (QThread::currentThread() != thread() || m_closing)
        return;
    m_infoTip->Show(CXInfoTip::errorRequest(int(key), text, Strings::text(int(titleId))));
}

void CMainFrame::ShowPathProblems(const QString &lines)
{
    if (QThread::currentThread() != thread() || m_closing)
        return;
    constexpr unsigned kPathProblemKey = 212; // the balloon's key for paths
    // The lines of a balloon that still shows stay, the new ones below them.
    if (m_pathProblemsShown.isEmpty() || m_infoTip->currentText() != m_pathProblemsShown)
        m_pathProblemLines.clear();
    const qsizetype before = m_pathProblemLines.size();
    for (const QString &line : lines.split(QLatin1Char('\n')))
        if (!m_pathProblemLines.contains(line))
            m_pathProblemLines << line;
    if (before > 0 && m_pathProblemLines.size() == before)
        return; // all of it shows already
    if (before > 0)
        m_infoTip->Hide(true); // the same key again would leave the balloon as it is
    const auto request = CXInfoTip::errorRequest(
        int(kPathProblemKey), m_pathProblemLines.join(QLatin1Char('\n')), Strings::text(int(kWarningTitle)));
    m_pathProblemsShown = request.text;
    m_infoTip->Show(request);
}

// --- online synchronisation

void CMainFrame::setOnlineSync(std::function<void()> start)
{
    m_startSync = std::move(start);
    if (!m_startSync)
        return;
    if (*m_lastSync == 0)
        m_prompt(QMessageBox::Information, Strings::text(kFirstRunMessage), QMessageBox::Ok);
    const uint64_t now = uint64_t(QDateTime::currentSecsSinceEpoch());
    if (FrameGeometry::isSyncDue(now, *m_lastSync, *m_syncFailures))
        m_syncTimer.start(kSyncDelayMs);
}

void CMainFrame::setQueue(CQueueThread *queue)
{
    m_queue = queue;
    if (m_queue)
        m_queue->SetPanesReady();
}

// --- close

void CMainFrame::closeEvent(QCloseEvent *event)
{
    // A second request (a SIGTERM while the window is already going) finds nothing left to do.
    if (m_closed) {
        event->accept();
        return;
    }
    // The close under way waits for the queue's workers with the events running, or for an
    // answer: a request meanwhile leaves it to end the run.
    if (m_closing || m_asking) {
        event->ignore();
        return;
    }
    // When the session asks for the close while the user's asks, the question goes, the user's
    // close ends, and the close runs again at once, for the session.
    if (!runCloseSequence() && !(m_unattended && runCloseSequence())) {
        event->ignore();
        return;
    }
    m_closed = true;
    event->accept();
    emit closed();
}

void CMainFrame::closeUnattended()
{
    const bool userCloseRuns = m_closing && !m_unattended;
    m_unattended = true;
    // The session's time counts from its request, whatever the close does before it waits.
    startSessionEnd();
    if (m_asking) {
        // Its refusal (Cancel, No) ends the user's close; closeEvent() then closes for the session.
        if (QWidget *question = QApplication::activeModalWidget())
            question->close();
        return;
    }
    if (userCloseRuns) {
        // The user's close is past its questions: the work it let go on gets the session's time
        // from now, and its report, shown or still to come, goes to standard error instead.
        if (QWidget *box = QApplication::activeModalWidget())
            box->close();
        return;
    }
    close();
}

void CMainFrame::startSessionEnd()
{
    if (!m_sessionEnd.isActive())
        m_sessionEnd.start(kSessionWorkMs);
}

bool CMainFrame::runCloseSequence()
{
    const CloseBy by = m_unattended ? CloseBy::Session : CloseBy::User;
    m_asking = true;
    if (m_hooks.conversionsRunning && m_hooks.conversionsRunning()) {
        if (by == CloseBy::User && m_prompt(QMessageBox::Question, QLatin1String(kConversionQuestion),
                                            QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes) {
            m_asking = false;
            return false;
        }
        if (m_hooks.cancelConversions)
            m_hooks.cancelConversions();
    }
    if (!*m_keepStartFolders && m_hooks.openedLocations)
        *m_startFolders = m_hooks.openedLocations();
    *m_lastRunVersion = SettingDefaults::kVersionNumber;
    // The saves the list's questions queue, and the automatic saves the stop queues, run while
    // the window goes: the ones that fail are named once at the end.
    if (m_queue)
        m_queue->BeginNotingFailedSaves();
    // The list asks about files in progress or not saved; the user may keep it, and the window.
    const bool cleared = !m_hooks.clearListForClose || m_hooks.clearListForClose(by);
    m_asking = false;
    if (!cleared || (m_unattended && by == CloseBy::User)) {
        // A session's close that came while the user's asked ends the user's: it runs again,
        // asking nothing.
        if (m_queue)
            m_queue->EndNotingFailedSaves(); // the window stays: their warnings show as usual
        return false;
    }
    m_closing = true;

    WaitCursor wait;
    // A window never shown has no sizes of its own to keep.
    if (isVisible()) {
        savePaneSizes();
        // The window as it is when neither maximised nor minimised: its frame's corner and its
        // inside's size, as placeWindow() takes them.
        const QRect normal = normalGeometry().isValid() ? normalGeometry() : geometry();
        const QPoint corner = normal.topLeft() - (geometry().topLeft() - frameGeometry().topLeft());
        *m_windowRect =
            Settings::Rect{corner.x(), corner.y(), corner.x() + normal.width(), corner.y() + normal.height()};
    }
    if (m_hooks.storeColumnLayout)
        m_hooks.storeColumnLayout();
    SerializeBarState(true);
    if (m_hooks.stopPlayer)
        m_hooks.stopPlayer();
    m_infoTip->Hide(true);
    m_autoSaveTimer.stop();
    m_syncTimer.stop();
    // The workers finish before the panes they refresh go (the frame's owner deletes it after
    // the settings are saved). The window goes first: the work the user let proceed finishes in
    // the background.
    if (m_queue) {
        hide();
        stopQueueAnswering();
        const QStringList failed = m_queue->EndNotingFailedSaves();
        reportUnsavedAtClose(failed);
        if (m_unattended)
            reportUnwrittenEdits(failed);
    }
    return true;
}

// The workers are joined on a thread of their own while this one goes on with its events, so
// that the program never stops answering however long the last saves take: the rows and panes
// the workers refresh meanwhile still exist, and a second close request finds the close under way.
void CMainFrame::stopQueueAnswering()
{
    QEventLoop loop;
    // For the session, what still waits once the time is up is dropped; the files being written
    // are finished whole.
    std::jthread stopper([this, &loop] {
        m_queue->StopThreads();
        QMetaObject::invokeMethod(&loop, platform::handOff([&loop] { loop.quit(); }), Qt::QueuedConnection);
    });
    loop.exec();
    // The loop also ends when the program must end at once (a second SIGTERM drops the work
    // that waits): the join is then short.
}

// One report for every save the close could not do; the close goes on, and those files keep
// their changes unsaved, as the report says. Each file is said with its own reason, under what
// became of it: "not written" only of a file left as it was.
void CMainFrame::reportUnsavedAtClose(const QStringList &paths)
{
    if (paths.isEmpty())
        return;
    std::vector<SaveFailures::File> files;
    for (const QString &path : paths) {
        using MediaServices::SaveFailure;
        SaveFailures::File f;
        f.path = path;
        const CMediaFile *file = CMediaFileMap::instance().Find(path);
        int kind = 0;
        if (file)
            f.reason = file->SaveProblem(&kind);
        f.kind = SaveFailure(kind);
        if (f.reason.isEmpty()) {
            // A save the end stopped before it ran, or one refused before it was tried.
            if (file && file->HasFlag(CMediaFile::FlagTagDamaged)) {
                f.kind = SaveFailure::Damaged;
                f.reason = file->ReadProblem();
            } else if (!QFileInfo::exists(path)) {
                f.kind = SaveFailure::Gone;
                f.reason = QStringLiteral("'%1': the file is no longer there").arg(path);
            } else {
                f.kind = SaveFailure::NotWritten;
                f.reason = QStringLiteral("'%1': the close ended before its save was done").arg(path);
            }
        }
        files.push_back(f);
    }
    qWarning("the changes of %lld file(s) could not be saved at the close:\n%s", qlonglong(paths.size()),
             qPrintable(SaveFailures::logLines(files)));
    if (m_unattended)
        return;
    m_prompt(QMessageBox::Warning, SaveFailures::closeReport(files), QMessageBox::Ok);
}

void CMainFrame::reportUnwrittenEdits(const QStringList &reported)
{
    QStringList paths;
    CMediaFileMap::instance().forEach([&](CMediaFile *file) {
        if (file->HasFlag(CMediaFile::FlagModified) && !reported.contains(file->GetFilePath()))
            paths << file->GetFilePath();
    });
    if (paths.isEmpty())
        return;
    paths.sort();
    std::fprintf(stderr,
                 "plintor: the session ended the program: the edits of %lld file(s) were not written:\n",
                 qlonglong(paths.size()));
    for (const QString &path : paths)
        std::fprintf(stderr, "  %s\n", qPrintable(path));
    std::fflush(stderr);
}

void CMainFrame::savePaneSizes()
{
    const QList<int> columns = m_columns->sizes();
    const QList<int> rows = m_rows->sizes();
    if (columns.size() == 3 && rows.size() == 2) {
        *m_treeWidth = columns[0];
        *m_editorWidth = columns[1];
        *m_lowerRowHeight = rows[1];
    }
}

// --- commands

void CMainFrame::registerOwnCommands()
{
    CommandRouter &r = m_router;
    r.setHandler(Cmd::ShowFolderTree, [this](uint32_t) { FlashPane(pane(Pane::Tree), true); });
    r.setHandler(Cmd::ShowEditor, [this](uint32_t) { FlashPane(pane(Pane::Editor), true); });
    r.setHandler(Cmd::CustomizeToolbar, [this](uint32_t) { customizeToolbar(); });
    r.setHandler(Cmd::ShowToolbar, [this](uint32_t) { m_toolBar->setVisible(m_toolBar->isHidden()); });
    r.setHandler(CommandTable::kViewStatusBar,
                 [this](uint32_t) { m_statusBar->setVisible(m_statusBar->isHidden()); });
    r.setHandler(Cmd::AutoUpdate, [this](uint32_t) {
        toggleSetting(m_autoUpdate);
        UpdateStatusPane(FrameStatusBar::kAutoUpdatePane, true);
        if (m_hooks.redrawStateColumn)
            m_hooks.redrawStateColumn();
    });
    r.setHandler(Cmd::AutoSuggest, [this](uint32_t) {
        toggleSetting(m_autoSuggest);
        CMediaFile::ApplyAutoSuggestToAll();
    });
    r.setHandler(CommandTable::kAppExit, [this](uint32_t) { close(); });
    r.setHandler(CommandTable::kHelpFinder, [](uint32_t) { HelpPages::open(QString()); });

    r.setHandler(
        Cmd::SaveAllModified,
        [this](uint32_t) {
            for (CMediaFile *file : m_hooks.listedFiles()) {
                if (file->HasFlag(CMediaFile::FlagModified) && !file->SaveChanges(false))
                    qWarning("cannot queue the save of %s", qPrintable(file->GetFilePath()));
            }
        },
        [this] { return bool(m_hooks.listedFiles); });
    const auto hasEditor = [this] { return bool(m_hooks.editorSelection); };
    r.setHandler(
        Cmd::Revert,
        [this](uint32_t) {
            confirmThenForSelection(kRevertQuestion, [](CMediaFile *file) {
                file->Reset(false);
                file->UpdateViews();
            });
        },
        hasEditor);
    r.setHandler(
        Cmd::Abort,
        [this](uint32_t) {
            confirmThenForSelection(kAbortQuestion, [this](CMediaFile *file) {
                m_queue->CancelFile(file, false);
                file->UpdateViews();
            });
        },
        hasEditor);

    // The built-in presets run like any preset, so they need the presets layer.
    const auto hasPresets = [this] { return m_presets != nullptr; };
    for (uint32_t id : {32833u, 32834u, 32835u, 32836u}) {
        r.setHandler(
            id,
            [this](uint32_t command) { RunMenuPreset(MakeCasePreset(DynamicMenus::caseModeOf(command))); },
            hasPresets);
    }
    r.setHandler(
        Cmd::CaseDefault, [this](uint32_t) { RunMenuPreset(MakeCasePreset(*m_caseMode)); }, hasPresets);
    r.setHandler(
        Cmd::Delete,
        [this](uint32_t) { RunMenuPreset(DynamicMenus::builtInPreset(DynamicMenus::FlagRecycle)); },
        hasPresets);
    r.setHandler(
        Cmd::StripTag,
        [this](uint32_t) { RunMenuPreset(DynamicMenus::builtInPreset(DynamicMenus::FlagStripTag)); },
        hasPresets);
}

bool CMainFrame::ExecuteCommand(unsigned id)
{
    keepFocusForCommand();
    const Presets::PPtr preset = m_presets ? m_presets->lookup(id) : Presets::PPtr();
    if (preset) {
        m_infoTip->Hide(true);
        RunMenuPreset(preset);
    } else {
        m_router.route(id);
    }
    updateCommandStates();
    return false;
}

QAction *CMainFrame::commandAction(unsigned id) const
{
    return m_commands->action(id);
}

QMenu *CMainFrame::fileListContextMenu() const
{
    return m_commands->contextMenu();
}

QMenu *CMainFrame::dropDownMenu(uint32_t buttonId, QWidget *parent)
{
    return m_commands->dropDownMenu(buttonId, parent);
}

void CMainFrame::setMenuPresets(MenuPresets *presets)
{
    m_presets = presets;
    m_commands->setPresets(presets);
    updateCommandStates();
}

Presets::PPtr CMainFrame::MakeCasePreset(int caseMode)
{
    return DynamicMenus::builtInPreset(DynamicMenus::caseFlags(caseMode));
}

void CMainFrame::RunMenuPreset(const Presets::PPtr &preset)
{
    if (m_presets && preset)
        m_presets->run(preset);
}

CommandRules::State CMainFrame::commandState()
{
    CommandRules::State state;
    if (const MediaServices::Views *views = MediaServices::views()) {
        state.selectionCount = views->selectionCount();
        state.listRows = views->listCount();
    }
    state.queueHoldsFiles = m_queue && m_queue->CountBusy() > 0;
    state.playlistReader = PlaylistReader::instance() != nullptr;
    state.toolbarVisible = !m_toolBar->isHidden();
    state.statusBarVisible = !m_statusBar->isHidden();
    state.autoUpdate = *m_autoUpdate;
    state.autoSuggest = *m_autoSuggest;
    for (const auto &source : m_hooks.stateSources)
        source(state);
    return state;
}

void CMainFrame::updateCommandStates()
{
    const CommandRules::State state = commandState();
    for (auto it = m_commands->actions().cbegin(); it != m_commands->actions().cend(); ++it) {
        const CommandRules::Ui ui = CommandRules::compute(it.key(), state, m_router.isAvailable(it.key()));
        QAction *action = it.value();
        action->setEnabled(ui.enabled);
        if (action->isCheckable())
            action->setChecked(ui.checked);
    }
    // The work-in-progress pane learns of new work here; it then watches the queue itself.
    const bool busyShown = m_statusBar->isPaneShown(FrameStatusBar::kBusyPane);
    if (state.queueHoldsFiles != busyShown && !m_busyTimer.isActive())
        UpdateStatusPane(FrameStatusBar::kBusyPane, false);
}

void CMainFrame::toggleSetting(Settings::Setting<bool> &setting)
{
    *setting = !*setting;
}

void CMainFrame::confirmThenForSelection(const char *question, const std::function<void(CMediaFile *)> &step)
{
    if (m_prompt(QMessageBox::Question, QLatin1String(question), QMessageBox::Ok | QMessageBox::Cancel) !=
        QMessageBox::Ok)
        return;
    for (CMediaFile *file : m_hooks.editorSelection())
        step(file);
}

void CMainFrame::onMenuHover(uint32_t id)
{
    const Presets::PPtr preset =
        m_presets && id >= CommandTable::kFirstPresetId ? m_presets->lookup(id) : Presets::PPtr();
    if (preset) {
        m_statusBar->showPrompt(Presets::StatusLineOf(m_presets->details(preset)));
        // The preview itself passes over the kinds that change no cell.
        if (m_hooks.previewPreset)
            m_hooks.previewPreset(preset);
        const QString confirmation = m_presets->confirmationText(preset);
        if (!confirmation.isEmpty())
            m_infoTip->Show(
                MiscMFC::InfoTipRequest(int(id), confirmation, CXInfoTip::kErrorFlags, kMenuTipTimeoutMs));
        else
            m_infoTip->Hide(true);
        return;
    }
    if (id >= Cmd::TitleCase && id <= Cmd::CaseDefault) {
        // The list shows what the case change would do; the prompt stays as it is.
        if (m_hooks.previewPreset)
            m_hooks.previewPreset(
                MakeCasePreset(id == Cmd::CaseDefault ? int(*m_caseMode) : DynamicMenus::caseModeOf(id)));
        return;
    }
    if (m_hooks.previewPreset)
        m_hooks.previewPreset(Presets::PPtr());
    m_infoTip->Hide(true);
    m_statusBar->showPrompt(id ? Strings::text(int(id)) : QString());
}

void CMainFrame::onMenusClosed()
{
    if (m_hooks.previewPreset)
        m_hooks.previewPreset(Presets::PPtr());
    m_infoTip->Hide(true);
    m_statusBar->endPrompt();
}
