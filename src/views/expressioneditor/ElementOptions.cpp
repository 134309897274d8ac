/*
 * Converts between a compiled expression node and the flat options that the assistant pages edit.
 * fromNode copies the node's modifiers and replacement pairs, then takes either its attribute rows
 * or its case texts, which it cuts out of the source text. toText works the other way: it builds a
 * node from the options, either by parsing a group from the joined cases or by setting the
 * attribute rows directly. It then writes the modifiers with putModifiers and lets the expression
 * print the node. In both directions the sign of the node's max length carries the crop-left flag.
 */
#include "ElementOptions.h"

#include <algorithm>
#include <limits>

namespace {

using DS = CMediaDynamicString;

void putModifiers(const ElementOptions &options, ElementOptions::Node &node)
{
    // A negative maxLength clamps to 0. A length of 8 with cropLeft gives ml = -8, and fromNode
    // turns -8 back into maxLength 8 with cropLeft true. The other clamps fit each value into the
    // width of its node field. The case and acronym clamps match the five and six entries the
    // page's combo boxes offer.
    const int length = std::clamp(options.maxLength, 0, std::numeric_limits<int32_t>::max());
    node.ml = options.cropLeft ? -length : length;
    node.tl = uint16_t(std::clamp(options.trimLeft, 0, 0xFFFF));
    node.tr = uint16_t(std::clamp(options.trimRight, 0, 0xFFFF));
    node.tc = options.trimChars;
    node.nf = options.numberFormat;
    node.cs = uint8_t(std::clamp(options.letterCase, 0, 4));
    node.ac = uint8_t(std::clamp(options.acronym, 0, 5));
    // The list is rebuilt from scratch, and the first pair is added only when its find text is
    // non-empty. For example, an empty find with moreReplacements [(a,b)] yields just (a,b), which
    // fromNode would then show as the first pair.
    node.replacements.clear();
    if (!options.replaceFind.isEmpty())
        node.replacements.append({options.replaceFind, options.replaceWith});
    node.replacements.append(options.moreReplacements);
    node.fl = options.fill;
}

} // namespace

ElementOptions ElementOptions::fromNode(const Node &node, const QString &elementText)
{
    ElementOptions options;
    options.isGroup = node.IsGroup();
    // A non-group element reports the plain group kind, so its groupKind has a defined value.
    options.groupKind = options.isGroup ? node.kind : DS::SK_GROUP;
    options.trimLeft = node.tl;
    options.trimRight = node.tr;
    options.maxLength = node.ml < 0 ? -node.ml : node.ml;
    options.cropLeft = node.ml < 0;
    options.trimChars = node.tc;
    options.numberFormat = node.nf;
    options.letterCase = node.cs;
    options.acronym = node.ac;
    options.fill = node.fl;
    if (!node.replacements.isEmpty()) {
        options.replaceFind = node.replacements.first().first;
        options.replaceWith = node.replacements.first().second;
        options.moreReplacements = node.replacements.mid(1);
    }
    // Each case's text is cut from elementText by the child's span. This is why the spans must
    // index into the same text the node was compiled from.
    if (options.isGroup) {
        for (const auto &kase : node.children)
            options.cases.append(elementText.mid(kase->spanStart, kase->spanEnd - kase->spanStart));
    } else {
        options.attributes = node.attributes;
    }
    return options;
}

QString ElementOptions::toText(CMediaDynamicString &expression) const
{
    Node node;
    if (isGroup) {
        // For example, the forced kind with the cases "a" and "<b>" gives "{+a|<b>}". That text is
        // parsed back so the node's children match what the page shows.
        const QString bare =
            QLatin1Char('{') + groupPrefix(groupKind) + cases.join(QLatin1Char('|')) + QLatin1Char('}');
        qsizetype position = 0;
        // The result is empty when parsing fails or stops before the end. A case text that closes
        // the group early therefore gives no text instead of a partial group.
        if (!expression.ParseGroup(bare, position, node) || position != bare.size())
            return QString();
    } else {
        // An attribute element with no rows left cannot be written, so the result is empty.
        if (attributes.empty())
            return QString();
        node.kind = DS::SK_ATTRIBUTE;
        node.attributes = attributes;
    }
    putModifiers(*this, node);
    return expression.NodeToText(node);
}

QString ElementOptions::groupKindCaption(int kind)
{
    switch (kind) {
    case DS::SK_GROUP_FORCED:
        return QStringLiteral("+ Render the first Sub-Expression in the list regardless.");
    case DS::SK_GROUP_STRICT:
        return QStringLiteral("^ Don't render it, and consider it invalid, which may cause the "
                              "parent-expression to also fail.");
    default:
        return QStringLiteral("  Don't render it, but allow it.");
    }
}

// Plain groups have no prefix character, so every other kind maps to the empty string.
QString ElementOptions::groupPrefix(int kind)
{
    switch (kind) {
    case DS::SK_GROUP_FORCED:
        return QStringLiteral("+");
    case DS::SK_GROUP_STRICT:
        return QStringLiteral("^");
    default:
        return QString();
    }
}
