#include "web/PicFinder.h"

#include "HttpTestServer.h"
#include "WebTestSupport.h"
#include "fields/TextUtils.h"
#include "settings/VarMap.h"
#include "web/WebText.h"
#include "web/WebFinders.h"

#include <QBuffer>
#include <QImage>
#include <QtEndian>

#include <gtest/gtest.h>
#include <zlib.h>

using namespace WebFinder;
using platform::http::Reach;

namespace {

// A noisy picture, so even small ones are well over the size floor once encoded.
QByteArray picture(int width, int height, const char *format = "PNG")
{
    QImage image(width, height, QImage::Format_RGB32);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            image.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x * 5 + y * 91) % 256));
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, format);
    return bytes;
}

QByteArray pngChunk(const char *type, const QByteArray &data)
{
    QByteArray chunk;
    const quint32 length = qToBigEndian(quint32(data.size()));
    chunk.append(reinterpret_cast<const char *>(&length), 4);
    const QByteArray body = QByteArray(type) + data;
    chunk += body;
    const quint32 crc =
        qToBigEndian(quint32(crc32(0, reinterpret_cast<const Bytef *>(body.constData()), uInt(body.size()))));
    chunk.append(reinterpret_cast<const char *>(&crc), 4);
    return chunk;
}

// A PNG whose header declares 30,000 x 30,000 pixels, followed by a little real image data.
QByteArray hugePng()
{
    QByteArray header(13, '\0');
    const quint32 side = qToBigEndian(quint32(30000));
    memcpy(header.data(), &side, 4);
    memcpy(header.data() + 4, &side, 4);
    header[8] = 8; // bit depth
    header[9] = 2; // RGB
    QByteArray rows = qCompress(QByteArray(90001 * 4, '\0')).mid(4);
    return QByteArray("\x89PNG\r\n\x1a\n", 8) + pngChunk("IHDR", header) +
           pngChunk("tEXt", QByteArray("Comment\0", 8) + QByteArray(1200, 'x')) + pngChunk("IDAT", rows) +
           pngChunk("IEND", QByteArray());
}

// The finder's picture script answering what the test server's /pics holds: a tag database
// script of the synchronisation's (settings 70004 and 70005) whose GetPicUrls takes the place of
// the built-in one, so the finder's reading of any answer can be tried.
struct PictureFixture {
    QuickMachines quick;
    HttpTestServer server;
    Settings::Setting<int32_t> version{70004, 8};
    Settings::Setting<QString> stored{70005, QString()};
    CPicFinder finder;

    PictureFixture()
    {
        *version = 9;
        *stored = Misc::ScrambleHexText(fixtureScript(QStringLiteral("pictures-stored.js"), server.url(QString())),
                                        TagFromWeb::kScriptsKey);
    }
    ~PictureFixture()
    {
        *version = 8;
        *stored = QString();
    }
    QString url(const char *path) const { return server.url(QString::fromLatin1(path)); }
    void answer(const QStringList &paths)
    {
        QString text = QStringLiteral("{\n");
        for (qsizetype i = 0; i < paths.size(); ++i)
            text += QStringLiteral("  \"p%1\": \"%2\",\n").arg(i).arg(server.url(paths[i]));
        text += QStringLiteral("}\n");
        server.setRoute("/pics", textRoute(text.toUtf8(), "text/plain"));
    }
    void picturePage(const QByteArray &path, const QByteArray &bytes)
    {
        server.setRoute(path, textRoute(bytes, "image/png"));
    }
};

bool isJpeg(const CSmartBuffer &buffer)
{
    return buffer.size() > 2 && buffer.data()[0] == 0xFF && buffer.data()[1] == 0xD8;
}

QImage decoded(const CSmartBuffer &buffer)
{
    return QImage::fromData(buffer.data(), int(buffer.size()));
}

} // namespace

TEST(PicFinder, ReadsUrlsFromTheScriptsAnswer)
{
    struct Case {
        const char *name;
        const char *answer;
        QStringList urls;
    };
    const Case cases[] = {
        {"object with quotes and commas",
         "{\n a: \"http://h/1.jpg\",\n b: http://h/2.jpg\n}",
         {"http://h/1.jpg", "http://h/2.jpg"}},
        {"URL with colons of its own", "{\nx: http://h:8080/a:b.jpg\n}", {"http://h:8080/a:b.jpg"}},
        {"lines without a name skipped",
         "{\n:http://h/1.jpg\nno colon\nk: http://h/3.jpg\n}",
         {"http://h/3.jpg"}},
        {"not an object", "a: http://h/1.jpg", {}},
        {"braces only", "{}", {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureFixture f;
        f.server.setRoute("/pics", textRoute(c.answer, "text/plain"));
        SearchQuery search;
        search.m_query = QStringLiteral("artist\nalbum");
        EXPECT_EQ(f.finder.GetPicUrls(search), !c.urls.isEmpty());
        EXPECT_EQ(search.m_urls, c.urls);
    }
}

TEST(PicFinder, RefusesWhatIsNoCover)
{
    struct Case {
        const char *name;
        QByteArray bytes;
        bool accepted;
    };
    const Case cases[] = {
        {"60 x 60", picture(60, 60), true},
        {"59 x 400", picture(59, 400), false},
        {"400 x 59", picture(400, 59), false},
        {"under 1,000 bytes", picture(60, 60).left(999), false},
        {"not a picture", QByteArray(5000, 'x'), false},
        {"declares 30,000 x 30,000", hugePng(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_GE(c.bytes.size(), 999);
        const QByteArray jpeg = pictureAsJpeg(c.bytes);
        EXPECT_EQ(!jpeg.isEmpty(), c.accepted);
        if (c.accepted) {
            EXPECT_TRUE(jpeg.startsWith("\xFF\xD8"));
            EXPECT_EQ(QImage::fromData(jpeg).size(), QSize(60, 60));
        }
    }
}

TEST(PicFinder, StepsThroughPicturesAndDropsFailingOnes)
{
    PictureFixture f;
    ASSERT_TRUE(f.server.startError().isEmpty());
    f.answer({"/a.png", "/broken.png", "/b.png", "/tiny.png"});
    f.picturePage("/a.png", picture(60, 60));
    f.picturePage("/b.png", picture(80, 70));
    f.picturePage("/tiny.png", picture(40, 40));
    // "/broken.png" has no route: the server answers 404.
    QueryPtr search = f.finder.FindPictures(QStringLiteral("  Artist\nAlbum "), 0);
    ASSERT_TRUE(search);
    EXPECT_EQ(search->m_query, QStringLiteral("artist\nalbum"));
    EXPECT_TRUE(isJpeg(search->m_picture));
    EXPECT_EQ(decoded(search->m_picture).size(), QSize(60, 60));
    // Step on: the broken address is dropped and the next one taken.
    EXPECT_EQ(f.finder.FindPictures(QStringLiteral("artist\nalbum"), 1).get(), search.get());
    EXPECT_EQ(decoded(search->m_picture).size(), QSize(80, 70));
    EXPECT_EQ(search->m_urls.size(), 3);
    // Step on from b: the tiny one fails and the search wraps to the first.
    f.finder.FindPictures(QStringLiteral("artist\nalbum"), 1);
    EXPECT_EQ(search->m_urls.size(), 2);
    EXPECT_EQ(search->m_index, 0);
    EXPECT_EQ(decoded(search->m_picture).size(), QSize(60, 60));
    // Back from the first wraps to the last.
    f.finder.FindPictures(QStringLiteral("artist\nalbum"), -1);
    EXPECT_EQ(search->m_index, 1);
    EXPECT_EQ(decoded(search->m_picture).size(), QSize(80, 70));
    // The same search again: no new script call and no new download.
    f.finder.FindPictures(QStringLiteral("ARTIST\nalbum"), 0);
    f.finder.FindPictures(QStringLiteral("artist\nalbum"), 1);
    EXPECT_EQ(f.server.hits("/pics"), 1);
    EXPECT_EQ(f.server.hits("/a.png"), 1);
    EXPECT_EQ(f.server.hits("/b.png"), 1);
    // A failed address is remembered: asking for it again downloads nothing.
    CSmartBuffer buffer;
    EXPECT_FALSE(f.finder.GetPicture(f.url("/broken.png"), buffer, Reach::LocalToo));
    EXPECT_EQ(f.server.hits("/broken.png"), 1);
}

TEST(PicFinder, KeepsTheTwentyLatestPictures)
{
    PictureFixture f;
    const QByteArray bytes = picture(64, 64);
    for (int i = 0; i <= CPicFinder::kMaxPictures; ++i)
        f.picturePage("/p" + QByteArray::number(i) + ".png", bytes);
    CSmartBuffer buffer;
    for (int i = 0; i <= CPicFinder::kMaxPictures; ++i)
        ASSERT_TRUE(
            f.finder.GetPicture(f.server.url(QStringLiteral("/p%1.png").arg(i)), buffer, Reach::LocalToo));
    EXPECT_TRUE(f.finder.GetPicture(f.url("/p1.png"), buffer, Reach::LocalToo));
    EXPECT_EQ(f.server.hits("/p1.png"), 1); // still kept
    EXPECT_TRUE(f.finder.GetPicture(f.url("/p0.png"), buffer, Reach::LocalToo));
    EXPECT_EQ(f.server.hits("/p0.png"), 2); // the 21st pushed it out
}

TEST(PicFinder, ClearedQueriesSearchAgain)
{
    PictureFixture f;
    f.answer({"/a.png"});
    f.picturePage("/a.png", picture(60, 60));
    QueryPtr first = f.finder.FindPictures(QStringLiteral("q"), 0);
    EXPECT_EQ(f.finder.FindPictures(QStringLiteral("q"), 0).get(), first.get()) << "remembered";
    EXPECT_EQ(f.server.hits("/pics"), 1);
    f.finder.ClearQueries();
    EXPECT_TRUE(isJpeg(first->m_picture)); // the file's search stays alive
    QueryPtr second = f.finder.FindPictures(QStringLiteral("q"), 0);
    EXPECT_NE(first.get(), second.get());
    EXPECT_EQ(f.server.hits("/pics"), 2);
    EXPECT_EQ(f.server.hits("/a.png"), 1); // the picture itself is still kept
}

TEST(PicFinder, EmptyQueriesAndDownServicesAskNothing)
{
    PictureFixture f;
    f.answer({"/a.png"});
    QueryPtr empty = f.finder.FindPictures(QStringLiteral("  "), 0);
    ASSERT_TRUE(empty);
    EXPECT_TRUE(empty->m_picture.isEmpty());
    g_bWebServicesDown = true;
    QueryPtr down = f.finder.FindPictures(QStringLiteral("q"), 0);
    g_bWebServicesDown = false;
    ASSERT_TRUE(down);
    EXPECT_TRUE(down->m_picture.isEmpty());
    EXPECT_TRUE(f.server.requests().isEmpty());
    // Neither search was remembered: asked again, each is a new one, and "q" now asks the service.
    EXPECT_NE(f.finder.FindPictures(QStringLiteral("  "), 0).get(), empty.get());
    EXPECT_NE(f.finder.FindPictures(QStringLiteral("q"), 0).get(), down.get());
    EXPECT_EQ(f.server.hits("/pics"), 1);
}

TEST(PicFinder, WithoutAServiceFindsNothing)
{
    PictureFixture f;
    *f.version = 8; // the built-in script, with no service set
    *f.stored = QString();
    QueryPtr search = f.finder.FindPictures(QStringLiteral("q"), 0);
    EXPECT_TRUE(search->m_urls.isEmpty());
    EXPECT_TRUE(f.server.requests().isEmpty());
}

// The picture addresses come from the picture script: they go only where its own requests may.
// The script's service counts as public here; the pictures' server is this computer.
TEST(PicFinder, PicturesGoOnlyWhereTheScriptMayReach)
{
    struct Case {
        const char *name;
        bool localAllowed;
        bool redirected; // the address is on the service, which sends the request on
        bool found;
    };
    const Case cases[] = {
        {"local picture, local addresses not allowed", false, false, false},
        {"local picture, allowed", true, false, true},
        {"a public address sending it to a local one", true, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        PictureFixture f;
        HttpTestServer inside;
        ASSERT_TRUE(inside.startError().isEmpty());
        PublicServer service(f.server);
        *f.quick.localTargets = c.localAllowed;
        inside.setRoute("/cover.png", textRoute(picture(80, 80), "image/png"));
        TestRoute jump;
        jump.status = 302;
        jump.headers = {{"Location", inside.url(QStringLiteral("/cover.png")).toUtf8()}};
        f.server.setRoute("/jump", jump);
        const QString address = c.redirected ? f.url("/jump") : inside.url(QStringLiteral("/cover.png"));
        f.server.setRoute("/pics", textRoute("{\n  \"p\": \"" + address.toUtf8() + "\"\n}\n", "text/plain"));

        QueryPtr search = f.finder.FindPictures(QStringLiteral("artist\nalbum"), 0);
        EXPECT_EQ(f.server.hits("/pics"), 1);
        EXPECT_EQ(isJpeg(search->m_picture), c.found);
        EXPECT_EQ(inside.hits("/cover.png"), c.found ? 1 : 0);
    }
}
