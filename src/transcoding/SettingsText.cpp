/*
 * Keeps a parameter text as a key-to-value map. Loading parses "key:value" lines split by CRLF.
 * Storing keeps only values that differ from their defaults, and text() writes the entries back
 * one per line.
 */
#include "transcoding/SettingsText.h"

#include <QStringList>

namespace Transcoding {

namespace {
const QString kLineEnd = QStringLiteral("\r\n");
}

SettingsText::SettingsText(const QString &text, bool storing)
    : m_storing(storing)
{
    if (storing)
        return;
    // Lines without a colon are dropped; only the first colon splits, so "a:b:c" gives key "a",
    // value "b:c"; a repeated key keeps its last value.
    for (const QString &line : text.split(kLineEnd, Qt::SkipEmptyParts)) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon >= 0)
            m_entries[line.left(colon)] = line.mid(colon + 1);
    }
}

bool SettingsText::ExchangeString(const QString &key, QString &variable, const QString &def)
{
    if (m_storing) {
        // A value equal to its default is not written and removes an earlier entry for the key.
        if (variable == def) {
            m_entries.erase(key);
            return false;
        }
        QString clean = variable;
        clean.remove(QLatin1Char('\r')); // a value must not end its line early
        m_entries[key] = clean;
        return true;
    }
    // With m_defaultsOnly set the lookup is skipped, so every key loads its default.
    const auto it = m_defaultsOnly ? m_entries.end() : m_entries.find(key);
    if (it == m_entries.end()) {
        variable = def;
        return false;
    }
    variable = it->second;
    return true;
}

bool SettingsText::ExchangeInt(const QString &key, int &variable, int def)
{
    QString text = QString::number(variable);
    // The default is compared as text, so storing a value equal to def writes nothing.
    const bool found = ExchangeString(key, text, QString::number(def));
    if (!m_storing)
        variable = found ? text.trimmed().toInt() : def;
    return found;
}

QString SettingsText::text() const
{
    QString text;
    for (const auto &[key, value] : m_entries)
        text += key + QLatin1Char(':') + value + kLineEnd;
    return text;
}

} // namespace Transcoding
