/*
 * Fuzzes the expression compiler, renderer and writer with seeded random input. Generator
 * assembles texts from kPieces, mutates the program's own expressions in kSeeds, and fills
 * attribute nodes with random modifiers. exercise compiles each text twice in both render and
 * parse modes. It requires equal flags and trees, renders for a file and for no file within a size
 * cap, and checks that MatchAttribute is deterministic. Then, through expectNodesWriteBack, it
 * requires that every attribute and group node writes back to text that compiles to the same node.
 * The hostile-text tests feed deep nesting and long unclosed runs, and check the nesting limit and
 * that a huge run reports the same flags as a short one.
 */
#include "expressions/ExpressionCompiler.h"
#include "expressions/MediaDynamicString.h"

#include "TempDir.h"
#include "TreeDump.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"

#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <random>

namespace {

using DS = CMediaDynamicString;

// Pieces random expressions are made of: the syntax, names good and bad, modifier keywords and
// values, and letters the case rules treat specially.
const char *const kPieces[] = {
    "<",
    ">",
    "{",
    "}",
    "{+",
    "{^",
    "{?",
    "{!",
    "|",
    "#",
    "~",
    ":",
    "*",
    "$",
    "(",
    ")",
    "_",
    "a",
    " ",
    "title",
    "artist",
    "band",
    "fn",
    "self",
    "track",
    "album",
    "nosuch",
    "Title",
    "ml:",
    "cs:",
    "tt",
    "up",
    "rp:",
    "rw:",
    "fl:",
    "nf:",
    "00",
    "tc:",
    "ac:",
    "dt",
    "tl:",
    "tr:",
    "5",
    "-3",
    "99999999999",
    "2000000000",
    "é",
    "ß",
    "\n",
    "xiv",
    ":A",
    "<title>",
    "<band|artist#40>",
    "{<album>|x}",
};

// These are the expressions from the evaluation tests, plus ones using "{?", replacements and
// fills, used as starting points for mutation.
const char *const kSeeds[] = {
    "{{<band|artist#40> - }{<track#4#nf:00> - }<title#60>|<fn>#cs:tt}",
    "{{<track>.}{ <artist> - }<title>|<fn>}",
    "{{<artist|orgartist|band|lyricist|composer|remix> }<title>|<fn>}",
    "{<band|artist>\n<album>|<band|artist>|\n<album>|\n\n<folder>}",
    "{{<band|artist> - }<album>|<band|artist|title|fn>}.jpg",
    "<artist>- {{?#}<track>-}<title>",
    "{Hello#rp:h#y#rp:o#ow}",
    "{+<album>#ml:3#fl:*}",
    "~<title>{x}",
};

class Generator {
public:
    explicit Generator(uint32_t seed)
        : m_random(seed)
    {}

    // Returns a uniform value from 0 to n - 1, so n must be at least 1.
    int below(int n) { return std::uniform_int_distribution<int>(0, n - 1)(m_random); }

    QString randomText()
    {
        QString text;
        // From 0 to 39 pieces, so the empty text is also exercised.
        const int pieces = below(40);
        for (int i = 0; i < pieces; ++i)
            text += QString::fromUtf8(kPieces[below(int(std::size(kPieces)))]);
        return text;
    }

    QString mutated(QString text)
    {
        // Each of the 1 to 4 steps inserts a piece, removes 1 to 3 characters, copies up to 7
        // characters of the text into itself, or overwrites one character with a syntax character.
        const int steps = 1 + below(4);
        for (int i = 0; i < steps; ++i) {
            // On empty text every edit happens at 0; removing from an empty QString does nothing.
            const int at = text.isEmpty() ? 0 : below(int(text.size()));
            switch (below(4)) {
            case 0:
                text.insert(at, QString::fromUtf8(kPieces[below(int(std::size(kPieces)))]));
                break;
            case 1:
                text.remove(at, 1 + below(3));
                break;
            case 2:
                // The start may equal the size, and then mid gives an empty string, so this step
                // inserts nothing.
                text.insert(at, text.mid(below(int(text.size()) + 1), below(8)));
                break;
            default:
                if (!text.isEmpty())
                    text[at] = QChar(u"<>{}|#~:+^"[below(10)]);
                break;
            }
        }
        return text;
    }

    QString value()
    {
        // Syntax characters make the writer escape them, and the emoji takes two UTF-16 units.
        // Together they test that values survive writing and recompiling.
        static const char16_t *const parts[] = {u"a",  u"Z",  u"<",  u">", u"{",         u"}",
                                                u"#",  u"~",  u"|",  u":", u" ",         u"é",
                                                u"ml", u"rp", u"cs", u"0", u"\U0001F600"};
        QString out;
        const int n = 1 + below(6);
        for (int i = 0; i < n; ++i)
            out += QString::fromUtf16(parts[below(int(std::size(parts)))]);
        return out;
    }

    // An attribute node with random modifiers, as the editor's assistant might build one.
    void randomModifiers(DS::SUBSTITUTE &node)
    {
        // Extremes such as INT_MAX and INT_MIN must still write to text that compiles back to the
        // same number.
        static const int32_t lengths[] = {1, -1, 40, -7, INT_MAX, INT_MIN, 65535};
        if (below(2))
            node.ml = lengths[below(int(std::size(lengths)))];
        node.cs = uint8_t(below(5));
        node.ac = uint8_t(below(6));
        if (below(2))
            node.tl = uint16_t(1 + below(65534));
        if (below(2))
            node.tr = uint16_t(1 + below(65534));
        if (below(2))
            node.tc = value();
        if (below(2))
            node.nf = value();
        for (int pairs = below(3); pairs > 0; --pairs)
            node.replacements.append({value(), below(2) ? value() : QString()});
        if (below(2))
            node.fl = Misc::CharacterAt(value(), 0);
    }

private:
    std::mt19937 m_random;
};

// Every attribute and group node of `expression` written back compiles, alone, to the same node,
// reports no fault that the original text did not, and writes back to the same text again. (A
// case that held a literal "<" or "{" is written from its parts, so its source text differs.)
void expectNodesWriteBack(const DS &expression, bool render)
{
    // The nodes are collected first, through a lambda that passes itself for recursion, and then
    // checked one by one.
    std::vector<const DS::SUBSTITUTE *> nodes;
    auto walk = [&](const auto &self, const DS::SUBSTITUTE &n) -> void {
        if (n.kind == DS::SK_ATTRIBUTE || n.IsGroup())
            nodes.push_back(&n);
        for (const auto &child : n.children)
            self(self, *child);
    };
    walk(walk, expression.GetRoot());
    for (const DS::SUBSTITUTE *node : nodes) {
        const QString written = expression.NodeToText(*node);
        SCOPED_TRACE(written.toStdString());
        // Each node is compiled alone, with the original default attribute and mode, so it parses
        // in the same context.
        const DS again(written, expression.GetDefaultAttribute(), render);
        const DS::SUBSTITUTE &root = again.GetRoot();
        ASSERT_EQ(root.kind, DS::SK_SEQUENCE);
        // In parse mode the compiled text yields a second child besides the node, so only the
        // first child is compared.
        ASSERT_EQ(root.children.size(), render ? 1u : 2u);
        EXPECT_EQ(dumpTree(*root.children[0]), dumpTree(*node));
        // Only diagnostics absent from the original compile count as failures here.
        EXPECT_EQ(again.GetFlags() & DS::kDiagnosticFlags & ~expression.GetFlags(), 0u)
            << flagNames(again.GetFlags()).toStdString();
        EXPECT_EQ(again.NodeToText(*root.children[0]), written);
    }
}

class ExpressionFuzz : public testing::Test {
protected:
    void SetUp() override
    {
        m_file = CMediaFileMap::instance().GetOrCreate(m_dir.copyFixture(QStringLiteral("tagged.mp3")));
        ASSERT_NE(m_file, nullptr);
        ASSERT_TRUE(m_file->ReadTags(true));
    }
    void TearDown() override
    {
        if (m_file)
            CMediaFileMap::instance().RemoveFile(m_file);
    }

    // Compiles in both modes and renders; everything must stay deterministic and bounded.
    void exercise(const QString &text, uint8_t attribute)
    {
        SCOPED_TRACE(text.toStdString());
        for (const bool render : {true, false}) {
            // Two independent compilations must agree, so no state may carry over from one compile
            // to the next.
            const DS first(text, attribute, render);
            const DS second(text, attribute, render);
            ASSERT_EQ(first.GetFlags(), second.GetFlags());
            ASSERT_EQ(dumpTree(first.GetRoot(), true), dumpTree(second.GetRoot(), true));
            for (const CMediaFile *file :
                 {static_cast<const CMediaFile *>(m_file), static_cast<const CMediaFile *>(nullptr)}) {
                const QString rendered = first.Evaluate(file);
                // No render outgrows the render cap, or its own text when that is longer.
                EXPECT_LE(rendered.size(), std::max(DS::kMaxRenderedLength, text.size()));
                EXPECT_EQ(first.Evaluate(file), rendered);
                // A path-mode result is always a full path, whatever the text.
                if (render && (first.GetFlags() & DS::DSF_PATH)) {
                    EXPECT_TRUE(rendered.startsWith(QLatin1Char('/'))) << rendered.toStdString();
                }
            }
            if (!render) {
                // Matching is deterministic and bounded.
                DS::CaptureMap once;
                DS::CaptureMap again;
                // Matching happens only in parse mode. Both compilations must agree on the result
                // and on every capture.
                const bool matched = first.MatchAttribute(m_file, once);
                EXPECT_EQ(second.MatchAttribute(m_file, again), matched);
                EXPECT_EQ(once, again);
            }
            expectNodesWriteBack(first, render);
        }
    }

    TempDir m_dir;
    CMediaFile *m_file = nullptr;
};

TEST_F(ExpressionFuzz, RandomTexts)
{
    // Fixed seeds make any failing text reproducible from its trace.
    Generator generator(20240611);
    for (int i = 0; i < 4000; ++i) {
        exercise(generator.randomText(), uint8_t(generator.below(3) == 0 ? 8 : 2));
        // The loop stops at the first fatal failure, so one broken case does not flood thousands
        // of repeats.
        if (HasFatalFailure())
            return;
    }
}

TEST_F(ExpressionFuzz, MutatedProgramExpressions)
{
    Generator generator(7);
    for (int i = 0; i < 4000; ++i) {
        // The seeds are used in turn, each one mutated afresh.
        exercise(generator.mutated(QString::fromUtf8(kSeeds[i % std::size(kSeeds)])), 0);
        if (HasFatalFailure())
            return;
    }
}

TEST(ExpressionRoundTrip, RandomAttributeNodes)
{
    Generator generator(99);
    // This writer is built from empty text and only used for NodeToText.
    const DS writer(QString(), 0, true);
    for (int i = 0; i < 3000; ++i) {
        DS::SUBSTITUTE node;
        node.kind = DS::SK_ATTRIBUTE;
        node.attributes = {uint8_t(1 + generator.below(7)), 123};
        generator.randomModifiers(node);
        const QString written = writer.NodeToText(node);
        SCOPED_TRACE(written.toStdString());
        const DS again(written, 0, true);
        ASSERT_EQ(again.GetRoot().children.size(), 1u);
        EXPECT_EQ(dumpTree(*again.GetRoot().children[0]), dumpTree(node));
        // Any node the generator builds must be written as text that compiles without diagnostics.
        EXPECT_EQ(again.GetFlags() & DS::kDiagnosticFlags, 0u) << flagNames(again.GetFlags()).toStdString();
    }
}

// Text that would make a backtracking compiler retry the same attempts exponentially often, or
// recurse without bound, compiles and renders.
TEST(ExpressionHostileText, CompilesAndRenders)
{
    // Each text stresses the compiler through repetition: thousands of openers, unterminated names
    // and modifiers, and 50,000 levels of braces around one element.
    const QString texts[] = {
        QString(3000, QLatin1Char('{')),
        QStringLiteral("{<").repeated(2000),
        QStringLiteral("{a|").repeated(2000),
        QStringLiteral("{x#").repeated(2000),
        QStringLiteral("<title").repeated(2000),
        QString(50000, QLatin1Char('{')) + QStringLiteral("<title>") + QString(50000, QLatin1Char('}')),
        QStringLiteral("{+").repeated(500) + QStringLiteral("#ml:-65535#fl:*}").repeated(500),
    };
    for (const QString &text : texts) {
        SCOPED_TRACE(text.left(40).toStdString());
        for (const bool render : {true, false}) {
            const DS expression(text, 0, render);
            const QString rendered = expression.Evaluate(nullptr);
            EXPECT_LE(rendered.size(), std::max(DS::kMaxRenderedLength, text.size()));
        }
    }
    // Nesting beyond the limit stays literal; up to it, groups work.
    const int limit = ExpressionCompiler::kMaxDepth;
    const QString deepest =
        QString(limit, QLatin1Char('{')) + QStringLiteral("x") + QString(limit, QLatin1Char('}'));
    const DS fits(deepest, 0, true);
    EXPECT_EQ(fits.GetFlags() & DS::kDiagnosticFlags, 0u);
    EXPECT_EQ(fits.Evaluate(nullptr), QStringLiteral("x"));
    // One more level sets DSF_BADGROUP, and the text still renders as something non-empty.
    const DS tooDeep(QLatin1Char('{') + deepest + QLatin1Char('}'), 0, true);
    EXPECT_TRUE(tooDeep.GetFlags() & DS::DSF_BADGROUP);
    EXPECT_FALSE(tooDeep.Evaluate(nullptr).isEmpty());
}

// Long runs of openers that never close. Each failed attempt used to read or copy the rest of
// the text, so compiling grew with the square of the length: 200,000 unclosed "<" did not finish
// in minutes. Now these compile at once; the flags are those of a short run of the same text,
// and what formed no element renders as written.
TEST(ExpressionHostileText, LongRunsOfUnclosedOpeners)
{
    struct Case {
        const char *name;
        QString (*make)(int count);
        int count;
        bool rendersAsWritten;
    };
    const Case cases[] = {
        {"unclosed <", [](int n) { return QString(n, QLatin1Char('<')); }, 200000, true},
        {"< with escapes", [](int n) { return QStringLiteral("<~<<").repeated(n); }, 20000, false},
        {"< {", [](int n) { return QStringLiteral("<{").repeated(n); }, 40000, true},
        {"{ <", [](int n) { return QStringLiteral("{<").repeated(n); }, 40000, true},
        {"unclosed {", [](int n) { return QString(n, QLatin1Char('{')); }, 40000, true},
        {"name lists", [](int n) { return QStringLiteral("<a|").repeated(n); }, 40000, true},
        {"< then one long name list",
         [](int n) { return QString(n, QLatin1Char('<')) + QStringLiteral("a|").repeated(n); }, 40000, true},
        {"element modifiers", [](int n) { return QStringLiteral("<title#").repeated(n); }, 15000, true},
        {"group modifiers", [](int n) { return QStringLiteral("{x#").repeated(n); }, 40000, true},
        {"group modifiers with escapes", [](int n) { return QStringLiteral("{x#~}~#").repeated(n); }, 15000,
         false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The big run is judged against a 20-repetition run of the same pattern, so only the
        // length differs.
        const QString text = c.make(c.count);
        for (const bool render : {true, false}) {
            SCOPED_TRACE(render ? "render" : "parse");
            const DS big(text, 0, render);
            const DS small(c.make(20), 0, render);
            EXPECT_EQ(flagNames(big.GetFlags()), flagNames(small.GetFlags()));
            if (render && c.rendersAsWritten) {
                // A text that forms no element compiles to a constant and renders exactly as
                // written, openers included.
                EXPECT_TRUE(big.GetFlags() & DS::DSF_CONSTANT);
                EXPECT_EQ(big.Evaluate(nullptr), text);
            }
        }
    }
}

} // namespace
