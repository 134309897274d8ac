/*
 * Runs one MP3 through a full web lookup against a local HTTP test server that stands in for the
 * public services. The file asks for its lyrics and then its picture, the changes are saved, and
 * Mutagen's reading of the file on disk is checked. The settings and machine helpers from
 * WebTestSupport.h point the built-in scripts at the server, and the server's request log shows
 * what the scripts asked for.
 */
#include "HttpTestServer.h"
#include "OperationFakes.h"
#include "TagTestSupport.h"
#include "WebTestSupport.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "settings/VarMap.h"
#include "web/WebFinders.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QImage>
#include <QJsonArray>

#include <gtest/gtest.h>

namespace {

// Builds a square RGB image whose pixels vary in all three channels, then encodes it as PNG into
// an in-memory buffer, so the encoded file is not trivially small.
QByteArray noisyPng(int side)
{
    QImage image(side, side, QImage::Format_RGB32);
    for (int y = 0; y < side; ++y)
        for (int x = 0; x < side; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x * 5 + y * 91) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

} // namespace

// Lyrics from LRCLIB and the cover from the Cover Art Archive of the release MusicBrainz finds,
// each for an MP3, as the built-in scripts ask for them.
TEST(WebLookupEndToEnd, LyricsAndPictureFoundSavedAndReadBackByMutagen)
{
    Upstairs up;
    QuickMachines quick;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    PublicServicesOn services(server);
    serveHarbourLights(server);
    server.setRoute("/api/search", textRoute(serviceAnswer("lrclib-search.json"), "application/json"));
    server.setRoute("/caa/release-group/2d4f6a81-9b3c-4e5d-8f7a-1c2b3d4e5f30/front",
                    textRoute(noisyPng(120), "image/png"));

    // The finders are a local object, so they are installed before the lookups and uninstalled
    // before the test ends; no global pointer then outlives them.
    WebFinder::WebFinders finders;
    WebFinder::setFinders(&finders);
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.mp3"));
    CMediaFile *file = openRead(path);
    EXPECT_TRUE(file->FindLyricsOnWeb(QStringLiteral("The Quiet Lanterns First Little Song"), 1));
    EXPECT_TRUE(file->FindPictureOnWeb(QStringLiteral("The Quiet Lanterns\nHarbour Lights"), 0));
    // The last query holds the picture as it will be written, and its bytes are kept to compare
    // with what Mutagen reads back.
    const WebFinder::QueryPtr search = file->GetLastWebQuery();
    ASSERT_TRUE(search);
    const QByteArray jpeg(reinterpret_cast<const char *>(search->m_picture.data()),
                          qsizetype(search->m_picture.size()));
    EXPECT_TRUE(file->SaveChanges(true));
    forget(file);
    WebFinder::setFinders(nullptr);
    // The first logged request is the lyrics search. If nothing was logged, value(0) gives an
    // empty request, so the check fails rather than crashing.
    const QByteArray lyricsTarget = server.requests().value(0).target;
    EXPECT_TRUE(lyricsTarget.startsWith("/api/search?q=The%20Quiet%20Lanterns%20First%20Little%20Song"))
        << lyricsTarget.toStdString();
    for (const LoggedRequest &request : server.requests())
        EXPECT_TRUE(request.header("User-Agent").startsWith("Plintor/")) << request.target.toStdString();

    const QJsonObject tags = mutagenTags(path);
    const QJsonObject id3 = tags.value(QStringLiteral("id3")).toObject();
    EXPECT_EQ(id3.value(QStringLiteral("frames"))
                  .toObject()
                  .value(QStringLiteral("USLT"))
                  .toArray()
                  .first()
                  .toString(),
              QString::fromUtf8("Lanterns on the water,\nlights along the quay & the tide\n\nCaf\u00e9 doors are closing"));
    const QJsonArray pictures = id3.value(QStringLiteral("pictures")).toArray();
    ASSERT_EQ(pictures.size(), 1);
    const QJsonObject picture = pictures.first().toObject();
    // The cover was served as PNG but is written as JPEG: the frame's MIME type, its MD5 against
    // the query's bytes and the decoded 120 by 120 size must all agree.
    EXPECT_EQ(picture.value(QStringLiteral("mime")).toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(picture.value(QStringLiteral("md5")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(jpeg, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(120, 120));
}
