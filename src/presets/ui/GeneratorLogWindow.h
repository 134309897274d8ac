#pragma once

#include "presets/GeneratorLog.h"

class QWidget;

namespace Playlists {

// The generator's log as the program's progress-log window, made when the run starts; the
// window stays until the user closes it and deletes itself then.
std::unique_ptr<GeneratorLog> MakeGeneratorLogWindow(QWidget *parent);

} // namespace Playlists
