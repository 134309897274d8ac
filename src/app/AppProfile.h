#pragma once

#include <QString>

#include <memory>

class QSettings;

// The program's profile: a small INI file in the settings folder for what the desktop toolkit
// stores by itself, such as the bars' layout under "ToolBars". Everything else lives in the
// settings file.
namespace AppProfile {

inline constexpr const char *kBarStateGroup = "ToolBars";

// "Plintor.ini" in the settings folder; empty when there is no settings folder.
QString path();
// The profile to read and write; null when there is no settings folder.
std::unique_ptr<QSettings> open();

} // namespace AppProfile
