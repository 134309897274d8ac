// The built-in lookup scripts against answers in the public services' own formats.
#include "HttpTestServer.h"
#include "ToolSlowdown.h"
#include "WebTestSupport.h"
#include "fields/Fields.h"
#include "media/StringTable.h"
#include "web/CdLookup.h"
#include "web/LyricsFinder.h"
#include "web/PicFinder.h"
#include "web/TagWebDb.h"
#include "web/TagWebSession.h"

#include <QBuffer>
#include <QElapsedTimer>
#include <QImage>
#include <QFile>
#include <QUrlQuery>

#include <gtest/gtest.h>

#include <limits>

using namespace TagFromWeb;

namespace {

// The id of the first release in the served search answer. The expected release request, page URL
// and cover URL are built from it.
const char kFirstRelease[] = "5e0c9a41-7d2b-4c1e-9f3a-6b8d2e4a1c01";

// A local HTTP server with the public services pointed at it, and a source list scanned from a
// folder that does not exist, so only the built-in sources show. services is built from server, so
// server must be declared first.
struct BuiltInDb {
    HttpTestServer server;
    PublicServicesOn services{server};
    TempDir dir;
    TagWebDbSourceList list;

    BuiltInDb() { list.ScanScriptFolder(dir.path(QStringLiteral("no-scripts"))); }
    // The artist and album the served answers match.
    TagWebRecord query() const
    {
        TagWebRecord record;
        record.m_artistQuery = QStringLiteral("The Quiet Lanterns");
        record.m_albumQuery = QStringLiteral("Harbour Lights");
        return record;
    }
};

// A null track gives an empty string, so a missing track fails as a mismatch, not by dereferencing
// null.
QString value(const TrackPtr &track, int row)
{
    return track ? track->value(uint8_t(row)) : QString();
}

// The query part after the first '?'. With none, indexOf gives -1 and mid(0) keeps the whole
// target.
QUrlQuery queryOf(const LoggedRequest &request)
{
    const QByteArray target = request.target;
    return QUrlQuery(QString::fromUtf8(target.mid(target.indexOf('?') + 1)));
}

} // namespace

TEST(BuiltInServices, MusicBrainzReleasesBecomeRecordsPageByPage)
{
    QuickMachines quick;
    BuiltInDb f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    serveHarbourLights(f.server);
    ASSERT_EQ(f.list.sources().size(), 1);
    EXPECT_EQ(f.list.sources()[0].m_name, QStringLiteral("MusicBrainz"));
    // Source 0 is the built-in MusicBrainz, the only source listed.
    TagWebDbPtr db = CreateTagWebDB(0, f.list);
    ASSERT_TRUE(db);
    TagWebRecord record = f.query();
    ASSERT_EQ(db->Lookup(record), 1);

    const QList<LoggedRequest> requests = f.server.requests();
    // One lookup is two requests: the search, from offset 0, then the first release with its
    // recordings.
    ASSERT_EQ(requests.size(), 2);
    EXPECT_EQ(requests[0].path, QByteArray("/ws/2/release"));
    const QUrlQuery search = queryOf(requests[0]);
    EXPECT_EQ(search.queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
              QStringLiteral("artist:(The Quiet Lanterns) AND release:(Harbour Lights)"));
    EXPECT_EQ(search.queryItemValue(QStringLiteral("fmt")), QStringLiteral("json"));
    EXPECT_EQ(search.queryItemValue(QStringLiteral("offset")), QStringLiteral("0"));
    EXPECT_EQ(requests[1].path, QByteArray("/ws/2/release/") + kFirstRelease);
    EXPECT_TRUE(queryOf(requests[1]).queryItemValue(QStringLiteral("inc")).contains(u"recordings"));

    // m_total counts the releases the search found: three pages, one release each.
    EXPECT_EQ(record.m_total, 3);
    EXPECT_EQ(record.m_artist, QStringLiteral("The Quiet Lanterns & Mara Venn"));
    EXPECT_EQ(record.m_album, QStringLiteral("Harbour Lights"));
    EXPECT_EQ(record.m_year, QStringLiteral("2003"));
    EXPECT_EQ(record.m_genres, (QStringList{"Indie Folk", "Dream Pop"})) << "most voted first";
    EXPECT_EQ(record.m_url, f.server.url(QStringLiteral("/release/")) + QLatin1String(kFirstRelease));
    EXPECT_EQ(record.m_picUrl, f.server.url(QStringLiteral("/caa/release/")) + QLatin1String(kFirstRelease) +
                                   QStringLiteral("/front"));
    ASSERT_EQ(record.m_tracks.size(), 2);
    EXPECT_EQ(value(record.m_tracks[0], FieldTitle), QStringLiteral("First Little Song"));
    EXPECT_EQ(value(record.m_tracks[0], FieldArtist), QStringLiteral("The Quiet Lanterns"));
    EXPECT_EQ(value(record.m_tracks[0], FieldTrack), QStringLiteral("01"));
    EXPECT_EQ(value(record.m_tracks[0], FieldLength), QStringLiteral("3:04"));
    EXPECT_EQ(value(record.m_tracks[0], 45), QStringLiteral("Driftwood Records")) << "the label";
    EXPECT_EQ(value(record.m_tracks[1], FieldTitle), QStringLiteral("Second Little Song, \"Live\""))
        << "a title ending in a quote keeps it";
    EXPECT_EQ(value(record.m_tracks[1], FieldArtist), QStringLiteral("Mara Venn feat. Tom Aske"));

    // The second release: two discs, genres only as tags, and no cover of its own.
    record.m_page = 1;
    ASSERT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(record.m_album, QStringLiteral("Harbour Lights (Deluxe)"));
    EXPECT_EQ(record.m_genres, QStringList{"Folk"});
    EXPECT_EQ(record.m_picUrl,
              f.server.url(QStringLiteral("/caa/release-group/3e5a7b92-0c4d-4f6e-9a8b-2d3c4e5f6a50/front")));
    ASSERT_EQ(record.m_tracks.size(), 3);
    EXPECT_EQ(value(record.m_tracks[2], FieldTitle), QStringLiteral("Lantern Demo"));
    // The raw field rows 45 and 55 are read by number; the messages name what they hold.
    EXPECT_EQ(value(record.m_tracks[2], 55), QStringLiteral("2")) << "the disc";
    EXPECT_EQ(value(record.m_tracks[2], FieldTrack), QStringLiteral("201"));

    // The third: hardly anything known.
    record.m_page = 2;
    ASSERT_EQ(db->Lookup(record), 1);
    EXPECT_TRUE(record.m_year.isEmpty());
    EXPECT_TRUE(record.m_genres.isEmpty());
    ASSERT_EQ(record.m_tracks.size(), 1);
    EXPECT_TRUE(value(record.m_tracks[0], FieldLength).isEmpty());
    EXPECT_EQ(f.server.hits("/ws/2/release"), 1) << "one search for all three pages";

    // With small pictures asked for, the 500-pixel thumbnail.
    *f.services.small = true;
    TagWebDbPtr smallDb = CreateTagWebDB(0, f.list);
    TagWebRecord again = f.query();
    ASSERT_EQ(smallDb->Lookup(again), 1);
    EXPECT_TRUE(again.m_picUrl.endsWith(QStringLiteral("/front-500"))) << again.m_picUrl.toStdString();
}

TEST(BuiltInServices, RequestsNameTheProgramAndItsContactAndTakeGzip)
{
    QuickMachines quick;
    BuiltInDb f;
    serveHarbourLights(f.server);
    // The contact setting is filled for this lookup only and emptied again before the requests are
    // checked.
    Settings::Setting<QString> contact(BuiltInScripts::kContactSetting, QString());
    *contact = QStringLiteral("tags@example.org");
    TagWebDbPtr db = CreateTagWebDB(0, f.list);
    TagWebRecord record = f.query();
    ASSERT_EQ(db->Lookup(record), 1);
    *contact = QString();
    for (const LoggedRequest &request : f.server.requests()) {
        // Every request, search and release, names the program with the contact in parentheses and
        // accepts gzip.
        EXPECT_EQ(request.header("User-Agent"), QByteArray("Plintor/2.3.001 ( tags@example.org )"));
        EXPECT_TRUE(request.header("Accept-Encoding").contains("gzip")) << request.header("Accept-Encoding").data();
    }
    // With the contact empty again, userAgent() gives the program name and version alone.
    EXPECT_EQ(BuiltInScripts::userAgent(), QStringLiteral("Plintor/2.3.001"));
}

// The page machine keeps a second between its requests to one host: the spacing is the
// program's own, not shortened as in the other tests.
TEST(BuiltInServices, NoMoreThanOneRequestASecondReachesMusicBrainz)
{
    QuickMachines quick;
    // Keeps every quick limit but restores the host spacing to the Limits default.
    TagFromWeb::g_machineSetup.store([](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) {
        quickMachine(limits, http);
        limits.hostSpacingMs = CJavascriptMachine::Limits().hostSpacingMs;
    });
    BuiltInDb f;
    serveHarbourLights(f.server);
    TagWebDbPtr db = CreateTagWebDB(0, f.list);
    TagWebRecord record = f.query();
    ASSERT_EQ(db->Lookup(record), 1);
    record.m_page = 1;
    ASSERT_EQ(db->Lookup(record), 1);
    const QList<LoggedRequest> requests = f.server.requests();
    // Three requests: one search and the releases of pages 0 and 1.
    ASSERT_EQ(requests.size(), 3);
    // The machine sends its requests a second apart, counted from when each one went out.
    const auto ms = [](auto d) { return std::chrono::duration_cast<std::chrono::milliseconds>(d).count(); };
    // Gaps are measured between arrival times at the server, the spacing the service itself would
    // see.
    for (qsizetype i = 1; i < requests.size(); ++i)
        EXPECT_GE(ms(requests[i].arrived - requests[i - 1].arrived), 1000)
            << "requests " << i - 1 << " and " << i;
}

// A run of lookups, each a search and its release, as the service sees it: no two requests
// arrive less than a second apart. About a minute, spent waiting.
TEST(BuiltInServices, ThirtyLookupsReachMusicBrainzASecondApart)
{
    QuickMachines quick;
    TagFromWeb::g_machineSetup.store([](CJavascriptMachine::Limits &limits, platform::http::HttpOptions &http) {
        quickMachine(limits, http);
        limits.hostSpacingMs = CJavascriptMachine::Limits().hostSpacingMs;
    });
    BuiltInDb f;
    serveHarbourLights(f.server);
    TagWebDbPtr db = CreateTagWebDB(0, f.list);
    // Each lookup gets a new artist query, so none is answered from an earlier search. That makes
    // 60 requests and 59 gaps, each at least 1,000,000 microseconds.
    constexpr int kLookups = 30;
    for (int i = 0; i < kLookups; ++i) {
        TagWebRecord record = f.query();
        record.m_artistQuery += QString::number(i); // a new search each time
        ASSERT_EQ(db->Lookup(record), 1) << "lookup " << i;
    }
    const QList<LoggedRequest> requests = f.server.requests();
    ASSERT_EQ(requests.size(), 2 * kLookups);
    qint64 closest = std::numeric_limits<qint64>::max();
    for (qsizetype i = 1; i < requests.size(); ++i) {
        const qint64 gapUs = std::chrono::duration_cast<std::chrono::microseconds>(requests[i].arrived -
                                                                                   requests[i - 1].arrived)
                                 .count();
        closest = std::min(closest, gapUs);
        EXPECT_GE(gapUs, 1000000) << "requests " << i - 1 << " and " << i;
    }
    // Writes the closest gap seen into the test report.
    RecordProperty("closest_gap_us", closest);
}

TEST(BuiltInServices, PictureUrlsAreTheFrontCoversOfTheReleaseGroupsFound)
{
    QuickMachines quick;
    BuiltInDb f;
    serveHarbourLights(f.server);
    WebFinder::CPicFinder finder;
    WebFinder::SearchQuery search;
    // The query is artist and album on separate lines.
    search.m_query = QStringLiteral("the quiet lanterns\nharbour lights");
    ASSERT_TRUE(finder.GetPicUrls(search));
    EXPECT_EQ(
        search.m_urls,
        (QStringList{
            f.server.url(QStringLiteral("/caa/release-group/2d4f6a81-9b3c-4e5d-8f7a-1c2b3d4e5f30/front")),
            f.server.url(QStringLiteral("/caa/release-group/3e5a7b92-0c4d-4f6e-9a8b-2d3c4e5f6a50/front")),
            f.server.url(QStringLiteral("/caa/release/8b2c3d4e-5f6a-4b7c-9d8e-0f1a2b3c4d03/front"))}));
    // Only a folder's name: it stands for the album.
    WebFinder::SearchQuery byFolder;
    // With the first two lines empty, only the album term goes into the search.
    byFolder.m_query = QStringLiteral("\n\nharbour lights");
    ASSERT_TRUE(finder.GetPicUrls(byFolder));
    EXPECT_EQ(queryOf(f.server.requests().last()).queryItemValue(QStringLiteral("query"), QUrl::FullyDecoded),
              QStringLiteral("release:(harbour lights)"));
}

// With no network every lookup ends at once with one message; the lyrics of many files say it
// once and then wait before asking again.
TEST(BuiltInServices, WithoutANetworkEachLookupSaysSoOnce)
{
    QuickMachines quick;
    QString nowhere;
    {
        HttpTestServer gone;
        nowhere = gone.url(QString());
    } // its port is closed now: connections are refused, as without a network
    PublicServicesOn services(nowhere);
    TempDir dir;
    TagWebDbSourceList list;
    list.ScanScriptFolder(dir.path(QStringLiteral("no-scripts")));
    QElapsedTimer timer;
    timer.start();

    TagWebSession session(&list);
    session.m_record.m_artistQuery = QStringLiteral("The Quiet Lanterns");
    // OpenSearch returns the connect-failed message text, and the record gains no tracks.
    EXPECT_EQ(session.OpenSearch(QStringLiteral("MusicBrainz"), true, QString()),
              Strings::text(kMsgConnectFailed));
    EXPECT_TRUE(session.m_record.m_tracks.isEmpty());

    CdLookupHooks hooks;
    hooks.sources = &list;
    // A fixed disc id lets the CD lookup get as far as the network, where the refused connection
    // ends it. The apply hook must never run.
    hooks.readIds = [](const QString &) {
        return std::optional<DiscIds>(
            DiscIds{QStringLiteral("XzPS7vW.HPHsYemQh0HBUGr8vuU-"), QString(), QString()});
    };
    int applied = 0;
    hooks.apply = [&](const QString &, const TagWebRecord &, const CSmartBuffer &) { ++applied; };
    EXPECT_EQ(LookupCd(QStringLiteral("/cd-nowhere"), hooks), kMsgCdInfoFailed);
    EXPECT_EQ(applied, 0);

    QList<int> reports;
    WebFinder::CLyricsFinder lyrics(
        WebFinder::CLyricsFinder::Hooks{nullptr, [&reports](int id) { reports.append(id); }});
    // Each file's lyrics search comes back empty and sets unreachable. A refused connection is not
    // reported as overload, so no back-off starts.
    for (int file = 0; file < 5; ++file) {
        bool unreachable = false;
        EXPECT_TRUE(
            lyrics.FindLyrics(QStringLiteral("The Quiet Lanterns Song %1").arg(file), 1, &unreachable).isEmpty());
        EXPECT_TRUE(unreachable);
    }
    EXPECT_TRUE(reports.isEmpty()) << "no overload was said";
    EXPECT_FALSE(lyrics.isBackingOff());

    WebFinder::CPicFinder pictures;
    for (int file = 0; file < 5; ++file) {
        // Picture searches end the same way: no picture, and the service marked unreachable.
        const WebFinder::QueryPtr search = pictures.FindPictures(QStringLiteral("artist %1\nalbum").arg(file), 0);
        EXPECT_TRUE(search->m_picture.isEmpty());
        EXPECT_TRUE(search->m_serviceUnreachable);
    }
    // Twelve lookups, each a machine whose engine starts and ends: under a sanitizer every engine's
    // start and end (its leak check) take that factor longer.
    EXPECT_LT(timer.elapsed(), 5000 * kToolSlowdown) << "refused connections end at once";
}

// The example of docs/ works as the README says: a database of its own beside MusicBrainz.
TEST(BuiltInServices, TheDocumentedExampleScriptIsADatabase)
{
    QuickMachines quick;
    HttpTestServer server;
    // The example script under docs/ names a fixed local address. That address is swapped for the
    // test server's before the script is installed.
    QFile example(fixturePath(QStringLiteral("../../docs/example-lookup.js")));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray script = example.readAll();
    ASSERT_TRUE(script.contains("http://localhost:8000/albums.json"));
    script.replace("http://localhost:8000/albums.json", server.url(QStringLiteral("/albums.json")).toUtf8());
    server.setRoute(
        "/albums.json",
        textRoute(R"([{"artist": "Orla Brenn", "album": "Small Hours", "year": 1998, "genre": "Ambient",
                                   "tracks": ["Two Seconds", "Half Past, \"Later\"", "Three Seconds"]},
                                  {"artist": "Somebody Else", "album": "Other", "year": 2001, "genre": "Rock",
                                   "tracks": ["One"]}])",
                  "application/json"));
    TempDir dir;
    dir.write(QStringLiteral("DBs/shelf.js"), script);
    TagWebDbSourceList list;
    // Scanning adds the script as a second source, after the built-in one, and fails with errors()
    // if the script does not load.
    EXPECT_TRUE(list.ScanScriptFolder(dir.path(QStringLiteral("DBs")))) << list.errors().toStdString();
    ASSERT_EQ(list.sources().size(), 2);
    EXPECT_EQ(list.sources()[1].m_name, QStringLiteral("My Shelf"));
    TagWebDbPtr db = CreateTagWebDB(1, list);
    TagWebRecord record;
    record.m_artistQuery = QStringLiteral("orla");
    // The "orla" query matches one of the two served albums, so m_total is 1.
    ASSERT_EQ(db->Lookup(record), 1);
    EXPECT_EQ(record.m_album, QStringLiteral("Small Hours"));
    EXPECT_EQ(record.m_year, QStringLiteral("1998"));
    EXPECT_EQ(record.m_total, 1);
    ASSERT_EQ(record.m_tracks.size(), 3);
    // A title with a comma and quotes comes through whole, and track numbers are zero-padded to
    // two digits.
    EXPECT_EQ(value(record.m_tracks[1], FieldTitle), QStringLiteral("Half Past, \"Later\""));
    EXPECT_EQ(value(record.m_tracks[1], FieldTrack), QStringLiteral("02"));
    record.m_page = 1;
    // Only one album matched, so page 1 finds nothing.
    EXPECT_EQ(db->Lookup(record), kMsgNotFound);
}

TEST(BuiltInServices, APictureSearchOutOfReachIsMadeAgainWhenAskedAgain)
{
    QuickMachines quick;
    BuiltInDb f;
    serveHarbourLights(f.server);
    // An 80×80 image with varied pixels, encoded as PNG and served as the first release group's
    // front cover.
    QImage cover(80, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            cover.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x * 5 + y * 91) % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    f.server.setRoute("/caa/release-group/2d4f6a81-9b3c-4e5d-8f7a-1c2b3d4e5f30/front",
                      textRoute(png, "image/png"));
    // The search answers 503. The first picture search then reports the service unreachable after
    // exactly one request.
    TestRoute busy = textRoute("slow down", "text/plain");
    busy.status = 503;
    f.server.setRoute("/ws/2/release", busy);
    WebFinder::CPicFinder finder;
    const QString query = QStringLiteral("the quiet lanterns\nharbour lights");
    EXPECT_TRUE(finder.FindPictures(query, 0)->m_serviceUnreachable);
    EXPECT_EQ(f.server.hits("/ws/2/release"), 1);
    // The same search is made again, not answered from memory.
    serveHarbourLights(f.server);
    const WebFinder::QueryPtr found = finder.FindPictures(query, 0);
    EXPECT_EQ(found->m_urls.size(), 3);
    EXPECT_FALSE(found->m_picture.isEmpty());
    EXPECT_FALSE(found->m_serviceUnreachable);
    EXPECT_EQ(f.server.hits("/ws/2/release"), 2);
}
