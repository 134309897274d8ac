#pragma once

#include <QChar>
#include <QString>
#include <QStringView>

// Text helpers of the expression language, shared by the compiler, the modifiers, pattern
// parsing, path clean-up and the Expression Editor.

namespace Misc {

struct StringPair {
    QString first;
    QString second;
    friend bool operator==(const StringPair &, const StringPair &) = default;
};

// The last index at or before `start` (the whole text when `start` is -1 or beyond it) whose
// character belongs to `set` and does not follow the `escape` character; -1 for none. A null
// `escape` escapes nothing.
qsizetype ReverseFindOneOf(QStringView text, QStringView set, qsizetype start = -1, QChar escape = QChar());
// The first index at or after `start` with the same rules; -1 for none.
qsizetype FindOneOf(QStringView text, QStringView set, qsizetype start = 0, QChar escape = QChar());

// Rules that count, cut or compare text count characters (Unicode code points), not UTF-16
// units, so that no cut falls between the two halves of a surrogate pair. A lone surrogate
// (damaged text) counts as one character.

// The number of units the character at `position` takes: 2 for a surrogate pair, else 1; 0 at
// or beyond the end.
qsizetype CharacterSize(QStringView text, qsizetype position);
// The character at `position` (a lone surrogate gives its own unit); `position` must be inside.
char32_t CharacterAt(QStringView text, qsizetype position);
// Whether `position` falls between the two halves of a surrogate pair.
bool SplitsPair(QStringView text, qsizetype position);
// The position `count` characters after `from`, or the end of the text.
qsizetype CharactersForward(QStringView text, qsizetype from, qsizetype count);
// The position `count` characters before `to`, or 0.
qsizetype CharactersBack(QStringView text, qsizetype to, qsizetype count);
// The number of characters of `text`.
qsizetype CountCharacters(QStringView text);
// Whether `word` stands at `position` of `text`, compared character by character through the
// lower-case map, without ending inside a surrogate pair of the text.
bool FoldedMatchAt(QStringView text, qsizetype position, QStringView word);

} // namespace Misc

// Inserts `escape` before every character of `text` that belongs to `set`; returns the number
// of characters inserted.
int EscapeChars(QString &text, QStringView set, QChar escape);

// The "ac" modifier: each word's first letter as written, with the separator that
// AcronymKeywords[separator] names between them (codes outside 1 to 5 change nothing). Any
// non-letter, a digit too, ends a word; letters outside the BMP are letters.
QString MakeAcronym(QStringView text, int separator);

// The "rp" modifier: `output` becomes `input` with each occurrence of `find`, scanning forward
// and never reusing replaced text, swapped for `replacement`; an empty `find` matches nothing.
// Letter case matters only with `caseSensitive`. Matches are whole characters: none starts or
// ends between the halves of a surrogate pair. Once a replacement would push the output past
// `maxLength` units (negative: no limit) replacing stops and the rest is copied unchanged, so
// no text is lost. True when something was replaced.
bool ReplaceText(QString &output, QStringView input, QStringView find, QStringView replacement,
                 bool caseSensitive, qsizetype maxLength = -1);
