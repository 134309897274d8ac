#include "app/OnlineProtocol.h"
#include "fields/TextUtils.h"

#include <QRandomGenerator>

#include <gtest/gtest.h>

using namespace OnlineProtocol;

namespace {

struct UpdateCase {
    const char *reply;
    bool latest;
    const char *name;
    const char *description;
};

TEST(OnlineProtocol, UpdateReplies)
{
    const UpdateCase cases[] = {
        {"#return:0", true, "", ""},
        {"#return:10", true, "", ""}, // holds a 0
        {"#return:1#name:X#description:Y", false, "X", "Y"},
        {"#name:X#return:0#name:Z", true, "X", ""}, // a "0" return ends the reply
        {"#name:A#name:B", false, "B", ""},         // a later entry wins
        {"", false, "", ""},
        {"no hash at all", false, "", ""},
        {"junk#name:Plintor 3: the return#description:a:b", false, "Plintor 3: the return", "a:b"},
        {"#return:#name:N", false, "N", ""}, // an empty return value is no answer
        {"#other:0#name:N", false, "N", ""},
    };
    for (const UpdateCase &c : cases) {
        SCOPED_TRACE(c.reply);
        const UpdateReply reply = parseUpdateReply(QString::fromUtf8(c.reply));
        EXPECT_EQ(reply.latest, c.latest);
        if (!c.latest) {
            EXPECT_EQ(reply.name, QString::fromUtf8(c.name));
            EXPECT_EQ(reply.description, QString::fromUtf8(c.description));
        }
    }
    EXPECT_EQ(updateUrl(QStringLiteral("https://x.test/p/")), QStringLiteral("https://x.test/p/checkupdate?23001"));
}

struct TagCase {
    const char *text;
    const char *tag;
    int n;
    bool found;
    const char *content;
};

TEST(OnlineProtocol, TagPairs)
{
    const TagCase cases[] = {
        {"<ver>12</ver>", "ver", 0, true, "12"},
        {"<a><a>in</a>out</a>", "a", 0, true, "<a>in</a>out"}, // the outer pair holds the inner
        {"<ver/>", "ver", 0, false, ""},                       // closes itself: no content
        {"<ver />", "ver", 0, false, ""},
        {"<ver\tx=1>5</ver>", "ver", 0, true, "5"},
        {"<ver\r\n>5</ver>", "ver", 0, true, "5"},
        {"<ver id='z'>5</ver>", "ver", 0, true, "5"},
        {"<ver>5", "ver", 0, false, ""}, // never closed
        {"<version>9</version><ver>5</ver>", "ver", 0, true, "5"},
        {"<ver>1</ver><ver>2</ver>", "ver", 1, true, "2"},
        {"<ver>1</ver><ver>2</ver>", "ver", 2, false, ""},
        {"<ver></ver>", "ver", 0, false, ""},
        {"<>x</>", "", 0, false, ""},
    };
    for (const TagCase &c : cases) {
        SCOPED_TRACE(c.text);
        QString content;
        EXPECT_EQ(GetTagContent(QString::fromUtf8(c.text), content, QString::fromUtf8(c.tag), c.n), c.found);
        EXPECT_EQ(content, QString::fromUtf8(c.content));
    }
}

TEST(OnlineProtocol, TagSearchPositionAdvancesPastThePair)
{
    const QString text = QStringLiteral("<v>1</v><v>2</v>");
    qsizetype pos = 0;
    QString content;
    ASSERT_TRUE(GetTagContent(text, content, QStringLiteral("v"), 0, &pos));
    EXPECT_EQ(content, QStringLiteral("1"));
    EXPECT_EQ(pos, 4 + 1 + 1); // the closing "<" at 4, the name, one more
    ASSERT_TRUE(GetTagContent(text, content, QStringLiteral("v"), 0, &pos));
    EXPECT_EQ(content, QStringLiteral("2"));
    EXPECT_FALSE(GetTagContent(text, content, QStringLiteral("v"), 0, &pos));

    EXPECT_EQ(FindClosingTag(QStringLiteral("<a>x</a>"), 0), 4);
    EXPECT_EQ(FindClosingTag(QStringLiteral("<a/>"), 0), 3);
    EXPECT_EQ(FindClosingTag(QStringLiteral("<a"), 0), -1);
    EXPECT_EQ(FindClosingTag(QStringLiteral("x"), 0), -1);
}

TEST(OnlineProtocol, ScrambleRoundTripsForEveryLengthAndKey)
{
    QRandomGenerator random(7);
    for (int length = 0; length <= 40; ++length) {
        QByteArray bytes(length, '\0');
        for (char &b : bytes)
            b = char(random.bounded(256));
        const RequestKey key = makeRequestKey(random);
        const QString text = Misc::ScrambleHexText(bytes, key);
        EXPECT_EQ(text.size(), 2 * length + 2);
        QByteArray back;
        ASSERT_TRUE(Misc::UnscrambleHexText(text, back, key)) << length;
        EXPECT_EQ(back, bytes) << length;
        if (length > 0) {
            // A damaged check byte is refused, and so is lower-case hex.
            QString bad = text;
            bad[bad.size() - 1] = bad.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
            EXPECT_FALSE(Misc::UnscrambleHexText(bad, back, key));
        }
    }
    QByteArray back;
    EXPECT_FALSE(Misc::UnscrambleHexText(QStringLiteral("0a0a"), back, kPayloadMasks));
}

TEST(OnlineProtocol, PayloadGoldenVector)
{
    // Pins what the server must read: fields, order, separators and masks.
    const RequestKey key = {1, 2, 3, 4}; // 0x04030201
    EXPECT_EQ(syncPayload(key, 89, -1), QByteArray("v=23001#$#k=67305985#$#lyr=89#$#dbs=-1#$#"));
    EXPECT_EQ(Misc::ScrambleHexText(QByteArray("v=23001"), kPayloadMasks), QStringLiteral("760197AA5E62FA8C"));
    EXPECT_TRUE(syncUrl(QStringLiteral("https://x.test/"), key, 89, 8)
                    .startsWith(QStringLiteral("https://x.test/onlinesync?v=23001&s=760197AA5E62FA")));
    QRandomGenerator random(1);
    for (int i = 0; i < 200; ++i) {
        for (uint8_t byte : makeRequestKey(random))
            EXPECT_LT(byte, 255);
    }
}

QByteArray scrambledReply(const QString &text, const RequestKey &key)
{
    return Misc::ScrambleHexText(text.toUtf8(), key).toLatin1();
}

TEST(OnlineProtocol, SyncReplies)
{
    const RequestKey key = {9, 200, 33, 254};
    const auto read = [&](const QString &text) { return readSyncReply("  " + scrambledReply(text, key) + "\r\n", key); };

    std::optional<SyncReply> reply =
        read(QStringLiteral("<newversion>Plintor 3 is out</newversion><lyricsfilters><ver>90</ver>"
                            "<filterscode>f()</filterscode></lyricsfilters><dbscripts><ver>v9</ver>"
                            "<script>s()</script></dbscripts>"));
    ASSERT_TRUE(reply);
    EXPECT_EQ(reply->newVersion, QStringLiteral("Plintor 3 is out"));
    ASSERT_TRUE(reply->lyrics);
    EXPECT_EQ(reply->lyrics->version, 90);
    EXPECT_EQ(reply->lyrics->text, QStringLiteral("f()"));
    ASSERT_TRUE(reply->scripts);
    EXPECT_EQ(reply->scripts->version, 9);

    // A version without digits, an empty text or a self-closing version leave the stored ones.
    reply = read(QStringLiteral("<lyricsfilters><ver>new</ver><filterscode>f</filterscode></lyricsfilters>"
                                "<dbscripts><ver/><script>s</script></dbscripts>"));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->lyrics);
    EXPECT_FALSE(reply->scripts);
    reply = read(QStringLiteral("<lyricsfilters><ver>3</ver><filterscode></filterscode></lyricsfilters>"));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->lyrics);

    // An oversize script is refused; the rest of the reply still counts.
    const QString huge(kMaxDefinitionBytes + 1, QLatin1Char('x'));
    reply = read(QStringLiteral("<dbscripts><ver>10</ver><script>%1</script></dbscripts>"
                                "<lyricsfilters><ver>4</ver><filterscode>ok</filterscode></lyricsfilters>")
                     .arg(huge));
    ASSERT_TRUE(reply);
    EXPECT_FALSE(reply->scripts);
    ASSERT_TRUE(reply->lyrics);

    // Not hex, or cut short (its check byte then fails): no reply at all.
    EXPECT_FALSE(readSyncReply("<html>500</html>", key));
    const QByteArray whole = scrambledReply(QStringLiteral("<newversion>x</newversion>"), key);
    EXPECT_FALSE(readSyncReply(whole.left(whole.size() - 2), key));
    // The check byte cannot tell keys apart: another key's reply reads as text without tags.
    reply = readSyncReply(scrambledReply(QStringLiteral("<newversion>x</newversion>"), {1, 1, 1, 1}), key);
    ASSERT_TRUE(reply);
    EXPECT_TRUE(reply->newVersion.isEmpty());
}

TEST(OnlineProtocol, FailureBookkeeping)
{
    constexpr uint64_t day = 86400;
    const uint64_t t0 = 1'800'000'000;

    // Five failures never warn; the sixth warns only once more than a day has passed.
    SyncState state;
    for (int i = 0; i < 5; ++i)
        EXPECT_FALSE(applySyncOutcome(state, SyncOutcome::DownloadFailed, t0 + uint64_t(i) * 2 * day));
    EXPECT_EQ(state.failures, 5);
    EXPECT_EQ(state.firstFailure, t0);
    EXPECT_EQ(state.lastSuccess, 0u);
    EXPECT_TRUE(applySyncOutcome(state, SyncOutcome::DownloadFailed, t0 + day + 1));

    SyncState quick;
    for (int i = 0; i < 6; ++i)
        EXPECT_FALSE(applySyncOutcome(quick, SyncOutcome::DownloadFailed, t0 + uint64_t(i) * 60));
    EXPECT_FALSE(applySyncOutcome(quick, SyncOutcome::DownloadFailed, t0 + day)); // exactly a day: not more
    EXPECT_TRUE(applySyncOutcome(quick, SyncOutcome::DownloadFailed, t0 + day + 1));

    // A clock set back counts as more than a day.
    SyncState back{0, 6, t0};
    EXPECT_TRUE(applySyncOutcome(back, SyncOutcome::DownloadFailed, t0 - 10));

    // A download that arrived but did not unscramble: the time is kept and a failure counted.
    SyncState bad;
    EXPECT_FALSE(applySyncOutcome(bad, SyncOutcome::BadReply, t0));
    EXPECT_EQ(bad.lastSuccess, t0);
    EXPECT_EQ(bad.failures, 1);

    // Success clears the run of failures.
    EXPECT_FALSE(applySyncOutcome(state, SyncOutcome::Success, t0 + 3 * day));
    EXPECT_EQ(state.failures, 0);
    EXPECT_EQ(state.firstFailure, 0u);
    EXPECT_EQ(state.lastSuccess, t0 + 3 * day);
}

} // namespace
