/*
 * Turns a compiled expression into the box's colour spans. spans() lays down the base span,
 * handles a constant with a leading "~" itself, and otherwise lets Walker descend the node tree,
 * appending spans for the folder part, escapes, attributes, wildcards, group braces and modifiers.
 * Spans are appended in walk order and later ones win, so within a static node the folder span
 * comes first and its escape spans lie on top. The walker reads the path and parse flags once, and
 * run() works out where the folder part ends before any node is visited.
 */
#include "ExpressionHighlight.h"

#include "expressions/ExpressionText.h"
#include "expressions/MediaDynamicString.h"

#include <QColor>

#include <algorithm>

namespace ExpressionHighlight {

namespace {

using DS = CMediaDynamicString;
using Node = DS::SUBSTITUTE;

// Baseline shifts in points for the small glyphs; group() adds a third of the brace's extra size
// to the group one.
constexpr double kAttributeModifierRise = 2.5;
constexpr double kGroupModifierRise = 4.0;
constexpr double kEscapeRise = 6.0;

// The folder separators of a path expression.
constexpr QStringView kSeparators = u"/\\";

class Walker {
public:
    // Parse mode switches path colouring off even when the path flag is set. `m_text` refers to
    // the expression's source, so the expression must outlive the walker.
    Walker(const CMediaDynamicString &expression, QList<Span> &out)
        : m_text(expression.GetSource())
        , m_parse((expression.GetFlags() & DS::DSF_PARSER) != 0)
        , m_path((expression.GetFlags() & DS::DSF_PATH) != 0 && !m_parse)
        , m_out(out)
    {}

    void run(const Node &root)
    {
        // No static separator gives -1, so m_lastFolderEnd becomes 0 and no folder span is added.
        if (m_path)
            m_lastFolderEnd = lastStaticSeparator(root) + 1;
        node(root, 0);
    }

private:
    void add(int start, int end, QRgb color, double size, double rise = 0.0)
    {
        start = std::max(start, 0);
        end = std::min(end, int(m_text.size()));
        if (start < end)
            m_out.append({start, end, color, size, rise});
    }

    int lastStaticSeparator(const Node &n) const
    {
        // Takes the highest separator index over this static node, or over the static children of
        // a sequence; groups and deeper levels are not visited.
        int last = -1;
        if (n.kind == DS::SK_STATIC) {
            // An escaped separator still renders as one, so every one counts.
            const int end = std::min(int(n.spanEnd), int(m_text.size()));
            if (n.spanStart < end) {
                const qsizetype at = Misc::ReverseFindOneOf(
                    QStringView(m_text).sliced(n.spanStart, end - n.spanStart), kSeparators);
                // The found offset is relative to the slice, hence the spanStart added back.
                if (at >= 0)
                    last = std::max(last, n.spanStart + int(at));
            }
        }
        // Separators inside elements belong to them, not to the folder part.
        if (n.kind == DS::SK_SEQUENCE)
            for (const auto &child : n.children)
                if (child->kind == DS::SK_STATIC)
                    last = std::max(last, lastStaticSeparator(*child));
        return last;
    }

    // Calls `f(position, isEscapeCharacter)` for every source character of a static node.
    template <typename F> void forEachLiteral(const Node &n, F f) const
    {
        const int end = std::min(int(n.spanEnd), int(m_text.size()));
        for (int i = n.spanStart; i < end; ++i) {
            // A "~" with a character after it inside the node reports the tilde as an escape and
            // the next character as plain, so "~~" is one escape and one literal tilde; a "~" at
            // the node's end reports as plain.
            if (m_text[i] == QLatin1Char('~') && i + 1 < end) {
                f(i, true);
                f(++i, false);
            } else {
                f(i, false);
            }
        }
    }

    void node(const Node &n, int depth)
    {
        // Depth grows by one per sequence and group level and only sets the brace size; kinds not
        // listed add nothing, leaving the base span.
        switch (n.kind) {
        case DS::SK_STATIC:
            staticText(n);
            break;
        case DS::SK_SEQUENCE:
            for (const auto &child : n.children)
                node(*child, depth + 1);
            break;
        case DS::SK_ATTRIBUTE:
            attribute(n);
            break;
        case DS::SK_WILDCARD:
            add(n.spanStart, n.spanEnd, kWildcard, kBaseSize);
            break;
        case DS::SK_GROUP:
        case DS::SK_GROUP_FORCED:
        case DS::SK_GROUP_STRICT:
        case DS::SK_MUST_MATCH:
        case DS::SK_MUST_NOT_MATCH:
            group(n, depth);
            break;
        default:
            break;
        }
    }

    void staticText(const Node &n)
    {
        // The folder span is cut at m_lastFolderEnd, so a static node running past the last
        // separator is only partly coloured.
        if (m_path && n.spanStart < m_lastFolderEnd)
            add(n.spanStart, std::min(int(n.spanEnd), m_lastFolderEnd), kFolder, kBaseSize);
        forEachLiteral(n, [&](int i, bool escape) {
            if (escape)
                add(i, i + 1, kEscape, kEscapeSize, kEscapeRise);
        });
    }

    void attribute(const Node &n)
    {
        // The parse-mode "*" takes text for no attribute: it reads as a wildcard.
        if (m_parse && n.attributes.size() == 1 && n.attributes[0] == 0) {
            add(n.spanStart, n.spanEnd, kWildcard, kBaseSize);
            return;
        }
        // In "<artist#u>" the whole element takes kAttribute, then "#u>" from index 7 to 10 takes
        // the small blended style on top.
        add(n.spanStart, n.spanEnd, kAttribute, kBaseSize);
        if (m_parse)
            return;
        // The modifiers start at the first "#" (or the closing ">") that is not escaped.
        const int end = std::min(int(n.spanEnd), int(m_text.size()));
        const qsizetype modifiers =
            Misc::FindOneOf(QStringView(m_text).first(end), u"#>", n.spanStart + 1, QLatin1Char('~'));
        if (modifiers >= 0)
            add(int(modifiers), n.spanEnd, blended(kAttribute), kModifierSize, kAttributeModifierRise);
    }

    void group(const Node &n, int depth)
    {
        // A group directly in the root sequence is at depth 1: size 20, third = 10 / 3 ≈ 3.33, so
        // its braces drop 3.33 points and a modifier rises 4 + 3.33. From depth 6 on the size is
        // 10 and no shift remains.
        const double size = groupBraceSize(depth);
        const double third = (size - kBaseSize) / 3.0;
        add(n.spanStart, n.spanStart + 1, kGroup, size, -third);
        add(n.spanEnd - 1, n.spanEnd, kGroup, size, -third);
        // The group kinds other than SK_GROUP get the character after "{" styled as their marker.
        if (n.kind != DS::SK_GROUP)
            add(n.spanStart + 1, n.spanStart + 2, blended(kGroup), kModifierSize, kGroupModifierRise + third);
        for (const auto &kase : n.children)
            node(*kase, depth + 1);
        // Render-mode modifiers follow the last case, from its "#" to the closing brace.
        if (!m_parse && !n.children.empty()) {
            // `after` is where the last case ends; a "#" there starts the modifiers, which run up
            // to but not including the closing brace.
            const int after = n.children.back()->spanEnd;
            if (after < n.spanEnd - 1 && m_text[after] == QLatin1Char('#'))
                add(after, n.spanEnd - 1, blended(kGroup), kModifierSize, kGroupModifierRise + third);
        }
    }

    const QString &m_text;
    const bool m_parse;
    const bool m_path;
    int m_lastFolderEnd = 0;
    QList<Span> &m_out;
};

} // namespace

QRgb blended(QRgb color)
{
    // 70 % of the channel plus 30 % of 255, with + 5 rounding to the nearest: kAttribute's 205,
    // 68, 54 becomes 220, 124, 114.
    auto mix = [](int channel) { return (channel * 7 + 255 * 3 + 5) / 10; };
    return qRgb(mix(qRed(color)), mix(qGreen(color)), mix(qBlue(color)));
}

double groupBraceSize(int depth)
{
    return std::max(22.0 - 2.0 * depth, kBaseSize);
}

QList<Span> spans(const CMediaDynamicString &expression)
{
    QList<Span> out;
    const QString &text = expression.GetSource();
    // The base span comes first so every character has a style even where no node adds one.
    out.append({0, int(text.size()), kBase, kBaseSize, 0.0});
    if (text.isEmpty())
        return out;
    // A leading "~" makes the rest literal: only that "~" is an escape.
    const uint32_t flags = expression.GetFlags();
    // Only a constant in render mode qualifies; there just the "~" at 0 is styled and the tree is
    // not walked.
    if ((flags & DS::DSF_CONSTANT) && !(flags & DS::DSF_PARSER) && text.startsWith(QLatin1Char('~'))) {
        out.append({0, 1, kEscape, kEscapeSize, kEscapeRise});
        return out;
    }
    Walker walker(expression, out);
    walker.run(expression.GetRoot());
    return out;
}

} // namespace ExpressionHighlight
