#pragma once

#include <QDir>
#include <QFile>
#include <QString>

#include <unistd.h>

namespace BenchFiles {

constexpr int kFilesPerFolder = 100;

// `count` files under `root`, kFilesPerFolder to a folder ("album00000/000000.mp3", ...): hard
// links to the tagged MP3 and FLAC fixtures in turn (copies where linking is refused), so that
// a list of 100,000 costs no disk space.
inline bool makeLinkedFiles(const QString &root, int count)
{
    const QString data = QStringLiteral(PLINTOR_TEST_DATA);
    const QString sources[] = {data + "/tagged.mp3", data + "/tagged.flac"};
    for (int i = 0; i < count; ++i) {
        const QString folder =
            QStringLiteral("%1/album%2").arg(root).arg(i / kFilesPerFolder, 5, 10, QLatin1Char('0'));
        if (i % kFilesPerFolder == 0 && !QDir().mkpath(folder))
            return false;
        const QString &source = sources[i % 2];
        const QString path = QStringLiteral("%1/%2%3")
                                 .arg(folder)
                                 .arg(i, 6, 10, QLatin1Char('0'))
                                 .arg(source.mid(source.lastIndexOf('.')));
        if (::link(QFile::encodeName(source).constData(), QFile::encodeName(path).constData()) != 0 &&
            !QFile::copy(source, path))
            return false;
    }
    return true;
}

} // namespace BenchFiles
