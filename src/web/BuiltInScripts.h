#pragma once

#include "platform/browser/JavascriptMachine.h"
#include "settings/SettingIds.h"

#include <QString>
#include <QStringList>

#include <atomic>
#include <cstdint>
#include <memory>
#include <utility>

// The scripts the program brings along, and the settings that point them at a service: the
// MusicBrainz web service for albums and discs, the Cover Art Archive for pictures and LRCLIB for
// lyrics. With no service address set, every lookup answers "not found" and no request leaves
// the machine.
namespace BuiltInScripts {

// The settings: the services' base addresses (the program's defaults are the public services),
// the contact the User-Agent names, and whether pictures come as 500-pixel thumbnails.
inline constexpr unsigned kMakerSiteSetting = SettingIds::MakerSite.id;
inline constexpr unsigned kLookupServiceSetting = SettingIds::LookupService.id;
inline constexpr unsigned kLyricsServiceSetting = SettingIds::LyricsService.id;
inline constexpr unsigned kPictureServiceSetting = SettingIds::PictureService.id;
inline constexpr unsigned kContactSetting = SettingIds::Contact.id;
inline constexpr unsigned kSmallPicturesSetting = SettingIds::SmallPictures.id;
inline constexpr const char *kDefaultLookupService = SettingIds::kDefaultLookupService;
inline constexpr const char *kDefaultLyricsService = SettingIds::kDefaultLyricsService;
inline constexpr const char *kDefaultPictureService = SettingIds::kDefaultPictureService;

// Shared functions every lookup script relies on; put in front of each one.
QString prologue();
// The built-in tag database script (databases, agents, Lookup, LookupDiscId) for `serviceUrl`.
QString lookupScript(const QString &serviceUrl);
// The databases that script announces (its GetDBs answer), known without running it.
QStringList lookupDatabases();
// The lyrics script for `serviceUrl` (GetAgent, Lookup(query, n)).
QString lyricsScript(const QString &serviceUrl);
// The picture prologue for `serviceUrl`, put in front of the tag database script (GetPicUrls).
QString picturePrologue(const QString &serviceUrl);

// The service addresses (settings 70010, 70011, 70012); empty when a setting is missing or
// emptied.
QString lookupServiceUrl();
QString lyricsServiceUrl();
QString pictureServiceUrl();
// What the scripts send as User-Agent: the program, its version and the contact of setting 70014
// (else the maker's site of 70008), as the services ask.
QString userAgent();

} // namespace BuiltInScripts

namespace TagFromWeb {

// What every script machine of the web layer is made with, changed before it is made: tests
// shorten the limits, the host spacing and the transfers' time-outs here. Null, as the program
// leaves it, keeps the program's defaults.
using MachineSetup = void (*)(CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http);
extern std::atomic<MachineSetup> g_machineSetup;
// Setting (a truth value, off by default) that lets lookup scripts reach this computer and the
// user's own networks, for a lookup service run there; the tests turn it on for their server.
constexpr uint32_t kAllowLocalTargetsSetting = SettingIds::AllowLocalTargets.id;
// A script machine of the web layer: made with the setup's limits and transfer options, and
// reaching this computer and the user's own networks only as setting kAllowLocalTargetsSetting says.
std::unique_ptr<CJavascriptMachine> makeMachine();
// The script time-out of the machines makeMachine makes: one lookup's bound.
int machineScriptTimeoutMs();

// A finder's script machine on the calling thread: made at the finder's first use there, set up
// once. A finder made later on the same thread (as in tests) gets a machine of its own, and so
// does a script made from other settings (a service address changed in Options): the next lookup
// asks the new address, not the one the old script was made with.
struct ThreadMachine {
    const void *owner = nullptr;
    std::unique_ptr<CJavascriptMachine> machine;
    QString script; // what the machine's script was made from
    bool setUp = false; // its script loaded (or tried) and its agent asked for

    // The machine `finder` uses on this thread for a script made from `script`.
    CJavascriptMachine &of(const void *finder, const QString &script);
    // True once for each machine: at its first use, when it is to be set up.
    bool needsSetUp() { return !std::exchange(setUp, true); }
};

// Asks a loaded script for its agent (GetAgent, after `prefix`, the text a script file's functions
// need in front of every call) and gives it to the machine.
void takeAgents(CJavascriptMachine &machine, const QString &prefix = QString());

} // namespace TagFromWeb
