/*
 * Returns the tip text only when a drive layer is registered and it names root as a CD drive;
 * otherwise it returns an empty string.
 */
#include "MediaInsertedTip.h"

#include "CdDrives.h"

namespace CdAudio {

QString insertedMediaTip(const QString &root)
{
    Drives *registered = drives();
    if (!registered || !registered->isCdDrive(root))
        return {};
    return QStringLiteral("Plintor has detected a new Media has been inserted.\n"
                          "To Rip Audio CD and/or view files, select the CD drive from the folders tree.\n"
                          "Or, choose Rip CD from the Tools menu.");
}

} // namespace CdAudio
