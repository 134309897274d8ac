// Converts the WAV files of a folder to MP3 files beside them through the converter, as the
// program does, then exits; the tests kill it halfway.
//
//   convert_child FOLDER
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "transcoding/Converter.h"
#include "transcoding/SettingsText.h"

#include <QCoreApplication>
#include <QDir>

#include <cstdio>

using namespace Transcoding;

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const QDir folder(QString::fromLocal8Bit(argv[1]));
    auto request = CConverter::Create(0);
    SettingsText load(QStringLiteral("enc:mp3"), false);
    request->SerializeSettings(&load);
    for (const QString &name : folder.entryList({QStringLiteral("*.wav")}, QDir::Files, QDir::Name))
        request->AddFile(CMediaFileMap::instance().GetOrCreate(folder.filePath(name)));
    QString why;
    if (!request->QueueRequest(&why)) {
        std::fprintf(stderr, "refused: %s\n", qPrintable(why));
        return 3;
    }
    WaitForConversions();
    return 0;
}
