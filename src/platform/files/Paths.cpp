/*
 * Builds the settings folder and music folder paths from an environment override or Qt's standard
 * locations, cleaned by QDir::cleanPath.
 */
#include "Paths.h"

#include <QDir>
#include <QStandardPaths>

namespace platform {

QString settingsFolder()
{
    QString base = qEnvironmentVariable("PLINTOR_HOME");
    // An empty variable counts as unset.
    if (base.isEmpty())
        base = QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation);
    if (base.isEmpty())
        return {};
    return QDir::cleanPath(base) + QStringLiteral("/Brasswick/Plintor/2/");
}

QString musicFolder()
{
    QString music = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    if (music.isEmpty())
        music = QDir::homePath();
    return QDir::cleanPath(music);
}

} // namespace platform
