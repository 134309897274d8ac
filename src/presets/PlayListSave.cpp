/*
 * Turns a list of media files into a saved playlist. The path's extension picks the playlist
 * class. Each non-null file becomes one entry with its evaluated title, its file path and its
 * length converted from seconds to milliseconds. The playlist's name is the file name without its
 * last extension. On failure `error` gets either the unknown-type message or the playlist's own
 * lastError().
 */
#include "PlayList.h"

#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QFileInfo>

#include <algorithm>
#include <limits>

namespace Playlists {

namespace {

int32_t secondsToMs(int64_t seconds)
{
    // Multiplying in 64 bits and then clamping keeps a huge length from wrapping; 3 seconds gives
    // 3000.
    return int32_t(std::clamp<int64_t>(seconds * 1000, std::numeric_limits<int32_t>::min(),
                                       std::numeric_limits<int32_t>::max()));
}

} // namespace

bool SaveListAsPlaylist(const QString &path, const QList<CMediaFile *> &files, QString *error)
{
    std::unique_ptr<CPlayList> playlist = CreatePlaylist(path);
    if (!playlist) {
        if (error)
            *error = QStringLiteral("%1 is no playlist type (m3u, pls, wpl or b4s)").arg(path);
        return false;
    }
    const CMediaDynamicString title(QStringLiteral("{{<artist> - }<title>|<fn>}"), FieldTitle, true);
    for (CMediaFile *file : files) {
        if (!file)
            continue;
        playlist->m_Entries.emplace_back(title.Evaluate(file), file->GetFilePath(),
                                         secondsToMs(file->m_Length.load()));
    }
    const QString name = QFileInfo(path).fileName();
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    // For "/music/rock.mix.m3u" the name is "rock.mix"; a name with no dot is kept whole.
    playlist->m_Name = dot < 0 ? name : name.left(dot);
    const bool saved = playlist->Save(path);
    if (!saved && error)
        *error = playlist->lastError();
    return saved;
}

} // namespace Playlists
