/*
 * Loading splits the bound text at CR LF into key/value entries, and each exchange call then reads
 * its key or falls back to its default. Storing gathers the non-default values in the sorted map,
 * and Finish, also run by the destructor, joins them back into the text. ParseText must run before
 * any loading call, or every key reads as missing.
 */
#include "ParamExchange.h"

#include <climits>

namespace {
const QString kSeparator = QStringLiteral("\r\n");

// atoi's reading, without its undefined overflow.
int leadingNumber(const QString &text)
{
    qsizetype i = 0;
    while (i < text.size() && (text[i] == QLatin1Char(' ') || text[i] == QLatin1Char('\t')))
        ++i;
    bool negative = false;
    if (i < text.size() && (text[i] == QLatin1Char('+') || text[i] == QLatin1Char('-'))) {
        negative = text[i] == QLatin1Char('-');
        ++i;
    }
    long long value = 0;
    for (; i < text.size() && text[i] >= QLatin1Char('0') && text[i] <= QLatin1Char('9'); ++i) {
        // Digits stop counting once the value passes 2^32, so long long cannot overflow:
        // "99999999999" stops at 9999999999 and clamps to INT_MAX.
        if (value <= 1LL << 32)
            value = value * 10 + (text[i].unicode() - '0');
    }
    if (negative)
        value = -value;
    return int(std::clamp<long long>(value, INT_MIN, INT_MAX));
}
} // namespace

CParamExchange::CParamExchange(QString *text, Direction direction)
    : m_text(text)
    , m_direction(direction)
{}

CParamExchange::~CParamExchange()
{
    Finish(true);
}

void CParamExchange::ParseText()
{
    if (!m_text || IsStoring())
        return;
    const QString &text = *m_text;
    qsizetype start = 0;
    while (start < text.size()) {
        qsizetype end = text.indexOf(kSeparator, start);
        if (end < 0)
            end = text.size();
        const QStringView line = QStringView(text).mid(start, end - start);
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        // Lines without a colon are dropped, a repeated key keeps its last value, and only the
        // first colon splits: "a:b:c" gives key "a", value "b:c".
        if (colon >= 0)
            m_entries[line.left(colon).toString()] = line.mid(colon + 1).toString();
        // A last line without CR LF is still read; stepping past the end ends the loop.
        start = end + kSeparator.size();
    }
}

bool CParamExchange::ExchangeString(const QString &key, QString &variable, const QString *def)
{
    if (IsStoring()) {
        // Erasing also drops a value an earlier call set for this key.
        if (def && variable == *def) {
            m_entries.erase(key);
            return false;
        }
        SetValue(key, variable);
        return true;
    }
    if (!m_defaultsOnly) {
        const auto it = m_entries.find(key);
        if (it != m_entries.end()) {
            variable = it->second;
            return true;
        }
    }
    if (def)
        variable = *def;
    return false;
}

bool CParamExchange::ExchangeInt(const QString &key, int &variable, int def)
{
    if (IsStoring()) {
        if (variable == def) {
            m_entries.erase(key);
            return false;
        }
        QString text = QString::number(variable);
        // No default is passed, so the value is always set and the answer is true.
        return ExchangeString(key, text);
    }
    const auto it = m_defaultsOnly ? m_entries.end() : m_entries.find(key);
    if (it == m_entries.end()) {
        variable = def;
        return false;
    }
    // "  -12abc" loads -12; "x" loads 0 and still answers true.
    variable = leadingNumber(it->second);
    return true;
}

void CParamExchange::SetValue(const QString &key, const QString &value)
{
    // A carriage return would let a value (a pasted multi-line text) end its line and inject
    // keys of its own when the text is read back.
    QString clean = value;
    clean.remove(QLatin1Char('\r'));
    m_entries[key] = clean;
}

void CParamExchange::WriteText()
{
    QString text;
    for (const auto &[key, value] : m_entries)
        text += key + QLatin1Char(':') + value + kSeparator;
    *m_text = text;
}

void CParamExchange::Finish(bool writeBack)
{
    // m_text is null after a first Finish, so the destructor's call writes nothing again.
    if (writeBack && m_text && IsStoring())
        WriteText();
    m_text = nullptr;
    m_entries.clear();
    m_defaultsOnly = false;
}
