#include "OptionsValues.h"

#include <QUrl>

namespace {

template <class T> T read(const Settings::RootPtr &root, uint32_t id, T fallback)
{
    const Settings::VarPtr var = root ? root->GetVar(id) : Settings::VarPtr();
    if (!var || var->GetType() != Settings::TypeCodeOf<T>::value)
        return fallback;
    return *static_cast<const T *>(var->GetValuePtr());
}

template <class T> void write(const Settings::RootPtr &root, uint32_t id, const T &value)
{
    *root->GetById<T>(id) = value;
}

} // namespace

OptionsValues OptionsValues::load(const Settings::RootPtr &root)
{
    OptionsValues v;
    v.autoUpdate = read<bool>(root, 1004, v.autoUpdate);
    v.autoSuggest = read<bool>(root, 1005, v.autoSuggest);
    v.startFolders = read<QString>(root, 1001, v.startFolders);
    v.keepStartFolders = read<bool>(root, 1006, v.keepStartFolders);
    v.caseMode = read<uint8_t>(root, 1012, v.caseMode);
    v.anyFileType = read<bool>(root, 1017, v.anyFileType);
    v.renameExpression = read<QString>(root, 1011, v.renameExpression);
    v.moveFolder = read<QString>(root, 1002, v.moveFolder);
    v.deleteEmptyParents = read<bool>(root, 1003, v.deleteEmptyParents);
    v.copyAcrossDrives = read<bool>(root, 1014, v.copyAcrossDrives);
    v.emptyFolderFiles = read<uint32_t>(root, 1015, v.emptyFolderFiles);
    v.emptyFolderTypes = read<QString>(root, 1016, v.emptyFolderTypes);
    v.homePage = read<QString>(root, 1009, v.homePage);
    v.makerSite = read<QString>(root, BuiltInScripts::kMakerSiteSetting, v.makerSite);
    v.lookupService = read<QString>(root, BuiltInScripts::kLookupServiceSetting, v.lookupService);
    v.lyricsService = read<QString>(root, BuiltInScripts::kLyricsServiceSetting, v.lyricsService);
    v.pictureService = read<QString>(root, BuiltInScripts::kPictureServiceSetting, v.pictureService);
    v.contact = read<QString>(root, BuiltInScripts::kContactSetting, v.contact);
    v.smallPictures = read<bool>(root, BuiltInScripts::kSmallPicturesSetting, v.smallPictures);
    v.localLookups = read<bool>(root, TagFromWeb::kAllowLocalTargetsSetting, v.localLookups);
    v.browseWithSubfolders = read<bool>(root, 1018, v.browseWithSubfolders);
    return v;
}

void OptionsValues::store(const Settings::RootPtr &root) const
{
    if (!root)
        return;
    write<bool>(root, 1004, autoUpdate);
    write<bool>(root, 1005, autoSuggest);
    write<QString>(root, 1001, startFolders);
    write<bool>(root, 1006, keepStartFolders);
    write<uint8_t>(root, 1012, caseMode);
    write<bool>(root, 1017, anyFileType);
    write<QString>(root, 1011, renameExpression);
    write<QString>(root, 1002, moveFolder);
    write<bool>(root, 1003, deleteEmptyParents);
    write<bool>(root, 1014, copyAcrossDrives);
    write<uint32_t>(root, 1015, emptyFolderFiles);
    write<QString>(root, 1016, emptyFolderTypes);
    write<QString>(root, 1009, homePage);
    write<QString>(root, BuiltInScripts::kMakerSiteSetting, makerSite);
    write<QString>(root, BuiltInScripts::kLookupServiceSetting, lookupService);
    write<QString>(root, BuiltInScripts::kLyricsServiceSetting, lyricsService);
    write<QString>(root, BuiltInScripts::kPictureServiceSetting, pictureService);
    write<QString>(root, BuiltInScripts::kContactSetting, contact);
    write<bool>(root, BuiltInScripts::kSmallPicturesSetting, smallPictures);
    write<bool>(root, TagFromWeb::kAllowLocalTargetsSetting, localLookups);
    write<bool>(root, 1018, browseWithSubfolders);
}

namespace OptionsRules {

int caseRadioFor(int caseMode)
{
    return caseMode >= 1 && caseMode <= 4 ? kFirstCaseRadio - 1 + caseMode : 0;
}

uint8_t caseModeFor(int checkedRadio)
{
    return uint8_t(checkedRadio + 4);
}

uint32_t countFromText(const QString &text)
{
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    if (!ok)
        return 0;
    return value > UINT32_MAX ? UINT32_MAX : uint32_t(value);
}

bool isAcceptableHomePage(const QString &text)
{
    if (text.trimmed().isEmpty())
        return true;
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    return url.isValid() && (scheme == QLatin1String("http") || scheme == QLatin1String("https")) &&
           !url.host().isEmpty();
}

bool isAcceptableServiceAddress(const QString &text)
{
    return isAcceptableHomePage(text);
}

int pageRowForKey(int key)
{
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
    if (boxChecked == registered)
        return ShellStep::None;
    return boxChecked ? ShellStep::Add : ShellStep::Remove;
}

QString defaultHomePage(const QString &baseAddress)
{
    if (baseAddress.isEmpty())
        return QString();
    // The address names a folder of the site; a missing last "/" would replace its last part.
    return baseAddress + (baseAddress.endsWith(QLatin1Char('/')) ? QString() : QStringLiteral("/")) +
           QStringLiteral("webtab");
}

} // namespace OptionsRules
