#pragma once

#include "expressions/MediaDynamicString.h"

#include <QString>

// The modifiers of one rendered element, applied to the element's text, which is the tail of
// `buffer` from `start` on (rendering appends every element to one buffer, so most modifiers
// work in place without a temporary string). The order is fixed whatever the order of writing:
// tl, tr, replacements, tc, nf, ac, ml, fl, cs.
namespace ExpressionModifiers {

// A fill never makes an element longer than this: an "ml" near 2^31 with a fill character
// would otherwise build gigabytes on every evaluation.
constexpr int kMaxFilledLength = 65535;

void Apply(const CMediaDynamicString::SUBSTITUTE &node, QString &buffer, qsizetype start);

} // namespace ExpressionModifiers
