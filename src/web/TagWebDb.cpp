#include "web/TagWebDb.h"

#include "fields/TextUtils.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/files/Paths.h"
#include "settings/SettingIds.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"
#include "web/WebText.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <chrono>
#include <optional>
#include <condition_variable>
#include <thread>
#include <vector>

namespace TagFromWeb {

namespace {

// A script file larger than this is not a lookup script; reading it whole would only cost memory.
constexpr qint64 kMaxScriptBytes = 4 * 1024 * 1024;

// The synchronisation's newer copy of the tag database script (setting 70005, when 70004 is above
// 8 and it unscrambles); nothing otherwise.
std::optional<QString> syncedLookupScript()
{
    Settings::RootPtr root = Settings::GetSettings();
    Settings::VarPtr text;
    Settings::Setting<int32_t> version = Settings::bound(SettingIds::LookupScriptVersion);
    if (root->LookupVar(SettingIds::LookupScript.id, text) && *version > 8) {
        const QString *stored = root->Get(SettingIds::LookupScript);
        QByteArray plain;
        if (stored && Misc::UnscrambleHexText(*stored, plain, kScriptsKey))
            return QString::fromUtf8(plain);
    }
    return std::nullopt;
}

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

namespace {

// How many scripts the scan runs at once, each in an engine of its own.
constexpr int kParallelScripts = 8;

// What one script announced, read apart from the list.
struct ScriptDbs {
    bool loaded = false;
    bool read = false; // run at all: false for one whose turn came after the scan's time
    QList<TagWebDbSource> sources;
    QString errors;
};

// A script to read: its text and its machine are made on the scanning thread (both read
// settings), the script run on any.
struct ScriptToRead {
    TagWebDbSource entry;
    QString script;
    QString tooLarge; // the error of a file too large to load
    QStringList known; // the databases of the program's own script, listed without running it
    std::unique_ptr<CJavascriptMachine> machine;
};

ScriptToRead scriptToRead(int kind, const QString &path)
{
    ScriptToRead read;
    read.entry.m_kind = kind;
    read.entry.m_path = path;
    if (kind == TagWebDbSource::ScriptFile && QFileInfo(path).size() > kMaxScriptBytes) {
        read.tooLarge =
            path + QStringLiteral("\n\t") +
            QStringLiteral("the script is larger than %1 MiB and is not loaded\n").arg(kMaxScriptBytes >> 20);
        return read;
    }
    // The program's own script (not a copy the synchronisation brought) is known: its databases
    // are listed without an engine, so that a dialog's first search waits for none.
    if (kind == TagWebDbSource::BuiltIn && !syncedLookupScript()) {
        read.known = BuiltInScripts::lookupDatabases();
        return read;
    }
    read.script = read.entry.GetScriptText();
    if (!read.script.isEmpty())
        read.machine = makeMachine();
    return read;
}

ScriptDbs readScriptDbs(ScriptToRead &&toRead, const std::atomic<bool> *stop)
{
    ScriptDbs read;
    read.read = true;
    read.errors = toRead.tooLarge;
    if (!toRead.known.isEmpty()) {
        for (const QString &name : std::as_const(toRead.known)) {
            TagWebDbSource source = toRead.entry;
            source.m_name = name;
            read.sources.append(source);
        }
        read.loaded = true;
        return read;
    }
    if (!toRead.machine)
        return read;
    const TagWebDbSource &entry = toRead.entry;
    const QString &path = entry.m_path;
    const bool isFile = entry.m_kind == TagWebDbSource::ScriptFile;
    const std::unique_ptr<CJavascriptMachine> machine = std::move(toRead.machine);
    const QString script = std::move(toRead.script);
    machine->setStopFlag(stop);
    // Loading the script and asking it for its databases wait as one.
    const CJavascriptMachine::LookupTime lookupTime(*machine);
    if (!machine->LoadScript(BuiltInScripts::prologue() + script)) {
        if (!path.isEmpty())
            read.errors += path + QStringLiteral("\n\t");
        if (isFile)
            read.errors += machine->lastError() + QLatin1Char('\n');
        return read;
    }
    QString answer;
    const int code = machine->Eval(QStringLiteral("GetDBs();"), &answer);
    if (code < 0) {
        if (isFile)
            read.errors += path + QStringLiteral("\n\t") + machine->lastError() + QLatin1Char('\n');
        return read;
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
        read.sources.append(source);
    }
    read.loaded = true;
    return read;
}

} // namespace

bool TagWebDbSourceList::ScanScriptFolder(const QString &folder, std::stop_token stop)
{
    std::lock_guard lock(m_mutex);
    if (!m_sources.isEmpty())
        return m_errors.isEmpty();
    // Raised by the caller's stop, or once the scan's time is up: every script still running ends
    // at once.
    std::atomic<bool> ended = false;
    std::atomic<bool> stopped = false;
    const std::stop_callback onStop(stop, [&] {
        stopped = true;
        ended = true;
    });
    const QDir dir(folder.isEmpty() ? defaultFolder() : folder);
    // Name order, so the first database of the list (the CD lookup's) does not depend on the file
    // system's listing order.
    const QStringList names =
        dir.entryList({QStringLiteral("*.js")}, QDir::Files | QDir::Readable, QDir::Name | QDir::IgnoreCase);
    std::vector<ScriptToRead> scripts;
    scripts.push_back(scriptToRead(TagWebDbSource::BuiltIn, QString()));
    for (const QString &name : names)
        scripts.push_back(scriptToRead(TagWebDbSource::ScriptFile, dir.filePath(name)));
    const qsizetype count = qsizetype(scripts.size());

    // The scripts run side by side, each bounded by its own time as a lookup is, and the scan as a
    // whole by one such bound: a few that never answer hold neither the others nor the list.
    std::vector<ScriptDbs> read(static_cast<size_t>(count));
    std::atomic<qsizetype> next = 0;
    std::mutex doneMutex;
    std::condition_variable doneChanged;
    int running = int(std::min<qsizetype>(kParallelScripts, count));
    // One script's bound: its time, and the margin its engine may take past it to be ended.
    const auto deadline =
        std::chrono::steady_clock::now() +
        std::chrono::milliseconds(machineScriptTimeoutMs() + CJavascriptMachine::kAbandonMarginMs);
    {
        std::vector<std::jthread> workers;
        for (int w = running; w > 0; --w) {
            workers.emplace_back([&] {
                for (qsizetype i = next++; i < count && !ended; i = next++)
                    read[size_t(i)] = readScriptDbs(std::move(scripts[size_t(i)]), &ended);
                std::lock_guard doneLock(doneMutex);
                --running;
                doneChanged.notify_all();
            });
        }
        std::unique_lock doneLock(doneMutex);
        if (!doneChanged.wait_until(doneLock, deadline, [&] { return running == 0; }))
            ended = true;
    } // the workers end at once once `ended` is raised, and are joined here

    if (stopped) {
        // Half a list would stay for good: the list is filled once.
        return false;
    }
    for (qsizetype i = 0; i < count; ++i) {
        const ScriptDbs &script = read[size_t(i)];
        m_sources += script.sources;
        m_errors += script.errors;
        const TagWebDbSource &entry = scripts[size_t(i)].entry;
        if (!script.read && entry.m_kind == TagWebDbSource::ScriptFile)
            m_errors +=
                entry.m_path +
                QStringLiteral("\n\tnot read: the other lookup scripts took the time of the whole scan\n");
    }
    return m_errors.isEmpty();
}

bool TagWebDbSourceList::RegisterScriptDbs(int kind, const QString &path, const std::atomic<bool> *stop)
{
    const ScriptDbs read = readScriptDbs(scriptToRead(kind, path), stop);
    std::lock_guard lock(m_mutex);
    m_sources += read.sources;
    m_errors += read.errors;
    return read.loaded;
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
    if (std::optional<QString> synced = syncedLookupScript())
        return *synced;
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
        call += QStringLiteral(" LookupDiscId(%1, %2, %3); ")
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
