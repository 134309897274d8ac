#pragma once

#include "settings/MVar.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"

#include <cstdint>
#include <span>

// The default of every setting the program binds at start-up, in one table: id, type and value.
// Start-up binds each row that has a default with the Init rule (the default is written only
// when the id is missing or holds another type), in the table's order, so a stored value of the
// right type always survives. Rows without a default are listed for their type only: their
// owners bind them on first use, some of them to learn that the value was missing.
namespace SettingDefaults {

// The program's version number: written to setting 1013 on close and compared with it at start.
constexpr uint32_t kVersionNumber = 23001;
// A last run below this version registered the folder action differently: register it anew.
constexpr uint32_t kFolderActionVersion = 20212;

// Default rename expression and player title expression.
constexpr const char *kRenameExpression = SettingIds::kRenameExpression;
constexpr const char *kPlayerTitleExpression = SettingIds::kPlayerTitleExpression;
// What the lyrics of a file are searched by, and what its picture and info searches start from.
constexpr const char *kLyricsQueryExpression =
    "{{<artist|orgartist|band|lyricist|composer|remix> }<title>|<fn>}";
constexpr const char *kWebSearchExpression = "{<band|artist>\n<album>|<band|artist>|\n<album>|\n\n<folder>}";

// Where a row's default comes from (a music-folder default is created when missing), and a row:
// a setting's definition of SettingIds.h, whatever its type.
using Source = Settings::DefaultSource;
using Row = Settings::DefaultRow;

// Every row, in the order start-up binds them.
std::span<const Row> rows();
// The row of an id, or null when the table has none.
const Row *find(uint32_t id);

// Binds every row that has a default into `root` with the Init rule. `musicFolder` is what the
// music-folder rows get (start-up passes GetMyMusicFolder()).
void Apply(const Settings::RootPtr &root, const QString &musicFolder);

} // namespace SettingDefaults
