#pragma once

#include "settings/Preset.h"

#include <QString>
#include <QStringList>

#include <functional>

namespace Presets {

// The two ways bookmarks reach the Favorites tree from outside the organizer. `root` is the
// Favorites root; the overloads without it take the program's. UI thread.

// Bookmarks the folders open in the file list: one folder as a Folder Bookmark named after its
// last component, several as a Multi-Favorite Group "first,... [count]" holding one unnamed
// bookmark per folder. Returns the new node (empty when no folder was given).
PPtr AddCurrentFoldersToFavorites(const QStringList &folders, const PPtr &root);
PPtr AddCurrentFoldersToFavorites(const QStringList &folders);

// Bookmarks a playlist file at the root or, when `group` is not empty, in the first Folder of
// that name (case-sensitive) anywhere in the tree, made at the root's end when missing. Returns
// the new bookmark.
PPtr AddPlaylistBookmark(const QString &path, const QString &group, const PPtr &root);
PPtr AddPlaylistBookmark(const QString &path, const QString &group);

// Told of every node these add (the node and its parent), so an open Favorites panel shows it.
using FavoriteAdded = std::function<void(const PPtr &node, const PPtr &parent)>;
void SetFavoriteAddedHook(FavoriteAdded hook);
bool HasFavoriteAddedHook(); // the start-up check

} // namespace Presets
