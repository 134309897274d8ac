/*
 * Builds the JavaScript that web lookups run in a CJavascriptMachine, and makes and caches those
 * machines. Each script is assembled as text: the helper prologue, then `var` lines carrying the
 * service addresses, the agent text and the picture size, then the service code that reads those
 * variables, so the variable lines must come before the code. The MusicBrainz code calls helpers
 * defined only in the prologue; lookupScript leaves the prologue out, while lyricsScript and
 * picturePrologue include it. makeMachine applies an optional process-wide setup hook and the
 * local-targets setting. ThreadMachine::of rebuilds its machine whenever the finder or the script
 * text changes.
 */
#include "web/BuiltInScripts.h"

#include "platform/browser/JavascriptMachine.h"
#include "settings/VarMap.h"

#include <atomic>

namespace {

// Helpers for lookup scripts: query strings, the result protocol and JSON answers.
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
// { value } for a JSON answer, { code, text } when there was none or it was no JSON.
function PlintorGetJson(url, service) {
  var text = PlintorGet(url);
  if (!text)
    return { code: -102, text: service + ' did not answer (no connection, busy or down).' };
  try {
    return { value: JSON.parse(text) };
  } catch (e) {
    return { code: -103, text: service + ' answered something that is not JSON.' };
  }
}
// A value for a record line: one line, and what the record reader trims or decodes kept as is.
function PlintorRecordValue(text) {
  return String(text === undefined || text === null ? '' : text)
      .replace(/[\r\n\t]+/g, ' ').replace(/&/g, '&amp;').replace(/"/g, '&quot;').replace(/,/g, '&#44;');
}
)js";

// MusicBrainz (web service version 2, JSON): releases by artist and album, and by disc id. The
// program puts PlintorService, PlintorCoverArt, PlintorAgent and PlintorSmallPictures in front.
constexpr const char *kMusicBrainz = R"js(
var MbPageSize = 25;
var MbIncludes = 'recordings+artist-credits+labels+genres+tags';
var MbSearch = null; // the last search: its key, its count and its pages of releases

function MbEscape(text) {
  return String(text).replace(/([+\-&|!(){}\[\]^"~*?:\\\/])/g, '\\$1');
}
function MbSearchQuery(artist, album) {
  var parts = [];
  if (artist) parts.push('artist:(' + MbEscape(artist) + ')');
  if (album) parts.push('release:(' + MbEscape(album) + ')');
  return parts.join(' AND ');
}
function MbBase() {
  return String(PlintorService).replace(/\/+$/, '');
}
// The page of search results holding release `index`: { releases, count } or { code, text }.
function MbSearchPage(artist, album, index) {
  var key = artist + '\n' + album;
  if (!MbSearch || MbSearch.key !== key)
    MbSearch = { key: key, count: -1, pages: {} };
  var offset = index - index % MbPageSize;
  if (!MbSearch.pages[offset]) {
    var got = PlintorGetJson(MbBase() + '/release?' +
        PlintorQuery({ query: MbSearchQuery(artist, album), limit: MbPageSize, offset: offset, fmt: 'json' }),
        'MusicBrainz');
    if (got.value === undefined) return got;
    if (!got.value || !(got.value.releases instanceof Array))
      return { code: -103, text: 'MusicBrainz answered without a list of releases.' };
    MbSearch.pages[offset] = got.value.releases;
    MbSearch.count = typeof got.value.count === 'number' ? got.value.count : got.value.releases.length;
  }
  return { releases: MbSearch.pages[offset], count: MbSearch.count, at: index - offset };
}
function MbCredit(credits) {
  if (!(credits instanceof Array)) return '';
  var text = '';
  for (var i = 0; i < credits.length; ++i) {
    var c = credits[i] || {};
    text += (c.name || (c.artist && c.artist.name) || '') + (c.joinphrase || '');
  }
  return text;
}
function MbGenres(release) {
  var lists = [release.genres, release['release-group'] && release['release-group'].genres, release.tags];
  for (var l = 0; l < lists.length; ++l) {
    var list = lists[l];
    if (!(list instanceof Array) || !list.length) continue;
    list = list.slice(0).sort(function (a, b) { return (b.count || 0) - (a.count || 0); });
    var names = [];
    for (var i = 0; i < list.length && names.length < 5; ++i)
      if (list[i] && list[i].name) names.push(String(list[i].name).replace(/;/g, ' '));
    if (names.length) return names.join('; ');
  }
  return '';
}
function MbLabels(release) {
  var names = [];
  var infos = release['label-info'] instanceof Array ? release['label-info'] : [];
  for (var i = 0; i < infos.length; ++i) {
    var name = infos[i] && infos[i].label && infos[i].label.name;
    if (name && names.indexOf(name) < 0) names.push(name);
  }
  return names.join('; ');
}
function MbLength(ms) {
  if (typeof ms !== 'number' || ms <= 0) return '';
  var seconds = Math.round(ms / 1000);
  var rest = seconds % 60;
  return Math.floor(seconds / 60) + ':' + (rest < 10 ? '0' : '') + rest;
}
// The front cover of a release from the Cover Art Archive; the release group's when the
// release says it has none of its own.
function MbCoverUrl(release) {
  if (!PlintorCoverArt || !release.id) return '';
  var base = String(PlintorCoverArt).replace(/\/+$/, '');
  var size = PlintorSmallPictures ? '/front-500' : '/front';
  var caa = release['cover-art-archive'];
  if (caa && caa.front === false) {
    var group = release['release-group'];
    return group && group.id ? base + '/release-group/' + group.id + size : '';
  }
  return base + '/release/' + release.id + size;
}
// The record text of a release; `disc` ({ id, tracks }) keeps only the medium with that disc, or
// else the first with as many tracks.
function MbRecordText(release, total, disc) {
  var artist = MbCredit(release['artist-credit']);
  var lines = ['artist: ' + PlintorRecordValue(artist), 'album: ' + PlintorRecordValue(release.title)];
  if (release.date) lines.push('year: ' + String(release.date).substring(0, 4));
  if (release.id) lines.push('url: ' + MbBase().replace(/\/ws\/2$/, '') + '/release/' + release.id);
  var genres = MbGenres(release);
  if (genres) lines.push('genre: ' + PlintorRecordValue(genres));
  var cover = MbCoverUrl(release);
  if (cover) lines.push('picurl: ' + cover);
  if (total >= 0) lines.push('totalrecords: ' + total);
  var labels = MbLabels(release);
  var media = release.media instanceof Array ? release.media : [];
  if (disc) {
    var chosen = null;
    for (var m = 0; m < media.length && !chosen; ++m) {
      var discs = media[m] && media[m].discs instanceof Array ? media[m].discs : [];
      for (var d = 0; d < discs.length; ++d)
        if (discs[d] && discs[d].id === disc.id) chosen = media[m];
    }
    for (var c = 0; c < media.length && !chosen; ++c) {
      var count = media[c] && media[c].tracks instanceof Array ? media[c].tracks.length : -1;
      if (count === disc.tracks) chosen = media[c];
    }
    if (chosen) media = [chosen];
  }
  var several = media.length > 1; // a disc of its own numbers its tracks alone
  lines.push('tracks: {');
  var n = 0;
  for (var i = 0; i < media.length; ++i) {
    var medium = media[i] || {};
    var tracks = medium.tracks instanceof Array ? medium.tracks : [];
    for (var t = 0; t < tracks.length; ++t) {
      var track = tracks[t] || {};
      var recording = track.recording || {};
      lines.push(++n + ': {');
      lines.push('title: ' + PlintorRecordValue(track.title || recording.title));
      var credit = MbCredit(track['artist-credit'] || recording['artist-credit']);
      lines.push('artist: ' + PlintorRecordValue(credit || artist));
      lines.push('track: ' + (track.position || t + 1));
      if (several && medium.position) lines.push('set: ' + medium.position);
      var length = MbLength(track.length || recording.length);
      if (length) lines.push('len: ' + length);
      if (labels) lines.push('publisher: ' + PlintorRecordValue(labels));
      lines.push('}');
    }
  }
  lines.push('}');
  return lines.join('\n') + '\n';
}
function MbRelease(id) {
  return PlintorGetJson(MbBase() + '/release/' + encodeURIComponent(id) + '?inc=' + MbIncludes + '&fmt=json',
                        'MusicBrainz');
}

function GetDBs() { PlintorAnswer(2, 'MusicBrainz'); }
function GetAgent(n) { PlintorAnswer(10, PlintorAgent); }
function Lookup(db, artist, album, page) {
  if (!PlintorService) { PlintorAnswer(-104, 'No MusicBrainz address is set.'); return; }
  if (!artist && !album) { PlintorAnswer(-101, 'Nothing to search for.'); return; }
  var found = MbSearchPage(artist, album, page);
  if (found.code) { PlintorAnswer(found.code, found.text); return; }
  var hit = found.releases[found.at];
  if (!hit || !hit.id) { PlintorAnswer(-101, 'Not found.'); return; }
  var got = MbRelease(hit.id);
  if (got.code) { PlintorAnswer(got.code, got.text); return; }
  PlintorAnswer(2, MbRecordText(got.value || {}, found.count));
}
// By the disc id; with the table of contents ("first last lead-out offsets...") MusicBrainz also
// finds releases with a disc of the same layout when it does not know the id.
function LookupDiscId(discid, freedbid, toc) {
  if (!PlintorService) { PlintorAnswer(-104, 'No MusicBrainz address is set.'); return; }
  if (!discid && !toc) { PlintorAnswer(-101, 'MusicBrainz knows discs by their disc id.'); return; }
  var layout = toc ? String(toc).split(' ') : [];
  var got = PlintorGetJson(MbBase() + '/discid/' + encodeURIComponent(discid || '-') + '?' +
                           (toc ? 'toc=' + encodeURIComponent(toc) + '&' : '') + 'inc=' + MbIncludes + '&fmt=json',
                           'MusicBrainz');
  if (got.code) { PlintorAnswer(got.code, got.text); return; }
  var releases = got.value && got.value.releases instanceof Array ? got.value.releases : [];
  if (!releases.length) { PlintorAnswer(-101, 'Not found.'); return; }
  var tracks = layout.length > 1 ? layout[1] - layout[0] + 1 : -1;
  PlintorAnswer(2, MbRecordText(releases[0], releases.length, { id: discid, tracks: tracks }));
}
)js";

// Pictures: the front covers of the releases MusicBrainz finds for artist and album (or the
// folder's name), from the Cover Art Archive.
constexpr const char *kPicturePrologue = R"js(
function GetPicUrls(artist, album, folder) {
  if (!PlintorService || !PlintorCoverArt) { PlintorAnswer(-101, 'No picture service is set.'); return; }
  album = album || folder;
  if (!artist && !album) { PlintorAnswer(-101, 'Nothing to search for.'); return; }
  var found = MbSearchPage(artist, album, 0);
  if (found.code) { PlintorAnswer(found.code, found.text); return; }
  var base = String(PlintorCoverArt).replace(/\/+$/, '');
  var size = PlintorSmallPictures ? '/front-500' : '/front';
  var lines = [];
  var groups = {};
  for (var i = 0; i < found.releases.length && lines.length < 5; ++i) {
    var release = found.releases[i] || {};
    var group = release['release-group'] && release['release-group'].id;
    if (group && groups[group]) continue;
    if (group) {
      groups[group] = true;
      lines.push('group' + i + ': ' + base + '/release-group/' + group + size);
    } else if (release.id) {
      lines.push('release' + i + ': ' + base + '/release/' + release.id + size);
    }
  }
  if (!lines.length) { PlintorAnswer(-101, 'Not found.'); return; }
  PlintorAnswer(2, '{\n' + lines.join('\n') + '\n}');
}
)js";

// LRCLIB: plain lyrics. The query is artist and title as one text; `n` above 1 asks for the
// n-th song found (Try Next), wrapping round.
constexpr const char *kLyricsScript = R"js(
function GetAgent(n) { PlintorAnswer(10, PlintorAgent); }
function Lookup(query, n) {
  if (!PlintorService) { PlintorAnswer(-101, 'No lyrics service is set.'); return; }
  if (!/\S/.test(query)) { PlintorAnswer(-101, 'Nothing to search for.'); return; }
  var got = PlintorGetJson(String(PlintorService).replace(/\/+$/, '') + '/api/search?' + PlintorQuery({ q: query }),
                           'LRCLIB');
  if (got.code) { PlintorAnswer(got.code, got.text); return; }
  if (!(got.value instanceof Array)) { PlintorAnswer(-103, 'LRCLIB answered without a list of songs.'); return; }
  var songs = [];
  for (var i = 0; i < got.value.length; ++i) {
    var song = got.value[i];
    if (song && !song.instrumental && typeof song.plainLyrics === 'string' && /\S/.test(song.plainLyrics))
      songs.push(song);
  }
  if (!songs.length) { PlintorAnswer(-101, 'Not found.'); return; }
  PlintorAnswer(2, songs[(Math.max(n, 1) - 1) % songs.length].plainLyrics);
}
)js";

// What the program says it is in its requests; the services ask for a way to reach its makers.
constexpr const char *kProgram = "Plintor/2.3.001";

// Empty when the setting is missing, whatever its default.
QString setting(const Settings::Def<QString> &id)
{
    Settings::Setting<QString> value(id);
    // Trimming makes a value of only spaces count as missing, so "  " gives "" and the callers
    // fall back as for an unset value.
    return value->trimmed();
}

// The `var` lines every built-in script reads, in this order: PlintorService, PlintorCoverArt,
// PlintorAgent, PlintorSmallPictures.
QString variables(const QString &service, const QString &coverArt)
{
    const auto line = [](const char *name, const QString &value) {
        // Each value goes through MakeScriptStringLiteral before it is placed after the `=`,
        // giving for example `var PlintorService = <literal>;` followed by a line feed.
        return QStringLiteral("var %1 = %2;\n").arg(QLatin1String(name), MakeScriptStringLiteral(value));
    };
    // Written below as a bare `true` or `false`, not as a string: the scripts test
    // `PlintorSmallPictures ? '/front-500' : '/front'`, and any non-empty string such as "false"
    // would count as true there.
    Settings::Setting<bool> small = Settings::bound(SettingIds::SmallPictures);
    // The agent text is computed again on every call, so a changed contact setting reaches the
    // next script that is built.
    return line("PlintorService", service) + line("PlintorCoverArt", coverArt) +
           line("PlintorAgent", BuiltInScripts::userAgent()) +
           QStringLiteral("var PlintorSmallPictures = %1;\n").arg(*small ? u"true" : u"false");
}

} // namespace

namespace BuiltInScripts {

QString prologue()
{
    // The raw literals hold only ASCII, so reading them as Latin-1 keeps them as written.
    return QString::fromLatin1(kPrologue);
}

// MusicBrainz service code without the prologue, so a machine running it must already hold the
// prologue's helpers such as PlintorAnswer and PlintorGetJson.
QString lookupScript(const QString &serviceUrl)
{
    // The picture service address becomes PlintorCoverArt; when that setting is empty, MbCoverUrl
    // returns '' and the record gets no picurl line.
    return variables(serviceUrl, pictureServiceUrl()) + QString::fromLatin1(kMusicBrainz);
}

QStringList lookupDatabases()
{
    // The one name the MusicBrainz script's GetDBs answers with.
    return {QStringLiteral("MusicBrainz")};
}

QString lyricsScript(const QString &serviceUrl)
{
    // No cover art address is passed, because the LRCLIB script never reads PlintorCoverArt; the
    // prologue is included because that script calls PlintorGetJson and PlintorQuery.
    return prologue() + variables(serviceUrl, QString()) + QString::fromLatin1(kLyricsScript);
}

// `serviceUrl` is the cover art address. The search itself goes to the lookup service setting,
// since GetPicUrls finds releases through MbSearchPage. GetPicUrls answers -101 when either
// address is empty.
QString picturePrologue(const QString &serviceUrl)
{
    // Self-contained: the tag database script after it may be another one.
    return prologue() + variables(lookupServiceUrl(), serviceUrl) + QString::fromLatin1(kMusicBrainz) +
           QString::fromLatin1(kPicturePrologue);
}

// These three getters read their settings through setting(), so each returns the trimmed text, or
// an empty string when the setting is missing.
QString lookupServiceUrl()
{
    return setting(SettingIds::LookupService);
}
QString lyricsServiceUrl()
{
    return setting(SettingIds::LyricsService);
}
QString pictureServiceUrl()
{
    return setting(SettingIds::PictureService);
}

// The agent text: kProgram alone, or kProgram followed by the contact in brackets, e.g. a contact
// C gives kProgram + " ( C )".
QString userAgent()
{
    // The contact the user set comes first.
    QString contact = setting(SettingIds::Contact);
    // A missing or blank contact falls back to the maker site setting.
    if (contact.isEmpty())
        contact = setting(SettingIds::MakerSite);
    // One line: a line feed would make the agent text a list of patterns.
    contact.replace(u'\n', u' ').replace(u'\r', u' ');
    // When both settings are empty, only the program name and number are sent.
    return contact.isEmpty() ? QLatin1String(kProgram)
                             : QStringLiteral("%1 ( %2 )").arg(QLatin1String(kProgram), contact);
}

} // namespace BuiltInScripts

namespace TagFromWeb {

// Hook that may change the limits and HTTP options of every machine made after it is set; null
// means the defaults are kept. Being atomic, a thread reading it always sees a whole pointer, even
// while another thread sets it.
std::atomic<MachineSetup> g_machineSetup{nullptr};

// A new machine built from default limits and HTTP options, both passed through the setup hook
// first when one is set.
std::unique_ptr<CJavascriptMachine> makeMachine()
{
    CJavascriptMachine::Limits limits;
    platform::http::HttpOptions http;
    // The pointer is loaded once, so the test and the call use the same hook even if another
    // thread swaps it in between.
    if (MachineSetup setup = g_machineSetup.load())
        setup(limits, http);
    // The limits take effect when the machine is constructed; the HTTP options are applied on the
    // next line.
    auto machine = std::make_unique<CJavascriptMachine>(limits);
    machine->setHttpOptions(http);
    // Off by default: lookup scripts are downloaded code and stay off the user's own network
    // unless their own first page is there.
    Settings::Setting<bool> localTargets = Settings::bound(SettingIds::AllowLocalTargets);
    // Read only when the machine is made: a later change to the setting reaches only machines
    // built afterwards, and ThreadMachine::of keeps its machine until the finder or the script
    // changes.
    machine->setLocalTargetsAllowed(*localTargets);
    return machine;
}

// Runs the same hook on fresh default values without building a machine, so it reports the script
// timeout that makeMachine's machines get; the HTTP options are thrown away.
int machineScriptTimeoutMs()
{
    CJavascriptMachine::Limits limits;
    platform::http::HttpOptions http;
    if (MachineSetup setup = g_machineSetup.load())
        setup(limits, http);
    return limits.scriptTimeoutMs;
}

// Returns the cached machine, building a new one when the finder or the script text differs from
// those it was made for. The reference stays valid until a later call rebuilds the machine.
CJavascriptMachine &ThreadMachine::of(const void *finder, const QString &madeFrom)
{
    // The finder is compared by pointer identity, the script by its text; a missing machine also
    // forces a build.
    if (owner != finder || !machine || script != madeFrom) {
        owner = finder;
        // The old machine goes first: its page engine is not needed beside the new one's.
        machine.reset();
        // The new machine takes the current setup hook and local-targets setting.
        machine = makeMachine();
        script = madeFrom;
        // Cleared so that setUp describes only the machine just made, never the one it replaced.
        setUp = false;
    }
    return *machine;
}

// Evaluates `prefix`, then calls the script's GetAgent, and hands the answer text to the machine
// only when the code is 10.
void takeAgents(CJavascriptMachine &machine, const QString &prefix)
{
    QString agents;
    // 10 is the code the built-in GetAgent answers with. Any other code, or a script without
    // GetAgent, leaves the machine's agents unchanged. The built-in scripts ignore the argument 2.
    if (machine.Eval(prefix + QStringLiteral(" GetAgent(2); "), &agents) == 10)
        machine.SetAgents(agents);
}

} // namespace TagFromWeb
