/*
 * Decodes HTML character references and a few named entities, folds typographic dashes and quotes
 * to plain ones, capitalises words, and prepares lyrics queries. Both DecodeHtmlText and
 * DecodeWebText run the one private decoder, which walks the text once, hands "&#digits;" to
 * numericReference and passes each decoded or literal dash or quote through appendFolded.
 * CapitalizeWords and CleanLyricsQuery work on UCS-4 copies so that letters outside the BMP are
 * tested as whole code points.
 */
#include "web/WebText.h"

#include <QList>

namespace {

// What browsers read for references 128..159: the Windows-1252 characters, not C1 controls.
constexpr char16_t kCp1252High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                      0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                      0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                      0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};

struct Entity {
    const char *name; // with its "&" and ";"
    char16_t value;
};
constexpr Entity kEntities[] = {{"&lt;", u'<'},   {"&gt;", u'>'},    {"&amp;", u'&'},
                                {"&quot;", u'"'}, {"&apos;", u'\''}, {"&nbsp;", u' '}};

// U+2010..U+2017 become "-" and U+2018..U+201F become "'", anything else is appended as one code
// point, so "&#8217;" (0x2019) ends as "'".
void appendFolded(QString &out, char32_t c)
{
    if (c >= 0x2010 && c <= 0x2017)
        out += QLatin1Char('-');
    else if (c >= 0x2018 && c <= 0x201F)
        out += QLatin1Char('\'');
    else
        out += QString::fromUcs4(&c, 1);
}

// The code point of "&#digits;" at `pos`, with the length of the reference; 0 when it is not one
// or names no valid character.
char32_t numericReference(const QString &text, qsizetype pos, qsizetype *length)
{
    // Digits start after "&#"; a hex form such as "&#x41;" stops at "x", finds no digit, and is
    // kept as written.
    qsizetype i = pos + 2;
    uint64_t value = 0;
    while (i < text.size() && text[i] >= u'0' && text[i] <= u'9') {
        value = value * 10 + (text[i].unicode() - u'0');
        if (value > 0x10FFFF)
            return 0; // long digit runs stop here instead of overflowing
        ++i;
    }
    if (i == pos + 2 || i >= text.size() || text[i] != u';')
        return 0;
    if (value == 0 || (value >= 0xD800 && value <= 0xDFFF))
        return 0;
    *length = i + 1 - pos;
    // Values 128..159 are read from the table at value - 128, so 150 reads entry 22.
    if (value >= 0x80 && value <= 0x9F)
        return kCp1252High[value - 0x80];
    return char32_t(value);
}

QString decoded(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (qsizetype i = 0; i < text.size();) {
        const QChar c = text[i];
        if (c == u'&') {
            qsizetype length = 0;
            if (i + 1 < text.size() && text[i + 1] == u'#') {
                // A zero answer means no valid reference, and the "&" falls through to be copied
                // as it is.
                if (const char32_t value = numericReference(text, i, &length)) {
                    appendFolded(out, value);
                    i += length;
                    continue;
                }
            } else {
                bool matched = false;
                // Compared in place: a text of many "&" must not cost an allocation for each.
                const QStringView rest = QStringView(text).sliced(i);
                for (const Entity &entity : kEntities) {
                    const QLatin1StringView name(entity.name);
                    // Entity names match in any letter case, so "&AMP;" gives "&"; an "&" matching
                    // none is kept.
                    if (rest.startsWith(name, Qt::CaseInsensitive)) {
                        out += QChar(entity.value);
                        i += name.size();
                        matched = true;
                        break;
                    }
                }
                if (matched)
                    continue;
            }
            out += c;
            ++i;
            continue;
        }
        // Folding also applies to dashes and quotes typed directly, not only to those from
        // references.
        if (c.unicode() >= 0x2010 && c.unicode() <= 0x201F) {
            appendFolded(out, c.unicode());
            ++i;
            continue;
        }
        out += c;
        ++i;
    }
    return out;
}

bool isWordChar(char32_t c)
{
    return QChar::isLetter(c) || QChar::isDigit(c) || c == U'\'';
}

bool isRomanLetter(char32_t c)
{
    return c == U'x' || c == U'X' || c == U'v' || c == U'V' || c == U'i' || c == U'I';
}

} // namespace

namespace TagFromWeb {

void DecodeHtmlText(QString &text)
{
    text = decoded(text);
}

bool CapitalizeWords(QString &text)
{
    QList<uint> chars = text.toUcs4();
    bool changed = false;
    const auto set = [&](qsizetype i, char32_t c) {
        if (chars[i] != c) {
            chars[i] = c;
            changed = true;
        }
    };
    const qsizetype n = chars.size();
    for (qsizetype i = 0; i < n; ++i) {
        // Only a position after a non-word character (or the first one) starts a word; the others
        // were handled by the inner loop.
        if (i > 0 && isWordChar(chars[i - 1]))
            continue;
        // i starts a word (or a run of non-word characters).
        qsizetype roman = i;
        while (roman < n && isRomanLetter(chars[roman]))
            ++roman;
        // The x/v/i run counts as a numeral only when it ends the word at the end or at a
        // character that is not a letter or digit: "vivid" runs into "d" and becomes "Vivid",
        // while "iv" becomes "IV".
        const bool isRoman =
            roman > i && (roman == n || !(QChar::isLetter(chars[roman]) || QChar::isDigit(chars[roman])));
        qsizetype j = i;
        // Apostrophes stay inside the word, so "don't" keeps its "t" lower case; a word that
        // starts with a digit, such as "3rd", has no letter made upper case.
        for (; j < n && isWordChar(chars[j]); ++j) {
            if (!QChar::isLetter(chars[j]))
                continue;
            set(j, (j == i || (isRoman && j < roman)) ? QChar::toUpper(chars[j]) : QChar::toLower(chars[j]));
        }
        // The outer loop resumes at the word's last character and its ++i moves past it.
        if (j > i)
            i = j - 1;
    }
    if (changed)
        text = QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), chars.size());
    return changed;
}

} // namespace TagFromWeb

namespace WebFinder {

void DecodeWebText(QString &text)
{
    QString out = decoded(text);
    if (out != text)
        text = out;
}

bool RemoveBracketed(QString &text, QChar open, QChar close)
{
    const qsizetype start = text.indexOf(open);
    if (start < 0)
        return false;
    // The close is searched for only after the open, so "a) b (c" is left unchanged and answers
    // false.
    const qsizetype end = text.indexOf(close, start + 1);
    if (end < 0)
        return false;
    text.remove(start, end + 1 - start);
    return true;
}

QString CleanLyricsQuery(QString query)
{
    RemoveBracketed(query, u'(', u')');
    RemoveBracketed(query, u'[', u']');
    RemoveBracketed(query, u'{', u'}');
    QList<uint> chars = query.toUcs4();
    for (uint &c : chars) {
        // Only ASCII digits are kept: "Song (Live) #2" becomes "Song   2" after the part is cut
        // and "#" is blanked.
        const bool keep = QChar::isLetter(c) || (c >= U'0' && c <= U'9') || c == U'\'';
        if (!keep)
            c = U' ';
    }
    return QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData()), chars.size());
}

} // namespace WebFinder
