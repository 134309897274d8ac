#include "expressions/ExpressionText.h"

#include "fields/CaseMaps.h"

#include <algorithm>

namespace Misc {

QString ExtractToken(const QString &text, QStringView delimiters, qsizetype &position, QChar escape,
                     bool wholeString)
{
    const qsizetype n = text.size();
    const qsizetype start = position + 1;
    QString token;
    position = -1;
    if (start < 0 || start >= n)
        return token;
    const bool escapes = !escape.isNull();
    for (qsizetype i = start; i < n; ++i) {
        const QChar c = text[i];
        if (escapes && c == escape) {
            if (++i < n)
                token += text[i];
            continue;
        }
        const bool ends = wholeString
                              ? (!delimiters.isEmpty() && QStringView(text).mid(i).startsWith(delimiters))
                              : delimiters.contains(c);
        if (ends) {
            position = i;
            return token;
        }
        token += c;
    }
    return token;
}

namespace {

bool foundAt(QStringView text, QStringView set, qsizetype i, QChar escape)
{
    return set.contains(text[i]) && (escape.isNull() || i == 0 || text[i - 1] != escape);
}

} // namespace

qsizetype ReverseFindOneOf(QStringView text, QStringView set, qsizetype start, QChar escape)
{
    if (start < 0 || start >= text.size())
        start = text.size() - 1;
    for (qsizetype i = start; i >= 0; --i) {
        if (foundAt(text, set, i, escape))
            return i;
    }
    return -1;
}

qsizetype FindOneOf(QStringView text, QStringView set, qsizetype start, QChar escape)
{
    for (qsizetype i = std::max<qsizetype>(start, 0); i < text.size(); ++i) {
        if (foundAt(text, set, i, escape))
            return i;
    }
    return -1;
}

} // namespace Misc

int EscapeChars(QString &text, QStringView set, QChar escape)
{
    int inserted = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (set.contains(text[i])) {
            text.insert(i, escape);
            ++i;
            ++inserted;
        }
    }
    return inserted;
}

QString MakeAcronym(QStringView text, int separator)
{
    static const char16_t kSeparators[] = {0, 0, u' ', u'.', u'-', u'*'};
    if (separator < 1 || separator > 5)
        return text.toString();
    QString acronym;
    QChar previous = QLatin1Char(' ');
    for (const QChar c : text) {
        if (CaseMaps::isLetter(c) && !CaseMaps::isLetter(previous)) {
            if (!acronym.isEmpty() && kSeparators[separator])
                acronym += QChar(kSeparators[separator]);
            acronym += c;
        }
        previous = c;
    }
    return acronym;
}

namespace {

bool matchesAt(QStringView text, qsizetype at, QStringView find, bool caseSensitive)
{
    if (text.size() - at < find.size())
        return false;
    for (qsizetype k = 0; k < find.size(); ++k) {
        const QChar a = text[at + k];
        const QChar b = find[k];
        if (caseSensitive ? a != b : !CaseMaps::FoldedEqual(a, b))
            return false;
    }
    return true;
}

} // namespace

bool ReplaceText(QString &output, QStringView input, QStringView find, QStringView replacement,
                 bool caseSensitive)
{
    // Built aside, so `input` may view `output` itself.
    QString result;
    bool replaced = false;
    qsizetype copied = 0;
    if (!find.isEmpty()) {
        for (qsizetype i = 0; i + find.size() <= input.size();) {
            if (!matchesAt(input, i, find, caseSensitive)) {
                ++i;
                continue;
            }
            if (!replaced) {
                result.reserve(input.size());
                replaced = true;
            }
            result.append(input.mid(copied, i - copied));
            result.append(replacement);
            i += find.size();
            copied = i;
        }
    }
    if (!replaced) {
        output = input.toString();
        return false;
    }
    result.append(input.mid(copied));
    output = std::move(result);
    return true;
}

qsizetype CompareFoldedAt(QStringView text, QStringView word, qsizetype position)
{
    if (position < 0 || position > text.size() || !matchesAt(text, position, word, false))
        return 0;
    return position + word.size();
}
