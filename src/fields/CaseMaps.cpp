#include "CaseMaps.h"

namespace CaseMaps {

namespace {
bool continuesWord(QChar c)
{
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
    switch (CaseMode(mode)) {
    case CaseMode::Lower:
        for (QChar &c : out)
            if (hasLower(c))
                c = lower(c);
        break;
    case CaseMode::Title:
        TitleCase(out);
        break;
    case CaseMode::Upper:
        for (QChar &c : out)
            if (hasUpper(c))
                c = upper(c);
        break;
    case CaseMode::Sentence:
        for (qsizetype i = 0; i < out.size(); ++i) {
            if (i == 0) {
                if (hasUpper(out[i]))
                    out[i] = upper(out[i]);
            } else if (hasLower(out[i])) {
                out[i] = lower(out[i]);
            }
        }
        break;
    }
    return out;
}

} // namespace CaseMaps
