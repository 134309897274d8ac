#include "expressions/ExpressionModifiers.h"

#include "expressions/ExpressionText.h"
#include "fields/CaseMaps.h"
#include "fields/TextUtils.h"

#include <algorithm>
#include <cstdlib>

namespace ExpressionModifiers {

namespace {

using Node = CMediaDynamicString::SUBSTITUTE;

void replaceTail(QString &buffer, qsizetype start, const QString &text)
{
    buffer.truncate(start);
    buffer += text;
}

bool holdsDigit(QStringView text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c >= QLatin1Char('0') && c <= QLatin1Char('9'); });
}

void trimCharacters(QString &buffer, qsizetype start, const QString &set)
{
    qsizetype first = start;
    qsizetype end = buffer.size();
    while (first < end && set.contains(buffer[first]))
        ++first;
    while (end > first && set.contains(buffer[end - 1]))
        --end;
    buffer.truncate(end);
    buffer.remove(start, first - start);
}

void formatNumber(QString &buffer, qsizetype start, const QString &mask)
{
    const QStringView text = QStringView(buffer).mid(start);
    if (text.isEmpty() || !holdsDigit(text))
        return;
    int number = 0;
    // The element is usually the whole buffer's tail; read it in place when it is all of it.
    const bool ok =
        start == 0 ? Misc::ExtractNumber(buffer, number) : Misc::ExtractNumber(text.toString(), number);
    if (ok)
        replaceTail(buffer, start, Misc::FormatNumberWithMask(number, mask));
}

void cutToLength(QString &buffer, qsizetype start, int32_t ml)
{
    const qsizetype length = buffer.size() - start;
    const int64_t keep = std::abs(int64_t(ml));
    if (keep >= length)
        return;
    if (ml > 0)
        buffer.truncate(start + qsizetype(keep));
    else
        buffer.remove(start, length - qsizetype(keep));
}

void fill(QString &buffer, qsizetype start, int32_t ml, QChar fillCharacter)
{
    const qsizetype length = buffer.size() - start;
    const qsizetype wanted = qsizetype(std::min<int64_t>(std::abs(int64_t(ml)), kMaxFilledLength));
    if (length >= wanted)
        return;
    if (ml > 0)
        buffer.resize(start + wanted, fillCharacter);
    else
        buffer.insert(start, QString(wanted - length, fillCharacter));
}

void changeCase(QString &buffer, qsizetype start, int mode)
{
    const qsizetype end = buffer.size();
    switch (CaseMaps::CaseMode(mode)) {
    case CaseMaps::CaseMode::Lower:
        for (qsizetype i = start; i < end; ++i)
            if (CaseMaps::hasLower(buffer[i]))
                buffer[i] = CaseMaps::lower(buffer[i]);
        break;
    case CaseMaps::CaseMode::Upper:
        for (qsizetype i = start; i < end; ++i)
            if (CaseMaps::hasUpper(buffer[i]))
                buffer[i] = CaseMaps::upper(buffer[i]);
        break;
    case CaseMaps::CaseMode::Sentence:
        for (qsizetype i = start; i < end; ++i) {
            if (i == start) {
                if (CaseMaps::hasUpper(buffer[i]))
                    buffer[i] = CaseMaps::upper(buffer[i]);
            } else if (CaseMaps::hasLower(buffer[i])) {
                buffer[i] = CaseMaps::lower(buffer[i]);
            }
        }
        break;
    case CaseMaps::CaseMode::Title:
        if (start == 0) {
            CaseMaps::TitleCase(buffer);
        } else {
            QString tail = buffer.mid(start);
            CaseMaps::TitleCase(tail);
            replaceTail(buffer, start, tail);
        }
        break;
    }
}

} // namespace

void Apply(const Node &node, QString &buffer, qsizetype start)
{
    if (node.tl)
        buffer.remove(start, std::min<qsizetype>(node.tl, buffer.size() - start));
    if (node.tr)
        buffer.truncate(buffer.size() - std::min<qsizetype>(node.tr, buffer.size() - start));
    for (const Misc::StringPair &pair : node.replacements) {
        if (pair.first.isEmpty())
            continue;
        QString replaced;
        if (ReplaceText(replaced, QStringView(buffer).mid(start), pair.first, pair.second, false))
            replaceTail(buffer, start, replaced);
    }
    if (!node.tc.isEmpty())
        trimCharacters(buffer, start, node.tc);
    if (!node.nf.isEmpty())
        formatNumber(buffer, start, node.nf);
    if (node.ac)
        replaceTail(buffer, start, MakeAcronym(QStringView(buffer).mid(start), node.ac));
    if (node.ml) {
        cutToLength(buffer, start, node.ml);
        if (!node.fl.isNull())
            fill(buffer, start, node.ml, node.fl);
    }
    if (node.cs)
        changeCase(buffer, start, node.cs);
}

} // namespace ExpressionModifiers
