/*
 * Builds the profile's file name from the settings folder and opens it as an INI-format QSettings,
 * giving an empty name and a null pointer when there is no settings folder.
 */
#include "AppProfile.h"

#include "platform/files/Paths.h"

#include <QSettings>

namespace AppProfile {

QString path()
{
    const QString folder = platform::settingsFolder();
    return folder.isEmpty() ? QString() : folder + QStringLiteral("Plintor.ini");
}

std::unique_ptr<QSettings> open()
{
    const QString file = path();
    if (file.isEmpty())
        return nullptr;
    return std::make_unique<QSettings>(file, QSettings::IniFormat);
}

} // namespace AppProfile
