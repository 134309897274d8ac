/*
 * Parses CRLF-separated key:value lines into a sorted map when reading. In storing mode it
 * collects values instead and writes them back into the caller's string in the destructor. The
 * Exchange calls read and write through that one map, so a storing KeyText must be destroyed
 * before its text is used.
 */
#pragma once

#include <QString>
#include <QStringList>

#include <map>

// A small key:value text for the encoder-settings tests, with the calls KeyExchangeOver needs
// (the presets layer's parameter text offers the same).
class KeyText {
public:
    KeyText(QString *text, bool storing)
        : m_text(text)
        , m_storing(storing)
    {
        // Lines with no colon, or with one at the start, are skipped; a repeated key keeps its
        // last value.
        if (!storing)
            for (const QString &line : text->split(QStringLiteral("\r\n"), Qt::SkipEmptyParts)) {
                const qsizetype colon = line.indexOf(QLatin1Char(':'));
                if (colon > 0)
                    m_entries[line.left(colon)] = line.mid(colon + 1);
            }
    }
    ~KeyText()
    {
        if (!m_storing)
            return;
        m_text->clear();
        for (const auto &[key, value] : m_entries)
            *m_text += key + QLatin1Char(':') + value + QStringLiteral("\r\n");
    }
    bool IsStoring() const { return m_storing; }
    bool ExchangeString(const QString &key, QString &v, const QString &def)
    {
        if (m_storing) {
            // Values equal to their default are never written, so stored text holds only changes.
            if (v != def)
                m_entries[key] = v;
            return v != def;
        }
        const auto it = m_entries.find(key);
        // With m_defaultsOnly set, the default is loaded but a present key still returns true.
        v = (it == m_entries.end() || m_defaultsOnly) ? def : it->second;
        return it != m_entries.end();
    }
    bool ExchangeInt(const QString &key, int &v, int def)
    {
        QString text = QString::number(v);
        const bool r = ExchangeString(key, text, QString::number(def));
        // Text that is not a number loads as 0 through toInt.
        if (!m_storing)
            v = text.toInt();
        return r;
    }
    bool m_defaultsOnly = false;

private:
    QString *m_text;
    bool m_storing;
    std::map<QString, QString> m_entries;
};
