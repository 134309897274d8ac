#pragma once

#include "platform/cdrom/CdDevice.h"

#include <QString>

#include <memory>

// BIN/CUE images, the tests' stand-in for a disc in a drive: opened through libcdio's image driver
// behind the device interface the ripper reads, and added to the drive registry as the program
// adds a drive. Each call stands alone; any thread.
namespace cueimage {

// Opens the image of a ".cue" sheet (libcdio reads the BIN of the sheet's own base name); null
// with the reason when it cannot be opened, or when libcdio 2.1 would fault on the sheet.
std::unique_ptr<cdrom::CdDevice> open(const QString &cue, QString *whyNot = nullptr);

// Adds the image to the drive registry; its letter, 0 when every letter is taken.
char addDrive(const QString &cue);

} // namespace cueimage
