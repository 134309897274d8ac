/*
 * Holds one find-and-replace record and applies it. Exchange converts the record to and from
 * parameter text through CParamExchange. Apply runs each find/replacement line pair over each
 * listed attribute's value through ReplaceText, while Describe and ConfirmRename report on the
 * record. Finds and replacements are parallel newline-separated lists paired by position, and an
 * empty find line is skipped wherever they are read. Attributes travel as a comma-separated
 * keyword list and are checked with IsEligible again on load and when applied.
 */
#include "FindReplaceSettings.h"

#include "ParamExchange.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QStringList>

const QString FindReplaceSettings::kRenameQuestion =
    QStringLiteral("This setting may rename some files. Continue?");

namespace {

// Rows without a keyword are skipped, so the text holds only rows that can be read back.
QString keywordsOf(const std::vector<uint8_t> &rows)
{
    QStringList keywords;
    for (uint8_t row : rows)
        if (const char *keyword = GetFieldKeyword(row))
            keywords << QLatin1String(keyword);
    return keywords.join(QLatin1Char(','));
}

} // namespace

FindReplaceSettings::FindReplaceSettings()
    : m_attributes(DefaultAttributes())
{}

std::vector<uint8_t> FindReplaceSettings::DefaultAttributes()
{
    return {FieldFileName, FieldTitle, FieldArtist, FieldAlbum, FindFieldByKeyword(QStringLiteral("band"))};
}

bool FindReplaceSettings::IsEligible(int row)
{
    // Checked before the range test, so the file name qualifies whatever its row number is.
    if (row == FieldFileName)
        return true;
    // Rows outside 1 to kFieldCount-1 are refused before g_Fields is indexed.
    if (row <= 0 || row >= kFieldCount)
        return false;
    const FieldDef &f = g_Fields[row];
    // Stored in a tag: some tag format has a place for it.
    return f.IsWritable && f.IsVisible &&
           (f.Id3Frame || f.WmAttribute || f.ApeKey || f.VorbisKey || f.Mp4Item);
}

void FindReplaceSettings::Exchange(QString &text, bool store)
{
    CParamExchange ex(&text, store ? CParamExchange::Direction::Store : CParamExchange::Direction::Load);
    ex.ParseText();
    ex.ExchangeString(QStringLiteral("what"), m_find, QString());
    ex.ExchangeString(QStringLiteral("with"), m_replace, QString());
    ex.ExchangeInt(QStringLiteral("case"), m_matchCase, 0);
    ex.ExchangeInt(QStringLiteral("slon"), m_selectedOnly, 1);
    // The list is compared as keyword text, so only the default rows in the default order count as
    // default and are left unwritten. The same rows in another order are written.
    const QString defaults = keywordsOf(DefaultAttributes());
    QString atrb = keywordsOf(m_attributes);
    ex.ExchangeString(QStringLiteral("atrb"), atrb, defaults);
    if (!store) {
        m_attributes.clear();
        // Keywords that FindFieldByKeyword maps to 0, and rows that are not eligible, are dropped
        // on load.
        for (const QString &item : atrb.split(QLatin1Char(','))) {
            const uint8_t row = FindFieldByKeyword(item.trimmed());
            if (row && IsEligible(row))
                m_attributes.push_back(row);
        }
    }
}

QString FindReplaceSettings::ReplaceText(const QString &text, const QString &find, const QString &replacement,
                                         bool matchCase, bool *replaced)
{
    if (replaced)
        *replaced = false;
    // An empty find would match at every position, so the text comes back unchanged.
    if (find.isEmpty() || text.isEmpty())
        return text;
    // Character by character: folding the whole text first could change its length and so
    // the positions copied from it.
    const auto same = [matchCase](QChar a, QChar b) {
        return matchCase ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    QString out;
    qsizetype from = 0; // end of the last replacement
    qsizetype i = 0;
    const qsizetype n = text.size(), m = find.size();
    // A plain scan that restarts one character after each failed start, so that "ab" is found
    // in "aab": a scan that only moves forward would skip the start inside the failed match.
    while (i + m <= n) {
        qsizetype d = 0;
        while (d < m && same(text[i + d], find[d]))
            ++d;
        if (d == m) {
            out += QStringView(text).mid(from, i - from);
            out += replacement;
            i += m;
            from = i;
        } else {
            ++i;
        }
    }
    // from stays 0 only when nothing matched, since every match moves it forward by m, which is at
    // least 1.
    if (from == 0)
        return text;
    out += QStringView(text).mid(from);
    if (replaced)
        *replaced = true;
    return out;
}

bool FindReplaceSettings::Apply(CMediaFile *file, std::map<int, QString> *result) const
{
    if (!file)
        return false;
    // Both texts are split the same way, so find line k pairs with replacement line k; a find line
    // with no partner is replaced by an empty text.
    const QStringList finds = m_find.split(QLatin1Char('\n'));
    const QStringList replacements = m_replace.split(QLatin1Char('\n'));
    bool anyChanged = false;
    for (uint8_t row : m_attributes) {
        if (!IsEligible(row))
            continue;
        QString value = file->GetField(row);
        bool changed = false;
        // The pairs work on the running value, so a later find sees earlier replacements. Example:
        // find "a\nb" with "b\nc" turns "a" into "c".
        for (qsizetype k = 0; k < finds.size(); ++k) {
            if (finds[k].isEmpty())
                continue;
            bool replaced = false;
            value = ReplaceText(value, finds[k], k < replacements.size() ? replacements[k] : QString(),
                                m_matchCase != 0, &replaced);
            changed = changed || replaced;
        }
        // changed only records that a replacement happened, so a value rewritten to identical text
        // still counts.
        if (!changed)
            continue;
        anyChanged = true;
        // With result the file is not edited, and only changed attributes get an entry.
        if (result)
            (*result)[row] = value;
        else
            file->EditField(row, value);
    }
    return anyChanged;
}

bool FindReplaceSettings::ConfirmRename(const std::function<bool(const QString &)> &ask) const
{
    // The question is asked once, at the first file-name entry, and its answer is returned. With
    // no file name listed, nothing is asked.
    for (uint8_t row : m_attributes)
        if (row == FieldFileName)
            return ask(kRenameQuestion);
    return true;
}

void FindReplaceSettings::Describe(QString &text) const
{
    text += QStringLiteral("Replace:\n");
    const QStringList finds = m_find.split(QLatin1Char('\n'));
    const QStringList replacements = m_replace.split(QLatin1Char('\n'));
    for (qsizetype k = 0; k < finds.size(); ++k) {
        if (finds[k].isEmpty())
            continue;
        text += QStringLiteral("  «%1» with «%2»\n")
                    .arg(finds[k], k < replacements.size() ? replacements[k] : QString());
    }
    text += QStringLiteral("In the following attributes:\n");
    QStringList names;
    for (uint8_t row : m_attributes)
        names << QString::fromUtf8(g_Fields[row].Name);
    if (!names.isEmpty())
        text += names.join(QStringLiteral(", ")) + QLatin1Char('\n');
    // Any nonzero m_selectedOnly is shown as Yes.
    text += QStringLiteral("Selected files only: %1")
                .arg(m_selectedOnly ? QStringLiteral("Yes") : QStringLiteral("No"));
}
