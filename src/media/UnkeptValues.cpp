/*
 * Builds the sentences that tell the user a file did not keep a value; saveRefusal and summary
 * build on sentence.
 */
#include "UnkeptValues.h"

#include "fields/Fields.h"

namespace UnkeptValues {

namespace {

QString rowName(int row)
{
    // Rows outside the field table are named by their number, e.g. row -1 reads "-1".
    return row >= 0 && row < kFieldCount ? QString::fromLatin1(g_Fields[row].Name) : QString::number(row);
}

} // namespace

QString sentence(const QString &fileName, int row, const QString &reason)
{
    return QStringLiteral("'%1' cannot keep %2: %3").arg(fileName, rowName(row), reason);
}

QString keptAs(const QString &fileName, int row, const QString &kept, const QString &reason)
{
    return QStringLiteral("'%1' keeps %2 as \"%3\": %4").arg(fileName, rowName(row), kept, reason);
}

QString saveRefusal(const QString &path, int row, const QString &reason)
{
    // The full path heads the message; the inner sentence names only the part after the last '/'.
    return QStringLiteral("cannot save '%1': %2")
        .arg(path, sentence(path.section(QLatin1Char('/'), -1), row, reason));
}

// E.g. ("X", 1, 2) gives "X (and 1 more value not kept, 2 more files not put back)"; zero or
// negative counts are left out.
QString summary(const QString &first, qsizetype moreValues, qsizetype moreFilesNotPutBack)
{
    QStringList counted;
    if (moreValues > 0)
        counted << QStringLiteral("%1 more value%2 not kept")
                       .arg(moreValues)
                       .arg(moreValues == 1 ? QString() : QStringLiteral("s"));
    if (moreFilesNotPutBack > 0)
        counted << QStringLiteral("%1 more file%2 not put back")
                       .arg(moreFilesNotPutBack)
                       .arg(moreFilesNotPutBack == 1 ? QString() : QStringLiteral("s"));
    if (counted.isEmpty())
        return first;
    return QStringLiteral("%1 (and %2)").arg(first, counted.join(QStringLiteral(", ")));
}

} // namespace UnkeptValues
