/*
 * Table-driven checks of the text helpers the web lookup applies to fetched pages and queries:
 * HTML reference decoding, word capitalization, lyrics query cleaning and bracket removal. Each
 * case names what it proves. The decoding cases go through both DecodeHtmlText and
 * WebFinder::DecodeWebText, which must agree on every one.
 */
#include "web/WebText.h"

#include <gtest/gtest.h>

using namespace TagFromWeb;

TEST(WebText, DecodesReferencesOnceAndKeepsUnicode)
{
    struct Case {
        const char *name;
        const char *input;
        const char *expected;
    };
    // References that would give no valid character are kept as written: zero, a surrogate, a
    // number past the code point range, or a missing semicolon. Decoding is a single pass, so
    // &amp;#39; becomes &#39; and not an apostrophe. References in the windows-1252 range are read
    // as those characters, so &#150; gives a dash that then folds to '-' like the literal dashes.
    const Case cases[] = {
        {"numeric reference", "Caf&#233;", "Café"},
        {"named entity in capitals", "Rock &AMP; Roll", "Rock & Roll"},
        {"all named entities", "&lt;&gt;&amp;&quot;&apos;&nbsp;", "<>&\"' "},
        {"reference to zero stays", "a&#0;b", "a&#0;b"},
        {"escaped ampersand decoded once", "&amp;#39;", "&#39;"},
        {"reference above 255", "&#26481;&#20140;", "東京"},
        {"windows-1252 range", "&#150;&#133;", "-…"},
        {"surrogate reference stays", "&#55296;", "&#55296;"},
        {"past the last code point stays", "&#99999999999999999999;", "&#99999999999999999999;"},
        {"unterminated reference stays", "&#65", "&#65"},
        {"dashes fold", "a\u2013b\u2014c", "a-b-c"},
        {"quotes fold", "\u2018x\u2019 \u201Cy\u201D", "'x' 'y'"},
        {"ellipsis kept", "Wait…", "Wait…"},
        {"UTF-8 characters kept whole", "Björk 東京", "Björk 東京"},
        {"a lone ampersand", "R & B", "R & B"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        QString html = QString::fromUtf8(c.input);
        DecodeHtmlText(html);
        EXPECT_EQ(html, QString::fromUtf8(c.expected));
        QString web = QString::fromUtf8(c.input);
        WebFinder::DecodeWebText(web);
        EXPECT_EQ(web, QString::fromUtf8(c.expected));
    }
}

TEST(WebText, CapitalizesWordsAndRomanNumerals)
{
    struct Case {
        const char *input;
        const char *expected;
        bool changed;
    };
    // The return value says whether anything changed, so text that is already capitalized, or
    // empty, gives false. Letters after the first of a word are lowered, as in WORLD, and an
    // apostrophe does not start a new word. A word of Roman numerals, even joined by a hyphen, is
    // put in capitals.
    const Case cases[] = {
        {"hard rock", "Hard Rock", true},
        {"80s pop", "80s Pop", true},
        {"rock'n'roll iv", "Rock'n'roll IV", true},
        {"WORLD WAR ii", "World War II", true},
        {"vivid xii-x", "Vivid XII-X", true},
        {"björk ÉTÉ", "Björk Été", true},
        {"東京 pop", "東京 Pop", true},
        {"Already Fine", "Already Fine", false},
        {"", "", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        QString text = QString::fromUtf8(c.input);
        EXPECT_EQ(CapitalizeWords(text), c.changed);
        EXPECT_EQ(text, QString::fromUtf8(c.expected));
    }
}

TEST(WebText, CleansLyricsQueries)
{
    struct Case {
        const char *input;
        const char *expected;
    };
    // Each bracketed part is cut but the spaces around it stay, so 'Song Title (Live) [Remix]'
    // ends in two spaces. An opening bracket pairs with the first closing one: in 'a (b (c) d) e'
    // the part '(b (c)' goes and the left-over ')' becomes a space, as does an unclosed '('.
    // Slashes, hyphens, dots and dashes become spaces, while apostrophes and accented letters
    // stay.
    const Case cases[] = {
        {"Song Title (Live) [Remix]", "Song Title  "},
        {"AC/DC - T.N.T.", "AC DC   T N T "},
        {"a (b (c) d) e", "a  d  e"},
        {"Don't {x} Stop", "Don't  Stop"},
        {"Sigur Rós – Hoppípolla", "Sigur Rós   Hoppípolla"},
        {"unclosed (bracket", "unclosed  bracket"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(WebFinder::CleanLyricsQuery(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

TEST(WebText, RemoveBracketedCutsOnlyAClosedPart)
{
    // A ')' that comes before the '(' makes no closed part, so nothing is cut and false comes
    // back.
    QString text = QStringLiteral("x ) (y");
    EXPECT_FALSE(WebFinder::RemoveBracketed(text, u'(', u')'));
    EXPECT_EQ(text, QStringLiteral("x ) (y"));
    // Only the first closed part is cut per call, so the later '(d)' stays.
    text = QStringLiteral("a (b) c (d)");
    EXPECT_TRUE(WebFinder::RemoveBracketed(text, u'(', u')'));
    EXPECT_EQ(text, QStringLiteral("a  c (d)"));
}
