// libFuzzer driver for one playlist format (PLINTOR_FUZZ_EXTENSION: m3u, pls, wpl or b4s): the
// input is written as a playlist below a temporary folder and read as the program reads it;
// whatever reads must write and read back with as many entries.
#include "presets/PlayList.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

QTemporaryDir *g_folder = nullptr;

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

QString playlistPath(const char *name)
{
    return g_folder->path() + QStringLiteral("/lists/") + QLatin1String(name) +
           QStringLiteral("." PLINTOR_FUZZ_EXTENSION);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    qInstallMessageHandler(quiet);
    g_folder = new QTemporaryDir(QDir::tempPath() + QStringLiteral("/plintor-fuzz-XXXXXX"));
    if (!g_folder->isValid() || !QDir(g_folder->path()).mkpath(QStringLiteral("lists")))
        std::abort();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QString path = playlistPath("fuzz");
    {
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            file.write(reinterpret_cast<const char *>(data), qint64(size)) != qint64(size))
            std::abort();
    }
    std::unique_ptr<Playlists::CPlayList> list = Playlists::CreatePlaylist(path);
    if (!list->Load(path)) {
        if (!list->m_Entries.empty() || list->lastError().isEmpty())
            std::abort();
        return 0;
    }
    if (list->m_Entries.empty())
        return 0;
    const QString copy = playlistPath("copy");
    if (!list->Save(copy)) {
        std::fprintf(stderr, "cannot write what was read: %s\n", qPrintable(list->lastError()));
        std::abort();
    }
    std::unique_ptr<Playlists::CPlayList> back = Playlists::CreatePlaylist(copy);
    if (!back->Load(copy) || back->m_Entries.size() != list->m_Entries.size()) {
        std::fprintf(stderr, "read %zu entries, wrote them and read back %zu: %s\n", list->m_Entries.size(),
                     back->m_Entries.size(), qPrintable(back->lastError()));
        std::abort();
    }
    return 0;
}
