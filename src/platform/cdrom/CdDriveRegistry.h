#pragma once

#include "platform/cdrom/CdDevice.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <mutex>
#include <vector>

namespace cdrom {

// Maps the drive letters the ripper and its decoders use to the CD drives of this machine. A drive
// is found by its letter or by its root: the path the file list shows for it (the device, or the
// folder the disc is mounted on). Drives stay for the process's life. Any thread.
class CdDriveRegistry {
public:
    using Opener = std::function<std::unique_ptr<CdDevice>()>;

    static CdDriveRegistry &instance();

    // Adds a drive under the next free letter from 'D' on; 0 when every letter is taken.
    char add(const QString &root, Opener open, const QStringList &aliases = {});
    // A drive device ("/dev/sr0"), opened through libcdio.
    char addDevice(const QString &device);
    // Adds every optical drive libcdio finds that is not listed yet.
    void addOpticalDevices();

    char letterOf(const QString &root) const; // 0 when no drive has that root
    QString rootOf(char letter) const;
    std::vector<char> letters() const;
    std::unique_ptr<CdDevice> open(char letter) const;

private:
    struct Drive {
        char letter;
        QString root;
        QStringList aliases;
        Opener open;
    };
    mutable std::mutex m_lock;
    std::vector<Drive> m_drives;
};

} // namespace cdrom
