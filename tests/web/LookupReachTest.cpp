#include "web/TagWebDb.h"
#include "web/TagWebSession.h"

#include "HttpTestServer.h"
#include "NameStub.h"
#include "ProxyEnvironment.h"
#include "TestProxy.h"
#include "WebTestSupport.h"

#include <QBuffer>
#include <QImage>

#include <gtest/gtest.h>

using namespace TagFromWeb;

// What a lookup meets when its addresses lead to this computer: a clear word where the user's
// setting refuses them, and pictures fetched only from the address judged.

// The documented example asks a shelf on this computer; with the default settings the lookup
// must say why it got nothing and how to allow it, not that the shelf did not answer.
TEST(LookupReach, ARefusedLocalShelfSaysHowToAllowIt)
{
    QuickMachines quick;
    *quick.localTargets = false;
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setRoute("/albums.json", textRoute("[]", "application/json"));
    QFile example(fixturePath(QStringLiteral("../../docs/example-lookup.js")));
    ASSERT_TRUE(example.open(QIODevice::ReadOnly));
    QByteArray script = example.readAll();
    script.replace("http://localhost:8000/albums.json",
                   server.url(QStringLiteral("/albums.json"), QStringLiteral("localhost")).toUtf8());
    TempDir dir;
    dir.write(QStringLiteral("DBs/shelf.js"), script);
    TagWebDbSourceList list;
    ASSERT_TRUE(list.ScanScriptFolder(dir.path(QStringLiteral("DBs")))) << list.errors().toStdString();
    TagWebDbPtr db = CreateTagWebDB(1, list);
    ASSERT_TRUE(db);
    TagWebRecord record;
    record.m_artistQuery = QStringLiteral("orla");
    EXPECT_EQ(db->Lookup(record), kMsgConnectFailed);
    EXPECT_EQ(
        db->m_details,
        QStringLiteral("%1 is on this computer or its network: allowed only with Options \u203a Web \u203a "
                       "Let lookups reach this computer and its local networks")
            .arg(server.url(QStringLiteral("/albums.json"), QStringLiteral("localhost"))));
    EXPECT_EQ(server.hits("/albums.json"), 0);
}

// A record's picture address whose name answers public, then private (a rebinding name server),
// is fetched from the public address it was judged by, through every kind of proxy.
TEST(LookupReach, APictureGoesOnlyToTheAddressJudged)
{
    HttpTestServer outside;
    ASSERT_TRUE(outside.startError().isEmpty());
    QImage cover(80, 80, QImage::Format_RGB32);
    for (int y = 0; y < 80; ++y)
        for (int x = 0; x < 80; ++x)
            cover.setPixel(x, y, qRgb((x * 37 + y * 11) % 256, (x * y * 7) % 256, (x * 5 + y * 91) % 256));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    cover.save(&buffer, "PNG");
    outside.setRoute("/cover.png", textRoute(png, "image/png"));
    PublicServer publicOne(outside);
    const struct {
        const char *name;
        TestProxy::Kind kind;
        const char *scheme;
    } ways[] = {
        {"http proxy", TestProxy::Kind::Http, "http"},   {"socks4", TestProxy::Kind::Socks4, "socks4"},
        {"socks4a", TestProxy::Kind::Socks4, "socks4a"}, {"socks5", TestProxy::Kind::Socks5, "socks5"},
        {"socks5h", TestProxy::Kind::Socks5, "socks5h"},
    };
    int n = 0;
    for (const auto &way : ways) {
        SCOPED_TRACE(way.name);
        NameStub names;
        const QByteArray name = "pictures-" + QByteArray::number(++n) + ".lab.test";
        names.answer(name, {{"127.0.0.1"}, {"169.254.169.254"}});
        ProxyEnvironment environment;
        TestProxy proxy(way.kind);
        environment.set("http_proxy", proxy.url(way.scheme));
        TagWebSession session;
        session.m_record.m_picUrl =
            QStringLiteral("http://%1:%2/cover.png").arg(QLatin1String(name)).arg(outside.port());
        session.m_record.m_linkReach = platform::http::Reach::PublicOnly;
        EXPECT_TRUE(session.DownloadPicture()) << session.m_pictureRefusal.toStdString();
        for (const TestProxy::Destination &to : proxy.destinations())
            EXPECT_EQ(to.address, QByteArray("127.0.0.1")) << "asked for " << to.asked.toStdString();
    }
}
