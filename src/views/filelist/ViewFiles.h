#pragma once

#include "AutoScrollSpeed.h"
#include "DragSelectSweep.h"
#include "FileListFiller.h"
#include "FileListRemoval.h"
#include "GestureClassifier.h"
#include "ListDrop.h"
#include "platform/process/HookTable.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"
#include "uikit/FolderBrowser.h"
#include "views/shared/ListLink.h"

#include <QTableView>

#include <QLineEdit>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>
#include <optional>
#include <unordered_set>

class CChangePreview;
class CMediaFile;
class CQueueThread;
class ColumnLayout;
class FileListChanges;
class FileListDelegate;
class FileListHeader;
class FileListModel;
class FileListPreview;
class FileListSelection;
class QAction;
class QLabel;
class QMenu;
class OpenedFolders;
class RemovalQuestions;

// What the file list works with that tests replace: who answers its removal questions (null:
// message boxes of its own) and the clock of its gestures in milliseconds (empty: the steady
// clock).
struct FileListWiring {
    RemovalQuestions *questions = nullptr;
    GestureClassifier::Clock clock;
};

// The file list pane: one row per listed media file, one column per chosen attribute. The pane
// is thin: the rows live in FileListModel, the columns in ColumnLayout, filling in
// FileListFiller, selection in FileListSelection and removal in FileListRemoval; the pane wires
// them to the list control, and reports its window title, status texts and file count by
// signals the main frame connects. It serves the media layer's questions about the list
// (FileListServices) from its creation, the other panes' (ListLink), and the folder browsing of
// the application (FolderBrowser). One instance, reachable through instance(); UI thread only, except
// RemoveFile.
class DroppedPictureRead;
class CViewFiles final : public QTableView, public FolderBrowser, public ListLink {
    Q_OBJECT
public:
    using Wiring = FileListWiring;
    explicit CViewFiles(const Settings::RootPtr &settings = Settings::GetSettings(),
                        QWidget *parent = nullptr, Wiring wiring = {});
    ~CViewFiles() override;

    static CViewFiles *instance();

    FileListModel &fileModel() const { return *m_model; }
    // What a change would do, shown in the cells before it is made.
    CChangePreview &changePreview() const;
    // The queue the list pauses while it fills and asks before it lets files go (the start-up
    // passes the program's).
    void setQueue(CQueueThread *queue);
    // Whether the list's filling and removals run their work on that queue.
    bool runsOn(const CQueueThread *queue) const;

    // --- columns (settings 3002 and 3001)
    int ColumnOfField(int field) const;
    uint8_t FieldOfColumn(int column) const;
    void ResetColumnsToDefault();
    void RebuildColumns();
    void SaveColumnLayout();
    ColumnLayout &columnLayout() { return *m_layout; }
    bool ToggleColumn(int field);

    // --- sorting: a click on a column sorts ascending, a further click on it reverses
    void SortByColumn(int column);
    int SortAttribute() const { return m_sortAttribute; }

    // --- rows
    // Redraws one cell (the change preview marks cells this way).
    void InvalidateCell(int row, int column);
    // Redraws the shown cells of the first column showing the attribute, on every row or on the
    // selected rows only.
    void InvalidateFieldColumn(int field, bool selectedOnly);
    CMediaFile *GetItemFile(int row) const;
    int FindRowOfPath(const QString &path) const;

    // ListLink
    QWidget *listWidget() override { return this; }
    int listedCount() const override;
    CMediaFile *listedFile(int row) const override { return GetItemFile(row); }
    void toggleColumn(int attribute) override { ToggleColumn(attribute); }
    void selectSameValue(int attribute, const QString &value) override { SelectSameValue(attribute, value, 0); }
    void openFolders(const QStringList &folders, bool withSubfolders) override
    {
        OpenFolders(folders, withSubfolders);
    }
    bool removeFolderFiles(const QString &folder, bool withSubfolders) override;
    bool clearList() override { return ClearList(); }
    QStringList listedFolders() const override { return openedFolders(); }
    bool isFolderOpened(const QString &folder) const override { return IsFolderOpened(folder); }
    void folderMoved(const QString &from, const QString &to) override { OnFolderRenamed(from, to); }
    QMetaObject::Connection whenFoldersChange(QObject *context, std::function<void()> changed) override;

    // --- filling
    // Lists one folder or several joined by "|"; false when the scan was aborted.
    bool OpenFolder(const QString &location, bool recursive);
    bool OpenFolders(const QStringList &folders, bool recursive);
    // With SkipReading a new file's details and tags are left to the caller (read off the
    // window's thread).
    CMediaFile *AddFile(const QString &path, int position = -1,
                        FileListFiller::AddMode mode = FileListFiller::AddMode::ReadTags);
    void AddFilesDialog();
    void ImportPlaylist();
    // The file types those two dialogs offer: playlists only while a playlist reader is
    // registered (Import Playlists then offers none, and its command is disabled).
    static QStringList addFilesFilters();
    static QStringList importPlaylistFilters();
    // What the two dialogs do with the chosen files.
    void AddChosenPaths(const QStringList &paths);
    void ImportPlaylists(const QStringList &paths);
    QString GetOpenedPaths(const QString &focus, bool useFirstName) const;
    void UpdateTitle(const QString &text);
    bool IsFolderOpened(const QString &folder) const;
    // Opened by a listing of a folder with its sub-folders: a folder made inside it belongs to
    // the list too.
    bool IsFolderOpenedWithSubfolders(const QString &folder) const;
    const QStringList &openedFolders() const;
    // A folder that went away on disk: it is no longer opened.
    void ForgetOpenedFolder(const QString &folder);
    // A folder got a new path on disk (renamed or moved, by a shell or by the folder tree): the
    // files inside it take their new paths, and so do the opened folders that are it or lie
    // inside it.
    void OnFolderRenamed(const QString &from, const QString &to);
    // Keeps the list in step with changes on disk.
    FileListChanges &changes() const { return *m_changes; }
    bool isScanning() const { return m_filler->isScanning(); }

    // --- selection
    void SelectOnly(int row);
    void SelectAll(bool invert);
    void SelectSameValue(int field, const QString &value, int mode);
    std::vector<CMediaFile *> selectedFiles() const;
    // How many rows are selected, without listing them.
    int selectedRowCount() const;

    // --- removal
    // Remove All; false when the user cancelled (a window close must then stop). The main
    // window's close asks with Ask::Closing, or with Ask::ForSession when the session closes it.
    bool ClearList(FileListRemoval::Ask ask = FileListRemoval::Ask::Yes);
    void RemoveSelectedFiles();
    bool RemoveFolderFiles(const QString &folder, Depth depth, FileListRemoval::Ask ask,
                           FileListRemoval::Forget forget);
    // From any thread; false when the file is not listed.
    bool RemoveFile(CMediaFile *file, FileListRemoval::Forget forget);
    bool RemoveRow(int row, FileListRemoval::Forget forget);
    // Removes the listed ones of the files in one go, without asking. UI thread.
    void RemoveFiles(const std::vector<CMediaFile *> &files, FileListRemoval::Forget forget);

    // FolderBrowser
    bool browseFolder(const QString &folder, Depth depth, ListMode mode) override;
    bool browseLocation(const QString &location, ListMode mode) override;
    bool isListing() const override { return isScanning(); }
    void whenListed(std::function<void()> then) override;

signals:
    // The main window's title.
    void titleChanged(const QString &title);
    void statusText(const QString &text);
    // What a listing could not list, and why: for the window's warning.
    void listingProblems(const QString &text);
    void fileCountChanged(int count);
    // The opened folders changed (the folder tree's marks are out of date).
    void openedFoldersChanged();
    // Remove All emptied the list.
    void listCleared();
    // The selected files were dragged onto a folder of the folder tree: to be copied or moved
    // there.
    void filesDroppedOnFolder(const QString &folder, bool copy);

public:
    // After a drag of the selected files ended with `action`: a drop on a folder of the tree
    // left that folder in the tree's drop path.
    void FinishFileDrag(Qt::DropAction action);

    // What the list asks of the frame and the other panes (ViewFilesGestures.cpp); a hook left
    // empty means the feature is not there.
    struct Hooks {
        // Runs a command of the main window (Delete, Customize Columns, Stop, ...).
        std::function<void(unsigned id)> command;
        // The action of a main-window command, for the cell menu; null when there is none.
        std::function<QAction *(unsigned id)> commandAction;
        // The file context menu whose actions the cell menu shows.
        std::function<QMenu *()> contextMenu;
        // The info pane shows page 3 (lyrics) or 4 (picture).
        std::function<void(int page)> showInfoPage;
        // The player plays the list's selection.
        std::function<void()> playSelection;
        // Clone Tag's choice of copy mode (1 to 4, 0 to cancel). The list's own menu asks.
        std::function<int(const QPoint &globalPos)> chooseCloneMode;
        // Find and Replace with `find` as its find text, on `attribute`.
        std::function<void(const QString &find, int attribute)> findReplace;

        // Every member once (HookTable): the start-up must fill the required ones.
        static constexpr auto table()
        {
            using namespace HookTable;
            // One entry a line, so that a new member's entry merges as a line of its own.
            // clang-format off
            return list<Hooks>(
                required("command", &Hooks::command),
                required("commandAction", &Hooks::commandAction),
                required("contextMenu", &Hooks::contextMenu),
                required("showInfoPage", &Hooks::showInfoPage),
                required("playSelection", &Hooks::playSelection),
                required("chooseCloneMode", &Hooks::chooseCloneMode),
                required("findReplace", &Hooks::findReplace));
            // clang-format on
        }
    };
    Hooks &hooks() { return m_hooks; }

    // --- gestures (ViewFilesGestures.cpp)
    // The cell and icon under a point of the viewport.
    GestureClassifier::Hit hitAt(const QPoint &point, QRect *iconRect = nullptr) const;
    int IconHitTest(const QPoint &point, QRect *iconRect) const;
    QChar FeatureLetterAt(int row, int column, const QPoint &point) const;
    bool DragSelectRows(int row);
    // A quick click gives or takes the marker; `held` shows the marker menu instead.
    bool ShowMarkerMenu(int row, bool held);
    // The cell menu of a cell: the file context menu with the attribute's menu on top. Owned by
    // the caller; null when no menu belongs there.
    QMenu *buildCellMenu(int row, int column);
    bool ShowCellMenu(const QPoint &point);
    void OnDoubleClick(int row, int column, const QPoint &point, Qt::KeyboardModifiers keys);
    bool deselectDrag() const { return m_deselectDrag; }
    // Clone Tag From: the list waits for a pick of the source file (Esc or a right press cancels).
    bool CloneTag();

    // --- drags in and out (ViewFilesDrop.cpp)
    // Lists the paths at row `position`: files already listed move there in the given order,
    // new ones are listed there, folders' files are listed at the end, playlists are opened.
    void AddDroppedFiles(const QStringList &paths, int position);
    // New files a drop lists in one turn of the event loop (tests make it small).
    static constexpr int kDropPart = 1000;
    // The share of a turn of the event loop a part of a long drop may take for its files.
    static constexpr int kDropPartMs = 15;
    void setDropPart(int files) { m_dropPart = std::max(1, files); }
    // What a drag of row's files carries: the selected files when the row is selected, else
    // the row's file alone.
    QMimeData *fileDragData(int row) const;
    bool DragFilesOut(int row);
    bool DragCellText(int row, int column);
    // What a drag of the row's picture carries (a JPEG file in a private folder, its address and
    // its bytes); null, with the reason, when the file has no usable picture.
    QMimeData *pictureDragData(int row, QString *whyNot) const;
    // Reads the row's picture on a worker (the file's tag may be held by a save for seconds)
    // under a busy pointer; the drag starts when it is ready if the button is still held.
    bool DragPictureOut(int row);
    bool isPreparingPictureDrag() const { return m_preparingPictureDrag; }
    // 1 starts scrolling near the edges while dragging, -1 is a tick, 0 stops.
    void AutoScroll(int mode);

    // --- in-place editing (ViewFilesEditing.cpp)
    // Opens the editor over a cell (row -1: under the pointer). Caret -1: at the pointer, else
    // selection start + end * 65536. A text of one line feed starts with the cell's value and
    // commits nothing unless typed into; any other text replaces it and is committed.
    bool EditCell(int row, int column, int caret, const QString &text);
    // Selects the row alone, shows the cell and edits it (after Tab and the arrow keys).
    void EditCellLater(int row, int column);
    // Ends the edit, committing unless cancelled or unchanged.
    void EndCellEdit(bool commit);
    int NextEditableColumn(int column, int step) const;
    void editCurrentCell();
    int NextAvailableRow(int row, int step) const;
    bool isCellEditable(int row, int column) const;
    // Sets the text, read as an expression, on the files of a row: every file of the editor's
    // selection (in its order) when the row is selected, else the row's file. Returns the files
    // written to.
    std::vector<CMediaFile *> commitCellText(int row, int attribute, const QString &text);

    // --- part of a cell's text (ViewFilesTextPick.cpp)
    // Starts selecting characters of the cell's text at the press point; false when the cell has
    // no text there (the rows are then swept instead).
    bool SelectCellText(int row, int column, const QPoint &pressPoint);
    // The selected characters [start, end) of a cell; nullopt when none are.
    std::optional<std::pair<int, int>> cellTextSelection() const;

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    // Shift with an arrow, Page or Home/End key: the rows from the selection mark to the row the
    // key reaches become the selection.
    bool selectByHomeOrEnd(QKeyEvent *event);
    bool extendByKey(QKeyEvent *event);
    // Home and End (with Ctrl or not) reach the first and the last row: the list moves by rows.
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    // The focus marks no row by itself: the first key then reaches the first row.
    void focusInEvent(QFocusEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dragLeaveEvent(QDragLeaveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void applyColumnWidths();
    // Gestures.
    void runPressAction(GestureClassifier::Action action, const QPoint &point);
    void onHoldTimer();
    void hover(const QPoint &point, Qt::KeyboardModifiers keys);
    void sweepTo(const QPoint &point);
    void setRowsSelected(const std::vector<std::pair<int, bool>> &changes);
    std::vector<CMediaFile *> filesOfClick(int row) const;
    void suggestionMenu(int row, int column);
    void pickCloneSource(const QPoint &point);
    // The menu of Clone Tag's copy modes at `global`: the chosen mode, 0 for Cancel.
    int cloneModeMenu(const QPoint &global);
    void endPicking();
    // Drops.
    ListDrop::Target dropTarget(const QPoint &point, int *row, int *attribute) const;
    void endDrop();
    void dropText(const QString &text, int row, int attribute);
    void dropPicture(int row);
    void attachDroppedPicture(const CSmartBuffer &picture, const QString &whyNot,
                              const std::vector<CMediaFile *> &files);
    void continueDrop();
    void abandonDrop();
    // Editing.
    bool handleCellEditKey(QKeyEvent *key);
    void placeCellEditor();
    // Says under a file name's edit what the typed name makes of the file when it is not just
    // that name: another folder ("..", "/"), a name cut to the length a name may have.
    void noteTypedFileName(const QString &typed);
    std::vector<CMediaFile *> editorOrder(std::vector<CMediaFile *> files) const;
    // Part of a cell's text.
    struct TextLayout {
        int left = 0;  // x of the text's first character
        int right = 0; // x where the text ends (within the cell)
    };
    TextLayout cellTextLayout(int row, int column, const QString &text) const;
    int textBoundaryAt(const QString &text, int left, int x) const;
    bool textPickMouse(QMouseEvent *event);
    bool textPickKey(QKeyEvent *event);
    void endTextPick();
    void textPickMenu(const QPoint &point);
    void removePickedText(bool toClipboard);
    void dragPickedText();

    Settings::Setting<Settings::WordArray> m_columnFields{SettingIds::ColumnFields};
    Settings::Setting<Settings::WordArray> m_columnWidths{SettingIds::ColumnWidths};
    std::unique_ptr<ColumnLayout> m_layout;
    std::unique_ptr<FileListModel> m_model;
    std::unique_ptr<OpenedFolders> m_opened;
    std::unique_ptr<RemovalQuestions> m_messageBoxes;
    std::unique_ptr<FileListRemoval> m_removal;
    FileListHeader *m_header = nullptr;
    FileListDelegate *m_delegate = nullptr;
    FileListFiller *m_filler = nullptr;
    FileListSelection *m_selection = nullptr;
    FileListChanges *m_changes = nullptr;
    int m_lastSortColumn = 0;
    bool m_sortAscending = true;
    int m_sortAttribute = 0;

    Hooks m_hooks;
    GestureClassifier m_gesture;
    QTimer m_holdTimer;   // ends the wait of a press held on an editable cell
    QTimer m_markerTimer; // tells a quick click on the marker zone from a hold
    int m_markerRow = -1;
    std::optional<DragSelectSweep> m_sweep;
    bool m_deselectDrag = false;
    Qt::KeyboardModifiers m_pressKeys; // held at the last left press
    bool m_extending = false;          // a Shift+click is down: its moves select nothing more
    bool m_picking = false;
    AutoScrollSpeed m_autoScroll;
    QTimer m_autoScrollTimer;
    ListDrop::Incoming m_incoming;
    // The files and attribute the last text drop on this list wrote (a moved text's source is
    // not emptied when it was written to itself).
    std::vector<CMediaFile *> m_textDropFiles;
    // A drop being listed: its paths, the next to take, where the next part goes.
    struct DropRun {
        QStringList paths;
        int next = 0;
        int position = 0;
        QStringList folders;
        QStringList playlists;
        std::unordered_set<CMediaFile *> seen;
    };
    std::unique_ptr<DropRun> m_dropRun;
    // A picture dropped as a web address, being fetched for the files it was dropped on.
    // The dropped picture being read or fetched on a worker; a later drop replaces it.
    QPointer<DroppedPictureRead> m_droppedPicture;
    int m_dropPart = kDropPart; // set by the constructor
    int m_textDropAttribute = 0;
    // The picture drag being prepared on a worker; a later one replaces it.
    uint32_t m_pictureDragTicket = 0;
    bool m_preparingPictureDrag = false;
    void startPictureDrag(uint32_t ticket, const QString &path, const QByteArray &jpeg, const QString &whyNot);

    struct CellEdit {
        int row = -1;
        int column = -1;
        int attribute = 0;
        CMediaFile *file = nullptr;
        bool changed = false;
    };
    // Characters of a cell being picked with the mouse (tracking) or picked (shown).
    struct TextPick {
        int row = -1;
        int column = -1;
        QString text;
        int anchor = 0;
        int end = 0;
        int moves = 0;
        bool tracking = false;
        bool shown = false;
        bool pressedInside = false; // the left button went down on the picked part
    };
    TextPick m_pick;
    QPointer<QLineEdit> m_cellEdit;
    QPointer<QLabel> m_cellNote; // under a file name's edit: where the typed name takes the file
    CellEdit m_edit;
    int m_keyColumn = -1; // the column F2 edits: the last one clicked or edited
    std::unique_ptr<FileListPreview> m_changePreview;
};
