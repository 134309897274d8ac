#pragma once

#include <QString>
#include <QStringList>

// What the file list asks of the playlist layer when the user adds playlists: read one into the
// list (each entry goes in through the list's AddFile). The playlist layer registers itself at
// start-up; until then playlists are not read. UI thread only.
class PlaylistReader {
public:
    virtual ~PlaylistReader() = default;
    // False when the format is unknown or the file cannot be read.
    virtual bool openPlaylistIntoList(const QString &path) = 0;

    static void setInstance(PlaylistReader *reader);
    static PlaylistReader *instance();

    // Whether the path names a playlist by its extension: m3u, pls, b4s or wpl, in any case.
    static bool isPlaylistFile(const QString &path);
    // The playlist types a file dialog offers, one filter each, all of them together first;
    // none while no reader is registered, since a playlist picked then could not be read.
    static QStringList fileDialogFilters();
};
