/*
 * Checks how CMediaDynamicString compiles expression text in render or parse mode: which flags it
 * sets, what tree it builds (as printed by dumpTree), and what malformed text renders to. Further
 * tests cover the source spans of nodes and writing nodes back to text that compiles to the same
 * node. Others cover collecting attributes, parsing one element at a time at a given position,
 * keeping flags across SetExpression and copying, and EscapeChars. Most tests run a table of cases
 * through one loop, with SCOPED_TRACE naming the failing source text.
 */
#include "expressions/MediaDynamicString.h"

#include "TreeDump.h"
#include "fields/Fields.h"

#include <QList>
#include <QString>

#include <gtest/gtest.h>

#include <utility>

namespace {

using DS = CMediaDynamicString;

// Named values for the constructor's third argument, so each table row shows its mode.
constexpr bool Render = true;
constexpr bool Parse = false;

// Short aliases keep the flag sums in the tables on one line; flags are compared through
// flagNames, so a mismatch prints names instead of a bare number.
constexpr uint32_t R = DS::DSF_RENDER;
constexpr uint32_t P = DS::DSF_PARSER;
constexpr uint32_t CONST = DS::DSF_CONSTANT;
constexpr uint32_t BADATTR = DS::DSF_BADATTRIBUTE;
constexpr uint32_t BADPARAM = DS::DSF_BADPARAMETER;
constexpr uint32_t BADKEY = DS::DSF_BADKEYWORD;
constexpr uint32_t BADNUM = DS::DSF_BADNUMBER;
constexpr uint32_t BADGROUP = DS::DSF_BADGROUP;
constexpr uint32_t AFTERSTATIC = DS::DSF_CASEAFTERSTATIC;

// The attribute is the constructor's second argument: "<self>" compiles differently with 2, and
// "<title>" with 8 also sets DSF_PATH. The tree is the expected dumpTree text.
struct CompileCase {
    const char *text;
    bool render;
    uint8_t attribute;
    uint32_t flags;
    const char *tree;
};

TEST(ExpressionCompile, TreesAndFlags)
{
    // Rows show that a leading "~" turns the rest into one constant. They show that an unknown or
    // unclosed attribute or group stays literal with its BAD flag set. They also show that group
    // modifiers after "#" take keywords or positional places, with numbers clamped to int range,
    // as "99999999999" becomes ml=2147483647.
    const CompileCase cases[] = {
        {"", Render, 0, DS::DSF_EMPTY | R, "E"},
        {"~<artist>{x}~y", Render, 0, CONST | R, "'<artist>{x}~y'"},
        {"~", Render, 0, CONST | R, "''"},
        {"~{x~}", Render, 0, CONST | R, "'{x~}'"},
        {"~a", Parse, 0, CONST | P, "'a'[END]"},
        {"~{x~}", Parse, 0, CONST | P, "'{x}'[END]"},
        {"a#b|c}", Render, 0, CONST | R, "'a#b|c}'"},
        {"a~", Render, 0, CONST | R, "'a~'"},
        // names: exact keywords, trimmed, escapes removed
        {"<Artist>", Render, 0, BADATTR | CONST | R, "'<Artist>'"},
        {"<nosuch>", Render, 0, BADATTR | CONST | R, "'<nosuch>'"},
        {"<>", Render, 0, BADATTR | CONST | R, "'<>'"},
        {"<artist|nosuch>", Render, 0, BADATTR | R, "seq[<3>]"},
        {"< artist >", Render, 0, R, "seq[<3>]"},
        {"<art~ist>", Render, 0, R, "seq[<3>]"},
        {"<self>", Render, 2, R, "seq[<123>]"},
        {"<artist", Render, 0, BADATTR | CONST | R, "'<artist'"},
        {"<artist#4", Render, 0, BADATTR | CONST | R, "'<artist#4'"},
        {"<artist#>", Render, 0, R, "seq[<3>]"},
        {"<artist#40#up>", Render, 0, R, "seq[<3 ml=40 cs=3>]"},
        // groups
        {"{abc", Render, 0, BADGROUP | CONST | R, "'{abc'"},
        {"{{{", Render, 0, BADGROUP | CONST | R, "'{{{'"},
        {"{abc <title>", Render, 0, BADGROUP | R, "seq['{abc ' <2>]"},
        {"{x#4", Render, 0, BADGROUP | CONST | R, "'{x#4'"},
        {"{a~|b}", Render, 0, R, "seq[{ 'a|b'}]"},
        {"{a#ml:2}x}", Render, 0, R, "seq[{ 'a' ml=2} 'x}']"},
        {"{abc|<artist>}", Render, 0, AFTERSTATIC | R, "seq[{ 'abc' | seq[<3>]}]"},
        {"{<artist>|}", Render, 0, R, "seq[{ seq[<3>] | ''}]"},
        {"{|x}", Render, 0, AFTERSTATIC | R, "seq[{ '' | 'x'}]"},
        {"{^<album>}", Render, 0, R, "seq[{^ seq[<4>]}]"},
        {"{?x}", Render, 0, R, "seq[{ '?x'}]"},
        {"{+#3#fl:-}", Render, 0, R, "seq[{+ '' ml=3 fl='-'}]"},
        {"{a{b{<artist>}c}d}", Render, 0, R, "seq[{ seq['a' { seq['b' { seq[<3>]} 'c']} 'd']}]"},
        // "#" ends a case; "<track>" is then a length that reads as 0
        {"{Track #<track>}", Render, 0, BADNUM | R, "seq[{ 'Track '}]"},
        // modifiers
        {"{Hello#rp:h#y#rp:o#ow}", Render, 0, R, "seq[{ 'Hello' rp('h','y') rp('o','ow')}]"},
        {"{Hello#ml:}", Render, 0, R, "seq[{ 'Hello'}]"},
        {"{Hello#xx:3}", Render, 0, BADPARAM | BADNUM | R, "seq[{ 'Hello'}]"},
        {"{x#1#lw#1#1#a#ns#0#a#b#tb#*#z}", Render, 0, BADPARAM | R,
         "seq[{ 'x' ml=1 cs=1 ac=1 tl=1 tr=1 tc='a' nf='0' rp('a','b') fl='*'}]"},
        {"{x#rw:y}", Render, 0, DS::DSF_RWWITHOUTRP | R, "seq[{ 'x'}]"},
        {"{x#rp:#y}", Render, 0, DS::DSF_RWWITHOUTRP | R, "seq[{ 'x'}]"},
        {"<artist#rp:a#rw:b#rw:c>", Render, 0, R, "seq[<3 rp('a','c')>]"},
        {"{x#cs:zz}", Render, 0, BADKEY | R, "seq[{ 'x'}]"},
        {"{x#cs:up#cs:zz}", Render, 0, BADKEY | R, "seq[{ 'x'}]"},
        {"{x#ac:zz}", Render, 0, BADKEY | R, "seq[{ 'x'}]"},
        {"{x#ac:DT}", Render, 0, R, "seq[{ 'x' ac=3}]"},
        {"{x#tl:0}", Render, 0, BADNUM | R, "seq[{ 'x'}]"},
        {"{x#tl:70000}", Render, 0, BADNUM | R, "seq[{ 'x'}]"},
        {"{x#tl:65534#tr:65535}", Render, 0, BADNUM | R, "seq[{ 'x' tl=65534}]"},
        {"{x#ML:3#cs: UP }", Render, 0, R, "seq[{ 'x' ml=3 cs=3}]"},
        {"{x#ml: +7abc}", Render, 0, R, "seq[{ 'x' ml=7}]"},
        {"{x#-5}", Render, 0, R, "seq[{ 'x' ml=-5}]"},
        {"{x#99999999999}", Render, 0, R, "seq[{ 'x' ml=2147483647}]"},
        {"{x#-99999999999}", Render, 0, R, "seq[{ 'x' ml=-2147483648}]"},
        {"{x#fl:ab}", Render, 0, R, "seq[{ 'x' fl='a'}]"},
        {"{x#tb:zz}", Render, 0, R, "seq[{ 'x'}]"},
        // after cs the next place is tl: "ST" reads as the number 0
        {"{x#cs:lw#ST}", Render, 0, BADNUM | R, "seq[{ 'x' cs=1}]"},
        // group modifiers end only at "#" and "}": "|z" belongs to the keyword
        {"{x|y#cs:up|z}", Render, 0, BADKEY | AFTERSTATIC | R, "seq[{ 'x' | 'y'}]"},
        // the program's own expressions
        {"{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}", Render, 0, R,
         "seq[{ seq[{ seq[<25,3 ml=40> ' - ']} { seq[<1 ml=4 nf='00'> ' - ']} <2 ml=60>] | seq[<8>] cs=2}]"},
        {"{{<track>.}{ <artist> - }<title>|<fn>}", Render, 0, R,
         "seq[{ seq[{ seq[<1> '.']} { seq[' ' <3> ' - ']} <2>] | seq[<8>]}]"},
        {"<title>", Render, 8, DS::DSF_PATH | R, "seq[<2>]"},
        // parse mode
        {"<artist><title>", Parse, 0, DS::DSF_NODELIMITER | P, "seq[<3> <2> END]"},
        {"*<title>", Parse, 0, DS::DSF_NODELIMITER | P, "seq[<0> <2> END]"},
        {"**", Parse, 0, DS::DSF_NODELIMITER | P, "seq[<0> <0> END]"},
        {"<artist#cs:up> x", Parse, 0, DS::DSF_PARSERPARAMETERS | P, "seq[<3> ' x' END]"},
        {"<artist|band>", Parse, 0, DS::DSF_PARSERSWITCH | P, "seq[<3,25> END]"},
        {"<fn>", Parse, 0, DS::DSF_PARSERREADONLY | P, "seq[<8> END]"},
        {"{#}", Parse, 0, P, "seq[{ seq[W:#]} END]"},
        {"{^x}", Parse, 0, P, "seq[{ '^x'} END]"},
        {"{?<title>}", Parse, 0, P, "seq[{? seq[<2>]} END]"},
        {"{!<title>|x}", Parse, 0, P, "seq[{! seq[<2>] | 'x'} END]"},
        {"a:Ab:x", Parse, 0, P, "seq['a' W:A 'b:x' END]"},
        {"#$()_", Parse, 0, P, "seq[W:# W:$ W:( W:) W:_ END]"},
        {"{x#y}", Parse, 0, P, "seq[{ seq['x' W:# 'y']} END]"},
        {"<artist>- {{?#}<track>-}<title>", Parse, 0, P,
         "seq[<3> '- ' { seq[{? seq[W:#]} <1> '-']} <2> END]"},
    };
    // All cases share one test, so the trace is what tells which text failed.
    for (const CompileCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Each case compiles a fresh object, so no flags carry over from the previous row.
        const DS expression(QString::fromUtf8(c.text), c.attribute, c.render);
        // Flags and tree are checked separately with EXPECT, so one case can report both
        // mismatches.
        EXPECT_EQ(flagNames(expression.GetFlags()), flagNames(c.flags));
        EXPECT_EQ(dumpTree(expression.GetRoot()), QString::fromUtf8(c.tree));
    }
}

// Only diagnostic bits are expected here; mode bits such as R or CONST are masked off before
// comparing.
struct LiteralCase {
    const char *text;
    uint32_t diagnostics;
    const char *rendered; // without a file every attribute is missing
};

// Malformed pieces must render as their own text, while well-formed groups around bad modifiers
// still render. For example, "{x#cs:bogus}" gives "x" with BADKEY set.
TEST(ExpressionCompile, MalformedTextStaysLiteral)
{
    const LiteralCase cases[] = {
        {"<artist", BADATTR, "<artist"},
        {"<title#5", BADATTR, "<title#5"},
        {"<TITLE> and <nosuch|>", BADATTR, "<TITLE> and <nosuch|>"},
        {"<>", BADATTR, "<>"},
        {"<|>", BADATTR, "<|>"},
        {"{abc", BADGROUP, "{abc"},
        {"{x#5", BADGROUP, "{x#5"},
        {"{a|b", BADGROUP | AFTERSTATIC, "{a|b"}, // bits found in the failed attempt stay
        {"{{x}", BADGROUP, "{x"},
        {"{x~}", BADGROUP, "{x}"},
        {"<Artist> - {<title>", BADATTR | BADGROUP, "<Artist> - {"},
        {"a}b|c#d", 0, "a}b|c#d"},
        {"{x#cs:bogus}", BADKEY, "x"},
        {"{x#rw:a}", DS::DSF_RWWITHOUTRP, "x"},
        {"{x#ml:0}", BADNUM, "x"},
        {"{x#zz:1}", BADPARAM | BADNUM, "x"},
        // tl 3 leaves nothing, and the fill "1" makes up the length 1
        {"{x#1#2#3#4#5#6#7#8#9#10#11#12}", BADKEY | BADPARAM, "1"},
    };
    for (const LiteralCase &c : cases) {
        SCOPED_TRACE(c.text);
        // Every case compiles in render mode with attribute 0.
        const DS expression(QString::fromUtf8(c.text), 0, Render);
        // Masking with kDiagnosticFlags keeps the comparison to the bits listed in each row.
        EXPECT_EQ(flagNames(expression.GetFlags() & DS::kDiagnosticFlags), flagNames(c.diagnostics));
        // Evaluate gets no file, so any attribute yields nothing and only literal text shows.
        EXPECT_EQ(expression.Evaluate(nullptr), QString::fromUtf8(c.rendered));
    }
}

TEST(ExpressionCompile, SpansCoverTheSourceOfEachNode)
{
    // The text has 19 characters. Indices 0 to 3 are "a~<b", 4 to 11 are "<artist>", 12 and 13 are
    // "cd", and 14 to 18 are "{x|y}".
    const DS expression(QStringLiteral("a~<b<artist>cd{x|y}"), 0, Render);
    const DS::SUBSTITUTE &root = expression.GetRoot();
    // Spans are half-open pairs, start included and end excluded, as the root's (0, 19) shows.
    auto span = [](const DS::SUBSTITUTE &n) { return std::pair(n.spanStart, n.spanEnd); };
    ASSERT_EQ(root.children.size(), 4u);
    EXPECT_EQ(span(root), std::pair(0, 19));
    // The literal's text drops the "~", but its span still counts it, so it ends at 4 rather than
    // 3.
    EXPECT_EQ(span(*root.children[0]), std::pair(0, 4));   // 'a<b', escape included
    EXPECT_EQ(span(*root.children[1]), std::pair(4, 12));  // <artist>
    EXPECT_EQ(span(*root.children[2]), std::pair(12, 14)); // 'cd'
    EXPECT_EQ(span(*root.children[3]), std::pair(14, 19)); // the group
    // The group's two cases cover only "x" at 15 and "y" at 17; the braces and "|" belong to no
    // child.
    EXPECT_EQ(span(*root.children[3]->children[0]), std::pair(15, 16));
    EXPECT_EQ(span(*root.children[3]->children[1]), std::pair(17, 18));
}

// The written form is what NodeToText returns for the first child of the compiled root.
struct WriteBackCase {
    bool render;
    const char *text; // one attribute or group element
    const char *written;
};

// Writing a node back gives text that compiles to the same node; the written form follows the
// canonical order and leaves out keywords wherever the positional form reads the same.
TEST(ExpressionCompile, NodeToTextWritesNodesBack)
{
    const WriteBackCase cases[] = {
        {Render, "<artist>", "<artist>"},
        {Render, "<band|artist#40>", "<band|artist#40>"},
        {Render, "<self#cs:up>", "<self#cs:up>"},
        {Render, "<track#4#nf:00>", "<track#4#nf:00>"},
        {Render, "<track#nf:00#4>", "<track#nf:00#4>"}, // the 4 is a find text here
        {Render, "<title#5#up>", "<title#5#up>"},
        {Render, "<title#fl:*#rp:a#rw:b#nf:0#tc:-#tr:2#tl:1#ac:dt#cs:up#ml:5>",
         "<title#5#up#ac:dt#tl:1#2#-#nf:0#a#b#fl:*>"},
        {Render, "{x#ml:-3}", "{x#-3}"},
        {Render, "{Hello#rp:h#y#rp:o#ow}", "{Hello#rp:h#y#rp:o#ow}"},
        {Render, "{x#rp:a#rw:ml:5}", "{x#rp:a#rw:ml:5}"}, // positional "ml:5" would read as ml
        {Render, "{x#tl:1#2#12:30}", "{x#tl:1#2#tc:12:30}"},
        {Render, "{x#fl:~#}", "{x#fl:~#}"},
        {Render, "{x#rp:~<~>~{~}~#~~#|}", "{x#rp:~<~>~{~}~#~~#|}"},
        {Render, "{a~|b|<artist>}", "{a~|b|<artist>}"},
        {Render, "{~+x|<artist>}", "{~+x|<artist>}"},
        {Render, "{~^x|<artist>}", "{~^x|<artist>}"},
        {Render, "{+<artist>#3#fl:-}", "{+<artist>#3#fl:-}"},
        {Render, "{^<album> - |x#cs:up}", "{^<album> - |x#cs:up}"},
        {Render, "{<artist>~#1|~}x}", "{<artist>~#1|~}x}"},
        {Render, "{a<nosuch>b|<title>}", "{a~<nosuch~>b|<title>}"},
        {Render, "{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}",
         "{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}"},
        {Parse, "{?<title>}", "{?<title>}"},
        {Parse, "{!x|<title>}", "{!x|<title>}"},
        {Parse, "{~?x|<title>}", "{~?x|<title>}"},
        {Parse, "{a~:A~#|<title>}", "{a~:A~#|<title>}"},
        {Parse, "*", "*"},
        {Parse, "<artist#cs:up>", "<artist>"},
    };
    // Each case is a round trip. It compiles, writes the first node back, compiles that text again
    // and compares the two nodes.
    for (const WriteBackCase &c : cases) {
        SCOPED_TRACE(c.text);
        const DS first(QString::fromUtf8(c.text), 0, c.render);
        const DS::SUBSTITUTE &root = first.GetRoot();
        // ASSERT, not EXPECT, since indexing children below needs a sequence with at least one
        // child.
        ASSERT_EQ(root.kind, DS::SK_SEQUENCE);
        ASSERT_FALSE(root.children.empty());
        const QString written = first.NodeToText(*root.children[0]);
        EXPECT_EQ(written, QString::fromUtf8(c.written));

        const DS second(written, 0, c.render);
        ASSERT_EQ(second.GetRoot().kind, DS::SK_SEQUENCE);
        ASSERT_FALSE(second.GetRoot().children.empty());
        // The recompiled node must dump the same as the first, so a written form that reads back
        // differently fails even when the text looks right.
        EXPECT_EQ(dumpTree(*second.GetRoot().children[0], true), dumpTree(*root.children[0], true));
        // Recompiling may drop diagnostics but not add any. For example, "{a<nosuch>b|<title>}"
        // writes the unknown name escaped as "~<nosuch~>", which the second compile reads as plain
        // text.
        EXPECT_EQ(second.GetFlags() & DS::kDiagnosticFlags & ~first.GetFlags(), 0u)
            << flagNames(second.GetFlags()).toStdString();
    }
}

TEST(ExpressionCompile, CollectAttributesInOrderOfUse)
{
    // FieldAlbum is the attribute "<self>" stands for here; the expected list shows it as 4.
    const DS expression(QStringLiteral("{<title>|<fn>}<artist|self><title>{<timenow>}"), FieldAlbum, Render);
    QList<uint8_t> all;
    // With true, every attribute is appended in order of first use, including file name 8 and the
    // clock 101. The second "<title>" adds nothing.
    expression.CollectAttributes(all, true);
    EXPECT_EQ(all, QList<uint8_t>({2, 8, 3, 4, 101}));
    // The list is filled in place and an entry already present is not added again. So the seeded 3
    // stays first, "<artist>" adds nothing, and with false the 8 and 101 are left out.
    QList<uint8_t> stored{3};
    expression.CollectAttributes(stored, false);
    EXPECT_EQ(stored, QList<uint8_t>({3, 2, 4})); // no file name, no clock; 3 is not repeated

    QList<uint8_t> pattern;
    // In parse mode with attribute 0, "*" and "<self>" add no entry.
    DS(QStringLiteral("*<artist> - <self>"), 0, Parse).CollectAttributes(pattern, true);
    EXPECT_EQ(pattern, QList<uint8_t>({3})); // neither "*" nor a self that stands for nothing
}

TEST(ExpressionCompile, EditorChecksOneElementAtATime)
{
    // The scratch object is compiled from empty text and is used only for its element parsers,
    // whose failures set flags on it.
    DS scratch(QString(), 2, Render);
    const QString text = QStringLiteral("ab{<title>#cs:up}cd<nosuch>");
    qsizetype position = 2;
    DS::SUBSTITUTE node;
    // ParseGroup starts at the "{" at index 2 and moves the position past the closing "}" at 16,
    // giving 17.
    ASSERT_TRUE(scratch.ParseGroup(text, position, node));
    EXPECT_EQ(position, 17);
    EXPECT_EQ(dumpTree(node), QStringLiteral("{ seq[<2>] cs=3}"));
    EXPECT_EQ(scratch.NodeToText(node), QStringLiteral("{<title>#cs:up}"));

    position = 19;
    // Index 19 is the "<" of "<nosuch>"; the unknown name fails and raises DSF_BADATTRIBUTE on the
    // scratch object.
    EXPECT_FALSE(scratch.ParseAttributeElement(text, position, node));
    EXPECT_TRUE(scratch.GetFlags() & DS::DSF_BADATTRIBUTE);
    position = 3;
    // From the "<" at 3, "<title>" is parsed and the position ends just past its ">" at 9.
    EXPECT_TRUE(scratch.ParseAttributeElement(text, position, node));
    EXPECT_EQ(position, 10);
    position = 0;
    // A group with no closing brace fails and sets DSF_BADGROUP.
    EXPECT_FALSE(scratch.ParseGroup(QStringLiteral("{<title>"), position, node));
    EXPECT_TRUE(scratch.GetFlags() & DS::DSF_BADGROUP);
}

TEST(ExpressionCompile, RecompilingTheSameTextKeepsTheMissingFlag)
{
    DS expression(QStringLiteral("<title>"), 0, Render);
    // Without a file the attribute is missing, so nothing renders and DSF_MISSING is set.
    EXPECT_EQ(expression.Evaluate(nullptr), QString());
    ASSERT_TRUE(expression.GetFlags() & DS::DSF_MISSING);
    // Recompiling the same text, attribute and mode keeps DSF_MISSING from the earlier evaluation.
    expression.SetExpression(QStringLiteral("<title>"), 0, Render);
    EXPECT_TRUE(expression.GetFlags() & DS::DSF_MISSING);
    // A different attribute clears it.
    expression.SetExpression(QStringLiteral("<title>"), 2, Render);
    EXPECT_FALSE(expression.GetFlags() & DS::DSF_MISSING);
    expression.Evaluate(nullptr);
    // After another evaluation, switching to parse mode leaves only the mode flag P.
    expression.SetExpression(QStringLiteral("<title>"), 2, Parse);
    EXPECT_EQ(expression.GetFlags(), P);

    DS copy;
    // Assignment must carry over the flags, the tree and the source text together.
    copy = expression;
    EXPECT_EQ(copy.GetFlags(), expression.GetFlags());
    EXPECT_EQ(dumpTree(copy.GetRoot(), true), dumpTree(expression.GetRoot(), true));
    EXPECT_EQ(copy.GetSource(), expression.GetSource());
}

TEST(ExpressionText, EscapeCharsEscapesEveryCharacterOfTheSet)
{
    QString text = QStringLiteral("a<b>#~");
    // The return value counts escaped characters. Here "<", ">", "#" and "~" give 4, while "a" and
    // "b" are outside the set and stay as they are.
    EXPECT_EQ(EscapeChars(text, u"<>{}#~", QChar(u'~')), 4);
    // The escape character is in the set itself, so the "~" comes out doubled.
    EXPECT_EQ(text, QStringLiteral("a~<b~>~#~~"));
}

} // namespace
