#include "web/LyricsFinder.h"

#include "fields/TextUtils.h"
#include "media/WebLookups.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/http/HostSchedule.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"
#include "web/WebText.h"

#include <memory>

namespace WebFinder {

namespace {

// The calling thread's lyrics machine.
thread_local TagFromWeb::ThreadMachine t_lyrics;

// The synchronisation's lyrics script when it is newer than ours and unscrambles.
bool loadDownloadedScript(CJavascriptMachine &machine)
{
    Settings::RootPtr root = Settings::GetSettings();
    Settings::VarPtr var;
    Settings::Setting<int32_t> version(70002, 89);
    if (!root->LookupVar(70003, var) || *version <= 89)
        return false;
    Settings::Setting<QString> text(70003, QString());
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

QString CLyricsFinder::FindLyrics(QString query, int fresh)
{
    if (!m_ready || g_bWebServicesDown || isBackingOff())
        return {};
    CJavascriptMachine *machine = &t_lyrics.of(this);
    // A new machine's set-up and the lookup wait as one.
    const CJavascriptMachine::LookupTime lookupTime(*machine);
    if (t_lyrics.needsSetUp() && !setUpMachine(*machine)) {
        // An engine that did not start is tried again at the next lookup (it may have been
        // installed meanwhile, or the computer was short of memory); a script that does not load
        // is not tried again until the thread's machine goes.
        if (machine->engineDidNotStart())
            t_lyrics.setUp = false;
        else
            m_ready = false;
        return {};
    }
    int n = 0;
    if (fresh != 0) {
        std::lock_guard lock(m_queryLock);
        m_repeats = query == m_lastQuery ? m_repeats + 1 : 1;
        m_lastQuery = query;
        n = m_repeats;
    }
    const QString call = QStringLiteral(" Lookup(%1, %2); ")
                             .arg(MakeScriptStringLiteral(CleanLyricsQuery(query)), QString::number(n));
    QString answer;
    const int code = machine->Eval(call, &answer);
    if (code == -2 || code == kUnreachableCode) {
        // A tick of exactly 0 would read as "no overload"; one millisecond later means the same.
        // A service out of reach pauses the same way: a queue of files says so once, not per file.
        const int64_t now = nowMs();
        m_overloadTime = now != 0 ? now : 1;
        if (m_hooks.report)
            m_hooks.report(code == -2 ? kOverloadMessage : kUnreachableMessage);
        return {};
    }
    m_overloadTime = 0;
    if (code <= 0)
        return {};
    answer = answer.trimmed();
    DecodeWebText(answer);
    return answer;
}

void CLyricsFinder::ReleaseThreadMachine()
{
    // The next thread tries its scripts again: a worker's end says nothing about them.
    m_ready = true;
    if (t_lyrics.owner == this)
        t_lyrics = {};
}

} // namespace WebFinder
