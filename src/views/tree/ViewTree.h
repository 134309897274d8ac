#pragma once

#include "FolderTreeChecks.h"
#include "settings/CommandIds.h"
#include "settings/Preset.h"
#include "views/shared/FileOperations.h"
#include "views/shared/ListLink.h"
#include "views/shared/TreeLink.h"

#include <QTreeView>

#include <functional>
#include <memory>
#include <utility>

class FolderTreeModel;
class QMenu;

// The file list as the folder tree reaches it.
class ViewFilesTreeList final : public FolderTreeList {
public:
    explicit ViewFilesTreeList(ListLink &list)
        : m_list(list)
    {}
    void openFolders(const QStringList &folders, bool withSubfolders) override;
    bool removeFolderFiles(const QString &folder, bool withSubfolders) override;
    bool clearList() override;
    QStringList openedFolders() const override;
    bool isFolderOpened(const QString &folder) const override;
    // The tree moved a folder: its files follow to their new paths, as after a move in a shell.
    void folderMoved(const QString &from, const QString &to);

private:
    ListLink &m_list;
};

// The folder tree pane: the folders of the file system with check marks for those whose files
// are in the list. Selecting a folder lists it alone, its box (or Ctrl+click) adds or removes its
// files, Shift+click a range; the folder menu checks, renames, deletes and makes folders. The
// file list marks its own drags with "$" in the drop path; only those drops are taken, and the
// path of the folder dropped on is left there for the list (TreeLink). UI thread only.
class CViewTree final : public QTreeView, public TreeLink {
    Q_OBJECT
public:
    // Ids of the folder menu's commands.
    enum MenuId : uint32_t {
        IdCheckFolder = Cmd::TreeCheckFolder,
        IdCheckFolderSub = Cmd::TreeCheckFolderSub,
        IdUncheckFolder = Cmd::TreeUncheckFolder,
        IdUncheckFolderSub = Cmd::TreeUncheckFolderSub,
        IdUncheckAll = Cmd::TreeUncheckAll,
        IdRename = Cmd::TreeRename,
        IdDelete = Cmd::TreeDelete,
        IdInsertNewFolder = Cmd::TreeInsertNewFolder,
        IdRefresh = Cmd::TreeRefresh,
        IdGoToFolder = Cmd::TreeGoToFolder,
        IdProperties = Cmd::TreeProperties,
        IdDeleteEmptyPath = Cmd::TreeDeleteEmptyPath,
        IdCopyTo = Cmd::CopyToSelectFolder,
        IdMoveTo = Cmd::MoveToSelectFolder,
    };

    explicit CViewTree(ListLink &list, QWidget *parent = nullptr);
    ~CViewTree() override;

    static CViewTree *instance();

    FolderTreeChecks &checks() const { return *m_checks; }

    // "$" while the file list drags its files; the folder dropped on afterwards.
    QString m_DropPath;
    // TreeLink
    void setDropPath(const QString &path) override { m_DropPath = path; }
    QString takeDropPath() override { return std::exchange(m_DropPath, QString()); }
    // The effect a drag over a folder gets: none unless the list started it, copy with Ctrl or
    // Alt, else move.
    static Qt::DropAction dropEffect(const QString &dropPath, bool isFolder, Qt::KeyboardModifiers modifiers);

    // A drop at `pos` (viewport coordinates): the effect it gets; a taken drop leaves the folder
    // in the drop path.
    Qt::DropAction acceptDrop(const QPoint &pos, Qt::KeyboardModifiers modifiers);

    // The folder menu of the item; `run` carries out the chosen id.
    QMenu *folderMenu(const QModelIndex &item, QWidget *parent);
    void runMenuCommand(uint32_t id, const QModelIndex &item);
    // Shift+click: the visible items from the caret to `item`, top first.
    QModelIndexList visibleRange(const QModelIndex &from, const QModelIndex &to) const;
    // A click on `item`; true when it was taken (no selection change follows).
    bool handleClick(const QModelIndex &item, bool onBox, Qt::KeyboardModifiers modifiers);

    void RefreshPath(const QString &path);
    void OnFolderRenamed(const QString &from, const QString &to);

    // Set by the main frame while the folder menu is open.
    std::function<void(bool)> menuActsOnSelection;
    // Set by the main frame: removes the empty folders of the path at once (the editor's
    // clean-up, with its rules); Delete Empty Path is offered only while it is set.
    std::function<void(const QString &)> deleteEmptyPath;
    // Shows the folder's properties (the desktop's file manager by default; tests replace it).
    std::function<void(const QString &)> showProperties;
    // The questions of Copy To and Move To; the tree's own dialogs when not set (tests set it).
    FileOperations::Prompts *filePrompts = nullptr;
    // The recent destination folders (newest first) that a finished Copy To or Move To of a
    // folder joins; set by the main frame.
    QStringList *recentDestinations = nullptr;
    // The root of the favourite folders offered by Copy To and Move To; set by the main frame.
    std::function<Presets::PPtr()> favoriteFolders;

signals:
    void statusText(const QString &text);
    // Folders the tree cannot show, a line each saying why; the window says them.
    void pathProblems(const QString &lines);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void currentChanged(const QModelIndex &current, const QModelIndex &previous) override;
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;

private:
    // Copy To or Move To of the folder, on a worker with a progress dialog.
    // `destination` empty: the user picks it.
    void transferFolder(FileOperations::Operation operation, const QModelIndex &item,
                        const QString &destination = QString());
    // The Copy To or Move To sub-menu: the browse item, the recent and the favourite folders.
    void addDestinations(QMenu *menu, const QPersistentModelIndex &target, bool copy);
    // Whether the current item is one of the rows, or inside one of them.
    bool holdsCurrent(const QModelIndex &parent, int first, int last) const;

    std::unique_ptr<FolderTreeModel> m_model;
    std::unique_ptr<FileOperations::Prompts> m_ownPrompts;
    std::unique_ptr<ViewFilesTreeList> m_listSide;
    FolderTreeChecks *m_checks = nullptr;
    bool m_ignoreSelChange = false;
    bool m_ignoreBeforeRemoval = false;
    bool m_currentRemoved = false; // the rows being removed hold the current item
    // Off while the model opens an item it has just read, so the opening does not read it again.
    bool m_expandPopulates = true;
    int m_acting = 0;          // the tree itself is changing the list's folders
    bool m_markPosted = false; // a marking pass waits for the list's changes to pause
};
