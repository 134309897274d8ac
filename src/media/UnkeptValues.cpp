#include "UnkeptValues.h"

#include "fields/Fields.h"

namespace UnkeptValues {

namespace {

QString rowName(int row)
{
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
    return QStringLiteral("cannot save '%1': %2")
        .arg(path, sentence(path.section(QLatin1Char('/'), -1), row, reason));
}

QString summary(const QStringList &sentences)
{
    if (sentences.size() <= 1)
        return sentences.value(0);
    const qsizetype more = sentences.size() - 1;
    return QStringLiteral("%1 (and %2 more value%3 not kept)")
        .arg(sentences.first())
        .arg(more)
        .arg(more == 1 ? QString() : QStringLiteral("s"));
}

} // namespace UnkeptValues
