#pragma once

#include <QString>

// Opens a file of ours (a picture written for the desktop's viewer) in the program the desktop
// gives its kind, through xdg-open started as a process of its own that outlives us.
namespace DesktopOpener {

// Starts the opener on the file at the absolute `path`, handed to it as an argument (never
// through a shell), and says whether it started. Returns once the opener is running, which takes
// a fork and an exec, for a second or more on a loaded machine: call it on a worker. False when
// no xdg-open is installed; then the caller falls back on Qt's choice of program. Any thread.
bool startOn(const QString &path);

} // namespace DesktopOpener
