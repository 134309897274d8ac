/*
 * Applies the case modes to text one UTF-16 unit at a time, using the QChar-based rules of
 * CaseMaps.h. Lower and upper change every cased character, sentence raises the first character
 * and lowers the rest, and title case finds word starts and Roman numerals. ChangeCase works in
 * place from a given index, and ChangeCaseText runs it from index 0 on a copy.
 */
#include "CaseMaps.h"

namespace CaseMaps {

namespace {
bool continuesWord(QChar c)
{
    // The apostrophe keeps "don't" one word, so its "t" is lowered rather than raised.
    return isLetter(c) || isAsciiDigit(c) || c == QLatin1Char('\'');
}
bool isRomanLetter(QChar c)
{
    const QChar l = hasLower(c) ? lower(c) : c;
    return l == QLatin1Char('x') || l == QLatin1Char('v') || l == QLatin1Char('i');
}
} // namespace

void TitleCase(QString &text)
{
    QChar previous = QLatin1Char(' ');
    bool roman = false;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        QChar c = text[i];
        if (!continuesWord(previous)) {
            if (hasUpper(c))
                c = upper(c);
            qsizetype run = i;
            while (run < n && isRomanLetter(text[run]))
                ++run;
            // A numeral is a run of x, v and i from the word start that reaches the word's end.
            // For example, "xiv." becomes "XIV.", while in "vivid" the run stops at the letter d,
            // so the word becomes "Vivid".
            roman = run > i && (run == n || !(isLetter(text[run]) || isAsciiDigit(text[run])));
        } else if (isLetter(c) || isAsciiDigit(c)) {
            if (roman) {
                if (hasUpper(c))
                    c = upper(c);
            } else if (hasLower(c)) {
                c = lower(c);
            }
        } else {
            roman = false; // an apostrophe inside a word ends a numeral: "XIV's"
        }
        text[i] = c;
        previous = c;
    }
}

QString ChangeCaseText(const QString &text, int mode)
{
    QString out = text;
    ChangeCase(out, 0, mode);
    return out;
}

void ChangeCase(QString &text, qsizetype from, int mode)
{
    const qsizetype end = text.size();
    switch (CaseMode(mode)) {
    case CaseMode::Lower:
        for (qsizetype i = from; i < end; ++i)
            if (hasLower(text[i]))
                text[i] = lower(text[i]);
        break;
    case CaseMode::Title:
        // A tail is title-cased on its own, starting from a space as `previous`, so the character
        // at `from` always starts a word whatever precedes it.
        if (from == 0) {
            TitleCase(text);
        } else {
            QString tail = text.mid(from);
            TitleCase(tail);
            text.truncate(from);
            text += tail;
        }
        break;
    case CaseMode::Upper:
        for (qsizetype i = from; i < end; ++i)
            if (hasUpper(text[i]))
                text[i] = upper(text[i]);
        break;
    case CaseMode::Sentence:
        for (qsizetype i = from; i < end; ++i) {
            // Only the character at `from` is raised, even when it is not a letter; a leading
            // space leaves every letter after it lowered.
            if (i == from) {
                if (hasUpper(text[i]))
                    text[i] = upper(text[i]);
            } else if (hasLower(text[i])) {
                text[i] = lower(text[i]);
            }
        }
        break;
    }
}

} // namespace CaseMaps
