// Writes and reads back a large playlist in each format and prints the times.
// Usage: bench_playlists [ENTRIES]   (100000 by default)
#include "presets/PlayList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? std::max(1, atoi(argv[1])) : 100000;
    QTemporaryDir dir;
    for (const char *extension : {"m3u", "pls", "wpl", "b4s"}) {
        const QString path = dir.filePath(QStringLiteral("list.") + QLatin1String(extension));
        std::unique_ptr<Playlists::CPlayList> list = Playlists::CreatePlaylist(path);
        list->m_Name = QStringLiteral("Bench");
        list->m_Entries.reserve(count);
        for (int i = 0; i < count; ++i)
            list->m_Entries.emplace_back(
                QStringLiteral("Artist %1 - Title & Song %1").arg(i),
                dir.filePath(QStringLiteral("music/album %1/track %2.mp3").arg(i / 12).arg(i)), i * 1000);
        QElapsedTimer timer;
        timer.start();
        if (!list->Save(path)) {
            std::fprintf(stderr, "%s: %s\n", extension, qPrintable(list->lastError()));
            return 1;
        }
        const qint64 written = timer.elapsed();
        timer.restart();
        std::unique_ptr<Playlists::CPlayList> back = Playlists::CreatePlaylist(path);
        if (!back->Load(path) || back->m_Entries.size() != size_t(count)) {
            std::fprintf(stderr, "%s: read back %zu entries: %s\n", extension, back->m_Entries.size(),
                         qPrintable(back->lastError()));
            return 1;
        }
        std::printf("%s: %d entries written in %lld ms, read in %lld ms\n", extension, count,
                    static_cast<long long>(written), static_cast<long long>(timer.elapsed()));
    }
    return 0;
}
