#include "expressions/ExpressionModifiers.h"
#include "expressions/ExpressionText.h"
#include "expressions/MediaDynamicString.h"

#include "TreeDump.h"

#include <QString>

#include <gtest/gtest.h>

namespace {

using DS = CMediaDynamicString;

struct ModifierCase {
    const char *expression; // a static group, so no file is needed
    const char *expected;
};

TEST(ExpressionModifiers, ShapeTheTextOfAnElement)
{
    const ModifierCase cases[] = {
        // length and cuts
        {"{Hello#ml:4}", "Hell"},
        {"{Hello#ml:-4}", "ello"},
        {"{Hello#ml:9}", "Hello"},
        {"{Hello#tl:1}", "ello"},
        {"{Hello#tr:1}", "Hell"},
        {"{Hello#tl:9}", ""},
        {"{Hello#tr:9}", ""},
        {"{Hello#tl:2#tr:2}", "l"},
        // trimming a set of characters, from both ends only
        {"{---Hel--lo---#tc:-}", "Hel--lo"},
        {"{ -x- #tc:- }", "x"},
        {"{xyx#tc:xy}", ""},
        // acronyms
        {"{Hello Good Bye#ac:ns}", "HGB"},
        {"{Hello Good Bye#ac:dt}", "H.G.B"},
        {"{Hello Good Bye#ac:sp}", "H G B"},
        {"{hello good-bye#ac:da}", "h-g-b"},
        {"{Hello Good Bye#ac:st}", "H*G*B"},
        {"{1ab cd#ac:ns}", "ac"},
        {"{R2d2 unit#ac:ns}", "Rdu"}, // a letter after a digit starts a word
        // number masks
        {"{5#nf:00}", "05"},
        {"{1590#nf:0 0 0}", "15 9 0"},
        {"{Hello#nf:000}", "Hello"},
        {"{Hello 70s#nf:0000}", "0070"},
        {"{12#nf:Track 00/15}", "Track 12/15"},
        {"{3/12#nf:00}", "03"},
        {"{1.5#nf:00}", "15"},
        {"{Disc 1, 234#nf:0}", "1234"},
        {"{99999999999#nf:0}", "2147483647"}, // too long for 32 bits: the largest number
        // replacements: case-insensitive, left to right, not overlapping, in the order written
        {"{Hello#rp:l#rw:RR}", "HeRRRRo"},
        {"{Hello#rp:h#y#rp:o#ow}", "yellow"},
        {"{Hello#rp:h#~#}", "#ello"},
        {"{aab#rp:ab#X}", "aX"},
        {"{Hello#rp:L}", "Heo"},
        {"{aaaa#rp:aa#a}", "aa"},
        {"{abc#rp:b#c#rp:c#d}", "add"},
        {"{Straße#rp:SS#x}", "Straße"},
        {"{ÉCOLE école#rp:é#e}", "eCOLE ecole"},
        {"{abc#rp:x#y}", "abc"},
        // fill
        {"{Hello#ml:12#fl:*}", "Hello*******"},
        {"{Hello#ml:-12#fl:*}", "*******Hello"},
        {"{Hello#fl:*}", "Hello"},
        {"{+#3#fl:-}", "---"},
        {"{+#ml:3#fl:*#tl:1}", "***"},
        {"{ab#ml:4#fl:x#cs:up}", "ABXX"}, // the fill is subject to the letter case
        // letter case
        {"{Hello#cs:up}", "HELLO"},
        {"{HeLLo#cs:lw}", "hello"},
        {"{hELLO#cs:st}", "Hello"},
        {"{HELLO#cs:st}", "Hello"},
        {"{éLAN#cs:st}", "Élan"},
        {"{rocky iv#cs:tt}", "Rocky IV"},
        {"{don't stop#cs:tt}", "Don't Stop"},
        {"{4th of july#cs:tt}", "4th Of July"},
        {"{vixen#cs:tt}", "Vixen"},
        {"{xiv#cs:tt}", "XIV"},
        {"{XIV's#cs:tt}", "XIV's"},
        {"{o'NEIL#cs:tt}", "O'neil"},
        {"{'hello'#cs:tt}", "'hello'"},
        {"{ÉLAN vital#cs:tt}", "Élan Vital"},
        // Unicode letters where the old 8-bit tables were wrong
        {"{STRAßE#cs:lw}", "straße"},
        {"{þorn#cs:up}", "ÞORN"},
        {"{¡hola#cs:up}", "¡HOLA"},
        {"{2×3#cs:up}", "2×3"},
        {"{×men#cs:tt}", "×Men"},
        {"{a×b#ac:ns}", "ab"},
        // the order is fixed, whatever the order of writing
        {"{abcdef#ml:-4#tl:1#tr:1}", "bcde"},
        {"{Track 7 of 9#ml:3#nf:000}", "007"},
        {"{-a-#tc:-#rp:a#-}", ""},
        {"{ Hello #cs:up#ml:3#tc: }", "HEL"},
        {"{Hello Good Bye#ml:2#ac:ns}", "HG"},
    };
    for (const ModifierCase &c : cases) {
        SCOPED_TRACE(c.expression);
        const DS expression(QString::fromUtf8(c.expression), 0, true);
        EXPECT_EQ(expression.GetFlags() & DS::kDiagnosticFlags, 0u);
        EXPECT_EQ(expression.Evaluate(nullptr), QString::fromUtf8(c.expected));
    }
}

TEST(ExpressionModifiers, FillNeverBuildsAnEnormousText)
{
    for (const char *text : {"{x#ml:2000000000#fl:*}", "{x#ml:-2147483648#fl:*}", "{x#99999999999#fl:*}"}) {
        SCOPED_TRACE(text);
        const QString rendered = DS(QString::fromLatin1(text), 0, true).Evaluate(nullptr);
        EXPECT_EQ(rendered.size(), ExpressionModifiers::kMaxElementLength);
        EXPECT_TRUE(rendered.contains(QLatin1Char('x')));
    }
    // a length alone only cuts, so a large one changes nothing
    EXPECT_EQ(DS(QStringLiteral("{x#ml:-2147483648}"), 0, true).Evaluate(nullptr), QStringLiteral("x"));
}

// Eight nested levels of "x" to ten "x" would build 10^8 characters from this 169-character
// text; every level stops at the element cap instead.
TEST(ExpressionModifiers, NestedReplacementsStopAtTheElementCap)
{
    const QString bomb =
        QString(8, QLatin1Char('{')) + QLatin1Char('x') + QStringLiteral("#rp:x#rw:xxxxxxxxxx}").repeated(8);
    ASSERT_EQ(bomb.size(), 169);
    const DS expression(bomb, 0, true);
    ASSERT_EQ(expression.GetFlags() & DS::kDiagnosticFlags, 0u);
    const QString rendered = expression.Evaluate(nullptr);
    EXPECT_LE(rendered.size(), ExpressionModifiers::kMaxElementLength);
    EXPECT_GT(rendered.size(), ExpressionModifiers::kMaxElementLength - 10); // it went up to the cap
    EXPECT_EQ(rendered.count(QLatin1Char('x')), rendered.size());

    // A replacement that does not lengthen the text is made whatever the length.
    const QString longText = QString(100000, QLatin1Char('a'));
    const QString same =
        DS(QLatin1Char('{') + longText + QStringLiteral("#rp:a#b}"), 0, true).Evaluate(nullptr);
    EXPECT_EQ(same, QString(100000, QLatin1Char('b')));
}

TEST(ExpressionModifiers, ARenderNeverExceedsTheRenderCap)
{
    const qsizetype cap = DS::kMaxRenderedLength;
    // Twenty elements at the element cap would make 1.3 million characters; so would nested
    // replacement bombs side by side.
    const QString fills = QStringLiteral("{x#ml:65535#fl:*}").repeated(20);
    const QString bombs = (QString(3, QLatin1Char('{')) + QStringLiteral("xxxxxxxxxxxxxxx") +
                           QStringLiteral("#rp:x#rw:xxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxxx}").repeated(3))
                              .repeated(24);
    // Filled with a character outside the BMP, the cut must not fall inside a surrogate pair.
    const QString pairs = QStringLiteral("{x#ml:65535#fl:\U0001F600}").repeated(20);
    for (const QString &text : {fills, bombs, pairs}) {
        SCOPED_TRACE(text.left(40).toStdString());
        const QString rendered = DS(text, 0, true).Evaluate(nullptr);
        EXPECT_LE(rendered.size(), cap);
        EXPECT_GT(rendered.size(), cap - 2);
        EXPECT_FALSE(hasLoneSurrogate(rendered));
    }
    // The expression's own text is never cut, however long.
    const QString literal = QStringLiteral("{a}") + QString(cap + 10, QLatin1Char('b'));
    EXPECT_EQ(DS(literal, 0, true).Evaluate(nullptr).size(), cap + 11);
}

// Characters outside the Basic Multilingual Plane take two UTF-16 units; the modifiers count,
// cut, compare and fill whole characters (code points), so no result holds half of one. A
// combining mark counts as a character of its own.
TEST(ExpressionModifiers, CountWholeCharacters)
{
    const ModifierCase cases[] = {
        // length
        {"{😀x#ml:1}", "😀"},
        {"{😀x#ml:-1}", "x"},
        {"{x😀#ml:-1}", "😀"},
        {"{a😀b#ml:2}", "a😀"},
        {"{a😀b#ml:-2}", "😀b"},
        {"{𝄞𝄞#ml:1}", "𝄞"},
        {"{𝄞𝄞#ml:-1}", "𝄞"},
        {"{e\u0301😀x#ml:3}", "e\u0301😀"},
        {"{e\u0301😀#ml:-2}", "\u0301😀"},
        // cuts
        {"{😀x#tl:1}", "x"},
        {"{x😀#tr:1}", "x"},
        {"{a😀b#tl:2}", "b"},
        {"{a😀b#tr:2}", "a"},
        {"{𝄞𝄞#tl:1}", "𝄞"},
        {"{𝄞𝄞#tr:1}", "𝄞"},
        {"{😀e\u0301#tr:1}", "😀e"},
        {"{😀x#tl:1#tr:1}", ""},
        // fill, counted in characters, with a fill character of either width
        {"{😀x#ml:4#fl:*}", "😀x**"},
        {"{😀#ml:-3#fl:-}", "--😀"},
        {"{x#ml:3#fl:😀}", "x😀😀"},
        {"{x#ml:-3#fl:𝄞}", "𝄞𝄞x"},
        {"{a😀#ml:-4#fl:😀}", "😀😀a😀"},
        {"{+#ml:2#fl:𝄞}", "𝄞𝄞"},
        // trimming compares whole characters: 😁 shares its first unit with 😀
        {"{😀a😀#tc:😀}", "a"},
        {"{😁a😀#tc:😀}", "😁a"},
        {"{𝄞 a 𝄞#tc:𝄞 }", "a"},
        // replacements
        {"{a😀b😀#rp:😀#𝄞}", "a𝄞b𝄞"},
        {"{😀😁#rp:😁#x}", "😀x"},
        // acronyms: a letter outside the BMP is a letter
        {"{𝐀bc d#ac:ns}", "𝐀d"},
        {"{😀bc 𝐀d#ac:dt}", "b.𝐀"},
    };
    for (const ModifierCase &c : cases) {
        SCOPED_TRACE(c.expression);
        const DS expression(QString::fromUtf8(c.expression), 0, true);
        EXPECT_EQ(expression.GetFlags() & DS::kDiagnosticFlags, 0u);
        const QString rendered = expression.Evaluate(nullptr);
        EXPECT_EQ(rendered, QString::fromUtf8(c.expected));
        EXPECT_FALSE(hasLoneSurrogate(rendered));
    }

    // Half a pair in a find text (a damaged preset) matches no whole character.
    const QString halfFind = QStringLiteral("{😀😁#rp:") + QChar(0xDE01) + QStringLiteral("#x}");
    EXPECT_EQ(DS(halfFind, 0, true).Evaluate(nullptr), QStringLiteral("😀😁"));
    const QString halfTrim = QStringLiteral("{😁a😀#tc:") + QChar(0xD83D) + QStringLiteral("}");
    EXPECT_EQ(DS(halfTrim, 0, true).Evaluate(nullptr), QStringLiteral("😁a😀"));
}

TEST(ExpressionText, ReplaceTextAndFoldedComparison)
{
    QString out;
    EXPECT_FALSE(ReplaceText(out, u"Hello", u"h", u"y", true));
    EXPECT_EQ(out, QStringLiteral("Hello"));
    EXPECT_TRUE(ReplaceText(out, u"Hello", u"h", u"y", false));
    EXPECT_EQ(out, QStringLiteral("yello"));
    EXPECT_FALSE(ReplaceText(out, u"Hello", u"", u"y", false));
    EXPECT_EQ(out, QStringLiteral("Hello"));
    out = QStringLiteral("abab");
    EXPECT_TRUE(ReplaceText(out, out, u"b", u"", true)); // the input may be the output
    EXPECT_EQ(out, QStringLiteral("aa"));

    EXPECT_TRUE(Misc::FoldedMatchAt(u"Hello World", 6, u"WORLD"));
    EXPECT_FALSE(Misc::FoldedMatchAt(u"Hello World", 5, u"WORLD"));
    EXPECT_FALSE(Misc::FoldedMatchAt(u"Hello", 3, u"lo!"));
    EXPECT_FALSE(Misc::FoldedMatchAt(u"Hello", 9, u"x"));

    EXPECT_EQ(MakeAcronym(u"Hello Good Bye", 0), QStringLiteral("Hello Good Bye"));
    EXPECT_EQ(MakeAcronym(u"Hello Good Bye", 6), QStringLiteral("Hello Good Bye"));
}

// Finding separators for the path rules and the editor: an escaped one does not count.
TEST(ExpressionText, FindOneOfSkipsEscapedCharacters)
{
    struct Case {
        const char16_t *text;
        qsizetype start;
        qsizetype forward;
        qsizetype backward;
    };
    const Case cases[] = {
        {u"a\\b/c", 0, 1, 3},
        {u"a~\\b/c", 0, 4, 4}, // the escaped backslash is skipped both ways
        {u"a~\\b~/c", 0, -1, -1},
        {u"a\\b/c", 2, 3, 1}, // from position 2: forward finds "/", backward the backslash
        {u"", 0, -1, -1},
        {u"/", 0, 0, 0},
    };
    for (const Case &c : cases) {
        const QString text = QString::fromUtf16(c.text);
        SCOPED_TRACE(text.toStdString());
        EXPECT_EQ(Misc::FindOneOf(text, u"\\/", c.start, QLatin1Char('~')), c.forward);
        EXPECT_EQ(Misc::ReverseFindOneOf(text, u"\\/", c.start == 0 ? -1 : c.start, QLatin1Char('~')),
                  c.backward);
    }
    EXPECT_EQ(Misc::ReverseFindOneOf(u"a~/b", u"/"), 2); // no escape character: every one counts
}

} // namespace
