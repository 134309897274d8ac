#include "FolderTreeModel.h"

#include "views/shared/ListPaths.h"
#include "platform/files/FileNames.h"
#include "platform/files/Shell.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileIconProvider>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QStorageInfo>

#include <cerrno>
#include <utility>

#include <dirent.h>
#include <sys/stat.h>

struct FolderTreeModel::Node {
    QString path;
    QString name;
    Node *parent = nullptr;
    std::vector<std::unique_ptr<Node>> children;
    bool populated = false;
    bool expanded = false;
    bool readForOpening = false; // read by the view's first opening, which needs no second read
    bool inheritCheck = false;
    int stateImage = 1;  // 1 unchecked, 2 checked
    QStringList unshown; // sub-folders found at the last read whose names no text holds

    int row() const
    {
        if (!parent)
            return 0;
        for (size_t i = 0; i < parent->children.size(); ++i)
            if (parent->children[i].get() == this)
                return int(i);
        return 0;
    }
};

namespace {

QString childPath(const QString &folder, const QString &name)
{
    return folder.endsWith(QLatin1Char('/')) ? folder + name : folder + QLatin1Char('/') + name;
}

// Whether `folder` lies on the way down to `path`.
bool isAncestor(const QString &folder, const QString &path)
{
    return folder != path && IsSameOrSubPath(path, folder, true);
}

// The sub-folders of a folder as QDir::Dirs lists them (hidden ones left out, links to folders
// taken), read in one pass, and apart from them those whose names are not valid UTF-8: no path
// text could open those, and QDir would leave them out without a word.
struct SubFolders {
    QStringList names;
    QStringList unshown; // with the marks that stand for the bytes no text holds
};

SubFolders readSubFolders(const QString &folder)
{
    SubFolders found;
    const QByteArray encoded = QFile::encodeName(folder);
    DIR *dir = ::opendir(encoded.constData());
    if (!dir)
        return found;
    while (const dirent *entry = ::readdir(dir)) {
        const QByteArray bytes(entry->d_name);
        if (bytes.startsWith('.')) // ".", ".." and hidden folders
            continue;
        bool isFolder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_LNK || entry->d_type == DT_UNKNOWN) {
            struct stat st {};
            isFolder = ::stat((encoded + '/' + bytes).constData(), &st) == 0 && S_ISDIR(st.st_mode);
        }
        if (!isFolder)
            continue;
        QString name;
        (platform::decodeFileName(bytes, name) ? found.names : found.unshown).append(name);
    }
    ::closedir(dir);
    return found;
}

QString nameOf(const QString &path)
{
    if (path == QLatin1String("/"))
        return path;
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

} // namespace

FolderTreeModel::FolderTreeModel(QObject *parent)
    : QAbstractItemModel(parent)
    , m_root(std::make_unique<Node>())
{
    m_root->populated = true;
    m_root->expanded = true;
}

FolderTreeModel::~FolderTreeModel() = default;

QStringList FolderTreeModel::defaultRoots()
{
    QStringList roots{QStringLiteral("/"), QDir::homePath()};
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        const QString root = volume.rootPath();
        // Only volumes a user keeps files on: no pseudo file systems, none below the system's.
        if (!volume.isValid() || !volume.isReady() || roots.contains(root) || volume.bytesTotal() <= 0)
            continue;
        // Memory-backed and packaged images hold no music of the user's.
        static const QByteArrayList pseudo{"tmpfs",    "devtmpfs", "ramfs", "overlay",
                                           "squashfs", "autofs",   "proc",  "sysfs"};
        if (pseudo.contains(volume.fileSystemType()))
            continue;
        if (root.startsWith(QLatin1String("/media/")) || root.startsWith(QLatin1String("/mnt/")) ||
            root.startsWith(QLatin1String("/run/media/")))
            roots.append(root);
    }
    return roots;
}

void FolderTreeModel::setRoots(const QStringList &roots)
{
    beginResetModel();
    m_root->children.clear();
    for (const QString &path : roots) {
        auto node = std::make_unique<Node>();
        node->path = path;
        node->name = path == QDir::homePath() ? path : nameOf(path);
        if (path.startsWith(QLatin1String("/media/")) || path.startsWith(QLatin1String("/mnt/")))
            node->name = path;
        node->parent = m_root.get();
        m_root->children.push_back(std::move(node));
    }
    endResetModel();
}

FolderTreeModel::Node *FolderTreeModel::nodeOf(const QModelIndex &index) const
{
    return index.isValid() ? static_cast<Node *>(index.internalPointer()) : m_root.get();
}

QModelIndex FolderTreeModel::indexOf(Node *node) const
{
    if (!node || node == m_root.get())
        return {};
    return createIndex(node->row(), 0, node);
}

QModelIndex FolderTreeModel::index(int row, int column, const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    if (column != 0 || row < 0 || row >= int(node->children.size()))
        return {};
    return createIndex(row, 0, node->children[size_t(row)].get());
}

QModelIndex FolderTreeModel::parent(const QModelIndex &child) const
{
    const Node *node = nodeOf(child);
    return node == m_root.get() ? QModelIndex() : indexOf(node->parent);
}

int FolderTreeModel::rowCount(const QModelIndex &parent) const
{
    return int(nodeOf(parent)->children.size());
}

int FolderTreeModel::columnCount(const QModelIndex &) const
{
    return 1;
}

QVariant FolderTreeModel::data(const QModelIndex &index, int role) const
{
    const Node *node = nodeOf(index);
    if (node == m_root.get())
        return {};
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        return node->name;
    case Qt::ToolTipRole:
    case PathRole:
        return node->path;
    case Qt::CheckStateRole:
        return node->stateImage == 2 ? Qt::Checked : Qt::Unchecked;
    case StateImageRole:
        return node->stateImage;
    case IconKindRole:
        return int(iconKindOf(node));
    case Qt::DecorationRole: {
        // The icons come from the style (or the icon theme), which only a widget application has.
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return {};
        static const QFileIconProvider provider;
        switch (iconKindOf(node)) {
        case IconKind::Root:
            return provider.icon(QAbstractFileIconProvider::Computer);
        case IconKind::Home:
            return provider.icon(QFileInfo(node->path));
        case IconKind::Volume:
            return provider.icon(QAbstractFileIconProvider::Drive);
        case IconKind::Folder:
            return provider.icon(QAbstractFileIconProvider::Folder);
        }
        return {};
    }
    default:
        return {};
    }
}

FolderTreeModel::IconKind FolderTreeModel::iconKindOf(const Node *node) const
{
    if (node->parent != m_root.get())
        return IconKind::Folder;
    if (node->path == QLatin1String("/"))
        return IconKind::Root;
    if (node->path == QDir::homePath())
        return IconKind::Home;
    return IconKind::Volume;
}

bool FolderTreeModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Check marks change only through the tree's own rules, never by the view's toggle.
    if (role != Qt::EditRole || !index.isValid())
        return false;
    return renameFolder(index, value.toString());
}

Qt::ItemFlags FolderTreeModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags flags =
        Qt::ItemIsEnabled | Qt::ItemIsSelectable | Qt::ItemIsUserCheckable | Qt::ItemIsDropEnabled;
    if (nodeOf(index)->parent != m_root.get())
        flags |= Qt::ItemIsEditable;
    return flags;
}

bool FolderTreeModel::hasChildren(const QModelIndex &parent) const
{
    const Node *node = nodeOf(parent);
    return !node->populated || !node->children.empty();
}

bool FolderTreeModel::canFetchMore(const QModelIndex &parent) const
{
    return parent.isValid() && !nodeOf(parent)->populated;
}

void FolderTreeModel::fetchMore(const QModelIndex &parent)
{
    // Only a view opening the item for the first time fetches: that opening needs no second read.
    if (populateChildren(parent))
        nodeOf(parent)->readForOpening = true;
}

bool FolderTreeModel::readOnOpening(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (node == m_root.get() || std::exchange(node->readForOpening, false))
        return false;
    return populateChildren(index);
}

QString FolderTreeModel::pathOf(const QModelIndex &index) const
{
    return nodeOf(index)->path;
}

bool FolderTreeModel::populateChildren(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (node == m_root.get())
        return false;
    QDir dir(node->path);
    if (!dir.exists() || !dir.isReadable())
        return false;
    // Listed, then sorted by name as QDir::Name sorts, here rather than by QDir::entryList, whose
    // sort builds a file record per name: six times slower on a folder of 20,000 sub-folders, and
    // every opening reads them again.
    SubFolders found = readSubFolders(node->path);
    QStringList &names = found.names;
    names.sort();
    // The ones it cannot show are said once, when first found.
    QStringList newlyUnshown;
    for (const QString &name : std::as_const(found.unshown))
        if (!node->unshown.contains(name))
            newlyUnshown << childPath(node->path, name);
    node->unshown = found.unshown;
    // Looked up by name, not searched, for the same reason.
    const QSet<QString> present(names.begin(), names.end());
    // Folders that went away leave, from the back so that rows stay valid, each run in one step.
    for (int row = int(node->children.size()) - 1; row >= 0;) {
        if (present.contains(node->children[size_t(row)]->name)) {
            --row;
            continue;
        }
        int first = row;
        while (first > 0 && !present.contains(node->children[size_t(first - 1)]->name))
            --first;
        beginRemoveRows(index, first, row);
        node->children.erase(node->children.begin() + first, node->children.begin() + row + 1);
        endRemoveRows();
        row = first - 1;
    }
    QHash<QString, Node *> kept;
    kept.reserve(qsizetype(node->children.size()));
    for (const auto &child : node->children)
        kept.insert(child->name, child.get());
    // Folders still there keep their items (and checks); new ones come in at their place.
    size_t at = 0;
    for (qsizetype next = 0; next < names.size();) {
        const QString &name = names[next];
        if (Node *keep = kept.value(name)) {
            if (node->children[at].get() != keep) {
                // Renamed in place: the item moves to its new place with everything below it.
                size_t found = at + 1;
                while (node->children[found].get() != keep)
                    ++found;
                beginMoveRows(index, int(found), int(found), index, int(at));
                auto moved = std::move(node->children[found]);
                node->children.erase(node->children.begin() + qsizetype(found));
                node->children.insert(node->children.begin() + qsizetype(at), std::move(moved));
                endMoveRows();
            }
            if (keep->path != childPath(node->path, name))
                repath(keep, childPath(node->path, name));
            ++at;
            ++next;
            continue;
        }
        // A run of new folders comes in with one insertion.
        qsizetype end = next;
        while (end < names.size() && !kept.contains(names[end]))
            ++end;
        std::vector<std::unique_ptr<Node>> added;
        added.reserve(size_t(end - next));
        for (qsizetype i = next; i < end; ++i) {
            auto child = std::make_unique<Node>();
            child->name = names[i];
            child->path = childPath(node->path, names[i]);
            child->parent = node;
            child->inheritCheck = node->inheritCheck;
            child->stateImage = node->inheritCheck ? 2 : 1;
            added.push_back(std::move(child));
        }
        beginInsertRows(index, int(at), int(at + added.size()) - 1);
        node->children.insert(node->children.begin() + qsizetype(at), std::make_move_iterator(added.begin()),
                              std::make_move_iterator(added.end()));
        endInsertRows();
        at += added.size();
        next = end;
    }
    const bool wasPopulated = node->populated;
    node->populated = true;
    if (!wasPopulated && names.isEmpty())
        emit dataChanged(index, index); // the expand mark goes
    if (!newlyUnshown.isEmpty())
        emit foldersNotShown(newlyUnshown);
    return true;
}

void FolderTreeModel::repath(Node *node, const QString &path)
{
    node->path = path;
    for (auto &child : node->children)
        repath(child.get(), childPath(path, child->name));
}

void FolderTreeModel::setExpanded(const QModelIndex &index, bool expanded)
{
    if (!index.isValid())
        return;
    Node *node = nodeOf(index);
    node->expanded = expanded;
    if (expanded)
        return;
    node->readForOpening = false;
    // A closed sub-folder read empty may have gained folders by the time this item opens again:
    // it shows its expand mark, as one never read does, until it is opened and read.
    for (auto &child : node->children)
        if (!child->expanded && child->populated && child->children.empty())
            child->populated = false;
}

bool FolderTreeModel::isExpanded(const QModelIndex &index) const
{
    return nodeOf(index)->expanded;
}

QModelIndex FolderTreeModel::findItemByPath(const QString &pathIn, int flags, const std::atomic<bool> *stop)
{
    QString path = pathIn;
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    Node *current = m_root.get();
    for (;;) {
        Node *follow = nullptr;
        for (auto &child : current->children) {
            if (stop && stop->load())
                return {};
            if (child->path == path)
                return indexOf((flags & FindParent) ? current : child.get());
            // The closest way down: the home folder rather than "/" for a path in it.
            if (isAncestor(child->path, path) && (!follow || child->path.size() > follow->path.size()))
                follow = child.get();
        }
        if (!follow)
            return (flags & FindDeepest) ? indexOf(current) : QModelIndex();
        const QModelIndex followIndex = indexOf(follow);
        if (!follow->expanded) {
            if (flags & FindNoCollapsed)
                return (flags & FindDeepest) ? followIndex : QModelIndex();
            populateChildren(followIndex);
            if (flags & FindExpand) {
                follow->expanded = true;
                emit expandRequested(followIndex);
            }
        } else if (flags & FindRefresh) {
            populateChildren(followIndex);
        }
        current = follow;
    }
}

bool FolderTreeModel::isChecked(const QModelIndex &index) const
{
    return index.isValid() && nodeOf(index)->stateImage == 2;
}

void FolderTreeModel::setCheckState(const QModelIndex &index, bool checked, bool recursive)
{
    Node *node = nodeOf(index);
    if (node == m_root.get())
        return;
    const int image = checked ? 2 : 1;
    node->inheritCheck = recursive && checked;
    if (node->stateImage != image) {
        node->stateImage = image;
        emit dataChanged(index, index, {Qt::CheckStateRole, StateImageRole});
    }
    if (recursive) {
        for (int row = 0; row < int(node->children.size()); ++row)
            setCheckState(this->index(row, 0, index), checked, true);
    }
}

void FolderTreeModel::uncheckAll()
{
    for (int row = 0; row < rowCount(); ++row)
        setCheckState(index(row, 0), false, true);
}

bool FolderTreeModel::renameFolder(const QModelIndex &index, const QString &name, QString *whyNot)
{
    Node *node = nodeOf(index);
    const auto refuse = [whyNot](const QString &why) {
        if (whyNot)
            *whyNot = why;
        return false;
    };
    if (node == m_root.get() || node->parent == m_root.get())
        return refuse(tr("A top folder cannot be renamed here."));
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..") ||
        name.contains(QLatin1Char('/')))
        return refuse(tr("\"%1\" is not a folder name.").arg(name));
    if (name == node->name)
        return true;
    if (!QFileInfo(node->path).isDir())
        return refuse(tr("\"%1\" is not there any more.").arg(node->path));
    const QString target = childPath(node->parent->path, name);
    const platform::ShellResult result = platform::renameNoReplace(node->path, target);
    if (!result.ok())
        return refuse(result.status == platform::ShellStatus::TargetExists
                          ? tr("\"%1\" exists already.").arg(target)
                          : result.message);
    node->name = name;
    repath(node, target);
    emit dataChanged(index, index);
    return true;
}

QString FolderTreeModel::insertNewFolder(const QModelIndex &index)
{
    Node *node = nodeOf(index);
    if (node == m_root.get())
        return {};
    // mkdir refuses a taken name, so two programs making new folders cannot meet.
    QString made;
    for (int number = 1; number < 1000 && made.isEmpty(); ++number) {
        const QString name =
            number == 1 ? QStringLiteral("New Folder") : QStringLiteral("New Folder (%1)").arg(number);
        const QString path = childPath(node->path, name);
        if (::mkdir(QFile::encodeName(path).constData(), 0777) == 0)
            made = path;
        else if (errno != EEXIST)
            return {};
    }
    if (made.isEmpty())
        return {};
    populateChildren(index);
    if (!node->expanded) {
        node->expanded = true;
        emit expandRequested(index);
    }
    return made;
}

void FolderTreeModel::folderRenamed(const QString &from, const QString &to)
{
    const QModelIndex old = findItemByPath(from, FindNoCollapsed);
    if (old.isValid() && !to.isEmpty() && GetParentFolder(to) == GetParentFolder(from)) {
        // Renamed within its folder: the item, its checks and what is open below it stay.
        Node *node = nodeOf(old);
        node->name = nameOf(to);
        repath(node, to);
        emit dataChanged(old, old);
        populateChildren(parent(old));
        return;
    }
    const bool checked = isChecked(old);
    if (old.isValid())
        populateChildren(parent(old));
    if (to.isEmpty())
        return;
    const QModelIndex now =
        findItemByPath(to, checked ? (FindRefresh | FindExpand) : (FindNoCollapsed | FindRefresh));
    if (now.isValid() && checked)
        setCheckState(now, true, false);
}
