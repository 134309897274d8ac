#pragma once

#include <QString>

namespace platform {

// Where the program keeps its own files. The base is the user's XDG configuration folder, or the
// folder named by PLINTOR_HOME (tests and portable use); the program's folder below it is
// "Brasswick/Plintor/2/". Returns an empty string when no base can be found.
QString settingsFolder();

// The user's music folder (XDG), or the home folder when the desktop names none.
QString musicFolder();

} // namespace platform
