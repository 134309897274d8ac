#pragma once

#include "expressions/MediaDynamicString.h"

#include <QString>

// The modifiers of one rendered element, applied to the element's text, which is the tail of
// `buffer` from `start` on (rendering appends every element to one buffer, so most modifiers
// work in place without a temporary string). The order is fixed whatever the order of writing:
// tl, tr, replacements, tc, nf, ac, ml, fl, cs. Lengths, cuts, trimming and fills count
// characters (code points), so no modifier splits a surrogate pair.
namespace ExpressionModifiers {

// What the modifiers may make of one element, in UTF-16 units. Only fills and replacements
// lengthen an element, and both stop here: an "ml" near 2^31 with a fill character, or
// replacements nested in groups (each level multiplying the text), would otherwise build
// gigabytes on every evaluation. An element already longer (a long value) keeps its text but is
// lengthened no further.
constexpr int kMaxElementLength = 65535;

void Apply(const CMediaDynamicString::SUBSTITUTE &node, QString &buffer, qsizetype start);

} // namespace ExpressionModifiers
