#pragma once

#include <QModelIndex>
#include <QObject>
#include <QStringList>

#include <cstdint>

class FolderTreeModel;

// What the folder tree asks of the file list.
class FolderTreeList {
public:
    virtual ~FolderTreeList() = default;
    // Adds the folders' files to the list.
    virtual void openFolders(const QStringList &folders, bool withSubfolders) = 0;
    // Takes the folder's files out of the list; false when the user cancelled.
    virtual bool removeFolderFiles(const QString &folder, bool withSubfolders) = 0;
    // Remove All; false when the user kept the list.
    virtual bool clearList() = 0;
    virtual QStringList openedFolders() const = 0;
    virtual bool isFolderOpened(const QString &folder) const = 0;
};

// The check marks of the folder tree: a checked folder's files are in the list. Clicks and menu
// commands check and uncheck folders and change the list with them; the marking pass derives
// every mark from the list's opened folders after they changed in bulk. The pass runs on the UI
// thread, one folder per turn of the event loop, over a copy of the opened folders taken when it
// starts; a newer request ends the running pass (each pass has its own generation) and starts
// over. No widgets; UI thread only.
class FolderTreeChecks final : public QObject {
    Q_OBJECT
public:
    enum class ClickAction { Select, CheckRange, Check, Uncheck };
    // A click on an item: with Shift a range from the caret, with Ctrl (sub-folders too) or on
    // the box the box toggles, else the ordinary selection.
    static ClickAction decideClick(bool shift, bool ctrl, bool onBox, bool checked);

    FolderTreeChecks(FolderTreeModel &model, FolderTreeList &list, QObject *parent = nullptr);

    // `caret`: the tree's current item. With one folder open and the caret on another item, the
    // caret's folder is what the list shows, so it is checked as well.
    void CheckFolder(const QModelIndex &item, bool withSubfolders, const QModelIndex &caret = {});
    // False when the files were removed (and the folder unchecked); true when the user kept them.
    bool UncheckFolder(const QModelIndex &item, bool withSubfolders);
    // Replaces the list by the folder's files; false when the user kept the list. A checked folder
    // is not read again unless forced.
    bool SelectFolder(const QModelIndex &item, bool force, bool withSubfolders);
    // The visible items from the caret to the clicked item, top first. Checking adds every folder
    // in one load; unchecking removes their files, as unchecking one folder does.
    bool CheckRange(const QModelIndexList &visibleRange, bool check, bool withSubfolders);
    // Unchecks every folder after the list was emptied; false when the user kept the list.
    bool UncheckAll();
    // The item's mark follows the list again, and so do the marks of what is open below it.
    void RefreshItem(const QModelIndex &item);

    // --- the marking pass
    void MarkListedFolders();

signals:
    void markingStarted();
    // `last`: the last folder marked, which the tree shows and selects.
    void markingFinished(const QModelIndex &last);

private:
    void markStep(uint64_t generation);

    FolderTreeModel &m_model;
    FolderTreeList &m_list;
    uint64_t m_generation = 0;
    bool m_marking = false;
    QStringList m_pending;
    int m_next = 0;
    QPersistentModelIndex m_last;
};
