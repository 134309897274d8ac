/*
 * Exercises the text helpers in Misc and GetFileExtension through tables of cases: cleaning file
 * names and keeping them within a byte limit, blending colours, extracting numbers and formatting
 * them with masks, and unscrambling hex text. The local scramble function builds encoded input
 * with the fixed kKey, and the round-trip and damage tests run UnscrambleHexText on that input.
 * Each case sets a SCOPED_TRACE so a failure names its input.
 */
#include "fields/TextUtils.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <climits>

using Misc::FolderSeparators;

namespace {

// Length in UTF-8 bytes, the unit in which Misc::kMaxFileNameBytes is checked.
qsizetype utf8Bytes(const QString &text)
{
    return text.toUtf8().size();
}

// The maker's scrambling, as the server applies it, for round trips.
QString scramble(const QByteArray &plain, const std::array<uint8_t, 4> &key)
{
    QString text;
    uint8_t chain = 0;
    // Each byte is XORed with the key bytes chosen by the set bits among the low four bits of its
    // index. For example, index 5 (binary 0101) takes key[0] and key[2], and index 0 is left as it
    // is.
    for (qsizetype i = 0; i < plain.size(); ++i) {
        uint8_t h = static_cast<uint8_t>(plain[i]);
        for (int bit = 0; bit < 4; ++bit) {
            if (i & (1 << bit))
                h ^= key[bit];
        }
        // chain collects the XOR of every scrambled byte and is written last as a check byte, so
        // empty input gives only "00".
        chain ^= h;
        text += QStringLiteral("%1").arg(h, 2, 16, QLatin1Char('0')).toUpper();
    }
    return text + QStringLiteral("%1").arg(chain, 2, 16, QLatin1Char('0')).toUpper();
}

// One byte for each of the index bits 0 to 3.
const std::array<uint8_t, 4> kKey = {0x5A, 0xC3, 0x17, 0x80};

} // namespace

TEST(TextUtils, MakeValidFileNameReplacesCharacters)
{
    struct Case {
        QString text;
        FolderSeparators separators;
        QString expected;
    };
    // Only a name that is exactly "." or ".." turns into underscores. Longer runs of dots and
    // dotted names stay as they are. With Keep, both "/" and "\" survive while other characters
    // are still replaced.
    const Case cases[] = {
        {"AC/DC: Live?", FolderSeparators::Replace, QString::fromUtf8("AC-DC; Live¿")},
        {"a\"b*c<d>e|f", FolderSeparators::Replace, QString::fromUtf8("a'b+c«d»e.f")},
        {QString("tab\tnul") + QChar(0) + "del" + QChar(127) + "\x1f", FolderSeparators::Replace,
         "tab nul del  "},
        {"back\\slash", FolderSeparators::Replace, "back-slash"},
        {"back\\slash", FolderSeparators::Keep, "back\\slash"},
        {"/music/AC/DC?", FolderSeparators::Keep, QString::fromUtf8("/music/AC/DC¿")},
        // Letters beyond ASCII stay as they are.
        {QString::fromUtf8("Björk – Jóga 日本 ♫ 😀"), FolderSeparators::Replace,
         QString::fromUtf8("Björk – Jóga 日本 ♫ 😀")},
        {"", FolderSeparators::Replace, ""},
        // A name on its own cannot point at the folder or its parent.
        {".", FolderSeparators::Replace, "_"},
        {"..", FolderSeparators::Replace, "__"},
        {"...", FolderSeparators::Replace, "..."},
        {"..mp3", FolderSeparators::Replace, "..mp3"},
        {"..|", FolderSeparators::Replace, "..."},
        {".?", FolderSeparators::Replace, QString::fromUtf8(".¿")},
        // In a path, relative steps belong to the path rules.
        {"a/../b", FolderSeparators::Keep, "a/../b"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        QString text = c.text;
        QString &returned = Misc::MakeValidFileName(text, c.separators);
        // The string is changed in place, and the reference returned must be the same object, so
        // the addresses are compared.
        EXPECT_EQ(&returned, &text);
        EXPECT_EQ(text, c.expected);
    }
}

TEST(TextUtils, MakeValidFileNameKeepsNamesWithinTheByteLimit)
{
    const QString euro = QString::fromUtf8("€");         // 3 bytes
    const QString smile = QString::fromUtf8("😀");        // 4 bytes, two UTF-16 units
    const QString accent = QString::fromUtf8("e\u0301"); // e and a combining acute: one letter
    struct Case {
        const char *name;
        QString text;
        QString expected;
    };
    // 86 euros are 258 bytes, so one whole euro goes to reach 255. "a" plus 64 smiles is 257 bytes
    // and is cut to 253 rather than split a pair. With the accent, the e and its mark need 3 bytes
    // after 253 x's, so both go. 300 a's plus ".flac" keep the extension, and the stem is cut to
    // 250, giving 255 bytes in all.
    const Case cases[] = {
        {"exactly 255 bytes", QString(255, 'a'), QString(255, 'a')},
        {"256 ASCII bytes", QString(256, 'a'), QString(255, 'a')},
        {"85 euros fit", euro.repeated(85), euro.repeated(85)},
        {"86 euros are cut whole", euro.repeated(86), euro.repeated(85)},
        {"no half surrogate pair", "a" + smile.repeated(64), "a" + smile.repeated(63)},
        {"no letter without its accent", QString(253, 'x') + accent + "yy", QString(253, 'x')},
        {"extension kept", QString(300, 'a') + ".flac", QString(250, 'a') + ".flac"},
        {"long tail is no extension", QString(300, 'a') + "." + QString(20, 'b'),
         QString(300, 'a').left(255)},
        {"tail with a blank is no extension", "Mr. Blue Sky " + QString(260, 'x'),
         ("Mr. Blue Sky " + QString(260, 'x')).left(255)},
        // A replaced character can push a name over the limit: "?" becomes two bytes.
        {"limit counted after replacement", QString(254, 'a') + "?", QString(254, 'a')},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString text = c.text;
        Misc::MakeValidFileName(text, FolderSeparators::Replace);
        EXPECT_EQ(text, c.expected);
        EXPECT_LE(utf8Bytes(text), Misc::kMaxFileNameBytes);
        // EF BF BD is U+FFFD in UTF-8, which would appear if a cut left a lone surrogate.
        EXPECT_FALSE(text.toUtf8().contains("\xEF\xBF\xBD")); // no broken character
    }
}

// With Keep, the path splits at "/" and at "\" into components, and each one is limited on its
// own. 127 ü's are 254 bytes, and a 128th would make 256. With ".mp3" taking 4 bytes, 125 ü's give
// 254.
TEST(TextUtils, MakeValidFileNameLimitsEveryComponentOfAPath)
{
    const QString longName = QString::fromUtf8("ü").repeated(200); // 400 bytes
    QString path = "/music/" + longName + "\\" + longName + ".mp3";
    Misc::MakeValidFileName(path, FolderSeparators::Keep);
    const QStringList parts = path.split(QLatin1Char('/'));
    ASSERT_EQ(parts.size(), 3);
    EXPECT_EQ(parts[0], "");
    EXPECT_EQ(parts[1], "music");
    const QStringList names = parts[2].split(QLatin1Char('\\'));
    ASSERT_EQ(names.size(), 2);
    EXPECT_EQ(names[0], longName.left(127));
    EXPECT_EQ(names[1], longName.left(125) + ".mp3");
}

TEST(TextUtils, BlendColors)
{
    using Misc::Rgb;
    struct Case {
        Misc::ColorRef a, b;
        double percent;
        Misc::ColorRef expected;
    };
    // percent weights the first colour, so 100 gives a and 0 gives b. For example, 75 percent of
    // (124,148,175) over black is (93,111,131.25), truncated to (93,111,131).
    const Case cases[] = {
        {Rgb(255, 0, 10), Rgb(0, 255, 20), 100, Rgb(255, 0, 10)},
        {Rgb(255, 0, 10), Rgb(0, 255, 20), 0, Rgb(0, 255, 20)},
        {Rgb(255, 0, 10), Rgb(0, 255, 20), 50, Rgb(127, 127, 15)}, // truncated, not rounded
        {Rgb(124, 148, 175), Rgb(0, 0, 0), 75, Rgb(93, 111, 131)},
        {Rgb(100, 0, 0), Rgb(159, 183, 191), 50, Rgb(129, 91, 95)},
        {Rgb(10, 20, 30), Rgb(10, 20, 30), 33.3, Rgb(10, 20, 30)},
        // The fourth byte never leaks in or out.
        {0xFF000000 | Rgb(200, 200, 200), 0xFF000000, 50, Rgb(100, 100, 100)},
        // Out-of-range percentages stay within the two colours.
        {Rgb(200, 0, 0), Rgb(0, 200, 0), 150, Rgb(200, 0, 0)},
        {Rgb(200, 0, 0), Rgb(0, 200, 0), -20, Rgb(0, 200, 0)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.a << " " << c.b << " " << c.percent);
        EXPECT_EQ(Misc::BlendColors(c.a, c.b, c.percent), c.expected);
    }
}

TEST(TextUtils, ExtractNumber)
{
    struct Case {
        QString text;
        bool found;
        int number;
    };
    // Digits are gathered across ":", "," "." and blanks, so "  7 . 5x9" gives 75 and stops at
    // "x". A "/" ends the number, a minus sign is dropped, and values beyond INT_MAX clamp to it.
    // The test starts number at -1 and expects -1 when nothing is found.
    const Case cases[] = {
        {"Track 1.05", true, 105},
        {"12:34", true, 1234},
        {"1,234,567 files", true, 1234567},
        {"3/12", true, 3},
        {"  7 . 5x9", true, 75},
        {"-5", true, 5},
        {"abc", false, -1},
        {"", false, -1},
        {": , .", false, -1},
        {"2147483647", true, INT_MAX},
        {"cat 123456789012345678901234567890", true, INT_MAX},
        {"2147483648", true, INT_MAX},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        int number = -1;
        EXPECT_EQ(Misc::ExtractNumber(c.text, number), c.found);
        EXPECT_EQ(number, c.number);
    }
}

TEST(TextUtils, FormatNumberWithMask)
{
    struct Case {
        int number;
        QString mask;
        QChar placeholder;
        QString expected;
    };
    // Digits fill the placeholders from the right, and extra digits go into the leftmost one, so
    // 123 in "0-0" gives "12-3" and in "D0-x" gives "D123-x". A mask without the placeholder gets
    // the number in front of it, and -4 in "00" gives "00".
    const Case cases[] = {
        {5, "00", '0', "05"},
        {123, "00", '0', "123"},
        {7, "000", '0', "007"},
        {12, "Disc 0", '0', "Disc 12"},
        {1234, "     0 files found", '0', "     1234 files found"},
        {0, "00", '0', "00"},
        {0, "0", '0', "0"},
        {123, "D0-x", '0', "D123-x"},
        {5, "abc", '0', "5abc"},
        {42, "", '0', "42"},
        {5, "Track ##.", '#', "Track 05."},
        {123, "Track ##.", '#', "Track 123."},
        {123, "0-0", '0', "12-3"},
        {-4, "00", '0', "00"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.number << " in " << c.mask.toStdString());
        EXPECT_EQ(Misc::FormatNumberWithMask(c.number, c.mask, c.placeholder), c.expected);
    }
    EXPECT_EQ(Misc::FormatNumberWithMask(9, "00"), "09"); // "0" unless told otherwise
}

TEST(TextUtils, UnscrambleHexTextRoundTrips)
{
    // 17 bytes run the index past 16, so every key byte takes part.
    const QByteArray samples[] = {QByteArray(), QByteArray("x"), QByteArray("print('lyrics');\n"),
                                  QByteArray(300, '\0')};
    for (const QByteArray &plain : samples) {
        SCOPED_TRACE(plain.size());
        const QString text = scramble(plain, kKey);
        // The output starts non-empty to show that the decoder replaces its contents rather than
        // appending to them.
        QByteArray bytes = "stale";
        EXPECT_TRUE(Misc::UnscrambleHexText(text, bytes, kKey));
        EXPECT_EQ(bytes, plain);
    }
    // The key takes part at all: another key gives other bytes.
    QByteArray other;
    ASSERT_TRUE(Misc::UnscrambleHexText(scramble("print('lyrics');\n", kKey), other, {1, 2, 3, 4}));
    EXPECT_NE(other, QByteArray("print('lyrics');\n"));
}

TEST(TextUtils, UnscrambleHexTextRejectsDamage)
{
    const QString good = scramble("function lookup() {}", kKey);
    QString lowerCase = good;
    const qsizetype letter = lowerCase.indexOf(QRegularExpression("[A-F]"));
    ASSERT_GE(letter, 0);
    // Lower-casing a single hex letter must make decoding fail, so only upper-case digits are
    // accepted.
    lowerCase[letter] = lowerCase[letter].toLower();
    QString badCheck = good;
    // Toggling the last digit between 0 and 1 changes only the check byte.
    badCheck[badCheck.size() - 1] = badCheck.back() == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    QString flipped = good;
    // Swapping 4 and 5 in the first digit changes the first data byte, so the check byte no longer
    // matches.
    flipped[0] = flipped[0] == QLatin1Char('4') ? QLatin1Char('5') : QLatin1Char('4');
    struct Case {
        const char *name;
        QString text;
        bool ok;
    };
    // "00" alone is an empty payload with a matching check byte, and empty text also decodes
    // successfully.
    const Case cases[] = {
        {"intact", good, true},
        {"lower-case digit", lowerCase, false},
        {"wrong check byte", badCheck, false},
        {"changed data byte", flipped, false},
        {"cut short to odd length", good.left(good.size() - 1), false},
        {"odd length with a stray character", good + "0", false},
        {"cut short by a pair", good.left(good.size() - 2), false},
        {"not hex", good.left(4) + "G0" + good.mid(6), false},
        {"blank inside", good.left(4) + " 0" + good.mid(6), false},
        {"check byte alone, zero", "00", true},
        {"check byte alone, not zero", "01", false},
        {"empty", "", true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QByteArray bytes = "stale";
        EXPECT_EQ(Misc::UnscrambleHexText(c.text, bytes, kKey), c.ok);
        if (!c.ok) {
            EXPECT_TRUE(bytes.isEmpty()); // no half-decoded script is handed on
        }
    }
}

TEST(TextUtils, FileExtension)
{
    struct Case {
        QString path;
        QString extension;
    };
    // The extension is the text after the last dot in the last path component. A trailing dot, a
    // dot only in a folder name and a trailing slash each give empty text. A leading dot counts,
    // so ".hidden" gives "hidden".
    const Case cases[] = {
        {"/a/song.mp3", "mp3"},
        {"/a/song", ""},
        {"/a/.hidden", "hidden"},
        {"/a/a.b.c", "c"},
        {"/a/dir.x/file", ""},
        {"/a/name.", ""},
        {"/a/folder/", ""},
        {"song.flac", "flac"},
        {"", ""},
        {QString::fromUtf8("/música/Ünïcödé 日本.ogg"), "ogg"},
        // A backslash is an ordinary character in a Linux file name.
        {"/a/AC\\DC.mp3", "mp3"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.path.toStdString());
        EXPECT_EQ(GetFileExtension(c.path), c.extension);
    }
}
