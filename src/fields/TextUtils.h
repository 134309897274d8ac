#pragma once

#include <QByteArray>
#include <QChar>
#include <QString>
#include <QStringView>

#include <array>
#include <cstdint>

// Small text helpers shared by the media files, the expression engine, the panes and the web
// lookups.

namespace Misc {

// A colour as the settings and the drawing code keep it: 0x00BBGGRR, 8 bits per channel.
using ColorRef = uint32_t;

constexpr ColorRef Rgb(uint8_t red, uint8_t green, uint8_t blue)
{
    return ColorRef(red) | ColorRef(green) << 8 | ColorRef(blue) << 16;
}

// Longest name of one file or folder that Linux file systems accept, in UTF-8 bytes.
constexpr int kMaxFileNameBytes = 255;

// Bytes of `text` once the file-system layer has encoded it as UTF-8 (a lone surrogate counts
// as the three bytes of the replacement character it becomes).
qsizetype Utf8Size(QStringView text);
// The longest start of `text` that fits in `budget` UTF-8 bytes without splitting a character,
// and, where possible, without splitting a letter from its accents.
QString LeftWithinBytes(const QString &text, qsizetype budget);

enum class FolderSeparators {
    Replace, // the text is one name: "/" and "\" become "-"
    Keep,    // the text is a path: "/" and "\" stay as folder separators
};

// Makes `text` usable as a file name (or, keeping separators, as a path) and returns it:
// control characters and DEL become blanks; " * : ? < > | become ' + ; ¿ « » . so names stay
// valid on the FAT and SMB drives music is copied to; separators are kept or become "-".
// Every name longer than kMaxFileNameBytes is shortened at a character boundary, keeping a
// short extension. A single name that would be "." or ".." becomes "_" or "__", so a tag value
// can never step out of a folder.
QString &MakeValidFileName(QString &text, FolderSeparators separators);

// Mixes `a` and `b` channel by channel, `percent` of `a` (clamped to 0..100) and the rest of `b`,
// truncating; the fourth byte of the result is 0.
ColorRef BlendColors(ColorRef a, ColorRef b, double percent);

// Reads the number that starts at the first digit of `text`, skipping ":", ",", "." and blanks
// between its digits ("Track 1.05" gives 105). A number too large for an int gives INT_MAX.
// Returns false and leaves `number` alone when the text holds no digit.
bool ExtractNumber(const QString &text, int &number);

// Writes `number` into `mask`: each placeholder, from the right, takes the next digit, "0" once
// the digits are used up; digits that do not fit go in front of the first placeholder ("00" with
// 5 gives "05", with 123 gives "123"; "Disc 0" with 12 gives "Disc 12"). A negative number is
// written as 0.
QString FormatNumberWithMask(int number, const QString &mask, QChar placeholder = QLatin1Char('0'));

// Turns a text of upper-case hex pairs back into the bytes the maker's server scrambled with
// `key`; the last pair is a check byte over the others. Returns false, with `bytes` empty, on any
// other character, a failed check or a text of odd length (a transfer cut short).
bool UnscrambleHexText(const QString &text, QByteArray &bytes, const std::array<uint8_t, 4> &key);
// The inverse: each byte XOR-ed with the key bytes its index's four lowest bits select, as
// upper-case hex pairs, then the check pair (the XOR of the scrambled bytes).
QString ScrambleHexText(const QByteArray &bytes, const std::array<uint8_t, 4> &key);

} // namespace Misc

// The text after the last dot of the path's last "/" component, without the dot; "" without one.
QString GetFileExtension(const QString &path);
