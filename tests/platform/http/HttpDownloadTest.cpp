/*
 * Tests an HTTP downloader against a local HttpTestServer. Each case starts the server, sets
 * routes on it, and fetches through CHttpDownload or fetchUrl. It then checks the returned count,
 * body and text, and the server's log of hits and headers. shortOptions keeps time-outs to a few
 * seconds so a hung case ends quickly. Together the cases pin down which answers count as success,
 * which redirects and schemes are refused, time-outs and aborts, the headers sent, charset
 * decoding, and that libcurl is loaded only by the first fetch.
 */
#include "platform/http/HttpDownload.h"

#include "AgentsForTest.h"
#include "HttpTestServer.h"
#include "TempDir.h"
#include "platform/http/UserAgents.h"

#include <QElapsedTimer>
#include <QFile>

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

using namespace platform::http;

namespace {

// Without the i / 251 term, byte 0 and byte 256 would both be 0; with it, byte 256 is (1792 + 1) &
// 0xFF = 1. The sequence shifts by one every 251 bytes.
QByteArray patternBytes(int size)
{
    // Zero-filling is skipped because the loop writes every byte.
    QByteArray bytes(size, Qt::Uninitialized);
    for (int i = 0; i < size; ++i)
        bytes[i] = char((i * 7 + i / 251) & 0xFF); // no run repeats at a buffer boundary
    return bytes;
}

// With a 2 s connect limit, a 3 s total and a 2 s low-speed limit, a failing case ends within
// seconds instead of waiting on library defaults.
HttpOptions shortOptions()
{
    HttpOptions options;
    options.connectTimeoutMs = 2000;
    options.totalTimeoutMs = 3000;
    options.lowSpeedSeconds = 2;
    return options;
}

// Whether libcurl is mapped into this process.
bool curlMapped()
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    // Reading the process's memory map needs Linux /proc; if the file cannot be opened, the answer
    // is false.
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains("libcurl.so");
}

} // namespace

// libcurl and the TLS, SSH and LDAP libraries it brings in are loaded by the first download,
// not by the program's start; a downloader made and dropped unused does not load them.
// (Each test runs in a process of its own.)
TEST(HttpDownload, LoadsLibcurlOnlyWhenAPageIsFetched)
{
    // No earlier test in this process can have loaded libcurl, so it must be absent here.
    EXPECT_FALSE(curlMapped());
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    server.setPage("/page", "hello");
    {
        // Made and destroyed in its own scope without any Download call.
        CHttpDownload unused(QStringLiteral("agent"));
    }
    EXPECT_FALSE(curlMapped());
    CHttpDownload download(QStringLiteral("agent"));
    download.setOptions(shortOptions());
    const char *data = nullptr;
    // 5 is the length of "hello".
    EXPECT_EQ(download.Download(server.url(QStringLiteral("/page")), &data), 5u);
    EXPECT_EQ(download.body(), QByteArray("hello"));
    EXPECT_TRUE(curlMapped());
}

TEST(HttpDownload, AnswersOnlyAWholeTwoHundredBody)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    struct Case {
        const char *name;
        TestRoute route;
        int64_t cap;
        QByteArray expected; // empty: the download fails with 0
    };
    TestRoute notFound;
    notFound.status = 404;
    notFound.body = "a page saying not found";
    TestRoute empty;
    empty.body = "";
    TestRoute abc;
    abc.body = "abc";
    TestRoute exact;
    exact.body = patternBytes(16384);
    TestRoute oneMore;
    oneMore.body = patternBytes(16385);
    TestRoute big;
    big.body = patternBytes(5000);
    TestRoute error;
    error.status = 500;
    error.body = "oops";
    // The cases cover error statuses that carry a body, an empty 200, and sizes one byte either
    // side of 16,384. They also check the cap: 5000 bytes pass with maxBytes 5000 but fail with
    // 4999.
    const Case cases[] = {
        {"200 with a body", abc, 1 << 20, "abc"},
        {"404 with a body", notFound, 1 << 20, ""},
        {"500", error, 1 << 20, ""},
        {"200 with an empty body", empty, 1 << 20, ""},
        {"16,384 bytes", exact, 1 << 20, exact.body},
        {"16,385 bytes", oneMore, 1 << 20, oneMore.body},
        {"a body at the cap", big, 5000, big.body},
        {"a body over the cap", big, 4999, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Each case gets its own path, so hits(path) counts only that case's requests.
        const QByteArray path = "/case" + QByteArray::number(n++);
        server.setRoute(path, c.route);
        CHttpDownload download(QStringLiteral("agent"));
        HttpOptions options = shortOptions();
        options.maxBytes = c.cap;
        download.setOptions(options);
        // data starts as a non-null sentinel, so the nullptr check for failures proves Download
        // cleared it.
        const char *data = reinterpret_cast<const char *>(1);
        const uint32_t count = download.Download(server.url(QString::fromLatin1(path)), &data);
        EXPECT_EQ(count, uint32_t(c.expected.size()));
        EXPECT_EQ(download.body(), c.expected);
        if (c.expected.isEmpty()) {
            EXPECT_EQ(data, nullptr);
            EXPECT_TRUE(download.GetText().isEmpty());
        } else {
            ASSERT_NE(data, nullptr);
            EXPECT_EQ(QByteArray(data, int(count)), c.expected);
        }
        // Exactly one hit per case: neither a failure nor a large body causes a retry.
        EXPECT_EQ(server.hits(path), 1);
    }
}

TEST(HttpDownload, FollowsRedirectsOnTheWebOnly)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/target", "arrived");
    TestRoute toTarget;
    toTarget.status = 302;
    // The Location is an absolute URL back to this server's /target.
    toTarget.headers = {{"Location", server.url(QStringLiteral("/target")).toLatin1()}};
    server.setRoute("/moved", toTarget);
    TestRoute toFile = toTarget;
    // A 302 pointing at the file scheme must not be followed, so this download returns 0.
    toFile.headers = {{"Location", "file:///etc/passwd"}};
    server.setRoute("/to-file", toFile);
    TestRoute loop = toTarget;
    // A relative Location naming the route itself, so the redirects never end.
    loop.headers = {{"Location", "/loop"}};
    server.setRoute("/loop", loop);

    CHttpDownload download(QString{});
    download.setOptions(shortOptions());
    // 7 is the length of "arrived".
    EXPECT_EQ(download.Download(server.url(QStringLiteral("/moved"))), 7u);
    EXPECT_EQ(download.GetText(), QStringLiteral("arrived"));
    EXPECT_EQ(download.Download(server.url(QStringLiteral("/to-file"))), 0u);
    EXPECT_EQ(download.Download(server.url(QStringLiteral("/loop"))), 0u);
    // The download stops after ten redirects, so the server sees 1 + 10 requests.
    EXPECT_EQ(server.hits("/loop"), 11); // the first request and ten redirects
}

TEST(HttpDownload, RefusesEveryOtherSchemeWithoutARequest)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    TempDir dir;
    const QString local = dir.write(QStringLiteral("secret.txt"), "local data");
    // Other schemes, a host and port with no scheme, an http URL with no host, and an empty
    // string.
    const QString urls[] = {
        QStringLiteral("file://") + local,
        QStringLiteral("ftp://127.0.0.1:%1/secret.txt").arg(server.port()),
        QStringLiteral("data:text/plain,local%20data"),
        QStringLiteral("javascript:1"),
        QStringLiteral("127.0.0.1:%1/").arg(server.port()),
        QStringLiteral("http://"),
        QString(),
    };
    for (const QString &url : urls) {
        SCOPED_TRACE(url.toStdString());
        CHttpDownload download(QStringLiteral("agent"));
        EXPECT_EQ(download.Download(url), 0u);
        EXPECT_TRUE(download.body().isEmpty());
        FetchRequest request;
        request.url = url;
        // Both entry points are checked: the raw fetch must report a non-empty error, not just an
        // empty body.
        EXPECT_FALSE(fetchUrl(request).error.isEmpty()) << "the refusal says why";
    }
    // The log is empty because every refusal happens before a connection is made.
    EXPECT_TRUE(server.requests().isEmpty());
}

TEST(HttpDownload, GivesUpOnAStalledServer)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    TestRoute stall;
    stall.stall = true;
    server.setRoute("/stall", stall);
    FetchRequest request;
    request.url = server.url(QStringLiteral("/stall"));
    request.options = shortOptions();
    // 300 ms overrides the 3 s total. Finishing under 2000 ms shows the total limit ended the
    // stall, before the 2 s low-speed limit could.
    request.options.totalTimeoutMs = 300;
    QElapsedTimer timer;
    timer.start();
    const FetchResult result = fetchUrl(request);
    EXPECT_LT(timer.elapsed(), 2000);
    EXPECT_FALSE(result.isOk());
    EXPECT_TRUE(result.body.isEmpty());
    // The error text names the requested path.
    EXPECT_TRUE(result.error.contains(QStringLiteral("/stall")));
    EXPECT_EQ(server.hits("/stall"), 1);
}

TEST(HttpDownload, AnAbortEndsAStalledRequestEarly)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    TestRoute stall;
    stall.stall = true;
    server.setRoute("/stall", stall);
    std::atomic<bool> abort{false};
    FetchRequest request;
    request.url = server.url(QStringLiteral("/stall"));
    request.options.abort = &abort; // the default time-outs are far longer than this test
    // While fetchUrl blocks on the stalled route, this thread sets the flag after 200 ms. It is
    // joined before the checks.
    std::thread closer([&abort] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        abort = true;
    });
    const FetchResult result = fetchUrl(request);
    closer.join();
    EXPECT_EQ(result.outcome, FetchOutcome::Aborted);
    EXPECT_TRUE(result.body.isEmpty());
}

TEST(HttpDownload, SendsTheAgentAndRefererItIsGiven)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    server.setPage("/page", "x");
    // The default constructor picks up this agent; it is set back to empty at the end of the test.
    setDefaultAgentForTest(QStringLiteral("Default Agent 1.0"));
    struct Case {
        const char *name;
        bool useDefault;
        QString agent;
        QString referer;
        QByteArray expectedAgent; // empty: no User-Agent header
    };
    const Case cases[] = {
        {"default agent", true, {}, {}, "Default Agent 1.0"},
        {"own agent", false, QStringLiteral("Own/2"), {}, "Own/2"},
        {"empty agent", false, QString(), {}, ""},
        {"with a referer", false, QStringLiteral("Own/2"), QStringLiteral("http://example.org/r"), "Own/2"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing the log makes it hold only this case's request.
        server.clearLog();
        CHttpDownload download = c.useDefault ? CHttpDownload() : CHttpDownload(c.agent);
        download.setOptions(shortOptions());
        EXPECT_EQ(download.Download(server.url(QStringLiteral("/page")), nullptr, c.referer), 1u);
        const QList<LoggedRequest> log = server.requests();
        ASSERT_EQ(log.size(), 1);
        EXPECT_EQ(log[0].method, "GET");
        // An empty agent means no User-Agent header at all, not an empty one.
        EXPECT_EQ(log[0].hasHeader("User-Agent"), !c.expectedAgent.isEmpty());
        EXPECT_EQ(log[0].header("User-Agent"), c.expectedAgent);
        EXPECT_EQ(log[0].hasHeader("Referer"), !c.referer.isEmpty());
        EXPECT_EQ(log[0].header("Referer"), c.referer.toLatin1());
        EXPECT_FALSE(log[0].hasHeader("Cookie"));
        // The Host header carries the server's address and port.
        EXPECT_EQ(log[0].header("Host"), QStringLiteral("127.0.0.1:%1").arg(server.port()).toLatin1());
    }
    setDefaultAgentForTest(QString());
}

TEST(HttpDownload, DecodesTheTextByItsCharset)
{
    HttpTestServer server;
    ASSERT_TRUE(server.startError().isEmpty());
    TestRoute utf8;
    // The two bytes C3 A9 are é in UTF-8, so 5 bytes decode to 4 characters.
    utf8.body = "Caf\xC3\xA9";
    utf8.contentType = "text/plain; charset=utf-8";
    server.setRoute("/utf8", utf8);
    TestRoute plain;
    // With no charset, the expected text shows 0xE9 read as é and 0x80 as €, as Windows-1252 maps
    // them; 6 bytes become 6 characters.
    plain.body = "Caf\xE9 \x80";
    plain.contentType = "text/plain";
    server.setRoute("/plain", plain);
    CHttpDownload download(QStringLiteral("agent"));
    EXPECT_EQ(download.Download(server.url(QStringLiteral("/utf8"))), 5u);
    EXPECT_EQ(download.GetText(), QStringLiteral(u"Café"));
    EXPECT_EQ(download.Download(server.url(QStringLiteral("/plain"))), 6u);
    EXPECT_EQ(download.GetText(), QStringLiteral(u"Café €"));
}
