#include "web/BuiltInScripts.h"

#include "platform/browser/JavascriptMachine.h"
#include "settings/VarMap.h"

#include <atomic>

namespace {

// Helpers for lookup scripts: query strings and the result protocol.
constexpr const char *kPrologue = R"js(
function PlintorAnswer(code, text) {
  document.body._returnCode = code;
  document.body._returnText = (text === undefined || text === null) ? '' : String(text);
}
function PlintorQuery(pairs) {
  var parts = [];
  for (var name in pairs)
    parts.push(encodeURIComponent(name) + '=' + encodeURIComponent(pairs[name]));
  return parts.join('&');
}
function PlintorGet(url) {
  var text = Plintor.download(url);
  return (typeof text === 'string') ? text : '';
}
)js";

// The service answers a record in the record format, "notfound" or nothing.
constexpr const char *kLookupScript = R"js(
function GetDBs() { PlintorAnswer(2, 'Plintor Web DB'); }
function GetAgent(n) { PlintorAnswer(10, ''); }
function PlintorRecord(query) {
  if (!PlintorService) { PlintorAnswer(-101, 'No lookup service is set.'); return; }
  var text = PlintorGet(PlintorService + (PlintorService.indexOf('?') < 0 ? '?' : '&') + PlintorQuery(query));
  if (!text) { PlintorAnswer(-102, 'The lookup service did not answer.'); return; }
  text = text.replace(/^\s+|\s+$/g, '');
  if (text === 'notfound' || text === '') { PlintorAnswer(-101, 'Not found.'); return; }
  PlintorAnswer(2, text);
}
function Lookup(db, artist, album, page) {
  PlintorRecord({ db: db, artist: artist, album: album, page: page });
}
function LookupDiscId(discid, freedbid) {
  PlintorRecord({ discid: discid, freedbid: freedbid });
}
)js";

// The service answers the lyrics as plain text, "overloaded" or nothing.
constexpr const char *kLyricsScript = R"js(
function GetAgent(n) { PlintorAnswer(10, ''); }
function Lookup(query, n) {
  if (!PlintorService) { PlintorAnswer(-101, 'No lyrics service is set.'); return; }
  var text = PlintorGet(PlintorService + (PlintorService.indexOf('?') < 0 ? '?' : '&') +
                        PlintorQuery({ q: query, n: n }));
  text = text.replace(/^\s+|\s+$/g, '');
  if (text === 'overloaded') { PlintorAnswer(-2, 'Overloaded.'); return; }
  if (!text || text === 'notfound') { PlintorAnswer(-101, 'Not found.'); return; }
  PlintorAnswer(2, text);
}
)js";

// The service answers "{", one "name: url" line per picture, "}".
constexpr const char *kPicturePrologue = R"js(
function GetPicUrls(artist, album, folder) {
  if (!PlintorPictureService) { PlintorAnswer(-101, 'No picture service is set.'); return; }
  var text = PlintorGet(PlintorPictureService + (PlintorPictureService.indexOf('?') < 0 ? '?' : '&') +
                        PlintorQuery({ artist: artist, album: album, folder: folder }));
  if (!text) { PlintorAnswer(-101, 'Not found.'); return; }
  PlintorAnswer(2, text);
}
)js";

QString serviceLine(const char *name, const QString &url)
{
    return QStringLiteral("var %1 = %2;\n").arg(QLatin1String(name), MakeScriptStringLiteral(url));
}

QString setting(uint32_t id)
{
    Settings::Setting<QString> value(id, QString());
    return value->trimmed();
}

std::atomic<TagFromWeb::MachineSetup> g_setup{nullptr};

} // namespace

namespace BuiltInScripts {

QString prologue()
{
    return QString::fromLatin1(kPrologue);
}

QString lookupScript(const QString &serviceUrl)
{
    return serviceLine("PlintorService", serviceUrl) + QString::fromLatin1(kLookupScript);
}

QString lyricsScript(const QString &serviceUrl)
{
    return prologue() + serviceLine("PlintorService", serviceUrl) + QString::fromLatin1(kLyricsScript);
}

QString picturePrologue(const QString &serviceUrl)
{
    return prologue() + serviceLine("PlintorPictureService", serviceUrl) +
           QString::fromLatin1(kPicturePrologue);
}

QString lookupServiceUrl()
{
    return setting(70010);
}
QString lyricsServiceUrl()
{
    return setting(70011);
}
QString pictureServiceUrl()
{
    return setting(70012);
}

} // namespace BuiltInScripts

namespace TagFromWeb {

void setMachineSetup(MachineSetup setup)
{
    g_setup = setup;
}

void prepareMachine(CJavascriptMachine &machine)
{
    // Off by default: lookup scripts are downloaded code and stay off the user's own network
    // unless their own first page is there.
    Settings::Setting<bool> localTargets(kAllowLocalTargetsSetting, false);
    machine.setLocalTargetsAllowed(*localTargets);
    if (MachineSetup setup = g_setup.load())
        setup(machine);
}

} // namespace TagFromWeb
