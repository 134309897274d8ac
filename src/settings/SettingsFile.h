#pragma once

#include <QString>

namespace Settings {

class CVarMap;

// The full path of "Settings.dat" in the program's settings folder ("Settings.dat" alone, in the
// current folder, when there is no such folder). The backup is the same path plus ".bckup".
QString GetSettingsPath();
QString BackupPathOf(const QString &path);

// Reads the whole file at `path` into `root`; false when it is missing, not ours, or damaged.
// Entries read before a failure stay in the root.
[[nodiscard]] bool LoadFile(CVarMap &root, const QString &path);
// The start-up choice: the file, else its backup into the same root (replacing id by id), else
// nothing (the handles then write their defaults). Returns which one loaded.
enum class LoadedFrom { Main, Backup, Neither };
LoadedFrom LoadSettings(CVarMap &root, const QString &path);

// Writes `root` to the file through a temporary file renamed into place, and then refreshes the
// backup the same way. A failed save leaves the old file and the backup as they were.
[[nodiscard]] bool SaveFile(const CVarMap &root, const QString &path);
[[nodiscard]] bool SaveFile(const CVarMap &root);

} // namespace Settings
