#pragma once

#include <QAbstractItemModel>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <vector>

// The folders of the file system as the folder tree shows them, keyed by path: the roots ("/",
// the home folder and the mounted volumes), and below each item its sub-folders, read each time
// the item is opened and merged on every read, so that folders still there keep their items,
// their open state and their check marks. Each item carries its check mark (1 unchecked, 2
// checked, the check role shows it) and whether sub-folders read later start checked. No
// widgets; UI thread only.
class FolderTreeModel final : public QAbstractItemModel {
    Q_OBJECT
public:
    enum Role { PathRole = Qt::UserRole + 1, StateImageRole, IconKindRole };
    // What an item's icon shows: the file system's root, the home folder, another top item (a
    // mounted volume) or a plain folder.
    enum class IconKind { Root, Home, Volume, Folder };
    // How findItemByPath walks down.
    enum FindFlag {
        FindDeepest = 0x1,     // the deepest item reached instead of none
        FindNoCollapsed = 0x2, // stop at closed items
        FindRefresh = 0x4,     // read open items again on the way
        FindExpand = 0x8,      // open items on the way
        FindParent = 0x10,     // the found item's parent
    };

    explicit FolderTreeModel(QObject *parent = nullptr);
    ~FolderTreeModel() override;

    // Replaces the top items by these folders (each an existing folder), in order.
    void setRoots(const QStringList &roots);
    // "/", the home folder and the mounted volumes worth showing.
    static QStringList defaultRoots();

    QModelIndex index(int row, int column, const QModelIndex &parent = QModelIndex()) const override;
    QModelIndex parent(const QModelIndex &child) const override;
    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool hasChildren(const QModelIndex &parent = QModelIndex()) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    QString pathOf(const QModelIndex &index) const;
    // Reads the item's sub-folders again and merges them with its children; false when the
    // folder cannot be read (the children stay as they were).
    bool populateChildren(const QModelIndex &index);

    // The view's open state, which the lookups consult.
    void setExpanded(const QModelIndex &index, bool expanded);
    // The view has opened the item: its sub-folders are read again, so that folders made or
    // removed meanwhile (in a shell) show, unless this opening was the first and fetched them.
    // True when it read them.
    bool readOnOpening(const QModelIndex &index);
    bool isExpanded(const QModelIndex &index) const;

    QModelIndex findItemByPath(const QString &path, int flags, const std::atomic<bool> *stop = nullptr);

    // --- check marks
    bool isChecked(const QModelIndex &index) const;
    void setCheckState(const QModelIndex &index, bool checked, bool recursive);
    void uncheckAll();

    // --- folder changes made through the tree
    // Renames the item's folder on disk to `name` within its parent; refused for an empty name,
    // a name with "/", "." or "..", a taken name, and a top item. On success the item follows.
    bool renameFolder(const QModelIndex &index, const QString &name, QString *whyNot = nullptr);
    // Makes "New Folder" (or "New Folder (2)", (3), ...) in the item's folder and reads its
    // children again; returns the new folder's path, empty on failure.
    QString insertNewFolder(const QModelIndex &index);
    // A folder was renamed (`to` empty: removed) outside: the item follows, keeping its check.
    void folderRenamed(const QString &from, const QString &to);

signals:
    // Lookups with FindExpand open items: the view shows them open.
    void expandRequested(const QModelIndex &index);
    // Sub-folders a read found that the tree cannot show, their names not being valid UTF-8
    // (their paths with the marks that stand for the bytes no text holds); each said when first
    // found under its folder.
    void foldersNotShown(const QStringList &paths);

private:
    struct Node;
    IconKind iconKindOf(const Node *node) const;
    Node *nodeOf(const QModelIndex &index) const;
    QModelIndex indexOf(Node *node) const;
    void repath(Node *node, const QString &path);

    std::unique_ptr<Node> m_root;
};
