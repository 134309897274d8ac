/*
 * Keeps the registered drive layer in a file-level pointer, null until setDrives runs.
 */
#include "CdDrives.h"

namespace CdAudio {

namespace {
Drives *g_drives = nullptr;
} // namespace

void setDrives(Drives *drives)
{
    g_drives = drives;
}

Drives *drives()
{
    return g_drives;
}

QString trackPath(const QString &root, int track)
{
    QString base = root;
    // Trailing slashes are trimmed, but a lone "/" is kept, so "/" gives "/Track 1.cda".
    while (base.size() > 1 && base.endsWith(QLatin1Char('/')))
        base.chop(1);
    if (!base.endsWith(QLatin1Char('/')))
        base += QLatin1Char('/');
    return base + QStringLiteral("Track %1.cda").arg(track);
}

} // namespace CdAudio
