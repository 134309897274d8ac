#pragma once

#include "CommandIds.h"
#include "SettingDef.h"

// Every setting of the program, defined once: its stored id (ids never change, the settings file
// keeps them), its type and its default. The defaults table (app/SettingDefaults) binds the ones
// with a default at start-up; code anywhere binds them by these names, never by number.
namespace SettingIds {

using Settings::musicFolderDefault;
using Settings::noDefault;
using Settings::numberDefault;
using Settings::Rect;
using Settings::Size;
using Settings::textDefault;
using Settings::ULongList;
using Settings::WordArray;

// Default rename expression.
inline constexpr const char *kRenameExpression =
    "{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}";
// Default player title expression.
inline constexpr const char *kPlayerTitleExpression = "{{<track>.}{ <artist> - }<title>|<fn>}";
// The public services the built-in lookup scripts ask; Options can point them at a mirror.
inline constexpr const char *kDefaultLookupService = "https://musicbrainz.org/ws/2";
inline constexpr const char *kDefaultLyricsService = "https://lrclib.net";
inline constexpr const char *kDefaultPictureService = "https://coverartarchive.org";

// General and file names
inline constexpr auto StartFolders = musicFolderDefault(1001);  // folders listed at start, "|" between
inline constexpr auto DefaultFolder = musicFolderDefault(1002); // default move-to folder ("DEF:")
inline constexpr auto DeleteEmptiedFolders = numberDefault<bool>(1003, false);
inline constexpr auto AutoUpdate = numberDefault<bool>(1004, true);
inline constexpr auto AutoSuggest = numberDefault<bool>(1005, true);
inline constexpr auto KeepStartFolders = numberDefault<bool>(1006, false);
inline constexpr auto AutoCdInfo = numberDefault<bool>(1008, true); // Get CD Info for untitled tracks
// The web page's home page. The maker's site is not configured (its servers default to empty),
// so there is no home page until the user names one.
inline constexpr auto HomePage = textDefault(1009, "");
inline constexpr auto RenameExpression = textDefault(1011, kRenameExpression);
inline constexpr auto CaseMode = numberDefault<uint8_t>(1012, 2);
inline constexpr auto LastRunVersion = numberDefault<uint32_t>(1013, 0); // 0: never run
inline constexpr auto CopyToOtherDrives = numberDefault<bool>(1014, true);
inline constexpr auto EmptyFolderFiles = numberDefault<uint32_t>(1015, 0);
inline constexpr auto EmptyFolderTypes =
    textDefault(1016, "ini, db, sfv, txt, html, url, jpeg, jpg, nfo, m3u");
inline constexpr auto OpenAnyFileType = numberDefault<bool>(1017, false);
inline constexpr auto BrowseWithSubfolders =
    numberDefault<bool>(1018, false); // the folder action takes sub-folders too

// The main window
inline constexpr auto LowerRowHeight = noDefault<int32_t>(2001);
inline constexpr auto TreeWidth = noDefault<int32_t>(2002);
inline constexpr auto EditorWidth = noDefault<int32_t>(2003);
inline constexpr auto ToolbarButtons = noDefault<ULongList>(2004);
inline constexpr auto WindowRect = noDefault<Rect>(2005);
inline constexpr auto BandLayout = noDefault<QString>(2006);
// The file list's columns: widths in pixels, attribute codes in the low byte.
inline constexpr auto ColumnWidths = noDefault<WordArray>(3001);
inline constexpr auto ColumnFields = noDefault<WordArray>(3002);

// Presets
inline constexpr auto PresetsRoot = noDefault<Presets::PPtr>(4001); // the presets layer builds both trees
inline constexpr auto FavoritesRoot = noDefault<Presets::PPtr>(4002);
// The presets panels' places and whether they show: these ids plus the panel's index.
inline constexpr auto PanelRectBase = noDefault<Rect>(6001);
inline constexpr auto PanelVisibleBase = noDefault<bool>(6101);

// The player
inline constexpr auto PlayMode =
    numberDefault<int32_t>(5001, int32_t(Cmd::PlayOneSongOnly)); // as its command id
inline constexpr auto PlayerTitle = textDefault(5002, kPlayerTitleExpression);
inline constexpr auto PlayerRemaining = numberDefault<bool>(5003, false);
inline constexpr auto PlayerClientSize = noDefault<Size>(5004);
inline constexpr auto PlayerShuffle = numberDefault<bool>(5005, false);
inline constexpr auto PlayerRepeat = numberDefault<bool>(5006, false);
inline constexpr auto PlayerStandAloneRect = noDefault<Rect>(5007);
inline constexpr auto PlayerShown = numberDefault<bool>(5008, true);
inline constexpr auto PlayerStandAlone = numberDefault<bool>(5009, false);
inline constexpr auto PlayerBandHeight = noDefault<int32_t>(5010); // the player writes its own default
inline constexpr auto PlayerVolume = numberDefault<int32_t>(5011, 100);

// Tools and their last-used texts
inline constexpr auto GeneratorText = noDefault<QString>(7001);
inline constexpr auto RecentParsePatterns = noDefault<QStringList>(9001);
inline constexpr auto RecentExpressions = noDefault<QStringList>(9002);
inline constexpr auto RecentFolders = noDefault<QStringList>(9003);
inline constexpr auto ConverterText = textDefault(20001, "");
inline constexpr auto RipperText = textDefault(20002, "");
inline constexpr auto EncoderTextBase = noDefault<QString>(20020); // plus the encoder type 0..2
inline constexpr auto FindReplaceText = noDefault<QString>(30001);

// Tag From Web
inline constexpr auto TagWebSize = noDefault<Size>(40001);
inline constexpr auto TagWebJoinedGenres = numberDefault<bool>(40002, true);
inline constexpr auto TagWebAutoSearch = numberDefault<bool>(40003, true);
inline constexpr auto TagWebPreferredOnly = numberDefault<bool>(40004, false);
inline constexpr auto TagWebRegion = textDefault(40006, "Default");
inline constexpr auto TagWebSeparator = textDefault(40007, "; ");
inline constexpr auto TagWebPreferred = textDefault(40008, "MusicBrainz");

// Export Table
inline constexpr auto ExportInsertExpression = textDefault(50002, "<track> - <title>");
inline constexpr auto ExportGroupExpression = textDefault(50003, "<artist#1#up>");
inline constexpr auto ExportStyle = textDefault(50004, "Simple");

// Enumerate
inline constexpr auto EnumFormat = textDefault(60001, "##");
inline constexpr auto EnumDefaultFormat = textDefault(60002, "##");

// Online services
inline constexpr auto LastSync =
    numberDefault<uint64_t>(70001, 0); // last successful synchronisation; 0: never
inline constexpr auto LyricsScriptVersion = numberDefault<int32_t>(70002, 89);
inline constexpr auto LyricsScript = noDefault<QString>(70003);
inline constexpr auto LookupScriptVersion = numberDefault<int32_t>(70004, 8);
inline constexpr auto LookupScript = noDefault<QString>(70005);
inline constexpr auto SyncFailures = numberDefault<int32_t>(70006, 0);
inline constexpr auto FirstSyncFailure = numberDefault<uint64_t>(70007, 0);
inline constexpr auto MakerSite = textDefault(70008, ""); // none by default, so nothing asks it anything
inline constexpr auto LookupService = textDefault(70010, kDefaultLookupService);
inline constexpr auto LyricsService = textDefault(70011, kDefaultLyricsService);
inline constexpr auto PictureService = textDefault(70012, kDefaultPictureService);
// Lookup scripts may reach this computer and the user's own networks.
inline constexpr auto AllowLocalTargets = numberDefault<bool>(70013, false);
inline constexpr auto Contact =
    textDefault(70014, ""); // the contact the User-Agent names; the maker's site when empty
inline constexpr auto SmallPictures = numberDefault<bool>(70015, false); // pictures as 500-pixel thumbnails

// The rename preview
inline constexpr auto PreviewSize = noDefault<Size>(80001);
inline constexpr auto PreviewShowPaths = numberDefault<bool>(80002, false);
inline constexpr auto PreviewCurrentWidth = numberDefault<int32_t>(80003, 330);
inline constexpr auto PreviewNewWidth = numberDefault<int32_t>(80004, 330);

} // namespace SettingIds
