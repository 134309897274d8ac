/*
 * Converts a FindReplaceSettings record to and from the dialog's state, and keeps the state's
 * rules while the user edits it. Load picks the mode by whether the find text holds a newline, and
 * Store writes back the texts of the current mode. ShowTable and ShowSimple move texts between the
 * simple pair and the first table row. Attributes enter only through AddAttribute, so the list
 * holds each eligible row once.
 */
#include "FindReplaceForm.h"

#include "fields/Fields.h"

#include <QStringList>

#include <algorithm>

void FindReplaceForm::Load(const FindReplaceSettings &settings)
{
    // Example: find "a\nb\n" with replace "1\n2\n" gives rows (a,1) and (b,2); the empty piece
    // after the last newline is skipped.
    m_tableMode = settings.m_find.contains(QLatin1Char('\n'));
    m_rows.clear();
    m_find.clear();
    m_replace.clear();
    if (m_tableMode) {
        const QStringList finds = settings.m_find.split(QLatin1Char('\n'));
        const QStringList replacements = settings.m_replace.split(QLatin1Char('\n'));
        // An empty find line is dropped together with its replacement, and a missing replacement
        // line becomes empty.
        for (qsizetype k = 0; k < finds.size(); ++k)
            if (!finds[k].isEmpty())
                m_rows.push_back({finds[k], k < replacements.size() ? replacements[k] : QString()});
    } else {
        m_find = settings.m_find;
        m_replace = settings.m_replace;
    }
    m_matchCase = settings.m_matchCase != 0;
    m_selectedOnly = settings.m_selectedOnly != 0;
    // Rebuilt through AddAttribute, so duplicate or ineligible rows from the settings are dropped.
    m_attributes.clear();
    for (uint8_t row : settings.m_attributes)
        AddAttribute(row);
}

void FindReplaceForm::Store(FindReplaceSettings &settings) const
{
    if (m_tableMode) {
        settings.m_find.clear();
        settings.m_replace.clear();
        for (const Pair &pair : m_rows) {
            // Even a single row ends in "\n", so it stays multi-line and opens as a table again on
            // the next Load.
            settings.m_find += pair.find + QLatin1Char('\n');
            settings.m_replace += pair.replace + QLatin1Char('\n');
        }
    } else {
        settings.m_find = m_find;
        settings.m_replace = m_replace;
    }
    settings.m_matchCase = m_matchCase ? 1 : 0;
    settings.m_selectedOnly = m_selectedOnly ? 1 : 0;
    settings.m_attributes = m_attributes;
}

void FindReplaceForm::ShowTable()
{
    if (m_tableMode)
        return;
    // The table always starts with exactly one row, even when both simple texts are empty.
    m_rows = {{m_find, m_replace}};
    m_tableMode = true;
}

void FindReplaceForm::ShowSimple()
{
    if (!m_tableMode)
        return;
    m_find = m_rows.empty() ? QString() : m_rows.front().find;
    m_replace = m_rows.empty() ? QString() : m_rows.front().replace;
    m_rows.clear();
    m_tableMode = false;
}

bool FindReplaceForm::AddAttribute(int row)
{
    if (!FindReplaceSettings::IsEligible(row) ||
        std::find(m_attributes.begin(), m_attributes.end(), uint8_t(row)) != m_attributes.end())
        return false;
    m_attributes.push_back(uint8_t(row));
    return true;
}

void FindReplaceForm::RemoveAttributes(std::vector<int> positions)
{
    // Sorting, removing duplicates and erasing from the back mean no erase shifts a position still
    // to come. Example: {2,0,2} on [a,b,c] erases c, then a. Out-of-range positions are ignored.
    std::sort(positions.begin(), positions.end());
    positions.erase(std::unique(positions.begin(), positions.end()), positions.end());
    for (auto it = positions.rbegin(); it != positions.rend(); ++it)
        if (*it >= 0 && size_t(*it) < m_attributes.size())
            m_attributes.erase(m_attributes.begin() + *it);
}

void FindReplaceForm::SetDefaultAttributes()
{
    m_attributes.clear();
    // This order (file name, album, artist, title, band) differs from DefaultAttributes' order.
    // Any row AddAttribute rejects, such as an ineligible lookup result, is left out.
    for (int row : {int(FieldFileName), int(FieldAlbum), int(FieldArtist), int(FieldTitle),
                    int(FindFieldByKeyword(QStringLiteral("band")))})
        AddAttribute(row);
}
