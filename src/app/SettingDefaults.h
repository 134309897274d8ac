#pragma once

#include "settings/MVar.h"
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

// Default rename expression (1011).
constexpr const char *kRenameExpression = "{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}";
// Default player title expression (5002).
constexpr const char *kPlayerTitleExpression = "{{<track>.}{ <artist> - }<title>|<fn>}";
// What the lyrics of a file are searched by, and what its picture and info searches start from.
constexpr const char *kLyricsQueryExpression =
    "{{<artist|orgartist|band|lyricist|composer|remix> }<title>|<fn>}";
constexpr const char *kWebSearchExpression = "{<band|artist>\n<album>|<band|artist>|\n<album>|\n\n<folder>}";

// Where a row's default comes from.
enum class Source : uint8_t {
    None,        // no default: the owner binds it on first use
    Number,      // `number`, for the integer and bool types
    Text,        // `text`, for strings
    MusicFolder, // the user's music folder, created when missing
};

struct Row {
    uint32_t id;
    Settings::VarType type;
    Source source;
    int64_t number;
    const char *text;
};

// Every row, in the order start-up binds them.
std::span<const Row> rows();
// The row of an id, or null when the table has none.
const Row *find(uint32_t id);

// Binds every row that has a default into `root` with the Init rule. `musicFolder` is what the
// music-folder rows get (start-up passes GetMyMusicFolder()).
void Apply(const Settings::RootPtr &root, const QString &musicFolder);

} // namespace SettingDefaults
