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

TEST(WebLookupEndToEnd, LyricsAndPictureFoundSavedAndReadBackByMutagen)
{
    Upstairs up;
    QuickMachines quick;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    Settings::Setting<QString> lyricsService(70011, QString());
    Settings::Setting<QString> pictureService(70012, QString());
    *lyricsService = server.url(QStringLiteral("/lyrics"));
    *pictureService = server.url(QStringLiteral("/pics"));
    server.setRoute("/lyrics", textRoute("Hello darkness, my old friend &amp; more", "text/plain"));
    server.setRoute(
        "/pics",
        textRoute("{\n front: " + server.url(QStringLiteral("/front.png")).toUtf8() + "\n}", "text/plain"));
    server.setRoute("/front.png", textRoute(noisyPng(120), "image/png"));

    WebFinder::WebFinders finders;
    WebFinder::setFinders(&finders);
    TempDir dir;
    const QString path = dir.copyFixture(QStringLiteral("tone.mp3"));
    CMediaFile *file = openRead(path);
    EXPECT_TRUE(file->FindLyricsOnWeb(QStringLiteral("Simon Garfunkel Sound of Silence"), 1));
    EXPECT_TRUE(file->FindPictureOnWeb(QStringLiteral("Simon & Garfunkel\nSounds of Silence"), 0));
    const WebFinder::QueryPtr search = file->GetLastWebQuery();
    ASSERT_TRUE(search);
    const QByteArray jpeg(reinterpret_cast<const char *>(search->m_picture.data()),
                          qsizetype(search->m_picture.size()));
    EXPECT_TRUE(file->SaveChanges(true));
    forget(file);
    WebFinder::setFinders(nullptr);
    *lyricsService = QString();
    *pictureService = QString();

    const QJsonObject tags = mutagenTags(path);
    const QJsonObject id3 = tags.value(QStringLiteral("id3")).toObject();
    EXPECT_EQ(id3.value(QStringLiteral("frames"))
                  .toObject()
                  .value(QStringLiteral("USLT"))
                  .toArray()
                  .first()
                  .toString(),
              QStringLiteral("Hello darkness, my old friend & more"));
    const QJsonArray pictures = id3.value(QStringLiteral("pictures")).toArray();
    ASSERT_EQ(pictures.size(), 1);
    const QJsonObject picture = pictures.first().toObject();
    EXPECT_EQ(picture.value(QStringLiteral("mime")).toString(), QStringLiteral("image/jpeg"));
    EXPECT_EQ(picture.value(QStringLiteral("md5")).toString(),
              QString::fromLatin1(QCryptographicHash::hash(jpeg, QCryptographicHash::Md5).toHex()));
    EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(120, 120));
}
