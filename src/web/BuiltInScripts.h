#pragma once

#include <QString>

#include <cstdint>

class CJavascriptMachine;

// The scripts the program brings along, and the settings that point them at a service. With no
// service address set, every lookup answers "not found" and no request leaves the machine.
namespace BuiltInScripts {

// Shared functions every lookup script relies on; put in front of each one.
QString prologue();
// The built-in tag database script (databases, agents, Lookup, LookupDiscId) for `serviceUrl`.
QString lookupScript(const QString &serviceUrl);
// The lyrics script for `serviceUrl` (GetAgent, Lookup(query, n)).
QString lyricsScript(const QString &serviceUrl);
// The picture prologue for `serviceUrl`, put in front of the tag database script (GetPicUrls).
QString picturePrologue(const QString &serviceUrl);

// The service addresses (settings 70010, 70011, 70012), empty by default.
QString lookupServiceUrl();
QString lyricsServiceUrl();
QString pictureServiceUrl();

} // namespace BuiltInScripts

namespace TagFromWeb {

// How every script machine of the web layer is set up after it is made: tests shorten the limits
// and the host spacing here. Null leaves the program's defaults.
using MachineSetup = void (*)(CJavascriptMachine &machine);
// Setting (a truth value, off by default) that lets lookup scripts reach this computer and the
// user's own networks, for a lookup service run there; the tests turn it on for their server.
constexpr uint32_t kAllowLocalTargetsSetting = 70013;
void setMachineSetup(MachineSetup setup);
void prepareMachine(CJavascriptMachine &machine);

} // namespace TagFromWeb
