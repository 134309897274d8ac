#pragma once

#include <QList>
#include <QRgb>

class CMediaDynamicString;

// The colouring of an expression in the editor's box, worked out from its compiled tree: a list
// of character ranges with a colour, a point size and a baseline shift, applied in order (a later
// span overrides an earlier one where they overlap). The box only turns them into text formats.
// Any thread.
namespace ExpressionHighlight {

struct Span {
    int start = 0;
    int end = 0; // exclusive
    QRgb color = 0;
    double pointSize = 10.0;
    double rise = 0.0; // points above the baseline; negative lowers
};

// The colours and sizes of the scheme.
inline constexpr QRgb kBase = 0xFF888888;      // 136, 136, 136
inline constexpr QRgb kAttribute = 0xFFCD4436; // 205, 68, 54
inline constexpr QRgb kGroup = 0xFF5555D7;     // 85, 85, 215
inline constexpr QRgb kFolder = 0xFF99CC33;    // 153, 204, 51
inline constexpr QRgb kEscape = 0xFFE7E7E7;    // 231, 231, 231
inline constexpr QRgb kWildcard = 0xFF3388FF;  // 51, 136, 255
inline constexpr QRgb kAttributeTint = 0xFFFFF8F8;
inline constexpr QRgb kGroupTint = 0xFFF8F8FF;
inline constexpr double kBaseSize = 10.0;
inline constexpr double kModifierSize = 7.5;
inline constexpr double kEscapeSize = 8.0;

// `color` mixed with 30 % white, for modifiers.
QRgb blended(QRgb color);
// The size of a group's braces at `depth` tree levels below the root: 22 - 2 × depth, at least 10.
double groupBraceSize(int depth);

// The spans for the expression's source text, beginning with the whole text in the base style.
// Path mode colours the literal folder part; parse mode its wildcards and no modifiers.
QList<Span> spans(const CMediaDynamicString &expression);

} // namespace ExpressionHighlight
