#pragma once

#include "EditorDrop.h"
#include "EditorRows.h"
#include "EditorSelection.h"
#include "EmptyFolderCleanup.h"
#include "media/MediaServices.h"
#include "platform/process/HookTable.h"
#include "settings/CommandIds.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"
#include "views/shared/EditorCommit.h"
#include "views/shared/EditorLink.h"
#include "views/shared/FieldCommandMenu.h"
#include "views/shared/FileOperations.h"

#include <QElapsedTimer>
#include <QFont>
#include <QHash>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

class CMediaFile;
class QLineEdit;
class QListView;
class QMenu;
class QMimeData;
class QPlainTextEdit;
class QStringListModel;
namespace MiscMFC {
class CDlgToolBar;
class CToolTipCtrlTracking;
} // namespace MiscMFC

// The tag editor pane: the basic attributes of the files selected in the file list as ten
// rounded rows (seven attribute boxes, the rename box, the Update and Macro buttons), each
// showing the value the files share or an expression that keeps each file's own. A row is
// edited in place, and the typed text is committed as a dynamic expression evaluated for
// every selected file; Update accepts suggestions and queues the saves. The pane keeps the
// selection (EditorSelection), the rows' texts and flags (EditorRows) and commits through
// EditorCommit; it translates mouse and keys, paints, and refreshes itself on coalescing
// timers. It serves the file list's questions (EditorLink) from its creation. It also runs the
// commands on the selected files as wholes (copy, move, delete, rename by expression, undo,
// track numbering) and on one attribute of them (its menu, the clipboard, drags between rows),
// and cleans up folders that moves leave empty (MediaServices::Folders). One instance,
// reachable through instance(); UI thread only, except the EditorLink questions and
// folderLeft.
class CViewEdit final : public QWidget, public EditorLink, public MediaServices::Folders {
    Q_OBJECT
public:
    // What the pane asks of features built elsewhere; a hook left empty means the feature is
    // not there (its menu items are disabled, its key does nothing). The pane fills its dialogs'
    // hooks itself; tests put their own in their place.
    struct Hooks {
        // Rip CD (Cmd::RipCd) for the selection, when Update meets audio-CD tracks.
        std::function<void()> ripSelection;
        // The info pane refreshes its summary of the selection (the collected bits).
        std::function<void(uint8_t bits)> refreshInfoPane;
        // The Expression Editor on an attribute's text (mode 0 an expression, 1 a parse pattern);
        // true on OK with the expression in `text`. Without one, a text prompt asks.
        std::function<bool(int attribute, QString &text, int mode)> expressionEditor;
        // The rename preview of several files; true to go ahead. The preview dialog.
        std::function<bool(const QString &expression, const std::vector<CMediaFile *> &files)> renamePreview;
        // The menu of a toolbar drop-down (rename presets, macros), owned by `parent`.
        std::function<QMenu *(uint32_t buttonId, QWidget *parent)> commandMenu;
        // Brings the editor (false) or the info pane (true) forward, drawing attention to it with
        // `flash`.
        std::function<void(bool infoPane, bool flash)> flashPane;
        // The info pane shows the row of an attribute beyond the editor's and opens it.
        std::function<void(int attribute)> showField;
        // The info pane shows its Picture page and gives the picture (PNG bytes) to the selection.
        std::function<void(const QByteArray &png)> importPicture;
        // Enumerate Tracks' dialog on its fields; true on OK.
        std::function<bool(QString &format, int &start, bool &makeDefault)> enumerateDialog;
        // The questions of Copy To, Move To and delete. Without them dialogs ask.
        FileOperations::Prompts *filePrompts = nullptr;
        // Go to Folder and Properties: the desktop's file manager shows a file or its properties.
        std::function<void(const QString &path, bool properties)> showInFileManager;
        // F1 in the pane: the help page on the tag editor.
        std::function<void()> openHelp;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            // One entry a line, so that a new member's entry merges as a line of its own.
            // clang-format off
            return list<Hooks>(
                required("ripSelection", &Hooks::ripSelection),
                required("refreshInfoPane", &Hooks::refreshInfoPane),
                required("expressionEditor", &Hooks::expressionEditor),
                required("renamePreview", &Hooks::renamePreview),
                required("commandMenu", &Hooks::commandMenu),
                required("flashPane", &Hooks::flashPane),
                required("showField", &Hooks::showField),
                required("importPicture", &Hooks::importPicture),
                required("enumerateDialog", &Hooks::enumerateDialog),
                optional("filePrompts", &Hooks::filePrompts),
                required("showInFileManager", &Hooks::showInFileManager),
                required("openHelp", &Hooks::openHelp));
            // clang-format on
        }
    };

    // Timers' periods: a burst of changes refreshes the rows and the info pane once.
    static constexpr int kRowsRefreshMs = 250;
    // Selections of more files are recomputed in steps of this many milliseconds, so that the
    // UI thread is never held for long.
    static constexpr size_t kRowsInStepsFrom = 2000;
    static constexpr double kRowsStepMs = 8;
    static constexpr int kInfoRefreshMs = 300;
    static constexpr int kMenuReopenMs = 500;
    // Edit tool bar and drop-down list.
    static constexpr unsigned kEditId = SettingIds::PlayerShuffle.id;
    static constexpr unsigned kDropListId = SettingIds::PlayerRepeat.id;
    static constexpr int kDropListHeight = 80;
    // Status-bar texts: over the rows, while a row is edited, while the rename row is edited.
    static constexpr int kStatusFieldHelp = 130;
    static constexpr int kStatusEditHelp = 136;
    static constexpr int kStatusRenameHelp = 178;
    // Drops: a text from elsewhere, a row of this pane.
    static constexpr int kStatusDropText = 182;
    static constexpr int kStatusDropRow = 183;
    // Folders left by moves are cleaned together, 10 s after the last one.
    static constexpr int kCleanupDelayMs = 10000;
    // Longer row texts are not dragged.
    static constexpr int kMaxDragText = 2000;

    explicit CViewEdit(const Settings::RootPtr &settings = Settings::GetSettings(),
                       QWidget *parent = nullptr);
    ~CViewEdit() override;

    static CViewEdit *instance();
    Hooks &hooks() { return m_hooks; }

    // --- the selection
    void AddToSelection(CMediaFile *file);
    bool RemoveFromSelection(CMediaFile *file);
    const EditorSelection &selection() const { return m_Selection; }
    bool IsRowDisabled(int attribute) const { return m_rows.IsRowDisabled(attribute); }
    void ScheduleRefresh();
    void RefreshInfoPane(bool now, uint8_t bits);
    void UpdateFiles();
    void TogglePin();
    // --- whole files (ViewEditFiles.cpp)
    // 1 move, 2 copy, 3 delete (to the trash); an empty folder asks for one. False when nothing
    // was done.
    bool CopyMoveTo(int operation, const QString &folder = QString());
    void DeleteEmptyFolders(const QString &folder, bool now);
    void RenameSelection(const QString &expression);
    void RevertField(int attribute);
    void EnumerateTracks(bool withDialog);
    void GoToFile();
    void ShowProperties();

    // --- attribute commands (ViewEditCommands.cpp)
    // What the attribute's menu depends on now; `clicked` is a file-list cell's text.
    FieldCommandMenu::Input fieldMenuInput(int attribute, const std::optional<QString> &clicked) const;
    void AppendFieldCommands(QMenu *menu, int attribute, uint32_t idBase,
                             const std::optional<QString> &clicked);
    void ShowFieldMenu(int attribute, const QPoint &screenPoint);
    // Runs a command of the attribute menu (ids Cmd::FieldEnumerate to Cmd::FieldCopyLines; others are
    // ignored).
    void OnFieldCommand(uint32_t command, int attribute, const std::optional<QString> &text = std::nullopt);
    bool CopyFieldToClipboard(int attribute, bool multipleLines);
    void PasteLines(int attribute);
    void PolishField(int attribute);
    void CopyFieldToField(int target, int source, bool swap);
    void PastePicture();
    // A picture on the clipboard, files selected and the info pane able to take it.
    bool canPastePicture() const;
    // Drags a row's common text to another row or elsewhere; true when the pointer left the row.
    bool DragFieldText(int row);
    // What a drag of the row carries: its common text, and the row marked as this pane's.
    QMimeData *rowDragData(int row) const;

    // --- the rows
    EditorRows &rows() { return m_rows; }
    void RecomputeRows(bool now);
    void dropRowsInSteps();
    QString GetRowText(int attribute, bool *differs = nullptr);

    // --- editing
    void BeginFieldEdit(int row);
    void EndFieldEdit(bool apply);
    // Sets what `text` yields for every selected file; true when the text named no attribute.
    bool SetFieldValue(int attribute, const QString &text);
    void EditInExpressionEditor();
    void ShowDropList(int row, bool show);
    bool ShowSuggestionMenu(int row, const QPoint &screenPoint, int width, QString &text,
                            CMediaFile *file = nullptr);
    // The in-place edit's text.
    QString editText() const;

    // EditorLink
    void addToSelection(CMediaFile *file) override { AddToSelection(file); }
    bool removeFromSelection(CMediaFile *file) override { return RemoveFromSelection(file); }
    int selectionCount() const override { return m_Selection.count(); }
    int selectionOrderOf(const CMediaFile *file) const override { return m_Selection.orderOf(file); }
    void refreshEditor(CMediaFile *file) override;
    void renamedFileGone(const QString &path, const QString &original) override;
    std::vector<CMediaFile *> selectedFiles() const override { return m_Selection.files(); }
    CMediaFile *firstSelected() const override { return m_Selection.GetFirstSelected(); }
    uint32_t selectedTagKinds() const override { return m_Selection.tagKindUnion(); }
    bool selectionHasVirtualFiles() const override { return m_Selection.hasVirtualFiles(); }
    bool anySelectedHas(uint32_t mask) const override { return m_Selection.TestSelectionFlags(mask, false); }
    QString rowText(int attribute) override { return GetRowText(attribute); }
    bool hasRowText(int attribute) const override { return m_rows.hasCachedText(attribute); }
    void keepRowText(int attribute, bool common, const QString &text) override
    {
        m_rows.cacheRowText(attribute, common, text);
    }
    void setFieldValue(int attribute, const QString &text) override { SetFieldValue(attribute, text); }
    void revertField(int attribute) override { RevertField(attribute); }
    void showFieldMenu(int attribute, const QPoint &screenPoint) override { ShowFieldMenu(attribute, screenPoint); }
    void appendFieldCommands(QMenu *menu, int attribute, uint32_t idBase,
                             const std::optional<QString> &clicked) override
    {
        AppendFieldCommands(menu, attribute, idBase, clicked);
    }
    void runFieldCommand(uint32_t command, int attribute, const std::optional<QString> &text) override
    {
        OnFieldCommand(command, attribute, text);
    }
    bool showSuggestionMenu(int attribute, const QPoint &screenPoint, int width, QString &text,
                            CMediaFile *file) override
    {
        return ShowSuggestionMenu(attribute, screenPoint, width, text, file);
    }
    void scheduleRefresh() override { ScheduleRefresh(); }

    // MediaServices::Folders
    void folderLeft(const QString &folder) override;

    class CDlgEnumTracks;

signals:
    // A status-bar prompt; an empty text ends it.
    void statusPrompt(const QString &text);
    // A message for the status bar (why an edit was not taken).
    void statusText(const QString &text);

protected:
    bool event(QEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    bool openByKey(QKeyEvent *key);
    // Undo Rename of one file, on any thread: the file goes back through the queue, as its rename
    // did; one that another program deleted or moved away meanwhile is said not put back.
    static void putBack(CMediaFile *file);
    static void sayNotPutBack(const QString &path, const QString &original);
    int currentRow() const;
    void createEditControls();
    void createToolBar();
    void showPrompt(const QString &text);
    QRect rowArea(int row) const;

    // Mouse.
    void pressOnRow(int row, PaneButton::HitPart part, const QPoint &pos);
    void pressOnArrow(int row);
    void pressOnButton(int row);
    void dragSelectTo(const QPoint &pos);
    void showCommandMenu(uint32_t buttonId, int row);
    void showTrackMenu();
    bool openExpressionEditor(int attribute, QString &text, int mode);
    void parseAttribute(int attribute);
    FileOperations::Prompts &filePrompts();
    // The hooks of the pane's own dialogs, and the file manager's.
    void fillDialogHooks();
    int ownDraggedRow(const QMimeData *data) const;
    bool dropTargetFor(const QDropEvent *event, int *row, EditorDrop::Effect *effect) const;
    void endDropPreview();

    // Editing (ViewEditEditing.cpp).
    bool handleEditKey(QKeyEvent *key);
    static bool isEditKey(const QKeyEvent *key);
    void tabToNextRow();
    void moveInDropList(int step);
    void moveListSelection(int key);
    void onCommand(unsigned id);
    void onFieldTextChanged(const QString &text);
    void onDropListClick(const QModelIndex &index);
    void insertAttribute();
    void showAppliedText(int attribute, const QString &text);
    // Runs the reading of values a committed expression needs on a worker, behind the progress
    // dialog; no new edit begins meanwhile, so that the values are set in the order typed.
    bool readAside(const std::function<void(std::stop_token)> &work);
    void setEditText(const QString &text);
    bool editSelectionEmptyAtStart() const;

    Hooks m_hooks;
    EditorSelection m_Selection;
    EditorRows m_rows;
    Settings::Setting<QStringList> m_recentExpressions{SettingIds::RecentExpressions};
    Settings::Setting<QStringList> m_recentPatterns{SettingIds::RecentParsePatterns};
    Settings::Setting<QStringList> m_recentFolders{SettingIds::RecentFolders};
    Settings::Setting<QString> m_renameExpression{SettingIds::RenameExpression};
    Settings::Setting<uint32_t> m_emptyFolderFiles{SettingIds::EmptyFolderFiles};
    Settings::Setting<QString> m_emptyFolderTypes{SettingIds::EmptyFolderTypes};
    Settings::Setting<QString> m_enumFormat{SettingIds::EnumFormat};
    Settings::Setting<QString> m_enumDefaultFormat{SettingIds::EnumDefaultFormat};

    QLineEdit *m_singleEdit = nullptr;
    QPlainTextEdit *m_multiEdit = nullptr;
    QWidget *m_activeEdit = nullptr;
    QListView *m_dropList = nullptr;
    QStringListModel *m_dropModel = nullptr;
    MiscMFC::CDlgToolBar *m_toolBar = nullptr;
    MiscMFC::CToolTipCtrlTracking *m_tip = nullptr;
    int m_editedRow = -1;
    int m_currentRow = -1; // the row the keyboard opens (the last one opened)
    // Renamed files that left the list, gone, since the last Undo Rename: {path, original path}.
    QList<QPair<QString, QString>> m_goneRenames;
    bool m_dropListShown = false;
    QString m_startText;

    // A press on a field box waits: a release opens the edit with all text selected, a drag
    // opens it and selects from the press point.
    int m_pressRow = -1;
    QPoint m_pressPos;
    bool m_dragSelecting = false;
    int m_dragAnchor = 0;

    QTimer m_rowsTimer{this}; // rows recomputed 250 ms after the last change
    QTimer m_rowsStepTimer{this}; // the steps of a large selection's recompute, between other events
    QTimer m_infoTimer; // info pane refreshed 300 ms after the last change
    uint8_t m_infoBits = 0;
    std::atomic<bool> m_refreshPosted{false}; // a refresh from a worker waits in the event queue
    QTimer m_workerRefreshTimer;              // gathers the workers' refreshes for a moment
    QElapsedTimer m_sinceMenuClosed;
    QHash<uint32_t, QMenu *> m_commandMenus; // made once each, children of the pane
    QString m_prompt;

    EmptyFolderCleanup m_cleanup;
    QTimer m_cleanupTimer;
    bool m_cleaningUp = false; // a clean-up runs on a worker
    bool m_readingAside = false; // a committed expression's values are read on a worker
    std::unique_ptr<FileOperations::Prompts> m_ownPrompts;
    Settings::RootPtr m_settingsRoot;
    int m_dragStartRow = -1;   // a press with Shift, Ctrl or Alt: the row dragged once left
    int m_dropRow = -1;        // the row a drag is over
    bool m_flashEditor = true; // the first Edit command draws attention to the pane it opens
    bool m_flashInfo = true;
    // Whether the clipboard holds a picture, kept as it changes: the command states ask often,
    // and asking the desktop's clipboard is a round trip to its owner.
    bool m_clipboardHasImage = false;

    QFont m_labelFont;
    QFont m_valueFont;
};
