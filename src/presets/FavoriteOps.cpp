/*
 * Adds folder and playlist bookmarks under a Favorites root and reports each new node through one
 * process-wide hook. The overloads without a root fetch the program's Favorites root and pass it
 * on to the root-taking versions. Every node made is passed to tell, so a group is reported before
 * its bookmarks, and a newly made Folder before the bookmark put in it.
 */
#include "FavoriteOps.h"

#include "PresetTrees.h"

namespace Presets {

namespace {

// A function-local static, so the hook is built on first use, whatever order other statics start
// in.
FavoriteAdded &hook()
{
    static FavoriteAdded added;
    return added;
}

void tell(const PPtr &node, const PPtr &parent)
{
    if (hook())
        hook()(node, parent);
}

// Empty when no preset trees exist; the public overloads then add nothing and return an empty
// pointer.
PPtr programRoot()
{
    const std::shared_ptr<PresetTrees> trees = GetPresetTrees();
    return trees ? trees->favoritesRoot() : PPtr();
}

// The last component of a folder path; the whole path when it has none ("/").
QString lastFolderComponent(const QString &path)
{
    // Example: "C:\Music\Rock\" trims to "C:\Music\Rock" and gives "Rock". "/" keeps its one
    // character, so cut is 0, the last part is empty and "/" is returned whole. A path with no
    // separator has cut -1 and is returned as it is.
    QString trimmed = path;
    while (trimmed.size() > 1 && (trimmed.endsWith(QLatin1Char('/')) || trimmed.endsWith(QLatin1Char('\\'))))
        trimmed.chop(1);
    const qsizetype cut =
        std::max(trimmed.lastIndexOf(QLatin1Char('/')), trimmed.lastIndexOf(QLatin1Char('\\')));
    const QString last = trimmed.mid(cut + 1);
    return last.isEmpty() ? path : last;
}

} // namespace

void SetFavoriteAddedHook(FavoriteAdded added)
{
    hook() = std::move(added);
}

bool HasFavoriteAddedHook()
{
    return bool(hook());
}

PPtr AddCurrentFoldersToFavorites(const QStringList &folders, const PPtr &root)
{
    if (folders.isEmpty() || !root)
        return {};
    if (folders.size() == 1) {
        const PPtr bookmark = root->AddChild(TypeFolderBookmark, lastFolderComponent(folders.first()),
                                             folders.first(), 0, QString(), 0);
        tell(bookmark, root);
        return bookmark;
    }
    // Example: folders "/a/x", "/b/y" and "/c/z" give the group name "x,... [3]".
    const QString name =
        QStringLiteral("%1,... [%2]").arg(lastFolderComponent(folders.first())).arg(folders.size());
    const PPtr group = root->AddChild(TypeFavoriteGroup, name, QString(), 0, QString(), 0);
    tell(group, root);
    for (const QString &folder : folders)
        tell(group->AddChild(TypeFolderBookmark, QString(), folder, 0, QString(), 0), group);
    return group;
}

PPtr AddCurrentFoldersToFavorites(const QStringList &folders)
{
    return AddCurrentFoldersToFavorites(folders, programRoot());
}

PPtr AddPlaylistBookmark(const QString &path, const QString &group, const PPtr &root)
{
    if (!root)
        return {};
    PPtr parent = root;
    if (!group.isEmpty()) {
        parent = FindPreset(root, TypeFolder, 0, &group);
        // The Folder is made only when the search finds none, so later bookmarks for the same
        // group reuse it.
        if (!parent) {
            parent = root->AddChild(TypeFolder, group, QString(), 0, QString(), 0);
            tell(parent, root);
        }
    }
    const PPtr bookmark = parent->AddChild(TypePlaylistBookmark, QString(), path, 0, QString(), 0);
    tell(bookmark, parent);
    return bookmark;
}

PPtr AddPlaylistBookmark(const QString &path, const QString &group)
{
    return AddPlaylistBookmark(path, group, programRoot());
}

} // namespace Presets
