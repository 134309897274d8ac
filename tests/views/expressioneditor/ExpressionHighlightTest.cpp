#include "views/expressioneditor/ExpressionHighlight.h"

#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "views/expressioneditor/ExpressionEdit.h"

#include <QTextCharFormat>
#include <QTextCursor>

#include <gtest/gtest.h>

namespace {

using namespace ExpressionHighlight;

struct Expect {
    int position;
    QRgb color;
    double size;
    double rise;
};

// Colours the expression in the editor's box as the dialog does and reads each position's
// colour, size and shift back from the box's text.
void check(const char *text, int attribute, bool render, std::initializer_list<Expect> expects)
{
    const CMediaDynamicString expression(QString::fromUtf8(text), uint8_t(attribute), render);
    const QList<Span> spans = ExpressionHighlight::spans(expression);
    ASSERT_FALSE(spans.isEmpty());
    EXPECT_EQ(spans.first().start, 0);
    EXPECT_EQ(spans.first().end, int(strlen(text)));
    ExpressionEdit box;
    box.setText(expression.GetSource());
    box.applyColours(spans, ExpressionElements::Element());
    for (const Expect &e : expects) {
        SCOPED_TRACE(testing::Message() << "position " << e.position);
        QTextCursor cursor(box.document());
        cursor.setPosition(e.position + 1); // the format of the character before the cursor
        const QTextCharFormat format = cursor.charFormat();
        const QRgb color = format.foreground().color().rgb();
        EXPECT_EQ(color, e.color) << std::hex << color;
        EXPECT_DOUBLE_EQ(format.fontPointSize(), e.size);
        EXPECT_NEAR(format.baselineOffset() * format.fontPointSize() / 100.0, e.rise, 1e-9);
    }
}

TEST(ExpressionHighlight, SchemeValues)
{
    EXPECT_EQ(blended(kAttribute), qRgb(220, 124, 114));
    EXPECT_EQ(blended(kGroup), qRgb(136, 136, 227));
    struct Case {
        int depth;
        double size;
    };
    const Case cases[] = {{0, 22}, {1, 20}, {3, 16}, {5, 12}, {6, 10}, {7, 10}, {40, 10}};
    for (const Case &c : cases)
        EXPECT_DOUBLE_EQ(groupBraceSize(c.depth), c.size) << c.depth;
}

TEST(ExpressionHighlight, AttributesAndModifiers)
{
    SCOPED_TRACE("element with modifiers");
    check("a<artist#up>", FieldTitle, true,
          {{0, kBase, 10, 0},
           {1, kAttribute, 10, 0},
           {7, kAttribute, 10, 0},
           {8, blended(kAttribute), 7.5, 2.5},
           {11, blended(kAttribute), 7.5, 2.5}});
    SCOPED_TRACE("closing bracket counts as modifier part");
    check("<artist>", FieldTitle, true, {{6, kAttribute, 10, 0}, {7, blended(kAttribute), 7.5, 2.5}});
    SCOPED_TRACE("unknown name is static text");
    check("<nosuch>", FieldTitle, true, {{0, kBase, 10, 0}, {3, kBase, 10, 0}});
    SCOPED_TRACE("escape");
    check("a~<b", FieldTitle, true, {{1, kEscape, 8, 6}, {2, kBase, 10, 0}});
    SCOPED_TRACE("leading escape makes the rest literal");
    check("~<artist>~x", FieldTitle, true, {{0, kEscape, 8, 6}, {1, kBase, 10, 0}, {9, kBase, 10, 0}});
}

TEST(ExpressionHighlight, GroupsBySizeOfDepth)
{
    // Depth 1 for a group in the expression, 3 for one inside its case.
    const double outer = 20;
    const double inner = 16;
    check("{a{b}c}", FieldTitle, true,
          {{0, kGroup, outer, -(outer - 10) / 3},
           {6, kGroup, outer, -(outer - 10) / 3},
           {2, kGroup, inner, -(inner - 10) / 3},
           {4, kGroup, inner, -(inner - 10) / 3},
           {1, kBase, 10, 0}});
    // Six levels: 22 - 2 × 11 would be 0; sizes stop at 10 with no shift.
    check("{{{{{{x}}}}}}", FieldTitle, true,
          {{0, kGroup, 20, -10.0 / 3}, {3, kGroup, 10, 0}, {5, kGroup, 10, 0}, {6, kBase, 10, 0}});
    // The prefix and the modifiers are small and raised.
    check("{+a|b#up}", FieldTitle, true,
          {{1, blended(kGroup), 7.5, 4 + 10.0 / 3},
           {5, blended(kGroup), 7.5, 4 + 10.0 / 3},
           {7, blended(kGroup), 7.5, 4 + 10.0 / 3},
           {8, kGroup, 20, -10.0 / 3},
           {4, kBase, 10, 0}});
}

TEST(ExpressionHighlight, PathAndParseModes)
{
    // A rename expression: the literal folder part, up to the last separator, is green.
    check("Music\\<artist>\\x", FieldFileName, true,
          {{0, kFolder, 10, 0},
           {5, kFolder, 10, 0},
           {6, kAttribute, 10, 0},
           {14, kFolder, 10, 0},
           {15, kBase, 10, 0}});
    // Not for other attributes.
    check("Music\\<artist>", FieldTitle, true, {{0, kBase, 10, 0}});
    // Patterns: wildcards blue, elements all red with no modifier part.
    check("<artist>_-_<title>", FieldFileName, false,
          {{7, kAttribute, 10, 0},
           {8, kWildcard, 10, 0},
           {9, kBase, 10, 0},
           {10, kWildcard, 10, 0},
           {17, kAttribute, 10, 0}});
    check("*-<title>", FieldFileName, false, {{0, kWildcard, 10, 0}});
}

} // namespace
