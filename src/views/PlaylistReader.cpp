#include "PlaylistReader.h"

#include "fields/TextUtils.h"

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
    const QString extension = GetFileExtension(path).toLower();
    return extension == QLatin1String("m3u") || extension == QLatin1String("pls") ||
           extension == QLatin1String("b4s") || extension == QLatin1String("wpl");
}
