#pragma once

#include "FileListFiller.h"
#include "FileListRemoval.h"
#include "settings/VarMap.h"
#include "uikit/FolderBrowser.h"

#include <QTableView>

#include <memory>

class CMediaFile;
class CQueueThread;
class ColumnLayout;
class FileListChanges;
class FileListDelegate;
class FileListHeader;
class FileListModel;
class FileListSelection;
class OpenedFolders;
class RemovalQuestions;

// The file list pane: one row per listed media file, one column per chosen attribute. The pane
// is thin: the rows live in FileListModel, the columns in ColumnLayout, filling in
// FileListFiller, selection in FileListSelection and removal in FileListRemoval; the pane wires
// them to the list control, and reports its window title, status texts and file count by
// signals the main frame connects. It serves the media layer's questions about the list
// (FileListServices) from its creation, and the folder browsing of the application
// (FolderBrowser). One instance, reachable through instance(); UI thread only, except
// RemoveFile and RefreshFileRow.
class CViewFiles final : public QTableView, public FolderBrowser {
    Q_OBJECT
public:
    explicit CViewFiles(const Settings::RootPtr &settings = Settings::GetSettings(),
                        QWidget *parent = nullptr);
    ~CViewFiles() override;

    static CViewFiles *instance();

    FileListModel &fileModel() const { return *m_model; }
    FileListFiller &filler() const { return *m_filler; }
    void setQuestions(RemovalQuestions *questions);
    void setQueue(CQueueThread *queue);

    // --- columns (settings 3002 and 3001)
    int ColumnOfField(int field) const;
    uint8_t FieldOfColumn(int column) const;
    void ResetColumnsToDefault();
    void RebuildColumns();
    void SaveColumnLayout();
    bool ToggleColumn(int field);

    // --- sorting: a click on a column sorts ascending, a further click on it reverses
    void SortByColumn(int column);
    int SortAttribute() const { return m_sortAttribute; }

    // --- rows
    // From any thread: the file's row is redrawn soon.
    void RefreshFileRow(CMediaFile *file);
    // Redraws one cell (the change preview marks cells this way).
    void InvalidateCell(int row, int column);
    // Redraws the shown cells of the first column showing the attribute, on every row or on the
    // selected rows only.
    void InvalidateFieldColumn(int field, bool selectedOnly);
    CMediaFile *GetItemFile(int row) const;
    int FindItemOfFile(const CMediaFile *file) const;
    int FindRowOfPath(const QString &path) const;

    // --- filling
    // Lists one folder or several joined by "|"; false when the scan was aborted.
    bool OpenFolder(const QString &location, bool recursive);
    bool OpenFolders(const QStringList &folders, bool recursive);
    CMediaFile *AddFile(const QString &path, int position = -1);
    int InsertFileItem(CMediaFile *file, int position = -1);
    bool ListAudioCD(const QString &root);
    void AddFilesDialog();
    void ImportPlaylist();
    // The file types those two dialogs offer: playlists only while a playlist reader is
    // registered (Import Playlists then offers none, and its command is disabled).
    static QStringList addFilesFilters();
    static QStringList importPlaylistFilters();
    // What the two dialogs do with the chosen files.
    void AddChosenPaths(const QStringList &paths);
    void ImportPlaylists(const QStringList &paths);
    // Lists a location text (focus text and line feed, then folders joined by "|"), clearing the
    // list first unless kept; the focus text goes to `focus`. False when the user kept the list.
    bool BrowsePath(const QString &location, QString *focus, Depth depth, ListMode mode);
    QString GetOpenedPaths(const QString &focus, bool useFirstName) const;
    void UpdateTitle(const QString &text);
    bool IsFolderOpened(const QString &folder) const;
    const QStringList &openedFolders() const;
    // A folder that went away or got a new name on disk: the opened folders follow.
    void ForgetOpenedFolder(const QString &folder);
    void RenameOpenedFolder(const QString &from, const QString &to);
    // Keeps the list in step with changes on disk.
    FileListChanges &changes() const { return *m_changes; }
    bool isScanning() const { return m_filler->isScanning(); }
    void abortScan() { m_filler->abortScan(); }

    // --- selection
    void SelectOnly(int row);
    void SelectAll(bool invert);
    void SelectSameValue(int field, const QString &value, int mode);
    std::vector<CMediaFile *> selectedFiles() const;

    // --- removal
    // Remove All; false when the user cancelled (a window close must then stop).
    bool ClearList();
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

signals:
    // The main window's title.
    void titleChanged(const QString &title);
    void statusText(const QString &text);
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

protected:
    void startDrag(Qt::DropActions supportedActions) override;
    void dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                     const QList<int> &roles = QList<int>()) override;

private:
    void applyColumnWidths();

    Settings::Setting<Settings::WordArray> m_columnFields{3002};
    Settings::Setting<Settings::WordArray> m_columnWidths{3001};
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
};
