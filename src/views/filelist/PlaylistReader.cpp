/*
 * Keeps the registered reader in a file-level pointer that the static members consult. The
 * extension test delegates to the playlist layer without needing a reader.
 */
#include "PlaylistReader.h"

#include "presets/PlayList.h"

namespace {
PlaylistReader *g_reader = nullptr;
} // namespace

void PlaylistReader::setInstance(PlaylistReader *reader)
{
    g_reader = reader;
}

PlaylistReader *PlaylistReader::instance()
{
    return g_reader;
}

bool PlaylistReader::isPlaylistFile(const QString &path)
{
    return Playlists::IsPlaylistFile(path);
}

QStringList PlaylistReader::fileDialogFilters()
{
    // An empty list tells callers such as the file dialogs that nothing can be imported.
    if (!instance())
        return {};
    return {
        QStringLiteral("All Supported Playlist Types (*.m3u *.pls *.b4s *.wpl *.M3U *.PLS *.B4S *.WPL)"),
        QStringLiteral("MPEG3 Url Playlist (*.m3u *.M3U)"),
        QStringLiteral("Generic Playlist (*.pls *.PLS)"),
        QStringLiteral("Windows Media Player Playlist (*.wpl *.WPL)"),
        QStringLiteral("Winamp 3+ Playlist (*.b4s *.B4S)"),
    };
}
