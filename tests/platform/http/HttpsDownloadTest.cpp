/*
 * Checks that CHttpDownload over TLS accepts only servers whose certificates chain to the
 * configured authority file, and that it never follows a redirect from https to plain http. The
 * fixture makes a set of test certificates in a temporary directory for each test and skips the
 * test when they cannot be made. downloader() builds a client with short time-outs and a chosen
 * authority file. Each test starts its own local servers and judges the client by the byte count
 * it returns, the body it keeps, and how often each server was hit.
 */
#include "platform/http/HttpDownload.h"

#include "HttpTestServer.h"
#include "TempDir.h"

#include <gtest/gtest.h>

using namespace platform::http;

namespace {

class HttpsDownload : public testing::Test {
protected:
    // Certificates are made fresh per test in m_dir. When that fails, GTEST_SKIP stops the test
    // with the reason instead of failing it.
    void SetUp() override
    {
        QString whyNot;
        if (!makeTestCertificates(m_dir.path(), &m_certs, &whyNot))
            GTEST_SKIP() << whyNot.toStdString();
    }
    // An empty caFile leaves the client on the system's trust store; the test CA's file adds that
    // CA. The 3 s connect and 5 s total limits keep a failed handshake from stalling the test.
    CHttpDownload downloader(const QString &caFile) const
    {
        CHttpDownload download(QStringLiteral("agent"));
        HttpOptions options;
        options.connectTimeoutMs = 3000;
        options.totalTimeoutMs = 5000;
        options.caFile = caFile;
        download.setOptions(options);
        return download;
    }
    TempDir m_dir;
    TestCertificates m_certs;
};

} // namespace

TEST_F(HttpsDownload, VerifiesTheServerAgainstTheTrustedAuthorities)
{
    HttpTestServer signedServer(HttpTestServer::Tls{m_certs.serverCert, m_certs.serverKey});
    HttpTestServer selfSigned(HttpTestServer::Tls{m_certs.selfSignedCert, m_certs.selfSignedKey});
    ASSERT_TRUE(signedServer.startError().isEmpty()) << signedServer.startError().toStdString();
    ASSERT_TRUE(selfSigned.startError().isEmpty()) << selfSigned.startError().toStdString();
    signedServer.setPage("/p", "secure");
    selfSigned.setPage("/p", "secure");
    struct Case {
        const char *name;
        const HttpTestServer *server;
        QString host;
        bool trustTestCa;
        uint32_t expected;
    };
    // expected is what Download returns: the byte count of the page, so 6 for "secure", and 0 when
    // the certificate is refused. The self-signed server fails even with the test CA trusted,
    // because its certificate is not signed by that CA.
    const Case cases[] = {
        {"signed by the trusted test CA", &signedServer, QStringLiteral("127.0.0.1"), true, 6},
        {"by the name localhost", &signedServer, QStringLiteral("localhost"), true, 6},
        {"signed by a CA the system does not know", &signedServer, QStringLiteral("127.0.0.1"), false, 0},
        {"self-signed, system trust", &selfSigned, QStringLiteral("127.0.0.1"), false, 0},
        {"self-signed, test CA trusted", &selfSigned, QStringLiteral("127.0.0.1"), true, 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        CHttpDownload download = downloader(c.trustTestCa ? m_certs.caFile : QString());
        EXPECT_EQ(download.Download(c.server->url(QStringLiteral("/p"), c.host)), c.expected);
        // A refused download must also leave no body behind, so the body is empty exactly when the
        // count is 0.
        EXPECT_EQ(download.body().isEmpty(), c.expected == 0);
    }
    EXPECT_EQ(selfSigned.hits("/p"), 0); // the handshake failed before any request
}

TEST_F(HttpsDownload, NeverFollowsARedirectDownToHttp)
{
    HttpTestServer secure(HttpTestServer::Tls{m_certs.serverCert, m_certs.serverKey});
    HttpTestServer plain;
    ASSERT_TRUE(secure.startError().isEmpty());
    ASSERT_TRUE(plain.startError().isEmpty());
    plain.setPage("/landing", "plain text");
    secure.setPage("/landing", "secure text");
    TestRoute down;
    down.status = 302;
    down.headers = {{"Location", plain.url(QStringLiteral("/landing")).toLatin1()}};
    secure.setRoute("/down", down);
    TestRoute same;
    same.status = 301;
    same.headers = {{"Location", "/landing"}};
    secure.setRoute("/same", same);
    TestRoute up;
    up.status = 302;
    up.headers = {{"Location", secure.url(QStringLiteral("/landing")).toLatin1()}};
    plain.setRoute("/up", up);

    CHttpDownload download = downloader(m_certs.caFile);
    FetchRequest downward;
    downward.url = secure.url(QStringLiteral("/down"));
    downward.options = download.options();
    // fetchUrl is called with the downloader's own options so the refusal's error text can be
    // checked, which Download's count alone cannot show.
    const FetchResult refused = fetchUrl(downward);
    EXPECT_FALSE(refused.isOk());
    EXPECT_TRUE(refused.body.isEmpty());
    EXPECT_TRUE(refused.error.contains(QStringLiteral("redirect")));
    EXPECT_EQ(plain.hits("/landing"), 0);
    // 11 is the length of "secure text"; the plain server's "plain text" would give 10, so the
    // count tells which server answered. A same-server relative redirect and a plain-to-https one
    // are both followed.
    EXPECT_EQ(download.Download(secure.url(QStringLiteral("/same"))), 11u);
    EXPECT_EQ(download.Download(plain.url(QStringLiteral("/up"))), 11u);
    EXPECT_EQ(download.GetText(), QStringLiteral("secure text"));
}
