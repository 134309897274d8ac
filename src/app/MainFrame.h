#pragma once

#include "CommandRouter.h"
#include "CommandRules.h"
#include "ReadWarnings.h"
#include "SaveFailures.h"
#include "StatusTexts.h"
#include "UnkeptNotices.h"
#include "media/MediaServices.h"
#include "platform/process/HookTable.h"
#include "settings/Preset.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <QElapsedTimer>
#include <QMainWindow>
#include <QMessageBox>
#include <QTimer>

#include <functional>
#include <optional>
#include <vector>

class CMediaFile;
class CQueueThread;
class CSplitterWndEx;
class CXInfoTip;
class FrameCommands;
class FrameStatusBar;
class MainToolBar;
class MenuPresets;
class PaneFlash;
class QMenu;
namespace MiscMFC {
class CToolTipCtrlTracking;
}

// The main window: the four panes in two splitters (file list above; folder tree, tag editor
// and info pane below) sized from and back to the settings, the toolbar, the status panes, the
// menus and the command dispatcher, the timers, the error balloon every thread reports through,
// and the ordered close. It wires the features together; each feature's behaviour lives in its
// own classes, which register their commands, state and close steps here when they exist.
// Until a pane exists its slot holds a placeholder. UI thread only, except ReportError.
class CMainFrame final : public QMainWindow, public MediaServices::Errors {
    Q_OBJECT
public:
    enum class Start { Normal, WithFolder };
    enum class Pane { FileList, Tree, Editor, Info };
    // Who closes the window: a user, who can be asked, or the session (a logout's SIGTERM), which
    // no one may be there to answer for.
    enum class CloseBy { User, Session };

    static constexpr int kStartFoldersDelayMs = 500;
    static constexpr int kAutoSaveTickMs = 60000;
    static constexpr int kSyncDelayMs = 3000;
    static constexpr int kFileCountDelayMs = 500;
    static constexpr int kBusyDelayMs = 100;
    static constexpr int kBusyPollMs = 1000;
    static constexpr int kStateRefreshMs = 300;
    static constexpr unsigned kWarningTitle = 145;
    static constexpr int kMenuTipTimeoutMs = 20000;
    // How long a close for the session lets the queued work go on before what still waits is
    // dropped: a session ending waits a few seconds at most before it kills the program.
    static constexpr int kSessionWorkMs = 3000;

    // What the frame asks of features built elsewhere. Each feature sets its part when it is
    // created; a part left empty means the feature is not there.
    struct Hooks {
        // The converter: are files being converted, and cancel them all (waiting for the end).
        std::function<bool()> conversionsRunning;
        std::function<void()> cancelConversions;
        // The file list: the location text of its open folders; clearing it at close with its
        // questions, none for the session (false: the user keeps the list); storing its column
        // layout; its files.
        std::function<QString()> openedLocations;
        std::function<bool(CloseBy)> clearListForClose;
        std::function<void()> storeColumnLayout;
        std::function<QList<CMediaFile *>()> listedFiles;
        std::function<void()> redrawStateColumn;
        // The tag editor's selection.
        std::function<QList<CMediaFile *>()> editorSelection;
        // The player.
        std::function<void()> stopPlayer;
        // The list's preview of a preset under the menu cursor; a null preset stops it.
        std::function<void(const Presets::PPtr &)> previewPreset;
        // Each adds what it knows to the state the command rules decide from.
        std::vector<std::function<void(CommandRules::State &)>> stateSources;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            // One entry a line, so that a new member's entry merges as a line of its own.
            // clang-format off
            return list<Hooks>(
                required("conversionsRunning", &Hooks::conversionsRunning),
                required("cancelConversions", &Hooks::cancelConversions),
                required("openedLocations", &Hooks::openedLocations),
                required("clearListForClose", &Hooks::clearListForClose),
                required("storeColumnLayout", &Hooks::storeColumnLayout),
                required("listedFiles", &Hooks::listedFiles),
                required("redrawStateColumn", &Hooks::redrawStateColumn),
                required("editorSelection", &Hooks::editorSelection),
                required("stopPlayer", &Hooks::stopPlayer),
                required("previewPreset", &Hooks::previewPreset),
                required("stateSources", &Hooks::stateSources));
            // clang-format on
        }
    };
    using Prompt = std::function<QMessageBox::StandardButton(QMessageBox::Icon, const QString &text,
                                                             QMessageBox::StandardButtons buttons)>;

    CMainFrame(const Settings::RootPtr &settings, Start start, QWidget *parent = nullptr);
    ~CMainFrame() override;

    // Shows the window in front of the others, restored when it was minimised. The desktop may
    // only mark it as wanting attention instead.
    void bringToFront();

    // --- commands
    // Runs a command of a menu, a button, an accelerator or a pane; false always, as panes
    // expect (the call says nothing of whether the command ran).
    bool ExecuteCommand(unsigned id);
    CommandRouter &commands() { return m_router; }
    QAction *commandAction(unsigned id) const;
    QMenu *fileListContextMenu() const;
    // The menu a drop-down button of that id opens (rename presets, macros, ...), owned by `parent`.
    QMenu *dropDownMenu(uint32_t buttonId, QWidget *parent);
    // Applies the command rules to every action and button.
    void updateCommandStates();
    CommandRules::State commandState();
    void setMenuPresets(MenuPresets *presets);
    MenuPresets *menuPresets() const { return m_presets; }
    // The folder tree lifts the selection gate while its own menu is open.
    void setMenusNeedSelection(bool need) { m_menusNeedSelection = need; }
    static Presets::PPtr MakeCasePreset(int caseMode);
    void RunMenuPreset(const Presets::PPtr &preset);

    // --- status bar
    void SetStatusText(unsigned stringId, bool sticky = false);
    const StatusMessage &statusMessage() const { return m_statusMessage; }
    // Refreshes pane 167 (files), 168 (work in progress) or 198 (Auto-Update); with `now`
    // false a burst of calls costs one refresh a moment later.
    void UpdateStatusPane(unsigned paneId, bool now);
    FrameStatusBar *frameStatusBar() const { return m_statusBar; }

    // --- errors
    // Any thread: the text of the string id in the warning balloon, on the UI thread, with the
    // failed operation's own reason (when given) on a line below it.
    void ReportError(unsigned stringId, const QString &detail = QString());
    void ShowErrorTip(const QString &text, unsigned key, unsigned titleId);
    // A path that could not be opened, listed or shown (a line each): the start folder, the
    // listing and the folder tree all say theirs in one warning balloon, so one that speaks while
    // another's lines still show adds its lines below them instead of taking their place.
    void ShowPathProblems(const QString &lines);
    void report(int stringId, const QString &detail) override { ReportError(unsigned(stringId), detail); }
    // Any thread: a value a file did not keep, said in the status bar with the rest of its batch.
    void notKept(const QString &sentence) override;
    void notPutBack(const QString &sentence) override;
    void saveFailed(MediaServices::SaveFailure kind, const QString &reason) override;
    CXInfoTip *infoTip() const { return m_infoTip; }

    // --- toolbar and bars
    // Builds the toolbar from setting 2004 (true) or stores its buttons there (false).
    void LoadToolbarButtons(bool load);
    void ResetToolbarButtons();
    void SerializeBarState(bool save);
    void customizeToolbar();

    // --- panes
    QWidget *pane(Pane which) const;
    // The pane that holds `widget` (a pane's own widget or one inside it); none for other widgets.
    std::optional<Pane> paneHolding(const QWidget *widget) const;
    // Puts a pane in its slot (the frame takes it) and returns the widget it replaces, which
    // the caller deletes.
    QWidget *replacePane(Pane which, QWidget *widget);
    void FlashPane(QWidget *pane, bool flash);

    // --- wiring
    Hooks &hooks() { return m_hooks; }
    // How the frame asks the user; the constructor sets a message box over the frame.
    void setPrompt(Prompt prompt) { m_prompt = std::move(prompt); }
    // The action queue the frame watches and stops (the start-up passes the program's); it
    // takes work from here on.
    void setQueue(CQueueThread *queue);
    CQueueThread *queue() const { return m_queue; }
    // The online synchronisation registers itself: on a first run the user is told first, and
    // it starts a few seconds later when due.
    void setOnlineSync(std::function<void()> start);

    // --- close
    // A close the session asked for (SIGTERM): as close(), but it asks nothing (a question of a
    // close already open goes), lets the queued work go on for kSessionWorkMs at most, and says
    // what went wrong and which files keep edits not written on standard error only, since no
    // one may be there to dismiss a message.
    void closeUnattended();
    bool hasClosed() const { return m_closed; }

signals:
    // The close sequence ran to its end and the window goes: the program's run is over.
    void closed();

protected:
    void closeEvent(QCloseEvent *event) override;
    bool event(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    // Tab and Shift+Tab from inside a pane go to the next or the previous pane.
    bool focusNextPrevChild(bool next) override;

private:
    void createClientArea();
    void createBars();
    void createTips();
    void createTimers();
    void registerOwnCommands();
    void placeWindow();
    int clientWidth() const;
    void openStartFolders();
    bool runCloseSequence();
    void keepFocusForCommand();
    // Gives the queued work kSessionWorkMs from now, then drops what still waits.
    void startSessionEnd();
    void reportUnsavedAtClose(const QStringList &paths);
    // Adds `detail` under `heading` in the one balloon that gathers reasons of files (group: the
    // part it goes in), and shows that balloon.
    void showGathered(unsigned group, unsigned balloonKey, const QString &heading, const QString &detail);
    void reportUnwrittenEdits(const QStringList &reported);
    void stopQueueAnswering();
    void savePaneSizes();
    void onMenuHover(uint32_t id);
    void onMenusClosed();
    void toggleSetting(Settings::Setting<bool> &setting);
    void confirmThenForSelection(const char *question, const std::function<void(CMediaFile *)> &step);
    void refreshBusyPane();
    void refreshFileCountPane();

    Settings::RootPtr m_settings;
    Settings::Setting<QString> m_startFolders{SettingIds::StartFolders};
    Settings::Setting<bool> m_autoUpdate{SettingIds::AutoUpdate};
    Settings::Setting<bool> m_autoSuggest{SettingIds::AutoSuggest};
    Settings::Setting<bool> m_keepStartFolders{SettingIds::KeepStartFolders};
    Settings::Setting<uint8_t> m_caseMode{SettingIds::CaseMode};
    Settings::Setting<uint32_t> m_lastRunVersion{SettingIds::LastRunVersion};
    Settings::Setting<int32_t> m_lowerRowHeight{SettingIds::LowerRowHeight};
    Settings::Setting<int32_t> m_treeWidth{SettingIds::TreeWidth};
    Settings::Setting<int32_t> m_editorWidth{SettingIds::EditorWidth};
    Settings::Setting<Settings::ULongList> m_toolbarButtons{SettingIds::ToolbarButtons};
    Settings::Setting<Settings::Rect> m_windowRect{SettingIds::WindowRect};
    Settings::Setting<QString> m_bandLayout{SettingIds::BandLayout};
    Settings::Setting<uint64_t> m_lastSync{SettingIds::LastSync};
    Settings::Setting<int32_t> m_syncFailures{SettingIds::SyncFailures};

    const Start m_start;
    Hooks m_hooks;
    Prompt m_prompt;
    CommandRouter m_router;
    CQueueThread *m_queue = nullptr;
    CSplitterWndEx *m_rows = nullptr;
    CSplitterWndEx *m_columns = nullptr;
    FrameCommands *m_commands = nullptr;
    FrameStatusBar *m_statusBar = nullptr;
    MainToolBar *m_toolBar = nullptr;
    CXInfoTip *m_infoTip = nullptr;
    MiscMFC::CToolTipCtrlTracking *m_trackingTip = nullptr;
    PaneFlash *m_flash = nullptr;
    MenuPresets *m_presets = nullptr;
    StatusMessage m_statusMessage;
    void sayUnkept(const QString &sentence, UnkeptNotices::Kind kind);
    UnkeptNotices m_unkept;
    QElapsedTimer m_unkeptClock;
    bool m_menusNeedSelection = true;
    QString m_pathProblemsShown;    // the balloon's text as ShowPathProblems last showed it
    QStringList m_pathProblemLines; // and its lines
    ReadWarnings m_readWarnings;
    QString m_readWarningShown;   // the balloon's text as the last read warning showed it
    bool m_activatedOnce = false; // the window has been active: no longer new
    bool m_asking = false;        // a question of the close is open
    bool m_closing = false;       // past the point where the user may keep the window
    bool m_closed = false;        // the close sequence has run to its end
    bool m_unattended = false;    // the close runs for the session, not for a user
    QTimer m_sessionEnd;          // the session's time for the work still queued
    QTimer m_autoSaveTimer;
    QTimer m_fileCountTimer;
    QTimer m_busyTimer;
    QTimer m_stateTimer;
    QTimer m_syncTimer;
    std::function<void()> m_startSync;
};
