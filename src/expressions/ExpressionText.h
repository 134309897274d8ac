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

// Reads the token that starts at the character after `position` and ends before the first
// character of `delimiters` (or, with `wholeString`, before the first occurrence of the whole
// `delimiters` text). An `escape` character makes the next character ordinary and is removed
// from the token ("~~" gives "~"); a null `escape` escapes nothing. `position` is left on the
// delimiter, or -1 when none was found (a start beyond the text gives "" and -1).
QString ExtractToken(const QString &text, QStringView delimiters, qsizetype &position, QChar escape = QChar(),
                     bool wholeString = false);

// The last index at or before `start` (the whole text when `start` is -1 or beyond it) whose
// character belongs to `set` and does not follow the `escape` character; -1 for none. A null
// `escape` escapes nothing.
qsizetype ReverseFindOneOf(QStringView text, QStringView set, qsizetype start = -1, QChar escape = QChar());
// The first index at or after `start` with the same rules; -1 for none.
qsizetype FindOneOf(QStringView text, QStringView set, qsizetype start = 0, QChar escape = QChar());

} // namespace Misc

// Inserts `escape` before every character of `text` that belongs to `set`; returns the number
// of characters inserted.
int EscapeChars(QString &text, QStringView set, QChar escape);

// The first letter of every word, letter case kept, joined by the separator of `separator`:
// 1 none, 2 " ", 3 ".", 4 "-", 5 "*". A word starts at a letter after a non-letter, so a
// letter right after a digit starts one too. Any other code returns the text unchanged.
QString MakeAcronym(QStringView text, int separator);

// Replaces, from left to right, every non-overlapping occurrence of `find` in `input` by
// `replacement` and puts the result in `output` (also when nothing was found). Without
// `caseSensitive` characters are compared through the lower-case map. Returns whether anything
// was replaced. An empty `find` replaces nothing.
bool ReplaceText(QString &output, QStringView input, QStringView find, QStringView replacement,
                 bool caseSensitive);

// The position after `word` when `text` holds it at `position`, compared through the lower-case
// map; otherwise 0.
qsizetype CompareFoldedAt(QStringView text, QStringView word, qsizetype position);
