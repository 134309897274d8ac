#include "web/LyricsFinder.h"

#include "fields/TextUtils.h"
#include "media/WebLookups.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/http/HostSchedule.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"
#include "web/WebText.h"

#include <memory>

namespace WebFinder {

namespace {

// The calling thread's lyrics machine.
thread_local TagFromWeb::ThreadMachine t_lyrics;

// What the thread's lyrics machine is made from: the built-in script for the service address of
// the settings, and the synchronisation's script with its version. A change in any makes a new
// machine at the next lookup.
QString lyricsScriptSource()
{
    Settings::RootPtr root = Settings::GetSettings();
    Settings::VarPtr var;
    QString stored;
    if (root->LookupVar(SettingIds::LyricsScript.id, var)) {
        Settings::Setting<int32_t> version = Settings::bound(SettingIds::LyricsScriptVersion);
        Settings::Setting<QString> text = Settings::bound(SettingIds::LyricsScript);
        stored = QString::number(*version) + QLatin1Char('\n') + *text;
    }
    return BuiltInScripts::lyricsScript(BuiltInScripts::lyricsServiceUrl()) + QLatin1Char('\n') + stored;
}

// The synchronisation's lyrics script when it is newer than ours and unscrambles.
bool loadDownloadedScript(CJavascriptMachine &machine)
{
    Settings::RootPtr root = Settings::GetSettings();
    Settings::VarPtr var;
    Settings::Setting<int32_t> version = Settings::bound(SettingIds::LyricsScriptVersion);
    if (!root->LookupVar(SettingIds::LyricsScript.id, var) || *version <= 89)
        return false;
    Settings::Setting<QString> text = Settings::bound(SettingIds::LyricsScript);
    QByteArray plain;
    if (!Misc::UnscrambleHexText(*text, plain, kLyricsKey))
        return false;
    return machine.LoadScript(QString::fromUtf8(plain));
}

} // namespace

CLyricsFinder::CLyricsFinder() = default;
CLyricsFinder::CLyricsFinder(Hooks hooks)
    : m_hooks(std::move(hooks))
{}
CLyricsFinder::~CLyricsFinder()
{
    if (t_lyrics.owner == this)
        t_lyrics = {};
}

int64_t CLyricsFinder::nowMs() const
{
    platform::http::Clock &clock = m_hooks.clock ? *m_hooks.clock : platform::http::steadyClock();
    return clock.nowMs();
}

bool CLyricsFinder::isBackingOff() const
{
    const int64_t since = m_overloadTime.load();
    return since != 0 && nowMs() - since < kOverloadPauseMs;
}

bool CLyricsFinder::setUpMachine(CJavascriptMachine &machine)
{
    bool loaded = loadDownloadedScript(machine);
    if (!loaded)
        loaded = machine.LoadScript(BuiltInScripts::lyricsScript(BuiltInScripts::lyricsServiceUrl()));
    if (!loaded)
        return false;
    TagFromWeb::takeAgents(machine);
    return true;
}

int CLyricsFinder::songNumber(const QString &query, int fresh)
{
    std::lock_guard lock(m_queryLock);
    if (fresh == 0) {
        // A fresh search shows the first song: the Try Next after it asks for the second.
        m_lastQuery = query;
        m_repeats = 1;
        return 0;
    }
    m_repeats = query == m_lastQuery ? m_repeats + 1 : 1;
    m_lastQuery = query;
    return m_repeats;
}

QString CLyricsFinder::FindLyrics(QString query, int fresh, bool *serviceUnreachable)
{
    if (serviceUnreachable)
        *serviceUnreachable = false;
    if (g_bWebServicesDown || isBackingOff())
        return {};
    const QString source = lyricsScriptSource();
    {
        std::lock_guard lock(m_queryLock);
        if (m_broken && source == m_brokenScript)
            return {};
    }
    CJavascriptMachine *machine = &t_lyrics.of(this, source);
    // A new machine's set-up and the lookup wait as one.
    const CJavascriptMachine::LookupTime lookupTime(*machine);
    if (t_lyrics.needsSetUp() && !setUpMachine(*machine)) {
        // An engine that did not start is tried again at the next lookup (it may have been
        // installed meanwhile, or the computer was short of memory); a script that does not load
        // is not tried again until the script changes.
        if (machine->engineDidNotStart()) {
            t_lyrics.setUp = false;
            return {};
        }
        std::lock_guard lock(m_queryLock);
        m_broken = true;
        m_brokenScript = source;
        return {};
    }
    const int n = songNumber(query, fresh);
    const QString call = QStringLiteral(" Lookup(%1, %2); ")
                             .arg(MakeScriptStringLiteral(CleanLyricsQuery(query)), QString::number(n));
    QString answer;
    const int code = machine->Eval(call, &answer);
    if (code == -2) {
        // A tick of exactly 0 would read as "no overload"; one millisecond later means the same.
        const int64_t now = nowMs();
        m_overloadTime = now != 0 ? now : 1;
        if (m_hooks.report)
            m_hooks.report(kOverloadMessage);
        return {};
    }
    // Only the service's own word pauses the lookups: one it did not answer (no network, a wrong
    // address) is asked again at the next lookup, which may find it back or at its new address.
    m_overloadTime = 0;
    if (code == kUnreachableCode && serviceUnreachable)
        *serviceUnreachable = true;
    if (code <= 0)
        return {};
    answer = answer.trimmed();
    DecodeWebText(answer);
    return answer;
}

void CLyricsFinder::ReleaseThreadMachine()
{
    // The next thread tries its scripts again: a worker's end says nothing about them.
    {
        std::lock_guard lock(m_queryLock);
        m_broken = false;
    }
    if (t_lyrics.owner == this)
        t_lyrics = {};
}

} // namespace WebFinder
