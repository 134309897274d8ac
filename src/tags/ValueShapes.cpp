/*
 * Checks whether typed text has the shape a tag field needs: MP4 tempo, track and disc numbers,
 * dates, and a leading four-digit year. The refusal function returns a reason to show, or an empty
 * string when the text fits.
 */
#include "tags/ValueShapes.h"

#include <QRegularExpression>

#include <cstring>

namespace ValueShapes {

namespace {

// A whole number written in ASCII digits, at most five of them, from 1 to 65535; 0 otherwise.
uint32_t sixteenBitNumber(const QString &digits)
{
    static const QRegularExpression number(QStringLiteral("^[0-9]{1,5}$"));
    if (!number.match(digits).hasMatch())
        return 0;
    const uint32_t n = digits.toUInt();
    // Five digits can exceed 16 bits: "70000" matches the pattern but gives 0.
    return n <= 0xFFFF ? n : 0;
}

} // namespace

// A null item, or one other than tmpo, trkn and disk, is not checked. For example, "3/12" and "7"
// pass, while "7/0", "7/" and "0" are refused, as is a tempo of "1.5".
QString mp4NumberRefusal(const char *item, const QString &text)
{
    if (!item)
        return {};
    const QString trimmed = text.trimmed();
    if (std::strcmp(item, "tmpo") == 0) {
        if (sixteenBitNumber(trimmed) != 0)
            return {};
        return QStringLiteral("its MP4 tag holds the tempo as a whole number from 1 to 65535");
    }
    const bool track = std::strcmp(item, "trkn") == 0;
    if (!track && std::strcmp(item, "disk") != 0)
        return {};
    const qsizetype slash = trimmed.indexOf(QLatin1Char('/'));
    const QString number = slash < 0 ? trimmed : trimmed.left(slash).trimmed();
    const QString total = slash < 0 ? QString() : trimmed.mid(slash + 1).trimmed();
    // A total of 0 is no total: the item reads back without one.
    const bool totalFits = slash < 0 || (!total.isEmpty() && sixteenBitNumber(total) != 0);
    if (sixteenBitNumber(number) != 0 && totalFits)
        return {};
    return QStringLiteral("its MP4 tag holds the %1 as a number from 1 to 65535, with or without a total "
                          "(such as 3/12)")
        .arg(track ? QStringLiteral("track") : QStringLiteral("disc"));
}

bool isDate(const QString &text)
{
    // A year, then optionally month, day, hour, minute and second, each only after the one before.
    // For example, "1999-04" and "1999-04-05 10:30" pass, but "1999-4" fails.
    static const QRegularExpression date(
        QStringLiteral("^[0-9]{4}(-[0-9]{2}(-[0-9]{2}([T ][0-9]{2}(:[0-9]{2}(:[0-9]{2})?)?)?)?)?$"));
    return date.match(text).hasMatch();
}

QString leadingYear(const QString &text)
{
    // The lookahead rejects longer numbers: "1999-04-05" gives "1999", while "19990" gives an
    // empty result.
    static const QRegularExpression year(QStringLiteral("^[0-9]{4}(?![0-9])"));
    const QRegularExpressionMatch match = year.match(text.trimmed());
    return match.hasMatch() ? match.captured(0) : QString();
}

} // namespace ValueShapes
