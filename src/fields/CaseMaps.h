#pragma once

#include <QChar>
#include <QString>

// The program's letter-case rules over Unicode. A character "has a lower-case entry" when it is
// an upper-case letter with a single-character lower-case form, and likewise for upper case;
// letters without case (CJK, digits) have neither. These serve case changes, title case, the
// case-insensitive comparisons of replacements and patterns, and path comparison.
namespace CaseMaps {

inline bool hasLower(QChar c)
{
    return c.toLower() != c;
}
inline bool hasUpper(QChar c)
{
    return c.toUpper() != c;
}
inline QChar lower(QChar c)
{
    return c.toLower();
}
inline QChar upper(QChar c)
{
    return c.toUpper();
}
inline bool isLetter(QChar c)
{
    return c.isLetter();
}
inline bool isAsciiDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

enum class CaseMode { Lower = 1, Title = 2, Upper = 3, Sentence = 4 };

// Words start after a character that is neither a letter, a digit nor an apostrophe; their
// first letter is raised and the rest lowered, except Roman numerals (a word made only of
// x, v and i), which are raised whole.
void TitleCase(QString &text);
// Lower, Title, Upper or Sentence case; any other mode leaves the text as it is.
QString ChangeCaseText(const QString &text, int mode);
// The same on `text` from `from` on, in place (the expression evaluator's modifiers).
void ChangeCase(QString &text, qsizetype from, int mode);

} // namespace CaseMaps
