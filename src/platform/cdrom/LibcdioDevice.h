#pragma once

#include "platform/cdrom/CdDevice.h"

#include <QString>
#include <QStringList>

#include <memory>

namespace cdrom {

// Opens an optical drive ("/dev/sr0") or a BIN/CUE image (a ".cue" path) through libcdio; null
// with the reason when it cannot be opened.
std::unique_ptr<CdDevice> openLibcdioDevice(const QString &path, QString *whyNot = nullptr);

// The optical drives libcdio finds on this machine.
QStringList opticalDevices();

} // namespace cdrom
