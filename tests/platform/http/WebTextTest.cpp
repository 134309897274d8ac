/*
 * Checks how decodeWebText picks an encoding. A byte order mark wins first, then the Content-Type
 * charset, then a meta charset when meta sniffing is asked for, and otherwise Windows-1252. JSON
 * types default to UTF-8 instead. A label of ISO-8859-1, or a name it does not know, is read as
 * Windows-1252.
 */
#include "platform/http/WebText.h"

#include <gtest/gtest.h>

using namespace platform::http;

TEST(WebText, DecodesByMarkThenHeaderThenMetaElseWindows1252)
{
    // Each row gives the body, the Content-Type value and whether meta sniffing is allowed. In the
    // first row 0x80 becomes the euro sign, while 0x81, which Windows-1252 leaves unassigned,
    // passes through as U+0081.
    const struct {
        const char *name;
        QByteArray bytes;
        QByteArray contentType;
        SniffMeta sniff;
        QString expected;
    } cases[] = {
        {"no label", "Caf\xE9 \x80 \x81", "text/html", SniffMeta::Yes, QStringLiteral(u"Café € \u0081")},
        {"header utf-8", "Caf\xC3\xA9", "text/html; charset=\"UTF-8\"", SniffMeta::Yes,
         QStringLiteral(u"Café")},
        {"header latin1 read as 1252", "\x93q\x94", "text/plain; charset=ISO-8859-1", SniffMeta::No,
         QStringLiteral(u"\u201Cq\u201D")},
        {"header iso-8859-2", "\xB9", "text/plain; charset=iso-8859-2", SniffMeta::No, QStringLiteral(u"š")},
        {"meta charset", "<meta charset=\"utf-8\"><p>\xC3\xA9", "text/html", SniffMeta::Yes,
         QStringLiteral(u"<meta charset=\"utf-8\"><p>é")},
        {"meta ignored for bodies", "<meta charset=utf-8>\xC3\xA9", "text/plain", SniffMeta::No,
         QStringLiteral(u"<meta charset=utf-8>Ã©")},
        {"header wins over meta", "<meta charset=utf-8>\xE9", "text/html; charset=windows-1252",
         SniffMeta::Yes, QStringLiteral(u"<meta charset=utf-8>é")},
        {"utf-8 mark", "\xEF\xBB\xBF\xC3\xA9", "text/html; charset=windows-1252", SniffMeta::Yes,
         QStringLiteral(u"é")},
        {"utf-16 mark", QByteArray("\xFF\xFE\xE9\x00", 4), "", SniffMeta::Yes, QStringLiteral(u"é")},
        {"unknown charset", "\xE9", "text/plain; charset=no-such-thing", SniffMeta::No, QStringLiteral(u"é")},
        {"JSON without a label is UTF-8", "\"Caf\xC3\xA9 \xE2\x80\xA6\"", "application/json", SniffMeta::No,
         QStringLiteral(u"\"Café …\"")},
        {"a +json type too", "\xC3\xA9", "Application/Problem+JSON", SniffMeta::No, QStringLiteral(u"é")},
        {"a JSON label still counts", "\xE9", "application/json; charset=iso-8859-1", SniffMeta::No,
         QStringLiteral(u"é")},
        {"bad utf-8",
         "a\xFF"
         "b",
         "text/plain; charset=utf-8", SniffMeta::No, QStringLiteral(u"a\uFFFDb")},
    };
    // With sniffing off, a meta charset stays plain text, so UTF-8 é read as Windows-1252 shows as
    // Ã©; a bad UTF-8 byte becomes U+FFFD.
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(decodeWebText(c.bytes, c.contentType, c.sniff), c.expected);
    }
}
