/*
 * Reads a start number from Track text and formats start plus index for each file, clamping both
 * at kMaxStart so the long long arithmetic and the cast to int stay in range.
 */
#include "TrackNumbering.h"

#include "fields/TextUtils.h"

#include <algorithm>

namespace TrackNumbering {

int startNumber(const QString &trackText)
{
    const auto isDigit = [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); };
    qsizetype i = 0;
    while (i < trackText.size() && !isDigit(trackText[i]))
        ++i;
    if (i == trackText.size())
        return 1;
    long long number = 0;
    for (; i < trackText.size(); ++i) {
        const QChar c = trackText[i];
        if (isDigit(c))
            number = std::min<long long>(number * 10 + (c.unicode() - '0'), kMaxStart);
        else if (c != QLatin1Char(':') && c != QLatin1Char(',') && c != QLatin1Char('.') &&
                 c != QLatin1Char(' '))
            break;
    }
    return int(number);
}

QString trackText(const QString &format, int start, int index)
{
    const long long number = std::min<long long>((long long)start + index, kMaxStart);
    return Misc::FormatNumberWithMask(int(number), format, QLatin1Char('#'));
}

} // namespace TrackNumbering
