/*
 * Builds, without any widgets, the item lists for pop-ups that fill themselves when they open.
 * plan() is the entry point: it checks the placeholder id, then takes one of three paths (favorite
 * sub-folders, the copy/move favorites pop-ups, or the menus that are cleared and rebuilt each
 * time) and asks the MenuPresets object for the items, which binds their ids. The helpers in the
 * anonymous namespace build the shared layouts: a category's presets or a greyed filler, the four
 * tool menus and the copy/move folder menus. The remaining functions map toolbar buttons to
 * placeholders, case commands to case modes, and case modes to the flags of a built-in preset.
 */
#include "DynamicMenus.h"

#include "settings/CommandIds.h"

namespace DynamicMenus {

namespace {

// Turns a Latin-1 literal, such as one of the filler constants, into a QString.
QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The category's presets, or "(empty)".
QList<MenuEntry> presetsOrEmpty(MenuPresets *presets, uint32_t category, char selector)
{
    // A null `presets` or a category with no items gives one greyed "(empty)" entry, so the menu
    // never opens blank. Category and selector go to categoryItems unchanged.
    QList<MenuEntry> items = presets ? presets->categoryItems(category, selector) : QList<MenuEntry>();
    if (items.isEmpty())
        items << MenuEntry::greyed(text(kEmpty));
    return items;
}

// Unlike presetsOrEmpty, nothing stands in for an empty list here: a null `presets` or no recent
// expressions adds no items at all.
QList<MenuEntry> recentExpressions(MenuPresets *presets, int type)
{
    return presets ? presets->recentExpressions(type) : QList<MenuEntry>();
}

// The menus of the four tools: their presets, then the tool itself as the default item.
QList<MenuEntry> toolMenu(MenuPresets *presets, uint32_t category, const char *tool, uint32_t toolCommand)
{
    // Layout: presets (or "(empty)"), separator, "Open <tool>" as the menu's default item, then
    // Organize Presets. All four tools share Cmd::OrganizeOtherPresets for that last item.
    QList<MenuEntry> entries = presetsOrEmpty(presets, category, 0);
    entries << MenuEntry::separator();
    entries << MenuEntry::command(QStringLiteral("Open ") + text(tool), toolCommand, true);
    entries << MenuEntry::command(QStringLiteral("Organize Presets..."), Cmd::OrganizeOtherPresets);
    return entries;
}

QList<MenuEntry> folderMenu(MenuPresets *presets, bool copy)
{
    // Group 0 of the recent folders heads the menu. Group 1 is asked for only when group 0 had
    // items.
    QList<MenuEntry> recent = presets ? presets->recentFolders(copy, 0) : QList<MenuEntry>();
    const bool hadRecent = !recent.isEmpty();
    QList<MenuEntry> entries = hadRecent ? recent : QList<MenuEntry>{MenuEntry::greyed(text(kRecent))};
    entries << MenuEntry::separator();
    entries << MenuEntry::popup(QStringLiteral("Favorites"),
                                copy ? Cmd::CopyToFavoritesMenu : Cmd::MoveToFavoritesMenu);
    entries << (copy ? MenuEntry::command(QStringLiteral("Select Folder...\tCtrl+Shift+C"),
                                          Cmd::CopyToSelectFolder)
                     : MenuEntry::command(QStringLiteral("Select Folder...\tCtrl+Shift+X"),
                                          Cmd::MoveToSelectFolder));
    // Example: with recent folders the menu reads group 0, separator, Favorites, Select Folder,
    // group 1, separator. With none it reads "(recent)", separator, Favorites, Select Folder.
    if (hadRecent && presets) {
        entries << presets->recentFolders(copy, 1);
        entries << MenuEntry::separator();
    }
    return entries;
}

} // namespace

bool isPlaceholder(uint32_t id)
{
    // Two ranges and one single id. The ranges depend on the numeric order of the Cmd values, so
    // any id numbered between the bounds counts as a placeholder too.
    return (id >= Cmd::FavoritesMenu && id <= Cmd::TagFromTagMenu) || id == Cmd::ApplyPresetMenu ||
           (id >= Cmd::ConverterPresetsMenu && id <= Cmd::FindReplacePresetsMenu);
}

std::optional<Plan> plan(uint32_t popupId, uint32_t firstItemId, bool needSelection, MenuPresets *presets)
{
    if (!isPlaceholder(popupId))
        return std::nullopt;
    Plan p;
    // Sub-folders are cleared and refilled with the wait cursor, and menuData 0 means the next
    // opening goes by the first item's id. A missing selection stops here with only the greyed
    // filler.
    if (popupId == kFavoriteSubFolders) {
        p.waitCursor = true;
        p.clear = true;
        p.menuData = 0;
        if (needSelection) {
            p.entries << MenuEntry::greyed(text(kNoFilesSelected));
            return p;
        }
        // A nullopt from subFolders, or null presets, gives a greyed "(missing)" item that carries
        // `firstItemId` as its id. An empty list that is not nullopt leaves the menu with no
        // items.
        const std::optional<QList<MenuEntry>> folders =
            presets ? presets->subFolders(firstItemId) : std::optional<QList<MenuEntry>>();
        if (folders)
            p.entries = *folders;
        else
            p.entries << MenuEntry::greyed(text(kMissing), firstItemId);
        return p;
    }
    // `clear` stays false here, so the entries are appended after whatever the pop-up already
    // holds.
    if (popupId == Cmd::CopyToFavoritesMenu || popupId == Cmd::MoveToFavoritesMenu) {
        // Filled once, into the pop-up its parent has just made.
        p.menuData = 0;
        if (needSelection) {
            p.entries << MenuEntry::greyed(text(kNoFilesSelected));
            return p;
        }
        // true asks for the copy favorites, false for the move ones; an empty result falls back to
        // "(empty)".
        p.entries =
            presets ? presets->favoriteFolders(popupId == Cmd::CopyToFavoritesMenu) : QList<MenuEntry>();
        if (p.entries.isEmpty())
            p.entries << MenuEntry::greyed(text(kEmpty));
        return p;
    }

    // The ids bound by the last filling go before this filling binds its own.
    p.resetIds = true;
    // Forgotten even when the selection check below ends the filling, so every rebuild starts from
    // no bound ids.
    if (presets)
        presets->resetMenuIds();
    p.clear = true;
    // The pop-up keeps its own id, so the next opening finds this branch again after its first
    // item has been replaced.
    p.menuData = popupId;
    // The Favorites menu is the only one of these still built without a selection, which keeps Add
    // To Favorites and Organize reachable.
    if (needSelection && popupId != kFavoritesMenu) {
        p.entries << MenuEntry::greyed(text(kNoFilesSelected));
        return p;
    }
    switch (popupId) {
    case kFavoritesMenu:
        p.entries << MenuEntry::command(QStringLiteral("Add To Favorites\tCtrl+B"), Cmd::AddToFavorites);
        p.entries << MenuEntry::command(QStringLiteral("Organize..."), Cmd::OrganizeFavorites);
        p.entries << MenuEntry::separator();
        // The category values and selector characters are handed to MenuPresets as they are; their
        // meaning lies there.
        p.entries << presetsOrEmpty(presets, 0x40018, 'i');
        break;
    case Cmd::ParseMenu:
        p.entries << presetsOrEmpty(presets, 2, 'o');
        p.entries << recentExpressions(presets, 2);
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Parse Filename...\tCtrl+M"), Cmd::ParseFilename);
        p.entries << MenuEntry::command(QStringLiteral("Organize Parse Presets..."),
                                        Cmd::OrganizeParsePresets);
        break;
    case Cmd::CopyToMenu:
    case Cmd::MoveToMenu:
        // true builds the Copy To menu, false the Move To menu, from the same layout.
        p.entries = folderMenu(presets, popupId == Cmd::CopyToMenu);
        break;
    case Cmd::RenameMenu:
        p.entries << presetsOrEmpty(presets, 1, 'o');
        p.entries << recentExpressions(presets, 1);
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Rename / Move to... \tCtrl+Shift+R"),
                                        Cmd::RenameMoveTo);
        p.entries << MenuEntry::command(QStringLiteral("Organize Rename Presets..."),
                                        Cmd::OrganizeRenamePresets);
        break;
    case Cmd::MacroMenu:
        p.entries << presetsOrEmpty(presets, 0x10000, 'e');
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Organize Macros..."), Cmd::OrganizeMacros);
        break;
    case Cmd::TagFromTagMenu:
        p.entries << presetsOrEmpty(presets, 3, 0);
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Organize Presets..."), Cmd::OrganizeTagPresets);
        break;
    case Cmd::ApplyPresetMenu:
        p.entries << presetsOrEmpty(presets, 0xF000, 0);
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Organize Presets..."), Cmd::OrganizeOtherPresets);
        break;
    case Cmd::ConverterPresetsMenu:
        // Each tool passes its own category and the command of its dialog, which becomes the
        // default item.
        p.entries = toolMenu(presets, 0x8000, "File Converter", Cmd::Convert);
        break;
    case Cmd::RipperPresetsMenu:
        p.entries = toolMenu(presets, 0x4000, "CD Ripper", Cmd::RipCd);
        break;
    case Cmd::GeneratorPresetsMenu:
        p.entries = toolMenu(presets, 0x1000, "Playlists Generator", Cmd::PlaylistsGenerator);
        break;
    case Cmd::FindReplacePresetsMenu:
        p.entries = toolMenu(presets, 0x2000, "Find and Replace", Cmd::FindAndReplace);
        break;
    default:
        return std::nullopt;
    }
    return p;
}

uint32_t dropDownPlaceholder(uint32_t buttonId)
{
    // Buttons with no placeholder give 0; FrameCommands then builds the Case drop-down, or the
    // button's plain action, instead.
    switch (buttonId) {
    case Cmd::CopyToSelectFolder:
        return Cmd::CopyToMenu;
    case Cmd::MoveToSelectFolder:
        return Cmd::MoveToMenu;
    case Cmd::RenameDefault:
        return Cmd::RenameMenu;
    case Cmd::ParseFilename:
        return Cmd::ParseMenu;
    case Cmd::OrganizeMacros:
        return Cmd::MacroMenu;
    case Cmd::Convert:
        return Cmd::ConverterPresetsMenu;
    case Cmd::RipCd:
        return Cmd::RipperPresetsMenu;
    case Cmd::PlaylistsGenerator:
        return Cmd::GeneratorPresetsMenu;
    case Cmd::FindAndReplace:
        return Cmd::FindReplacePresetsMenu;
    default:
        return 0;
    }
}

int caseModeOf(uint32_t commandId)
{
    // Uses the same numbering as caseFlags: 1 lower, 2 Title, 3 UPPER, 4 Sentence.
    switch (commandId) {
    case Cmd::TitleCase:
        return 2;
    case Cmd::SentenceCase:
        return 4;
    case Cmd::UpperCase:
        return 3;
    case Cmd::LowerCase:
        return 1;
    default:
        return 0;
    }
}

QList<MenuEntry> caseDropDown(int caseMode)
{
    QList<MenuEntry> entries{
        MenuEntry::command(QStringLiteral("Title Case"), Cmd::TitleCase),
        MenuEntry::command(QStringLiteral("Sentence case"), Cmd::SentenceCase),
        MenuEntry::command(QStringLiteral("UPPER CASE"), Cmd::UpperCase),
        MenuEntry::command(QStringLiteral("lower case"), Cmd::LowerCase),
    };
    // Exactly one item becomes the default when `caseMode` is 1 to 4. Any other mode, such as 0,
    // leaves none marked, since every item here is a case command.
    for (MenuEntry &entry : entries)
        entry.isDefault = caseModeOf(entry.id) == caseMode;
    return entries;
}

uint32_t caseFlags(int caseMode)
{
    // Example: mode 4 gives FlagSentenceCase, while 0 or 7 give FlagLowerCase, so unlike
    // caseDropDown an unknown mode still yields a flag.
    switch (caseMode) {
    case 2:
        return FlagTitleCase;
    case 3:
        return FlagUpperCase;
    case 4:
        return FlagSentenceCase;
    default:
        return FlagLowerCase;
    }
}

Presets::PPtr builtInPreset(uint32_t flags)
{
    Presets::PPtr preset;
    // CreatePreset fills `preset` through its first argument. Only the type and flags vary; the
    // remaining arguments are empty strings and zero.
    Presets::CreatePreset(preset, kBuiltInPresetType, flags, QString(), 0, QString(), QString());
    return preset;
}

} // namespace DynamicMenus
