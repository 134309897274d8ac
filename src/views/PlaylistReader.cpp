/*
 * Keeps one registered playlist reader in a global pointer and answers two questions: whether a
 * path has a playlist extension, and which file-dialog filters to offer. Filters are offered only
 * while a reader is registered.
 */
#include "PlaylistReader.h"

#include "fields/TextUtils.h"

namespace {
PlaylistReader *g_reader = nullptr;
} // namespace

void PlaylistReader::setInstance(PlaylistReader *reader)
{
    // Passing null unregisters the reader, and fileDialogFilters then returns an empty list.
    g_reader = reader;
}

PlaylistReader *PlaylistReader::instance()
{
    return g_reader;
}

bool PlaylistReader::isPlaylistFile(const QString &path)
{
    const QString extension = GetFileExtension(path).toLower();
    // The extension is lower-cased before the comparison, so "LIST.M3U" matches. The dialog
    // patterns list both cases instead.
    return extension == QLatin1String("m3u") || extension == QLatin1String("pls") ||
           extension == QLatin1String("b4s") || extension == QLatin1String("wpl");
}

QStringList PlaylistReader::fileDialogFilters()
{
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
