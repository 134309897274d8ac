#include "DynamicMenus.h"

namespace DynamicMenus {

namespace {

QString text(const char *latin1)
{
    return QString::fromLatin1(latin1);
}

// The category's presets, or "(empty)".
QList<MenuEntry> presetsOrEmpty(MenuPresets *presets, uint32_t category, char selector)
{
    QList<MenuEntry> items = presets ? presets->categoryItems(category, selector) : QList<MenuEntry>();
    if (items.isEmpty())
        items << MenuEntry::greyed(text(kEmpty));
    return items;
}

QList<MenuEntry> recentExpressions(MenuPresets *presets, int type)
{
    return presets ? presets->recentExpressions(type) : QList<MenuEntry>();
}

// The menus of the four tools: their presets, then the tool itself as the default item.
QList<MenuEntry> toolMenu(MenuPresets *presets, uint32_t category, const char *tool, uint32_t toolCommand)
{
    QList<MenuEntry> entries = presetsOrEmpty(presets, category, 0);
    entries << MenuEntry::separator();
    entries << MenuEntry::command(QStringLiteral("Open ") + text(tool), toolCommand, true);
    entries << MenuEntry::command(QStringLiteral("Organize Presets..."), 33010);
    return entries;
}

QList<MenuEntry> folderMenu(MenuPresets *presets, bool copy)
{
    QList<MenuEntry> recent = presets ? presets->recentFolders(copy, 0) : QList<MenuEntry>();
    const bool hadRecent = !recent.isEmpty();
    QList<MenuEntry> entries = hadRecent ? recent : QList<MenuEntry>{MenuEntry::greyed(text(kRecent))};
    entries << MenuEntry::separator();
    entries << MenuEntry::popup(QStringLiteral("Favorites"), copy ? 32923 : 32924);
    entries << (copy ? MenuEntry::command(QStringLiteral("Select Folder...\tCtrl+Shift+C"), 32805)
                     : MenuEntry::command(QStringLiteral("Select Folder...\tCtrl+Shift+X"), 32806));
    if (hadRecent && presets) {
        entries << presets->recentFolders(copy, 1);
        entries << MenuEntry::separator();
    }
    return entries;
}

} // namespace

bool isPlaceholder(uint32_t id)
{
    return (id >= 32916 && id <= 32925) || id == 33009 || (id >= 33016 && id <= 33019);
}

std::optional<Plan> plan(uint32_t popupId, uint32_t firstItemId, bool needSelection, MenuPresets *presets)
{
    if (!isPlaceholder(popupId))
        return std::nullopt;
    Plan p;
    if (popupId == kFavoriteSubFolders) {
        p.waitCursor = true;
        p.clear = true;
        p.menuData = 0;
        if (needSelection) {
            p.entries << MenuEntry::greyed(text(kNoFilesSelected));
            return p;
        }
        const std::optional<QList<MenuEntry>> folders =
            presets ? presets->subFolders(firstItemId) : std::optional<QList<MenuEntry>>();
        if (folders)
            p.entries = *folders;
        else
            p.entries << MenuEntry::greyed(text(kMissing), firstItemId);
        return p;
    }
    if (popupId == 32923 || popupId == 32924) {
        // Filled once, into the pop-up its parent has just made.
        p.menuData = 0;
        if (needSelection) {
            p.entries << MenuEntry::greyed(text(kNoFilesSelected));
            return p;
        }
        p.entries = presets ? presets->favoriteFolders(popupId == 32923) : QList<MenuEntry>();
        if (p.entries.isEmpty())
            p.entries << MenuEntry::greyed(text(kEmpty));
        return p;
    }

    // The ids bound by the last filling go before this filling binds its own.
    p.resetIds = true;
    if (presets)
        presets->resetMenuIds();
    p.clear = true;
    p.menuData = popupId;
    if (needSelection && popupId != kFavoritesMenu) {
        p.entries << MenuEntry::greyed(text(kNoFilesSelected));
        return p;
    }
    switch (popupId) {
    case kFavoritesMenu:
        p.entries << MenuEntry::command(QStringLiteral("Add To Favorites\tCtrl+B"), 32854);
        p.entries << MenuEntry::command(QStringLiteral("Organize..."), 32855);
        p.entries << MenuEntry::separator();
        p.entries << presetsOrEmpty(presets, 0x40018, 'i');
        break;
    case 32917:
        p.entries << presetsOrEmpty(presets, 2, 'o');
        p.entries << recentExpressions(presets, 2);
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Parse Filename...\tCtrl+M"), 32934);
        p.entries << MenuEntry::command(QStringLiteral("Organize Parse Presets..."), 32819);
        break;
    case 32918:
    case 32919:
        p.entries = folderMenu(presets, popupId == 32918);
        break;
    case 32920:
        p.entries << presetsOrEmpty(presets, 1, 'o');
        p.entries << recentExpressions(presets, 1);
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Rename / Move to... \tCtrl+Shift+R"), 32931);
        p.entries << MenuEntry::command(QStringLiteral("Organize Rename Presets..."), 32807);
        break;
    case 32921:
        p.entries << presetsOrEmpty(presets, 0x10000, 'e');
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Organize Macros..."), 32965);
        break;
    case 32925:
        p.entries << presetsOrEmpty(presets, 3, 0);
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Organize Presets..."), 32966);
        break;
    case 33009:
        p.entries << presetsOrEmpty(presets, 0xF000, 0);
        p.entries << MenuEntry::separator();
        p.entries << MenuEntry::command(QStringLiteral("Organize Presets..."), 33010);
        break;
    case 33016:
        p.entries = toolMenu(presets, 0x8000, "File Converter", 32996);
        break;
    case 33017:
        p.entries = toolMenu(presets, 0x4000, "CD Ripper", 32872);
        break;
    case 33018:
        p.entries = toolMenu(presets, 0x1000, "Playlists Generator", 32962);
        break;
    case 33019:
        p.entries = toolMenu(presets, 0x2000, "Find and Replace", 32876);
        break;
    default:
        return std::nullopt;
    }
    return p;
}

uint32_t dropDownPlaceholder(uint32_t buttonId)
{
    switch (buttonId) {
    case 32805:
        return 32918;
    case 32806:
        return 32919;
    case 32861:
        return 32920;
    case 32934:
        return 32917;
    case 32965:
        return 32921;
    case 32996:
        return 33016;
    case 32872:
        return 33017;
    case 32962:
        return 33018;
    case 32876:
        return 33019;
    default:
        return 0;
    }
}

int caseModeOf(uint32_t commandId)
{
    switch (commandId) {
    case 32833:
        return 2;
    case 32834:
        return 4;
    case 32835:
        return 3;
    case 32836:
        return 1;
    default:
        return 0;
    }
}

QList<MenuEntry> caseDropDown(int caseMode)
{
    QList<MenuEntry> entries{
        MenuEntry::command(QStringLiteral("Title Case"), 32833),
        MenuEntry::command(QStringLiteral("Sentence case"), 32834),
        MenuEntry::command(QStringLiteral("UPPER CASE"), 32835),
        MenuEntry::command(QStringLiteral("lower case"), 32836),
    };
    for (MenuEntry &entry : entries)
        entry.isDefault = caseModeOf(entry.id) == caseMode;
    return entries;
}

uint32_t caseFlags(int caseMode)
{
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
    Presets::CreatePreset(preset, kBuiltInPresetType, flags, QString(), 0, QString(), QString());
    return preset;
}

} // namespace DynamicMenus
