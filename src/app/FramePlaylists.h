#pragma once

class CMainFrame;
class CViewFiles;

namespace FramePlaylists {

// Lets the file list read playlists (Add Media Files, Import Playlists, folder scans and drops)
// and gives Save Current Playlist its handler. The registration ends with the list.
void install(CMainFrame &frame, CViewFiles *list);

} // namespace FramePlaylists
