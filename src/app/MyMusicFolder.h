#pragma once

#include <QString>

// The user's music folder (the desktop's XDG music folder, else the home folder), created when
// it does not exist yet. It is the default of the start folders and of the move-to folder.
QString GetMyMusicFolder();
