#pragma once

#include "platform/memory/SmPtr.h"
#include "web/TagWebRecord.h"

#include <QList>
#include <QMap>
#include <QString>

#include <atomic>
#include <memory>
#include <mutex>
#include <stop_token>

class CJavascriptMachine;

namespace TagFromWeb {

// One offered database: the name its script announced, the script file (empty for the built-in
// script) and whether the automatic search leaves it out.
struct TagWebDbSource {
    enum Kind { BuiltIn = 2, ScriptFile = 3 };
    QString m_name;
    QString m_path;
    bool m_skipAutoSearch = false;
    int m_kind = BuiltIn;

    // The built-in script, or the file's whole text (UTF-8); empty when missing or unreadable.
    QString GetScriptText() const;
};

// The offered databases in registration order (the index is the database's number everywhere),
// and the load errors of script files. Filled once, on first use; a scan that registered nothing
// is tried again. Any thread: one lock serialises the scan and the readers.
class TagWebDbSourceList {
public:
    // Scans `folder` (the program's "DBs" folder when empty) if the list is empty; answers
    // whether no script file failed. The scripts run side by side, and the scan ends within one
    // lookup's bound (its time and the margin an engine may take to be ended) whatever they do:
    // those that have not answered by then are ended and noted. A stop request ends the running
    // scripts and the scan, and leaves the list as it was, to be scanned again at its next use.
    bool ScanScriptFolder(const QString &folder = QString(), std::stop_token stop = {});
    // Loads one script and appends the databases it announces. A raised `stop` ends the script's
    // machine.
    bool RegisterScriptDbs(int kind, const QString &path, const std::atomic<bool> *stop = nullptr);

    QList<TagWebDbSource> sources() const;
    QString errors() const;

    // The program's folder of lookup scripts.
    static QString defaultFolder();

private:
    mutable std::recursive_mutex m_mutex;
    QList<TagWebDbSource> m_sources;
    QString m_errors;
};

// The process-wide list.
TagWebDbSourceList &g_TagWebDbSources();

// The tag database script: the synchronisation's newer copy (setting 70005, when 70004 is above 8
// and it unscrambles), else ours for the service of setting 70010.
QString GetBuiltInScript();

// A database: looks a record up and explains a failure. Made, used and destroyed on one thread.
class CTagWebDB {
public:
    virtual ~CTagWebDB() = default;
    // Fills the record; 1 on success, else the id of the message that explains the failure.
    virtual int Lookup(TagWebRecord &record) = 0;
    virtual int GetSourceIndex() const = 0;

    QString m_details; // the script's error text after a failed lookup of a script file
};
using TagWebDbPtr = SmPtr<CTagWebDB, 0>;

// The database of one lookup script, with its own machine and the pages already fetched for the
// current query. Its first lookup loads the script and asks for its agent, all within the one
// lookup's time.
class CTagWebDB_JScript final : public CTagWebDB {
public:
    CTagWebDB_JScript(const TagWebDbSource &source, int index);
    ~CTagWebDB_JScript() override;

    int Lookup(TagWebRecord &record) override;
    int GetSourceIndex() const override { return m_sourceIndex; }

private:
    // Loads the script and takes its agent; false when the script does not load.
    bool Prepare();
    // The lookup's answer when no engine could start: kMsgNoEngine, the reason in m_details.
    int noEngine();

    std::unique_ptr<CJavascriptMachine> m_machine;
    QMap<int, QString> m_cache;
    QString m_lastArtist;
    QString m_lastAlbum;
    bool m_prepared = false; // set up at the first lookup, within its time
    bool m_ready = false;
    int m_sourceIndex;
    TagWebDbSource m_source;
    QString m_fileScript; // a script file's text, put in front of every call
};

// A database object for the entry at `index`; empty when there is none.
TagWebDbPtr CreateTagWebDB(int index, TagWebDbSourceList &list = g_TagWebDbSources());

// Message ids of failed lookups.
inline constexpr int kMsgConnectFailed = 140;
inline constexpr int kMsgNotFound = 141;
inline constexpr int kMsgSearchError = 222;
inline constexpr int kMsgNoService = 229;
// No lookup can run: the page engine is missing or cannot be run. Not a message of the string
// table: the headline is made of the reason (m_details).
inline constexpr int kMsgNoEngine = -1;
// What a lookup script answers when the address of its service is not set: no request was
// made, so neither the connection nor the names searched for are at fault.
inline constexpr int kScriptNoService = -104;

} // namespace TagFromWeb
