// Opens 10,000 media files (hard links to the MP3 and FLAC fixtures) into the registry, reading
// each tag, and prints the time taken and the resident memory each file adds.
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>

#include <cstdio>
#include <vector>

#include <unistd.h>

namespace {

long residentKb()
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLong();
    return 0;
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const int count = argc > 1 ? atoi(argv[1]) : 10000;
    const QString data = QStringLiteral(PLINTOR_TEST_DATA);
    QTemporaryDir dir;
    const QString sources[] = {data + "/tagged.mp3", data + "/tagged.flac"};
    std::vector<QString> paths;
    for (int i = 0; i < count; ++i) {
        const QString &source = sources[i % 2];
        const QString path = dir.filePath(QStringLiteral("%1%2").arg(i).arg(source.mid(source.lastIndexOf('.'))));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0
            && !QFile::copy(source, path)) {
            fprintf(stderr, "cannot make %s\n", qPrintable(path));
            return 1;
        }
        paths.push_back(path);
    }

    // Warm up the code paths and the allocator with one file, then measure.
    CMediaFile *warm = CMediaFileMap::instance().GetOrCreate(paths.front());
    warm->ReadTags(true);
    const long before = residentKb();
    QElapsedTimer timer;
    timer.start();
    int read = 0;
    for (const QString &path : paths) {
        CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path);
        file->UpdateFileInfo();
        read += file->ReadTags(true) ? 1 : 0;
        (void)file->GetField(FieldLength); // what a list row shows besides the basic rows
    }
    const double seconds = timer.nsecsElapsed() / 1e9;
    const long after = residentKb();
    printf("opened %d files (%d read) in %.3f s: %.0f files/s\n", count, read, seconds, count / seconds);
    printf("resident memory: %.2f KB per file above the base (target: at most 2 KB)\n",
           double(after - before) / count);
    return read == count ? 0 : 1;
}
