#pragma once

#include "settings/VarMap.h"

class CMainFrame;
class CViewFiles;

namespace FramePlaylists {

// Lets the file list read playlists (Add Media Files, Import Playlists, folder scans and drops)
// and gives Save Current Playlist its handler. The registration ends with the list.
void install(CMainFrame &frame, CViewFiles *list);
// Find and Replace on the list's files: the dialog over setting 30001.
void installFindReplace(CMainFrame &frame, CViewFiles *list, const Settings::RootPtr &settings);

// The Advanced Playlists Generator over setting 7001, the log window of generator runs, and Add
// To Favorites for the list's open folders.
void installGenerator(CMainFrame &frame, CViewFiles *list, const Settings::RootPtr &settings);

} // namespace FramePlaylists
