// Lyrics and picture lookups of a file after one that failed: a service out of reach (no network,
// a wrong address) is asked again at the next lookup, at the address the settings hold then; only
// the service's own "overloaded" answer pauses the lyrics lookups.
#include "HttpTestServer.h"
#include "OperationFakes.h"
#include "TagTestSupport.h"
#include "WebTestSupport.h"
#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "media/MediaFile.h"
#include "media/OperationServices.h"
#include "settings/VarMap.h"
#include "web/WebFinders.h"
#include "web/WebText.h"

#include <QBuffer>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <gtest/gtest.h>

#include <mutex>

namespace {

using OperationServices::LookupEnd;

// What the info pane is told of each lookup's end.
class RecordingPanes final : public OperationServices::Panes {
public:
    // Registers this object as the panes OperationServices reports to, and the destructor
    // unregisters it, so each loop pass records only its own lookups.
    RecordingPanes() { OperationServices::setPanes(this); }
    ~RecordingPanes() override { OperationServices::setPanes(nullptr); }
    void queueStatusChanged() override {}
    // The end is appended under the mutex, and ends() hands back a copy taken under the same lock,
    // so a report from a lookup thread cannot race the test's reads.
    void webLookupDone(CMediaFile *, OperationServices::WebLookup, LookupEnd end) override
    {
        std::lock_guard lock(m_mutex);
        m_ends.push_back(end);
    }
    std::vector<LookupEnd> ends()
    {
        std::lock_guard lock(m_mutex);
        return m_ends;
    }

private:
    std::mutex m_mutex;
    std::vector<LookupEnd> m_ends;
};

// Pixels vary with x and y so the encoded 90 x 90 PNG is not trivially small; it is served as the
// cover the picture case downloads.
QByteArray coverPng()
{
    QImage image(90, 90, QImage::Format_RGB32);
    for (int y = 0; y < 90; ++y)
        for (int x = 0; x < 90; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x * 5 + y * 91) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// One song with lyrics; the second lyrics lookup must store its text in the file.
void serveLyrics(HttpTestServer &server)
{
    const QJsonArray songs{QJsonObject{{"trackName", "Song"}, {"plainLyrics", "words of the song"}}};
    server.setRoute("/api/search", textRoute(QJsonDocument(songs).toJson(), "application/json"));
}

// Adds serveHarbourLights' routes plus the PNG at the cover path, which the picture case's second
// lookup fetches.
void servePictures(HttpTestServer &server)
{
    serveHarbourLights(server);
    server.setRoute("/caa/release-group/2d4f6a81-9b3c-4e5d-8f7a-1c2b3d4e5f30/front",
                    textRoute(coverPng(), "image/png"));
}

// A 503 with a plain body; for both the lyrics search and the release lookup the test expects this
// to count as unreachable, not as an overload.
TestRoute busyRoute()
{
    TestRoute busy = textRoute("slow down", "text/plain");
    busy.status = 503;
    return busy;
}

} // namespace

// Each case first fails a lookup in the given way, then points the settings at the live server; a
// second lookup on the same file must succeed, except after an overload, where it must be refused
// without a request.
TEST(LookupRecovery, ASecondLookupAsksAgainAndOnlyAnOverloadPauses)
{
    // There is no picture case for Overloaded, since only the lyrics lookups pause.
    enum class First { ClosedPort, ServiceDown, Overloaded };
    struct Case {
        const char *name;
        bool picture;
        First first;
    };
    const Case cases[] = {
        {"lyrics: a closed port, then the right address", false, First::ClosedPort},
        {"lyrics: the service down (503), then back", false, First::ServiceDown},
        {"lyrics: the service overloaded", false, First::Overloaded},
        {"picture: a closed port, then the right address", true, First::ClosedPort},
        {"picture: the service down (503), then back", true, First::ServiceDown},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Upstairs up;
        RecordingPanes panes;
        QuickMachines quick;
        // A fresh server per case, so hit counts start at zero.
        HttpTestServer server;
        ASSERT_TRUE(server.startError().isEmpty());
        QString nowhere;
        {
            // A server started and destroyed at once leaves a URL on a closed port, giving a
            // refused connection without relying on the real network.
            HttpTestServer gone;
            nowhere = gone.url(QString());
        } // its port is closed now: connections are refused, as without a network
        PublicServicesOn services(server);
        // Version 89 with an empty stored text keeps the built-in lyrics script; the overload case
        // raises it to 90 so the stored script runs, and both are reset at the end of the pass.
        Settings::Setting<int32_t> version{70002, 89};
        Settings::Setting<QString> stored{70003, QString()};
        if (c.first == First::ClosedPort) {
            *services.lookup = nowhere + QStringLiteral("/ws/2");
            *services.lyrics = nowhere;
            *services.pictures = nowhere + QStringLiteral("/caa");
        } else if (c.first == First::ServiceDown) {
            // Both paths answer 503, so the lyrics and picture cases each meet a down service.
            server.setRoute("/api/search", busyRoute());
            server.setRoute("/ws/2/release", busyRoute());
        } else {
            // The synchronisation's lyrics script, which says when its service is overloaded.
            *version = 90;
            *stored = Misc::ScrambleHexText(
                "function answer(c, t) { document.body._returnCode = c; document.body._returnText = t; }\n"
                "function Lookup(q, n) { var t = Plintor.download('" +
                    server.url(QStringLiteral("/api/search")).toUtf8() +
                    "'); if (t == 'overloaded') answer(-2, ''); else answer(2, t); }\n",
                WebFinder::kLyricsKey);
            // The stored script downloads this route and answers -2 when the body is "overloaded".
            server.setRoute("/api/search", textRoute("overloaded", "text/plain"));
        }
        // hooks.report may be called from the finder's thread, hence the lock around the append.
        QList<int> reports;
        std::mutex reportLock;
        WebFinder::CLyricsFinder::Hooks hooks;
        hooks.report = [&](int id) {
            std::lock_guard lock(reportLock);
            reports.append(id);
        };
        // The finders are installed for the file's lookups and uninstalled before they go out of
        // scope at the end of the pass.
        WebFinder::WebFinders finders(hooks);
        WebFinder::setFinders(&finders);
        TempDir dir;
        CMediaFile *file = openRead(dir.copyFixture(QStringLiteral("tone.mp3")));
        const auto lookUp = [&] {
            return c.picture ? file->FindPictureOnWeb(QStringLiteral("The Quiet Lanterns\nHarbour Lights"), 0)
                             : file->FindLyricsOnWeb(QStringLiteral("The Quiet Lanterns First Little Song"), 0);
        };
        const QByteArray asked = c.picture ? "/ws/2/release" : "/api/search";

        // Only the overload case sets the backoff and reports kOverloadMessage once; the panes see
        // NotFound for it but ServiceUnreachable for a closed port or a 503.
        EXPECT_FALSE(lookUp());
        const bool overloaded = c.first == First::Overloaded;
        EXPECT_EQ(finders.lyricsBackingOff(), overloaded);
        EXPECT_EQ(reports, overloaded ? QList<int>{WebFinder::CLyricsFinder::kOverloadMessage} : QList<int>{});
        EXPECT_EQ(panes.ends(), std::vector<LookupEnd>{overloaded ? LookupEnd::NotFound
                                                                  : LookupEnd::ServiceUnreachable});
        // Counted after the first lookup, so the checks below see only the second lookup's
        // requests.
        const int hitsBefore = server.hits(asked);

        // The address put right in Options, or the network back.
        *services.lookup = server.url(QStringLiteral("/ws/2"));
        *services.lyrics = server.url(QString());
        *services.pictures = server.url(QStringLiteral("/caa"));
        // Both routes are served in every case; serveLyrics replaces the busy lyrics route.
        serveLyrics(server);
        servePictures(server);
        // During the pause the lookup is refused before any request, even though the server would
        // now answer with lyrics.
        if (overloaded) {
            EXPECT_FALSE(lookUp()) << "asked during the overload pause";
            EXPECT_EQ(server.hits(asked), hitsBefore);
        } else {
            // Exactly one new request, the lyrics or picture in the file, Found as the last end,
            // and no report.
            EXPECT_TRUE(lookUp());
            EXPECT_EQ(server.hits(asked), hitsBefore + 1);
            if (c.picture)
                EXPECT_TRUE(file->HasFlag(CMediaFile::FlagHasPicture));
            else
                EXPECT_EQ(file->GetField(FieldLyrics), QStringLiteral("words of the song"));
            EXPECT_EQ(panes.ends().back(), LookupEnd::Found);
            EXPECT_TRUE(reports.isEmpty());
        }
        // The file is released and the finders uninstalled before they are destroyed; the script
        // settings are then put back.
        forget(file);
        WebFinder::setFinders(nullptr);
        *version = 89;
        *stored = QString();
    }
}

// Try Next after a lyrics lookup shows the next song each time, round to the first.
TEST(LookupRecovery, TryNextShowsTheNextSongEachTime)
{
    Upstairs up;
    QuickMachines quick;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    PublicServicesOn services(server);
    // Two songs, so asking for the next one wraps after the second.
    const QJsonArray songs{QJsonObject{{"plainLyrics", "first song"}}, QJsonObject{{"plainLyrics", "second song"}}};
    server.setRoute("/api/search", textRoute(QJsonDocument(songs).toJson(), "application/json"));
    WebFinder::WebFinders finders;
    WebFinder::setFinders(&finders);
    TempDir dir;
    CMediaFile *file = openRead(dir.copyFixture(QStringLiteral("tone.mp3")));
    const QString query = QStringLiteral("Artist Song");
    QStringList shown;
    // Download (a fresh search), then Try Next three times.
    for (int attempt : {0, 1, 1, 1}) {
        EXPECT_TRUE(file->FindLyricsOnWeb(query, attempt));
        shown << file->GetField(FieldLyrics);
    }
    // Attempt 0 searches afresh and each attempt 1 takes the next song: first, second, then back
    // to first and second.
    EXPECT_EQ(shown, (QStringList{"first song", "second song", "first song", "second song"}));
    forget(file);
    WebFinder::setFinders(nullptr);
}
