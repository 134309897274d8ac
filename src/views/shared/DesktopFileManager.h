#pragma once

#include <QString>

// Go to Folder and Properties: the desktop's file manager shows a file selected in its folder,
// or the file's properties, through the freedesktop file-manager interface on the session bus;
// where no file manager offers it, the file's folder opens in the desktop's default program.
// Returns at once: the file manager answers later. UI thread only.
namespace DesktopFileManager {

void showFile(const QString &path, bool properties);

} // namespace DesktopFileManager
