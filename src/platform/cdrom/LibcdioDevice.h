#pragma once

#include "platform/cdrom/CdDevice.h"

#include <QString>
#include <QStringList>

#include <memory>

typedef struct _CdIo CdIo_t; // libcdio's handle

namespace cdrom {

// Opens an optical drive ("/dev/sr0") through libcdio; null with the reason when it cannot be
// opened.
std::unique_ptr<CdDevice> openLibcdioDevice(const QString &device, QString *whyNot = nullptr);

// The device over a handle libcdio has opened, which it then owns; null for none.
std::unique_ptr<CdDevice> libcdioDevice(CdIo_t *handle);

// Puts libcdio's messages into the program's log: its own handler ends the process on an
// error-level one. Any thread, any number of times.
void installLibcdioLog();

// The optical drives libcdio finds on this machine.
QStringList opticalDevices();

} // namespace cdrom
