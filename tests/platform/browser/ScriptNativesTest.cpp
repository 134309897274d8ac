/*
 * Checks the natives a script reaches through Plintor, download and trace, by running small
 * scripts in a CJavascriptMachine against a local HTTP test server. The fixture builds the machine
 * on a FakeClock, so waits between downloads from one host show up as recorded sleeps instead of
 * real time. ask() wraps an expression so that Eval answers code 2 with its typeof and value. The
 * cases cover argument handling and refused schemes, the User-Agent and Referer each download
 * sends, how a body becomes a script string, and per-host spacing, the last also against a real
 * clock and a TLS server whose handshakes are slowed.
 */
#include "platform/browser/JavascriptMachine.h"

#include "AgentsForTest.h"
#include "HttpTestServer.h"
#include "TempDir.h"
#include "platform/http/HostSchedule.h"
#include "platform/http/UserAgents.h"

#include <gtest/gtest.h>

#include <memory>

using namespace platform::http;

namespace {

// Time moves only when the machine sleeps: sleepMs advances m_now by the amount asked and records
// it in m_sleeps, so a test can read both how long each wait was and whether one happened at all.
class FakeClock final : public Clock {
public:
    int64_t nowMs() override { return m_now; }
    void sleepMs(int64_t ms) override
    {
        m_sleeps.push_back(ms);
        m_now += ms;
    }
    int64_t m_now = 1000000;
    std::vector<int64_t> m_sleeps;
};

class ScriptNatives : public testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_server.startError().isEmpty());
        m_server.setPage("/a", "text of a");
        m_server.setPage("/b", "text of b");
        // TearDown sets the default agent back to an empty string, so the value set here stays
        // within each test.
        useMachine(0);
        setDefaultAgentForTest(QStringLiteral("Default/1"));
    }
    // The machine the cases ask: its downloads from one host `spacingMs` apart on m_clock.
    void useMachine(int spacingMs)
    {
        CJavascriptMachine::Limits limits;
        limits.hostSpacingMs = spacingMs;
        // Every machine made here is given m_clock, so a test reads m_clock.m_sleeps to see the
        // waits its spacing caused.
        m_machine = std::make_unique<CJavascriptMachine>(limits, m_clock);
        m_machine->setLocalTargetsAllowed(true); // the test server is on 127.0.0.1
    }
    void TearDown() override { setDefaultAgentForTest(QString()); }

    // Runs `expression` and answers code 2 with its type and value, or the failure code.
    int ask(const QString &expression, QString *answer)
    {
        // The script sets _returnCode to 2 only after the expression has run, so any other code is
        // the one Eval reports for a failing expression, such as -30 for an argument download or
        // trace cannot take. For Plintor.download of /a the answer reads "string:text of a"; a
        // download that fails leaves v undefined and reads "undefined:undefined".
        return m_machine->Eval(QStringLiteral("var v = ") + expression +
                                   QStringLiteral("; document.body._returnCode = 2;"
                                                  " document.body._returnText = typeof v + ':' + v;"),
                               answer);
    }
    QString url(const char *path) const
    {
        // Quotes the server's address as a script string literal, ready to be spliced into script
        // text with arg().
        return MakeScriptStringLiteral(m_server.url(QString::fromLatin1(path)));
    }

    HttpTestServer m_server;
    FakeClock m_clock;
    std::unique_ptr<CJavascriptMachine> m_machine;
};

} // namespace

TEST_F(ScriptNatives, DownloadAndTraceAsScriptsCallThem)
{
    TempDir dir;
    const QString local = dir.write(QStringLiteral("local.txt"), "local secret");
    // expected is the code Eval must return, and answer is compared only when that code is 2. The
    // cases show method names matched in any letter case, only the last of several arguments
    // fetched, file, ftp and data addresses answering undefined instead of failing, and a number
    // or a missing argument failing with -30.
    const struct {
        const char *name;
        QString expression;
        int expected;
        QString answer;
    } cases[] = {
        {"download", QStringLiteral("Plintor.download(%1)").arg(url("/a")), 2,
         QStringLiteral("string:text of a")},
        {"any case", QStringLiteral("Plintor.DownLoad(%1)").arg(url("/a")), 2,
         QStringLiteral("string:text of a")},
        {"the last argument counts", QStringLiteral("Plintor.download(%1, %2)").arg(url("/a"), url("/b")), 2,
         QStringLiteral("string:text of b")},
        {"a failed download", QStringLiteral("Plintor.download(%1)").arg(url("/none")), 2,
         QStringLiteral("undefined:undefined")},
        {"a file", QStringLiteral("Plintor.download('file://%1')").arg(local), 2,
         QStringLiteral("undefined:undefined")},
        {"ftp", QStringLiteral("Plintor.download('ftp://127.0.0.1:%1/a')").arg(m_server.port()), 2,
         QStringLiteral("undefined:undefined")},
        {"data", QStringLiteral("Plintor.download('data:text/plain,local%20secret')"), 2,
         QStringLiteral("undefined:undefined")},
        {"trace", QStringLiteral("Plintor.trace('mark')"), 2, QStringLiteral("undefined:undefined")},
        {"a number", QStringLiteral("Plintor.download(5)"), -30, QString()},
        {"no argument", QStringLiteral("Plintor.download()"), -30, QString()},
        {"trace of a number", QStringLiteral("Plintor.trace(5)"), -30, QString()},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        m_server.clearLog();
        QString answer;
        EXPECT_EQ(ask(c.expression, &answer), c.expected);
        if (c.expected == 2) {
            EXPECT_EQ(answer, c.answer);
        }
    }
    EXPECT_EQ(m_server.hits("/a"), 0); // download(a, b) fetched b only
}

TEST_F(ScriptNatives, DownloadsSendTheirAddressAsRefererAndTheChosenAgent)
{
    m_machine->SetAgents(QStringLiteral("/a:Pattern/7\n127.0.0.1:%\n"));
    walkAgentTableTo(999);
    QString answer;
    for (const char *path : {"/a", "/b", "/b"})
        ASSERT_EQ(ask(QStringLiteral("Plintor.download(%1)").arg(url(path)), &answer), 2);
    useMachine(0); // no agents of its own
    ASSERT_EQ(ask(QStringLiteral("Plintor.download(%1)").arg(url("/b")), &answer), 2);
    m_machine->SetAgents(QStringLiteral("Machine/2"));
    ASSERT_EQ(ask(QStringLiteral("Plintor.download(%1)").arg(url("/b")), &answer), 2);
    const QList<LoggedRequest> log = m_server.requests();
    ASSERT_EQ(log.size(), 5);
    const QByteArray expected[] = {"Pattern/7", agentTableRow(999).toUtf8(), agentTableRow(0).toUtf8(),
                                   "Default/1", "Machine/2"};
    for (int i = 0; i < 5; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(log[i].header("User-Agent"), expected[i]);
        // Each download names its own address as Referer, whichever agent it used.
        EXPECT_EQ(log[i].header("Referer"), m_server.url(QString::fromLatin1(log[i].path)).toUtf8());
    }
}

TEST_F(ScriptNatives, ABodyReachesTheScriptUpToItsFirstZeroByteDecoded)
{
    TestRoute zero;
    // Twelve bytes with a zero after "before": the script sees only "before".
    zero.body = QByteArray("before\0after", 12);
    zero.contentType = "text/plain";
    m_server.setRoute("/zero", zero);
    TestRoute latin;
    // No content type is set, so the charset comes from the meta tag and each byte above 0x7F
    // becomes one windows-1252 character, the lone \xF0 \x9F pair included.
    latin.body = "<meta charset=windows-1252>Caf\xE9 \xF0\x9F";
    m_server.setRoute("/latin", latin);
    TestRoute wide;
    wide.body = "smile \xF0\x9F\x98\x80.";
    wide.contentType = "text/plain; charset=utf-8";
    m_server.setRoute("/wide", wide);
    QString answer;
    EXPECT_EQ(ask(QStringLiteral("Plintor.download(%1)").arg(url("/zero")), &answer), 2);
    EXPECT_EQ(answer, QStringLiteral("string:before"));
    EXPECT_EQ(ask(QStringLiteral("Plintor.download(%1)").arg(url("/latin")), &answer), 2);
    EXPECT_EQ(answer, QStringLiteral(u"string:<meta charset=windows-1252>Café ðŸ"));
    // With the UTF-8 header the body decodes to "smile " (6 units), the emoji as a surrogate pair
    // (2) and "." (1), 9 in all.
    EXPECT_EQ(ask(QStringLiteral("Plintor.download(%1).length").arg(url("/wide")), &answer), 2);
    EXPECT_EQ(answer, QStringLiteral("number:9")); // the character beyond U+FFFF is two units
    EXPECT_EQ(ask(QStringLiteral("Plintor.download(%1)").arg(url("/wide")), &answer), 2);
    EXPECT_EQ(answer, QStringLiteral(u"string:smile 😀."));
}

TEST_F(ScriptNatives, OneMachinesDownloadsFromOneHostStartASecondApart)
{
    // One second between downloads from one host. The fake clock moves only on sleeps, so the
    // first /a starts at t and each later one sleeps until 1000 ms after the previous start,
    // giving t, t + 1000 and t + 2000.
    useMachine(1000);
    FakeClock &clock = m_clock;
    // Another service: another host at another address ("localhost" would be the same one).
    HttpTestServer otherServer(HttpTestServer::Tls{}, "127.0.0.2");
    ASSERT_TRUE(otherServer.startError().isEmpty());
    otherServer.setPage("/b", "text of b");
    const QString other =
        MakeScriptStringLiteral(otherServer.url(QStringLiteral("/b"), QStringLiteral("127.0.0.2")));
    QString answer;
    const int64_t t = clock.nowMs();
    std::vector<int64_t> starts;
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(ask(QStringLiteral("Plintor.download(%1)").arg(url("/a")), &answer), 2);
        EXPECT_EQ(answer, QStringLiteral("string:text of a"));
        starts.push_back(clock.nowMs());
        // Another host in between is not held back.
        const size_t sleeps = clock.m_sleeps.size();
        ASSERT_EQ(ask(QStringLiteral("Plintor.download(%1)").arg(other), &answer), 2);
        EXPECT_EQ(answer, QStringLiteral("string:text of b"));
        if (i == 0) {
            EXPECT_EQ(clock.m_sleeps.size(), sleeps);
        }
    }
    EXPECT_EQ(starts, (std::vector<int64_t>{t, t + 1000, t + 2000}));
    EXPECT_EQ(m_server.hits("/a"), 3);
    EXPECT_EQ(otherServer.hits("/b"), 3);

    // A second machine on the same clock fetches /a straight after the first machine did and does
    // not sleep, since the schedule belongs to the machine that keeps it.
    CJavascriptMachine second(CJavascriptMachine::Limits(), clock); // it keeps a schedule of its own
    const size_t sleeps = clock.m_sleeps.size();
    EXPECT_EQ(
        second.Eval(QStringLiteral("Plintor.download(%1); document.body._returnCode = 2;").arg(url("/a"))),
        2);
    EXPECT_EQ(clock.m_sleeps.size(), sleeps);
}

// What the service counts is when each request reaches it. A first request slow to connect (a
// name look-up, a TLS set-up) must not leave the next one closer behind it than the spacing.
TEST(ScriptNativesSpacing, RequestsReachTheServiceASecondApartHoweverLongTheyTakeToConnect)
{
    TempDir dir;
    TestCertificates certs;
    QString whyNot;
    ASSERT_TRUE(makeTestCertificates(dir.path(), &certs, &whyNot)) << whyNot.toStdString();
    HttpTestServer server(HttpTestServer::Tls{certs.serverCert, certs.serverKey});
    ASSERT_TRUE(server.startError().isEmpty()) << server.startError().toStdString();
    server.setPage("/a", "text of a");
    // The first and third TLS handshakes are held for 400 and 250 ms. If the wait were reckoned
    // from when a request was started and not from when it reached the server, the request after a
    // slow handshake could land less than 1000 ms after the previous arrival.
    server.setHandshakeDelays({400, 0, 250, 0});
    CJavascriptMachine machine; // the program's own spacing
    machine.setLocalTargetsAllowed(true);
    // Only caFile differs from the defaults, so the machine accepts the test server's certificate
    // made by the test CA.
    HttpOptions options; // the machine's own are the defaults
    options.caFile = certs.caFile;
    machine.setHttpOptions(options);
    const QString download = QStringLiteral("var v = Plintor.download(%1); document.body._returnCode = 2;"
                                            " document.body._returnText = v;")
                                 .arg(MakeScriptStringLiteral(server.url(QStringLiteral("/a"))));
    for (int i = 0; i < 4; ++i) {
        QString answer;
        ASSERT_EQ(machine.Eval(download, &answer), 2) << machine.lastError().toStdString();
        ASSERT_EQ(answer, QStringLiteral("text of a"));
    }
    const QList<LoggedRequest> requests = server.requests();
    ASSERT_EQ(requests.size(), 4);
    for (qsizetype i = 1; i < requests.size(); ++i) {
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(requests[i].arrived -
                                                                               requests[i - 1].arrived);
        // The gaps come from the server's own arrival times, the moment the spacing is about; at
        // least 1000 ms must separate each pair of consecutive arrivals.
        EXPECT_GE(gap.count(), 1000) << "requests " << i - 1 << " and " << i;
    }
}
