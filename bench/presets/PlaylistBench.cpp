// Writes and reads back a large playlist in each format, and sorts as many listed files by title
// as the playlist generator does (titles in order, then reversed); prints the times.
// Usage: bench_playlists [ENTRIES]   (100000 by default)
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "presets/GeneratorSettings.h"
#include "presets/PlayList.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

namespace {

// Sorts `count` in-memory files by title, given in order or reversed; false when the result is
// out of order.
bool benchSort(int count)
{
    QList<CMediaFile *> files;
    files.reserve(count);
    for (int i = 0; i < count; ++i) {
        auto *file = new CMediaFile(QStringLiteral("/nowhere/%1.mp3").arg(i));
        file->AddHolder(CMediaFile::HolderList);
        file->SetFlags(CMediaFile::FlagRead);
        // Mixed case, compared without it; equal titles every few files.
        file->SetField(
            FieldTitle,
            QStringLiteral("%1 Song %2").arg(i % 2 ? "the" : "The").arg(i / 3, 6, 10, QLatin1Char('0')));
        files.append(file);
    }
    bool ordered = true;
    for (bool reversed : {false, true}) {
        QList<CMediaFile *> input = files;
        if (reversed)
            std::reverse(input.begin(), input.end());
        QElapsedTimer timer;
        timer.start();
        const QList<CMediaFile *> sorted = Playlists::SortFilesBy(input, FieldTitle);
        const qint64 ms = timer.elapsed();
        for (qsizetype i = 1; i < sorted.size(); ++i)
            ordered = ordered && sorted[i - 1]->Compare(*sorted[i], FieldTitle, true) <= 0;
        std::printf("sort by title: %d files %s in %lld ms\n", count, reversed ? "reversed" : "in order",
                    static_cast<long long>(ms));
    }
    for (CMediaFile *file : files)
        file->RemoveHolder(CMediaFile::HolderList);
    return ordered;
}

} // namespace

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
    if (!benchSort(count)) {
        std::fprintf(stderr, "sort by title: out of order\n");
        return 1;
    }
    return 0;
}
