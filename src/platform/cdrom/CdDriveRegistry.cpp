/*
 * Keeps the process-wide table of drives, in which each entry pairs a letter with a cleaned root,
 * cleaned aliases and an opener. Every access to the table holds m_lock. open copies the opener
 * under the lock and calls it afterwards. addDevice fills the aliases from the mounted volumes,
 * and addOpticalDevices feeds in libcdio's device list.
 */
#include "platform/cdrom/CdDriveRegistry.h"

#include "platform/cdrom/LibcdioDevice.h"

#include <QStorageInfo>

namespace cdrom {

namespace {

QString withoutTrailingSlash(QString path)
{
    // Strips every trailing slash but keeps "/" itself, so "/media/cd/" and "/media/cd" match.
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

} // namespace

CdDriveRegistry &CdDriveRegistry::instance()
{
    static CdDriveRegistry registry;
    return registry;
}

char CdDriveRegistry::add(const QString &root, Opener open, const QStringList &aliases)
{
    std::lock_guard lock(m_lock);
    // Letters are never freed, so once the 23 letters 'D' to 'Z' are used, add returns 0.
    for (char letter = 'D'; letter <= 'Z'; ++letter) {
        bool taken = false;
        for (const Drive &drive : m_drives)
            taken = taken || drive.letter == letter;
        if (taken)
            continue;
        QStringList cleanAliases;
        for (const QString &alias : aliases)
            cleanAliases.append(withoutTrailingSlash(alias));
        // The aliases are cleaned the same way as letterOf cleans its argument, so lookups compare
        // like with like.
        m_drives.push_back({letter, withoutTrailingSlash(root), cleanAliases, std::move(open)});
        return letter;
    }
    return 0;
}

char CdDriveRegistry::addDevice(const QString &device)
{
    // A disc that is also mounted (a mixed-mode or CD-Extra disc) is browsed by its mount point.
    QStringList mountPoints;
    for (const QStorageInfo &volume : QStorageInfo::mountedVolumes()) {
        // A volume counts as an alias when its device string equals the device path exactly.
        if (QString::fromLocal8Bit(volume.device()) == device)
            mountPoints.append(volume.rootPath());
    }
    return add(
        device, [device] { return openLibcdioDevice(device); }, mountPoints);
}

void CdDriveRegistry::addOpticalDevices()
{
    for (const QString &device : opticalDevices()) {
        // A device already registered, found by its root, is not added twice.
        if (!letterOf(device))
            addDevice(device);
    }
}

char CdDriveRegistry::letterOf(const QString &root) const
{
    const QString clean = withoutTrailingSlash(root);
    // An empty path, after cleaning, names no drive.
    if (clean.isEmpty())
        return 0;
    std::lock_guard lock(m_lock);
    for (const Drive &drive : m_drives) {
        if (drive.root == clean || drive.aliases.contains(clean))
            return drive.letter;
    }
    return 0;
}

QString CdDriveRegistry::rootOf(char letter) const
{
    std::lock_guard lock(m_lock);
    for (const Drive &drive : m_drives) {
        if (drive.letter == letter)
            return drive.root;
    }
    return {};
}

std::vector<char> CdDriveRegistry::letters() const
{
    std::lock_guard lock(m_lock);
    std::vector<char> letters;
    for (const Drive &drive : m_drives)
        letters.push_back(drive.letter);
    return letters;
}

std::unique_ptr<CdDevice> CdDriveRegistry::open(char letter) const
{
    Opener opener;
    {
        std::lock_guard lock(m_lock);
        for (const Drive &drive : m_drives) {
            // add never gives a letter twice, so at most one entry matches.
            if (drive.letter == letter)
                opener = drive.open;
        }
    }
    // Opening a drive can take seconds (the disc spins up): never under the lock.
    return opener ? opener() : nullptr;
}

} // namespace cdrom
