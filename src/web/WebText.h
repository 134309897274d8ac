#pragma once

#include <QString>

#include <array>
#include <cstdint>

// Text helpers shared by the tag-from-web databases and the lyrics and picture finder. All work
// on decoded (Unicode) text: pages are decoded by their charset before scripts see them.
namespace TagFromWeb {

// Decodes "&#n;" (every valid code point but 0) and the entities lt, gt, amp, quot, apos and nbsp
// (any letter case), in one pass, so "&amp;#39;" gives "&#39;". Dashes U+2010..U+2017 become "-"
// and quotation marks U+2018..U+201F become "'", because tags are compared and typed with the
// plain characters. Anything else, "…" included, is kept.
void DecodeHtmlText(QString &text);

// Upper-cases the first letter of each word and lower-cases the others; a word starts after a
// character that is not a letter, digit or apostrophe. A word made only of the letters x, v and i
// is a Roman numeral and goes all upper case. Answers whether anything changed.
bool CapitalizeWords(QString &text);

// The key with which the synchronisation's copy of the lookup script (setting 70005) is scrambled.
inline constexpr std::array<uint8_t, 4> kScriptsKey{0x5A, 0xC3, 0x1E, 0x97};

} // namespace TagFromWeb

namespace WebFinder {

// As TagFromWeb::DecodeHtmlText; the text is replaced only when decoding changed it.
void DecodeWebText(QString &text);

// Cuts the first part from `open` to the first `close` after it (brackets are not nested); false
// when there is no such part.
bool RemoveBracketed(QString &text, QChar open, QChar close);

// A lyrics query as the script gets it: the first (...), [...] and {...} parts cut, then every
// character that is not a letter, a digit 0..9 or an apostrophe made a blank (blanks are not
// collapsed, so the script sees where words were).
QString CleanLyricsQuery(QString query);

// The key with which the synchronisation's copy of the lyrics script (setting 70003) is scrambled.
inline constexpr std::array<uint8_t, 4> kLyricsKey{0x3C, 0x71, 0xE4, 0x28};

} // namespace WebFinder
