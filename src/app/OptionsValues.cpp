/*
 * Moves the Options dialog's values between the settings tree and a plain struct, and holds the
 * dialog's decisions as pure functions. `load` reads each setting with a fallback to the struct's
 * default, so a missing tree, missing entry or entry of another type leaves that default in place.
 * `store` writes every field back, creating entries as needed. The `OptionsRules` functions map
 * between case modes and radio ids, parse the count field, check addresses, pick the page row,
 * decide the folder-action step and build the default home page.
 */
#include "OptionsValues.h"

#include "settings/SettingIds.h"

#include <QUrl>

namespace {

template <class T> T read(const Settings::RootPtr &root, const Settings::Def<T> &setting, T fallback)
{
    // A null root reads as "no variable", so `load` on a null root returns all defaults.
    const Settings::VarPtr var = root ? root->GetVar(setting.id) : Settings::VarPtr();
    // The stored type must match `T` exactly before the value is reinterpreted; otherwise the
    // fallback is used.
    if (!var || var->GetType() != Settings::TypeCodeOf<T>::value)
        return fallback;
    return *static_cast<const T *>(var->GetValuePtr());
}

// Takes no null root: `store` checks for one before any call.
template <class T> void write(const Settings::RootPtr &root, const Settings::Def<T> &setting, const T &value)
{
    *root->Get(setting) = value;
}

} // namespace

OptionsValues OptionsValues::load(const Settings::RootPtr &root)
{
    OptionsValues v;
    v.autoUpdate = read<bool>(root, SettingIds::AutoUpdate, v.autoUpdate);
    v.autoSuggest = read<bool>(root, SettingIds::AutoSuggest, v.autoSuggest);
    v.startFolders = read<QString>(root, SettingIds::StartFolders, v.startFolders);
    v.keepStartFolders = read<bool>(root, SettingIds::KeepStartFolders, v.keepStartFolders);
    v.caseMode = read<uint8_t>(root, SettingIds::CaseMode, v.caseMode);
    v.anyFileType = read<bool>(root, SettingIds::OpenAnyFileType, v.anyFileType);
    v.renameExpression = read<QString>(root, SettingIds::RenameExpression, v.renameExpression);
    v.moveFolder = read<QString>(root, SettingIds::DefaultFolder, v.moveFolder);
    v.deleteEmptyParents = read<bool>(root, SettingIds::DeleteEmptiedFolders, v.deleteEmptyParents);
    v.copyAcrossDrives = read<bool>(root, SettingIds::CopyToOtherDrives, v.copyAcrossDrives);
    v.emptyFolderFiles = read<uint32_t>(root, SettingIds::EmptyFolderFiles, v.emptyFolderFiles);
    v.emptyFolderTypes = read<QString>(root, SettingIds::EmptyFolderTypes, v.emptyFolderTypes);
    v.homePage = read<QString>(root, SettingIds::HomePage, v.homePage);
    v.makerSite = read<QString>(root, SettingIds::MakerSite, v.makerSite);
    v.lookupService = read<QString>(root, SettingIds::LookupService, v.lookupService);
    v.lyricsService = read<QString>(root, SettingIds::LyricsService, v.lyricsService);
    v.pictureService = read<QString>(root, SettingIds::PictureService, v.pictureService);
    v.contact = read<QString>(root, SettingIds::Contact, v.contact);
    v.smallPictures = read<bool>(root, SettingIds::SmallPictures, v.smallPictures);
    v.localLookups = read<bool>(root, SettingIds::AllowLocalTargets, v.localLookups);
    v.browseWithSubfolders = read<bool>(root, SettingIds::BrowseWithSubfolders, v.browseWithSubfolders);
    return v;
}

void OptionsValues::store(const Settings::RootPtr &root) const
{
    if (!root)
        return;
    write<bool>(root, SettingIds::AutoUpdate, autoUpdate);
    write<bool>(root, SettingIds::AutoSuggest, autoSuggest);
    write<QString>(root, SettingIds::StartFolders, startFolders);
    write<bool>(root, SettingIds::KeepStartFolders, keepStartFolders);
    write<uint8_t>(root, SettingIds::CaseMode, caseMode);
    write<bool>(root, SettingIds::OpenAnyFileType, anyFileType);
    write<QString>(root, SettingIds::RenameExpression, renameExpression);
    write<QString>(root, SettingIds::DefaultFolder, moveFolder);
    write<bool>(root, SettingIds::DeleteEmptiedFolders, deleteEmptyParents);
    write<bool>(root, SettingIds::CopyToOtherDrives, copyAcrossDrives);
    write<uint32_t>(root, SettingIds::EmptyFolderFiles, emptyFolderFiles);
    write<QString>(root, SettingIds::EmptyFolderTypes, emptyFolderTypes);
    write<QString>(root, SettingIds::HomePage, homePage);
    write<QString>(root, SettingIds::MakerSite, makerSite);
    write<QString>(root, SettingIds::LookupService, lookupService);
    write<QString>(root, SettingIds::LyricsService, lyricsService);
    write<QString>(root, SettingIds::PictureService, pictureService);
    write<QString>(root, SettingIds::Contact, contact);
    write<bool>(root, SettingIds::SmallPictures, smallPictures);
    write<bool>(root, SettingIds::AllowLocalTargets, localLookups);
    write<bool>(root, SettingIds::BrowseWithSubfolders, browseWithSubfolders);
}

namespace OptionsRules {

int caseRadioFor(int caseMode)
{
    // Modes 1 to 4 map onto the radios in order; for example mode 3 gives 1021 - 1 + 3 = 1023
    // (UPPER). Any other mode checks no radio.
    return caseMode >= 1 && caseMode <= 4 ? kFirstCaseRadio - 1 + caseMode : 0;
}

uint8_t caseModeFor(int checkedRadio)
{
    // The byte wraps: 1021 + 4 = 1025 becomes 1 and 1024 + 4 = 1028 becomes 4, so the four radios
    // give modes 1 to 4; 0 (none checked) gives 4.
    return uint8_t(checkedRadio + 4);
}

uint32_t countFromText(const QString &text)
{
    bool ok = false;
    // Spaces around the digits are ignored; for example " 42 " gives 42, while empty or
    // non-numeric text fails the parse and gives 0.
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok)
        return 0;
    // Values too large for 32 bits are capped rather than wrapped: 5000000000 gives 4294967295.
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

bool isAcceptableHomePage(const QString &text)
{
    // Blank text is accepted as "none".
    if (text.trimmed().isEmpty())
        return true;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool isAcceptableServiceAddress(const QString &text)
{
    // Service addresses follow exactly the same rule as the home page.
    return isAcceptableHomePage(text);
}

int pageRowForKey(int key)
{
    // Only keys 2, 5, 6 and 7 have rows of their own; everything else falls to row 0.
    switch (key) {
    case 2:
        return 1;
    case 5:
        return 2;
    case 6:
        return 3;
    case 7:
        return 4;
    default:
        return 0;
    }
}

ShellStep shellStep(bool boxChecked, bool registered)
{
    // Acts only on a change: checked and not registered adds, unchecked and registered removes.
    if (boxChecked == registered)
        return ShellStep::None;
    return boxChecked ? ShellStep::Add : ShellStep::Remove;
}

QString defaultHomePage(const QString &baseAddress)
{
    // No site means no default home page.
    if (baseAddress.isEmpty())
        return QString();
    // The address names a folder of the site; a missing last "/" would replace its last part.
    return baseAddress + (baseAddress.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           QStringLiteral("webtab");
}

} // namespace OptionsRules
