// The built-in lookup scripts as the program runs them, against answers served on 127.0.0.1.
//
// A MusicBrainz lookup is what the Tag From Web dialog does when it opens and pages on: a fresh
// TagWebSession (a new database, so a new script machine and the script loaded) asks for
// records 1, 2 and 3 of a new artist and album: one search and three release lookups, four
// requests. A lyrics lookup is one CLyricsFinder::FindLyrics of a new song (one request, the
// finder keeping its machine as a queue worker does). Both with the tests' own answers (the
// Harbour Lights fixtures of tests/data/web/services) and with answers of the size the public
// services send (a search page of 25 releases, releases of two discs, 20 songs with lyrics).
//
// What is timed, per lookup, each row the mean of one run, printed as the median (and the least
// and most) over the runs, in time and in the process's processor time without the server's
// threads, with the script engines' processes once ended (cpu: without the waits for the server
// and for a processor of a busy machine):
//   as the program does    the session's DoLookup calls (or FindLyrics), everything included;
//   downloads alone        the same requests through CHttpDownload, nothing else;
//   machine set-up         a machine made and loaded as the session's database makes one (the
//                          lyrics finder makes one once and keeps it: not counted there);
//   machine calls          the same Lookup calls on such a machine, its download answered from
//                          memory (the page's Plintor object replaced by one that hands back the
//                          same texts): the script machine's own share of a lookup;
//   first record           the session's first DoLookup alone: what the user waits for before
//                          the dialog shows a record;
//   new machine            a machine made, its first call (a blank page and a line of script)
//                          and the machine ended: what the script machine's set-up itself costs
//                          a lookup, its engine's start and end included;
//   rest                   what remains: conversions, reading the records, the session itself
//                          (a difference of means, so noise in the downloads can take it below 0).
// Requests are not spaced: the bench's machines are made with no spacing between downloads from
// one host, through the same setup hook the tests use (TagFromWeb::g_machineSetup), so the
// one-second spacing the program keeps for a service is not in any figure.
//
//   cmake --build build --target bench_builtin_lookups &&
//     build/bench/web/bench_builtin_lookups [LOOKUPS [RUNS]]      (40 lookups, 5 runs by default)

#include "HttpTestServer.h"
#include "platform/browser/JavascriptMachine.h"
#include "platform/browser/PageEngine.h"
#include "platform/http/HttpDownload.h"
#include "settings/VarMap.h"
#include "web/BuiltInScripts.h"
#include "web/LyricsFinder.h"
#include "web/TagWebDb.h"
#include "web/TagWebSession.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include <sys/resource.h>
#include <ctime>
#include <functional>
#include <vector>

using namespace TagFromWeb;

namespace {

using Clock = std::chrono::steady_clock;

// The bench's server: what its threads spend is not the lookups'.
const HttpTestServer *g_server = nullptr;

// The process's processor time in ms without what the server's threads spent: what the lookup
// itself cost (the bench's thread, the script machines' engines, the transfers' helper threads),
// without the time the process waited for the server or for a processor of a busy machine. Only
// the bench thread runs lookups, one at a time.
double processCpuMs()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    // The script machines' engines run in processes of their own, counted once they have ended.
    rusage children{};
    getrusage(RUSAGE_CHILDREN, &children);
    const double childrenMs = double(children.ru_utime.tv_sec + children.ru_stime.tv_sec) * 1e3 +
                              double(children.ru_utime.tv_usec + children.ru_stime.tv_usec) / 1e3;
    return double(now.tv_sec) * 1e3 + double(now.tv_nsec) / 1e6 + childrenMs - double(g_server->cpuNs()) / 1e6;
}

// Time and processor time, added up over a run.
struct Span {
    double wall = 0;
    double cpu = 0;
};

class Stopwatch {
public:
    Stopwatch() { restart(); }
    void restart()
    {
        m_wall = Clock::now();
        m_cpu = processCpuMs();
    }
    // Adds the time since the start to `span` and starts again.
    void addTo(Span &span)
    {
        span.wall += std::chrono::duration<double, std::milli>(Clock::now() - m_wall).count();
        span.cpu += processCpuMs() - m_cpu;
        restart();
    }

private:
    Clock::time_point m_wall;
    double m_cpu = 0;
};

void benchMachine(CJavascriptMachine::Limits &limits, platform::http::HttpOptions &)
{
    limits.hostSpacingMs = 0; // the bench measures the lookups, not the politeness
}

// Answers of one size: the search, the releases of its first three hits by id, the lyrics search.
struct Answers {
    const char *name;
    QByteArray search;
    QList<QPair<QByteArray, QByteArray>> releases;
    QByteArray lyrics;
};

QByteArray fixture(const char *name)
{
    QFile file(QStringLiteral(PLINTOR_SOURCE_DIR "/tests/data/web/services/") + QLatin1String(name));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

Answers fixtureAnswers()
{
    Answers answers{
        "the tests' answers", fixture("mb-release-search.json"), {}, fixture("lrclib-search.json")};
    const char *ids[] = {"5e0c9a41-7d2b-4c1e-9f3a-6b8d2e4a1c01", "7a1b2c3d-4e5f-4a6b-8c7d-9e0f1a2b3c02",
                         "8b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d03"};
    const char *files[] = {"mb-release-1.json", "mb-release-2.json", "mb-release-3.json"};
    for (int i = 0; i < 3; ++i)
        answers.releases.append({ids[i], fixture(files[i])});
    return answers;
}

// An identifier in MusicBrainz's form, the same for the same number.
QString mbid(unsigned n)
{
    unsigned seed = n * 2654435761u + 12345u;
    QString hex;
    for (int i = 0; i < 32; ++i) {
        seed = seed * 1103515245u + 12345u;
        hex += QLatin1Char("0123456789abcdef"[(seed >> 16) & 15]);
    }
    return QStringLiteral("%1-%2-4%3-8%4-%5")
        .arg(hex.left(8), hex.mid(8, 4), hex.mid(13, 3), hex.mid(17, 3), hex.mid(20, 12));
}

QJsonArray credit(unsigned n, int people)
{
    QJsonArray credits;
    for (int p = 0; p < people; ++p) {
        const QString name = QStringLiteral("Artist %1 of the Caf\u00e9 Band").arg(n + unsigned(p));
        credits.append(QJsonObject{
            {"name", name},
            {"joinphrase", p + 1 < people ? QStringLiteral(" feat. ") : QString()},
            {"artist", QJsonObject{{"id", mbid(n + unsigned(p))},
                                   {"name", name},
                                   {"sort-name", QStringLiteral("Band, Artist %1").arg(n + unsigned(p))},
                                   {"disambiguation", QString()}}}});
    }
    return credits;
}

QJsonArray countedNames(const char *what, int count, bool ids)
{
    QJsonArray list;
    for (int i = 0; i < count; ++i) {
        QJsonObject entry{{"name", QStringLiteral("%1 %2").arg(QLatin1String(what)).arg(i)},
                          {"count", (i * 7) % 11}};
        if (ids) {
            entry.insert("id", mbid(900u + unsigned(i)));
            entry.insert("disambiguation", QString());
        }
        list.append(entry);
    }
    return list;
}

QJsonObject releaseGroup(unsigned n, bool full)
{
    QJsonObject group{{"id", mbid(5000u + n)},
                      {"type-id", mbid(7u)},
                      {"primary-type-id", mbid(7u)},
                      {"title", QStringLiteral("Harbour Lights %1").arg(n)},
                      {"primary-type", "Album"}};
    if (full) {
        group.insert("genres", countedNames("genre", 6, true));
        group.insert("first-release-date", "2003-05-12");
    }
    return group;
}

QJsonArray labels(unsigned n)
{
    return QJsonArray{QJsonObject{
        {"catalog-number", QStringLiteral("DRIFT %1").arg(n)},
        {"label",
         QJsonObject{{"id", mbid(3000u + n)}, {"name", "Driftwood Records"}, {"sort-name", "Driftwood"}}}}};
}

// A release as the lookup with recordings, artist credits, labels, genres and tags answers it:
// two discs of 14 tracks.
QByteArray fullRelease(unsigned n)
{
    QJsonArray media;
    for (int disc = 1; disc <= 2; ++disc) {
        QJsonArray tracks;
        for (int t = 1; t <= 14; ++t) {
            const unsigned k = n * 100u + unsigned(disc * 20 + t);
            const QString title = QStringLiteral("Song %1 of the Lanterns, \"Live\" & more").arg(t);
            const int length = 150000 + t * 7919;
            tracks.append(
                QJsonObject{{"id", mbid(k)},
                            {"number", QString::number(t)},
                            {"position", t},
                            {"title", title},
                            {"length", length},
                            {"artist-credit", credit(k % 7, 1 + t % 2)},
                            {"recording", QJsonObject{{"id", mbid(k + 50000u)},
                                                      {"title", title},
                                                      {"length", length},
                                                      {"video", false},
                                                      {"disambiguation", QString()},
                                                      {"first-release-date", "2003-05-12"},
                                                      {"artist-credit", credit(k % 7, 1 + t % 2)}}}});
        }
        media.append(QJsonObject{{"position", disc},
                                 {"title", QString()},
                                 {"format", "CD"},
                                 {"format-id", mbid(11u)},
                                 {"track-count", 14},
                                 {"track-offset", 0},
                                 {"tracks", tracks}});
    }
    const QJsonObject release{
        {"id", mbid(n)},
        {"title", QStringLiteral("Harbour Lights %1").arg(n)},
        {"status", "Official"},
        {"status-id", mbid(1u)},
        {"quality", "normal"},
        {"disambiguation", QString()},
        {"packaging", "Jewel Case"},
        {"barcode", "5012345678900"},
        {"date", "2003-05-12"},
        {"country", "GB"},
        {"text-representation", QJsonObject{{"language", "eng"}, {"script", "Latn"}}},
        {"cover-art-archive",
         QJsonObject{{"artwork", true}, {"count", 2}, {"front", true}, {"back", true}, {"darkened", false}}},
        {"artist-credit", credit(n, 2)},
        {"label-info", labels(n)},
        {"genres", countedNames("genre", 8, true)},
        {"tags", countedNames("tag", 12, false)},
        {"release-events",
         QJsonArray{QJsonObject{{"date", "2003-05-12"},
                                {"area", QJsonObject{{"id", mbid(2u)},
                                                     {"name", "United Kingdom"},
                                                     {"sort-name", "United Kingdom"},
                                                     {"iso-3166-1-codes", QJsonArray{"GB"}}}}}}},
        {"release-group", releaseGroup(n, true)},
        {"media", media}};
    return QJsonDocument(release).toJson(QJsonDocument::Compact);
}

// A page of 25 releases as the search answers it.
Answers fullAnswers()
{
    Answers answers{"full-size answers", {}, {}, {}};
    QJsonArray releases;
    for (unsigned n = 1; n <= 25; ++n) {
        releases.append(QJsonObject{
            {"id", mbid(n)},
            {"score", 100 - int(n)},
            {"status-id", mbid(1u)},
            {"count", 2},
            {"title", QStringLiteral("Harbour Lights %1").arg(n)},
            {"status", "Official"},
            {"text-representation", QJsonObject{{"language", "eng"}, {"script", "Latn"}}},
            {"artist-credit", credit(n, 2)},
            {"release-group", releaseGroup(n, false)},
            {"date", "2003-05-12"},
            {"country", "GB"},
            {"release-events",
             QJsonArray{QJsonObject{{"date", "2003-05-12"},
                                    {"area", QJsonObject{{"id", mbid(2u)},
                                                         {"name", "United Kingdom"},
                                                         {"sort-name", "United Kingdom"}}}}}},
            {"barcode", "5012345678900"},
            {"label-info", labels(n)},
            {"track-count", 28},
            {"media", QJsonArray{QJsonObject{{"format", "CD"}, {"disc-count", 1}, {"track-count", 14}},
                                 QJsonObject{{"format", "CD"}, {"disc-count", 1}, {"track-count", 14}}}},
            {"tags", countedNames("tag", 4, false)}});
    }
    answers.search = QJsonDocument(QJsonObject{{"created", "2026-11-02T10:14:07.512Z"},
                                               {"count", 148},
                                               {"offset", 0},
                                               {"releases", releases}})
                         .toJson(QJsonDocument::Compact);
    for (unsigned n = 1; n <= 3; ++n)
        answers.releases.append({mbid(n).toUtf8(), fullRelease(n)});

    QJsonArray songs;
    for (int s = 0; s < 20; ++s) {
        QString plain;
        QString synced;
        for (int line = 0; line < 40; ++line) {
            const QString text =
                QStringLiteral("Lanterns on the water, line %1 & the tide of the caf\u00e9").arg(line);
            plain += text + u'\n';
            synced += QStringLiteral("[%1:%2.40] ")
                          .arg(line / 12, 2, 10, QLatin1Char('0'))
                          .arg(line * 5 % 60, 2, 10, QLatin1Char('0')) +
                      text + u'\n';
        }
        songs.append(QJsonObject{{"id", 3396226 + s},
                                 {"name", QStringLiteral("First Little Song %1").arg(s)},
                                 {"trackName", QStringLiteral("First Little Song %1").arg(s)},
                                 {"artistName", "The Quiet Lanterns"},
                                 {"albumName", "Harbour Lights"},
                                 {"duration", 184.0 + s},
                                 {"instrumental", s % 5 == 4},
                                 {"plainLyrics", s % 5 == 4 ? QJsonValue() : QJsonValue(plain)},
                                 {"syncedLyrics", s % 5 == 4 ? QJsonValue() : QJsonValue(synced)}});
    }
    answers.lyrics = QJsonDocument(songs).toJson(QJsonDocument::Compact);
    return answers;
}

TestRoute jsonRoute(const QByteArray &body)
{
    TestRoute route;
    route.body = body;
    route.contentType = "application/json";
    return route;
}

// Makes the machines' download answer from memory: the script machine's own work, without the
// transfer. A call (answering 2) on a machine after its script is loaded; the page (and so the
// stand-in) stays for every call, since these calls never change pages.
QString answersFromMemory(const Answers &answers)
{
    QString text = QStringLiteral("var BenchSearch = %1; var BenchLyrics = %2; var BenchReleases = {};\n")
                       .arg(MakeScriptStringLiteral(QString::fromUtf8(answers.search)),
                            MakeScriptStringLiteral(QString::fromUtf8(answers.lyrics)));
    for (const auto &[id, body] : answers.releases)
        text += QStringLiteral("BenchReleases[%1] = %2;\n")
                    .arg(MakeScriptStringLiteral(QString::fromUtf8(id)),
                         MakeScriptStringLiteral(QString::fromUtf8(body)));
    text += QStringLiteral("Plintor = { download: function (url) {"
                           " if (url.indexOf('/api/search?') >= 0) return BenchLyrics;"
                           " var id = /\\/release\\/([^?\\/]+)\\?/.exec(url);"
                           " return id ? BenchReleases[decodeURIComponent(id[1])] : BenchSearch; } };"
                           " document.body._returnCode = 2;");
    return text;
}

QString lookupCall(const QString &artist, const QString &album, int page)
{
    return QStringLiteral(" Lookup(%1, %2, %3, %4); ")
        .arg(MakeScriptStringLiteral(QStringLiteral("MusicBrainz")), MakeScriptStringLiteral(artist),
             MakeScriptStringLiteral(album), QString::number(page));
}

struct Row {
    const char *label;
    std::vector<double> wall; // ms per lookup, the mean of each run
    std::vector<double> cpu;
    void add(const Span &span, int count)
    {
        wall.push_back(span.wall / count);
        cpu.push_back(span.cpu / count);
    }
};

void printRows(const std::vector<Row> &rows)
{
    const auto spread = [](std::vector<double> values) {
        std::sort(values.begin(), values.end());
        const size_t n = values.size();
        const double median = n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
        return QStringLiteral("%1 %2 %3")
            .arg(median, 8, 'f', 3)
            .arg(values.front(), 8, 'f', 3)
            .arg(values.back(), 8, 'f', 3);
    };
    std::printf("  %-32s %8s %8s %8s   %8s %8s %8s\n", "ms per lookup", "median", "least", "most", "cpu med",
                "least", "most");
    for (const Row &row : rows)
        std::printf("  %-32s %s   %s\n", row.label, qPrintable(spread(row.wall)),
                    qPrintable(spread(row.cpu)));
}

bool g_failed = false;

void fail(const char *what, const QString &detail)
{
    if (!g_failed)
        std::fprintf(stderr, "bench_builtin_lookups: %s: %s\n", what, qPrintable(detail));
    g_failed = true;
}

bool download(const QString &agent, const QString &url)
{
    CHttpDownload download(agent);
    platform::http::HttpOptions options = download.options();
    options.reach = platform::http::Reach::LocalToo; // as the scripts' own requests to this computer
    download.setOptions(options);
    return download.Download(url) != 0;
}

} // namespace

int main(int argc, char **argv)
{
    // Settings of its own, so no user file is read or written.
    QTemporaryDir home;
    qputenv("PLINTOR_HOME", home.path().toUtf8());
    QCoreApplication app(argc, argv);
    PageEngine::setProgram(QStringLiteral(PLINTOR_PAGE_ENGINE));
    const int lookups = argc > 1 ? std::max(1, std::atoi(argv[1])) : 40;
    const int runs = argc > 2 ? std::max(1, std::atoi(argv[2])) : 5;

    HttpTestServer server;
    if (!server.startError().isEmpty()) {
        std::fprintf(stderr, "bench_builtin_lookups: %s\n", qPrintable(server.startError()));
        return 1;
    }
    g_server = &server;
    Settings::Setting<bool> localTargets(kAllowLocalTargetsSetting, false);
    *localTargets = true; // the services are on 127.0.0.1, as a user's own lookup service would be
    Settings::Setting<QString> lookupService(BuiltInScripts::kLookupServiceSetting, QString());
    Settings::Setting<QString> lyricsService(BuiltInScripts::kLyricsServiceSetting, QString());
    Settings::Setting<QString> pictureService(BuiltInScripts::kPictureServiceSetting, QString());
    *lookupService = server.url(QStringLiteral("/ws/2"));
    *lyricsService = server.url(QString());
    *pictureService = server.url(QStringLiteral("/caa"));
    g_machineSetup.store(&benchMachine);
    const QString agent = BuiltInScripts::userAgent();

    int serial = 0; // every lookup asks for something new: no cache of the session or script answers
    for (const Answers &answers : {fixtureAnswers(), fullAnswers()}) {
        if (answers.search.isEmpty() || answers.lyrics.isEmpty() || answers.releases.size() != 3) {
            std::fprintf(stderr, "bench_builtin_lookups: the answers of %s are missing\n", answers.name);
            return 1;
        }
        server.setRoute("/ws/2/release", jsonRoute(answers.search));
        for (const auto &[id, body] : answers.releases)
            server.setRoute("/ws/2/release/" + id, jsonRoute(body));
        server.setRoute("/api/search", jsonRoute(answers.lyrics));
        qsizetype releaseBytes = 0;
        for (const auto &release : answers.releases)
            releaseBytes += release.second.size();
        const QString stand = answersFromMemory(answers);
        WebFinder::CLyricsFinder finder;

        std::vector<Row> lookupRows{{"as the program does (session)", {}, {}},
                                    {"downloads alone (4 requests)", {}, {}},
                                    {"script machine: set-up", {}, {}},
                                    {"script machine: 3 Lookup calls", {}, {}},
                                    {"rest", {}, {}},
                                    {"first record (of the session)", {}, {}},
                                    {"new machine: made, a call, ended", {}, {}}};
        std::vector<Row> lyricsRows{{"as the program does (finder)", {}, {}},
                                    {"download alone (1 request)", {}, {}},
                                    {"script machine: Lookup call", {}, {}},
                                    {"rest", {}, {}}};
        double fastestLookup = 1e9;
        // Run 0 warms up (libcurl loaded, caches filled) and is not counted.
        for (int run = 0; run <= runs; ++run) {
            const int count = run == 0 ? 3 : lookups;
            Span session, downloads, setUp, calls, lyricsFinder, lyricsDownload, lyricsCall, first, fresh;
            server.clearLog();
            for (int i = 0; i < count; ++i) {
                const int n = ++serial;
                const QString artist = QStringLiteral("The Quiet Lanterns %1").arg(n);
                const QString album = QStringLiteral("Harbour Lights %1").arg(n);

                // As the dialog: a session of its own, records 1 to 3.
                Stopwatch watch;
                const double before = session.wall;
                {
                    TagWebSession lookup;
                    lookup.m_record.m_artistQuery = artist;
                    lookup.m_record.m_albumQuery = album;
                    for (int page = 0; page < 3; ++page) {
                        lookup.m_record.m_page = page;
                        QString error;
                        Stopwatch firstWatch;
                        if (!lookup.DoLookup(0, &error) || lookup.m_record.m_tracks.isEmpty())
                            fail("the session's lookup failed", error);
                        if (page == 0)
                            firstWatch.addTo(first);
                    }
                }
                watch.addTo(session);
                fastestLookup = std::min(fastestLookup, session.wall - before);

                // The same four requests, nothing else.
                const QString base = server.url(QStringLiteral("/ws/2"));
                QStringList urls{base + QStringLiteral("/release?query=artist%3A(") +
                                 QString(artist).replace(u' ', QStringLiteral("%20")) +
                                 QStringLiteral(")&limit=25&offset=0&fmt=json")};
                for (const auto &release : answers.releases)
                    urls << base + QStringLiteral("/release/") + QString::fromUtf8(release.first) +
                                QStringLiteral("?inc=recordings+artist-credits+labels+genres+tags&fmt=json");
                watch.restart();
                for (const QString &url : urls)
                    if (!download(agent, url))
                        fail("a download failed", url);
                watch.addTo(downloads);

                // A machine's own cost: made, one call on its blank page, ended.
                watch.restart();
                {
                    std::unique_ptr<CJavascriptMachine> bare = makeMachine();
                    if (bare->Eval(QStringLiteral("document.body._returnCode = 2;")) != 2)
                        fail("a new machine's first call failed", bare->lastError());
                }
                watch.addTo(fresh);

                // The script machine alone: made and loaded as the session's database makes it,
                // then the same calls with the download answered from memory.
                std::unique_ptr<CJavascriptMachine> machine = makeMachine();
                if (!machine->LoadScript(BuiltInScripts::prologue() + GetBuiltInScript()))
                    fail("the lookup script did not load", machine->lastError());
                QString agents;
                if (machine->Eval(QStringLiteral(" GetAgent(2); "), &agents) == 10)
                    machine->SetAgents(agents);
                watch.addTo(setUp);
                if (machine->Eval(stand) != 2)
                    fail("the answers from memory did not load", machine->lastError());
                watch.restart();
                for (int page = 0; page < 3; ++page) {
                    QString answer;
                    if (machine->Eval(lookupCall(artist, album, page), &answer) != 2 ||
                        !answer.contains(u"tracks:"))
                        fail("a Lookup call from memory failed", machine->lastError());
                }
                watch.addTo(calls);

                // Lyrics: the finder as the queue asks it, then the request alone.
                const QString song = QStringLiteral("The Quiet Lanterns First Little Song %1").arg(n);
                watch.restart();
                if (finder.FindLyrics(song, 0).isEmpty())
                    fail("the lyrics lookup failed", song);
                watch.addTo(lyricsFinder);
                const QString url = server.url(QStringLiteral("/api/search?q=")) +
                                    QString(song).replace(u' ', QStringLiteral("%20"));
                watch.restart();
                if (!download(agent, url))
                    fail("a download failed", url);
                watch.addTo(lyricsDownload);
            }
            // The lyrics call alone, on one machine made as the finder makes its own.
            std::unique_ptr<CJavascriptMachine> lyricsMachine = makeMachine();
            if (!lyricsMachine->LoadScript(
                    BuiltInScripts::lyricsScript(BuiltInScripts::lyricsServiceUrl())) ||
                lyricsMachine->Eval(stand) != 2)
                fail("the lyrics script did not load", lyricsMachine->lastError());
            for (int i = 0; i < count; ++i) {
                const QString call =
                    QStringLiteral(" Lookup(%1, 0); ")
                        .arg(MakeScriptStringLiteral(
                            QStringLiteral("The Quiet Lanterns First Little Song %1").arg(++serial)));
                QString answer;
                Stopwatch watch;
                if (lyricsMachine->Eval(call, &answer) != 2)
                    fail("a lyrics call from memory failed", lyricsMachine->lastError());
                watch.addTo(lyricsCall);
            }
            // Per lookup: the session's four, the same four alone, the finder's one and it alone.
            if (server.requests().size() != count * 10)
                fail("the server did not see the requests asked",
                     QStringLiteral("%1 of %2").arg(server.requests().size()).arg(count * 10));
            if (g_failed)
                return 1;
            if (run == 0)
                continue;
            lookupRows[0].add(session, count);
            lookupRows[1].add(downloads, count);
            lookupRows[2].add(setUp, count);
            lookupRows[3].add(calls, count);
            lookupRows[4].add({session.wall - downloads.wall - setUp.wall - calls.wall,
                               session.cpu - downloads.cpu - setUp.cpu - calls.cpu},
                              count);
            lookupRows[5].add(first, count);
            lookupRows[6].add(fresh, count);
            lyricsRows[0].add(lyricsFinder, count);
            lyricsRows[1].add(lyricsDownload, count);
            lyricsRows[2].add(lyricsCall, count);
            lyricsRows[3].add({lyricsFinder.wall - lyricsDownload.wall - lyricsCall.wall,
                               lyricsFinder.cpu - lyricsDownload.cpu - lyricsCall.cpu},
                              count);
        }
        std::printf(
            "%s: search %lld bytes, 3 releases %lld bytes, lyrics %lld bytes; %d runs of %d lookups\n",
            answers.name, (long long)answers.search.size(), (long long)releaseBytes,
            (long long)answers.lyrics.size(), runs, lookups);
        std::printf(" MusicBrainz: a search and records 1-3 (fastest lookup %.1f ms: no spacing)\n",
                    fastestLookup);
        printRows(lookupRows);
        std::printf(" lyrics: one song\n");
        printRows(lyricsRows);
    }
    g_machineSetup.store(nullptr);
    return 0;
}
