/*
 * Returns the platform's music folder, creating it when missing; a failed creation only logs a
 * warning.
 */
#include "MyMusicFolder.h"

#include "platform/files/Paths.h"

#include <QDir>

QString GetMyMusicFolder()
{
    const QString folder = platform::musicFolder();
    if (!folder.isEmpty() && !QDir().mkpath(folder))
        qWarning("cannot create the music folder %s", qPrintable(folder));
    return folder;
}
