#pragma once

#include "settings/SettingIds.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"

#include <QString>

#include <cstdint>

// What the Options dialog's own pages show, moved between the settings and the dialog's
// controls, and the rules the dialog decides by. No widgets: tests drive it directly.
struct OptionsValues {
    // General
    bool autoUpdate = SettingIds::AutoUpdate.value();
    bool autoSuggest = SettingIds::AutoSuggest.value();
    QString startFolders;          // 1001, folders separated by "|"
    bool keepStartFolders = SettingIds::KeepStartFolders.value(); // the folders above at every start
    uint8_t caseMode = SettingIds::CaseMode.value();
    bool anyFileType = SettingIds::OpenAnyFileType.value();
    // Filenames
    QString renameExpression;        // 1011
    QString moveFolder;              // 1002
    bool deleteEmptyParents = SettingIds::DeleteEmptiedFolders.value();
    bool copyAcrossDrives = SettingIds::CopyToOtherDrives.value();
    uint32_t emptyFolderFiles = SettingIds::EmptyFolderFiles.value();
    QString emptyFolderTypes;        // 1016
    // Web
    QString homePage;       // 1009
    QString makerSite;      // 70008
    QString lookupService = SettingIds::LookupService.value();
    QString lyricsService = SettingIds::LyricsService.value();
    QString pictureService = SettingIds::PictureService.value();
    QString contact;        // 70014, named in the User-Agent
    bool smallPictures = SettingIds::SmallPictures.value();
    bool localLookups =
        SettingIds::AllowLocalTargets.value(); // lookup scripts may reach this computer and its networks
    // Shell
    bool browseWithSubfolders = SettingIds::BrowseWithSubfolders.value();

    static OptionsValues load(const Settings::RootPtr &root);
    void store(const Settings::RootPtr &root) const;
};

namespace OptionsRules {

// The case radios 1021 lower, 1022 Title, 1023 UPPER, 1024 Sentence.
constexpr int kFirstCaseRadio = 1021;
// The radio a case mode checks; 0 (none) for a mode outside 1 to 4.
int caseRadioFor(int caseMode);
// The mode the checked radio stores (0: none checked): the radio's id + 4 as a byte, which is
// 1 to 4 for the four radios, and 4 (Sentence case) when none is checked.
uint8_t caseModeFor(int checkedRadio);

// The count field takes digits only; empty is 0.
uint32_t countFromText(const QString &text);

// The home page the Web page opens: empty (no home page) or an http or https address.
bool isAcceptableHomePage(const QString &text);

// A service's base address: empty (ask no one) or an http or https address.
bool isAcceptableServiceAddress(const QString &text);

// The list row of a page key: 0 "General", 1 "Filenames", 2 "Tag From Web", 3 "Web", 4 "Shell".
// Keys 1, 3 and 4 have no page of their own and show General, as does any key out of range.
int pageRowForKey(int key);

// What OK does with the folder action: only a box that differs from the desktop's state acts.
enum class ShellStep { None, Add, Remove };
ShellStep shellStep(bool boxChecked, bool registered);

// The web page's default home page: the product's "webtab" page on the maker's site; empty
// while no site is set (the web page then has no home page).
QString defaultHomePage(const QString &baseAddress);

} // namespace OptionsRules
