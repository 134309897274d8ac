#include "web/TagWebDb.h"

#include "fields/TextUtils.h"
#include "platform/Paths.h"
#include "platform/browser/JavascriptMachine.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"
#include "web/WebText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace TagFromWeb {

namespace {

// A script file larger than this is not a lookup script; reading it whole would only cost memory.
constexpr qint64 kMaxScriptBytes = 4 * 1024 * 1024;

} // namespace

QString TagWebDbSource::GetScriptText() const
{
    if (m_kind == BuiltIn)
        return GetBuiltInScript();
    if (m_path.isEmpty())
        return {};
    QFile file(m_path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxScriptBytes)
        return {};
    return QString::fromUtf8(file.readAll());
}

TagWebDbSourceList &g_TagWebDbSources()
{
    static TagWebDbSourceList list;
    return list;
}

QString TagWebDbSourceList::defaultFolder()
{
    const QString base = platform::settingsFolder();
    return base.isEmpty() ? QStringLiteral("DBs") : base + QStringLiteral("DBs");
}

bool TagWebDbSourceList::ScanScriptFolder(const QString &folder, std::stop_token stop)
{
    std::lock_guard lock(m_mutex);
    if (!m_sources.isEmpty())
        return m_errors.isEmpty();
    std::atomic<bool> stopped = false;
    const std::stop_callback onStop(stop, [&stopped] { stopped = true; });
    const QString errorsBefore = m_errors;
    RegisterScriptDbs(TagWebDbSource::BuiltIn, QString(), &stopped);
    const QDir dir(folder.isEmpty() ? defaultFolder() : folder);
    // Name order, so the first database of the list (the CD lookup's) does not depend on the file
    // system's listing order.
    const QStringList names =
        dir.entryList({QStringLiteral("*.js")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    for (const QString &name : names) {
        if (stopped)
            break;
        RegisterScriptDbs(TagWebDbSource::ScriptFile, dir.filePath(name), &stopped);
    }
    if (stopped) {
        // Half a list would stay for good: the list is filled once.
        m_sources.clear();
        m_errors = errorsBefore;
        return false;
    }
    return m_errors.isEmpty();
}

bool TagWebDbSourceList::RegisterScriptDbs(int kind, const QString &path, const std::atomic<bool> *stop)
{
    std::lock_guard lock(m_mutex);
    TagWebDbSource entry;
    entry.m_kind = kind;
    entry.m_path = path;
    const bool isFile = kind == TagWebDbSource::ScriptFile;
    if (isFile && QFileInfo(path).size() > kMaxScriptBytes) {
        m_errors += path + QStringLiteral("\n\t") +
                    QStringLiteral("the script is larger than %1 MiB and is not loaded\n").arg(kMaxScriptBytes >> 20);
        return false;
    }
    const QString script = entry.GetScriptText();
    if (script.isEmpty())
        return false;
    std::unique_ptr<CJavascriptMachine> machine = makeMachine();
    machine->setStopFlag(stop);
    // Loading the script and asking it for its databases wait as one.
    const CJavascriptMachine::LookupTime lookupTime(*machine);
    if (!machine->LoadScript(BuiltInScripts::prologue() + script)) {
        if (!path.isEmpty())
            m_errors += path + QStringLiteral("\n\t");
        if (isFile)
            m_errors += machine->lastError() + QLatin1Char('\n');
        return false;
    }
    QString answer;
    const int code = machine->Eval(QStringLiteral("GetDBs();"), &answer);
    if (code < 0) {
        if (isFile)
            m_errors += path + QStringLiteral("\n\t") + machine->lastError() + QLatin1Char('\n');
        return false;
    }
    if (code <= 1)
        answer.clear();
    for (const QString &piece : answer.split(u'\n', Qt::SkipEmptyParts)) {
        const qsizetype hash = piece.indexOf(u'#');
        const QString name = (hash < 0 ? piece : piece.left(hash)).trimmed();
        if (name.isEmpty())
            continue;
        TagWebDbSource source = entry;
        source.m_name = name;
        source.m_skipAutoSearch = piece.indexOf(QStringLiteral("#SkipAS"), name.size()) >= 0;
        m_sources.append(source);
    }
    return true;
}

QList<TagWebDbSource> TagWebDbSourceList::sources() const
{
    std::lock_guard lock(m_mutex);
    return m_sources;
}

QString TagWebDbSourceList::errors() const
{
    std::lock_guard lock(m_mutex);
    return m_errors;
}

QString GetBuiltInScript()
{
    Settings::RootPtr root = Settings::GetSettings();
    Settings::VarPtr text;
    Settings::Setting<int32_t> version(70004, 8);
    if (root->LookupVar(70005, text) && *version > 8) {
        const QString *stored = root->GetStringById(70005);
        QByteArray plain;
        if (stored && Misc::UnscrambleHexText(*stored, plain, kScriptsKey))
            return QString::fromUtf8(plain);
    }
    return BuiltInScripts::lookupScript(BuiltInScripts::lookupServiceUrl());
}

CTagWebDB_JScript::CTagWebDB_JScript(const TagWebDbSource &source, int index)
    : m_machine(makeMachine())
    , m_sourceIndex(index)
    , m_source(source)
{}

CTagWebDB_JScript::~CTagWebDB_JScript() = default;

bool CTagWebDB_JScript::Prepare()
{
    QString script = BuiltInScripts::prologue();
    if (m_source.m_kind == TagWebDbSource::BuiltIn)
        script += m_source.GetScriptText();
    else
        m_fileScript = m_source.GetScriptText();
    if (!m_machine->LoadScript(script))
        return false;
    // A script file's functions exist only with its text in front of the call.
    takeAgents(*m_machine, m_fileScript);
    return true;
}

int CTagWebDB_JScript::Lookup(TagWebRecord &record)
{
    // The first lookup sets the database up: its script, its agent and the lookup wait as one.
    const CJavascriptMachine::LookupTime lookupTime(*m_machine);
    if (!m_prepared) {
        m_ready = Prepare();
        // A machine without its engine says so, and tries again at the next lookup.
        if (m_machine->engineDidNotStart())
            return noEngine();
        m_prepared = true;
        // A script file's own failure is the user's to read.
        if (!m_ready && m_source.m_kind == TagWebDbSource::ScriptFile)
            m_details = m_machine->lastError();
    }
    if (!m_ready)
        return kMsgConnectFailed;
    const bool isCd = !record.m_discId.isEmpty() || !record.m_freedbId.isEmpty();
    const int page = record.m_page;
    // The record's addresses came from the script: fetching them takes the script's own reach.
    const auto parse = [this, &record](const QString &text, int onPage) {
        const int result = ParseRecordText(text, onPage, record);
        record.m_linkReach = m_machine->scriptReach();
        return result;
    };
    if (!isCd && record.m_artistQuery == m_lastArtist && record.m_albumQuery == m_lastAlbum) {
        const auto cached = m_cache.constFind(page);
        if (cached != m_cache.constEnd())
            return parse(*cached, page);
    } else {
        m_cache.clear();
        m_lastArtist = record.m_artistQuery;
        m_lastAlbum = record.m_albumQuery;
        record.m_total = -1;
    }

    QString call = m_source.m_kind == TagWebDbSource::ScriptFile ? m_fileScript : QString();
    if (isCd) {
        call +=
            QStringLiteral(" LookupDiscId(%1, %2, %3); ")
                .arg(MakeScriptStringLiteral(record.m_discId), MakeScriptStringLiteral(record.m_freedbId),
                     MakeScriptStringLiteral(record.m_toc));
    } else {
        // The name is the script's own, but it goes in as a literal all the same: a quote in it
        // must not end the string and change the call.
        call +=
            QStringLiteral(" Lookup(%1, %2, %3, %4); ")
                .arg(MakeScriptStringLiteral(m_source.m_name), MakeScriptStringLiteral(record.m_artistQuery),
                     MakeScriptStringLiteral(record.m_albumQuery), QString::number(page));
    }
    QString answer;
    const int code = m_machine->Eval(call, &answer);
    if (m_machine->engineDidNotStart())
        return noEngine();
    int message = 0;
    if (code == CJavascriptMachine::kNavigationFailed || code == -102)
        message = kMsgConnectFailed;
    else if (code == -101)
        message = kMsgNotFound;
    else if (code == kScriptNoService)
        message = kMsgNoService;
    if (code > 0) {
        m_cache.insert(page, answer);
        return parse(answer, page);
    }
    if (m_source.m_kind == TagWebDbSource::ScriptFile)
        m_details = m_machine->lastError();
    // A script of the user's own asking a test server or a mirror on this computer is refused by
    // default; "did not answer" would send the user looking at a server that received nothing.
    const QString refused = m_machine->refusedLocalTarget();
    if (!refused.isEmpty()) {
        m_details =
            QStringLiteral("%1 is on this computer or its network: allowed only with Options \u203a Web "
                           "\u203a Let lookups reach this computer and its local networks")
                .arg(refused);
    }
    const auto previous = m_cache.constFind(page - 1);
    if (page > 0 && record.m_total <= 0 && previous != m_cache.constEnd()) {
        // Paged past the last record: show the last one again, now that the count is known.
        const int result = parse(*previous, page - 1);
        record.m_total = page;
        return message == kMsgConnectFailed ? kMsgConnectFailed : result;
    }
    if (page == 0)
        record.m_total = 0;
    return message ? message : kMsgSearchError;
}

int CTagWebDB_JScript::noEngine()
{
    // "-34 the page engine ... is missing": the reason alone.
    m_details = m_machine->lastError().section(u' ', 1).trimmed();
    return kMsgNoEngine;
}

TagWebDbPtr CreateTagWebDB(int index, TagWebDbSourceList &list)
{
    list.ScanScriptFolder();
    const QList<TagWebDbSource> sources = list.sources();
    if (index < 0 || index >= sources.size())
        return {};
    return TagWebDbPtr(new CTagWebDB_JScript(sources[index], index));
}

} // namespace TagFromWeb
