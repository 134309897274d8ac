#pragma once

#include <QString>

// Numbering the Track attribute of the selected files in selection order, without a widget.
namespace TrackNumbering {

// The largest start number: a longer run of digits stops counting here, so that numbering on
// from it cannot overflow.
constexpr int kMaxStart = 999999999;

// The number the first file's Track text starts from: the digits from the first digit on,
// passing over ":", ",", "." and blanks, until any other character ("07/12" gives 7, "1.5" 15).
// A text without a digit starts at 1.
int startNumber(const QString &trackText);

// The Track text of the file at `index` in selection order: `format` with each "#" a digit of
// start + index, unfilled ones 0.
QString trackText(const QString &format, int start, int index);

} // namespace TrackNumbering
