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
        EXPECT_EQ(rendered.size(), ExpressionModifiers::kMaxFilledLength);
        EXPECT_TRUE(rendered.contains(QLatin1Char('x')));
    }
    // a length alone only cuts, so a large one changes nothing
    EXPECT_EQ(DS(QStringLiteral("{x#ml:-2147483648}"), 0, true).Evaluate(nullptr), QStringLiteral("x"));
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

    EXPECT_EQ(CompareFoldedAt(u"Hello World", u"WORLD", 6), 11);
    EXPECT_EQ(CompareFoldedAt(u"Hello World", u"WORLD", 5), 0);
    EXPECT_EQ(CompareFoldedAt(u"Hello", u"lo!", 3), 0);
    EXPECT_EQ(CompareFoldedAt(u"Hello", u"x", 9), 0);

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
