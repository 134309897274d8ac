#pragma once

#include "MenuPresets.h"
#include "settings/CommandIds.h"

#include <QList>

#include <cstdint>
#include <optional>

// How the menus that are filled when they open are filled, without widgets: the placeholder
// ids, what each placeholder turns into, the toolbar's drop-down menus, and the built-in case
// presets.
namespace DynamicMenus {

// Fillers: greyed items standing where a list is empty or a selection is missing.
inline constexpr const char *kNoFilesSelected = "(No files selected)";
inline constexpr const char *kEmpty = "(empty)";
inline constexpr const char *kRecent = "(recent)";
inline constexpr const char *kMissing = "(missing)";

// The first item of a pop-up filled when it opens carries one of these ids.
bool isPlaceholder(uint32_t id);
constexpr uint32_t kFavoritesMenu = Cmd::FavoritesMenu;
constexpr uint32_t kFavoriteSubFolders = Cmd::SubFoldersMenu;

struct Plan {
    bool resetIds = false;   // the ids bound so far were forgotten before filling
    bool clear = false;      // remove the pop-up's items first
    bool waitCursor = false; // filling may take a while (folders are listed)
    uint32_t menuData = 0;   // kept by the pop-up: the id that fills it next time; 0 fills once
    QList<MenuEntry> entries;
};

// The filling of a pop-up whose placeholder id is `popupId` (its kept id, else its first item's
// id); `firstItemId` is the id its first item has now. `needSelection`: preset menus show only
// "(No files selected)". `presets` may be null: lists are then empty. Asks `presets` for the
// items, which binds their ids. Nothing for other ids.
std::optional<Plan> plan(uint32_t popupId, uint32_t firstItemId, bool needSelection, MenuPresets *presets);

// The placeholder a toolbar drop-down button opens; 0 for the Case button and the others.
uint32_t dropDownPlaceholder(uint32_t buttonId);
// The Case drop-down: its four items, and the default one for a case mode (setting 1012).
QList<MenuEntry> caseDropDown(int caseMode);

// Built-in action presets: the flags of the temporary preset each runs.
enum BuiltInFlags : uint32_t {
    FlagLowerCase = 0x1,
    FlagTitleCase = 0x2,
    FlagSentenceCase = 0x4,
    FlagUpperCase = 0x8,
    FlagStripTag = 0x40,
    FlagRecycle = 0x200,
};
constexpr uint32_t kBuiltInPresetType = 4;
// Case modes (setting 1012): 1 lower, 2 Title, 3 UPPER, 4 Sentence; others give lower case.
uint32_t caseFlags(int caseMode);
// The case mode of a case command (Cmd::TitleCase to Cmd::LowerCase); 0 for other ids.
int caseModeOf(uint32_t commandId);
// A temporary preset of the built-in type with these flags.
Presets::PPtr builtInPreset(uint32_t flags);

} // namespace DynamicMenus
