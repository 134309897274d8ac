/*
 * Implements the expression language's text helpers: escape-aware searches for any character of a
 * set, stepping, counting and comparing by whole characters rather than UTF-16 units, escaping,
 * acronyms and the "rp" replacement. CharacterSize and SplitsPair underlie the stepping functions,
 * matchesAt combines them with folded to compare text, and both FoldedMatchAt and ReplaceText go
 * through matchesAt. Nothing keeps state between calls.
 */
#include "expressions/ExpressionText.h"

#include "fields/CaseMaps.h"

#include <algorithm>

namespace Misc {

namespace {

bool foundAt(QStringView text, QStringView set, qsizetype i, QChar escape)
{
    // Only the single unit before `i` is checked for the escape, and index 0 has nothing before
    // it, so a set character there always counts.
    return set.contains(text[i]) && (escape.isNull() || i == 0 || text[i - 1] != escape);
}

} // namespace

qsizetype ReverseFindOneOf(QStringView text, QStringView set, qsizetype start, QChar escape)
{
    // A negative or too-large start means the whole text; on empty text start becomes -1, the loop
    // never runs and the result is -1.
    if (start < 0 || start >= text.size())
        start = text.size() - 1;
    for (qsizetype i = start; i >= 0; --i) {
        if (foundAt(text, set, i, escape))
            return i;
    }
    return -1;
}

qsizetype FindOneOf(QStringView text, QStringView set, qsizetype start, QChar escape)
{
    for (qsizetype i = std::max<qsizetype>(start, 0); i < text.size(); ++i) {
        if (foundAt(text, set, i, escape))
            return i;
    }
    return -1;
}

qsizetype CharacterSize(QStringView text, qsizetype position)
{
    if (position < 0 || position >= text.size())
        return 0;
    // A high surrogate in the last unit, or one not followed by a low surrogate, is a lone unit of
    // size 1.
    return text[position].isHighSurrogate() && position + 1 < text.size() &&
                   text[position + 1].isLowSurrogate()
               ? 2
               : 1;
}

char32_t CharacterAt(QStringView text, qsizetype position)
{
    // Size 2 proves that position + 1 is inside the text; a position outside the text is not
    // checked here.
    if (CharacterSize(text, position) == 2)
        return QChar::surrogateToUcs4(text[position], text[position + 1]);
    return text[position].unicode();
}

bool SplitsPair(QStringView text, qsizetype position)
{
    return position > 0 && position < text.size() && text[position - 1].isHighSurrogate() &&
           text[position].isLowSurrogate();
}

qsizetype CharactersForward(QStringView text, qsizetype from, qsizetype count)
{
    qsizetype at = std::clamp<qsizetype>(from, 0, text.size());
    for (; count > 0 && at < text.size(); --count)
        at += CharacterSize(text, at);
    return at;
}

qsizetype CharactersBack(QStringView text, qsizetype to, qsizetype count)
{
    qsizetype at = std::clamp<qsizetype>(to, 0, text.size());
    for (; count > 0 && at > 0; --count)
        at -= SplitsPair(text, at - 1) ? 2 : 1;
    return at;
}

qsizetype CountCharacters(QStringView text)
{
    qsizetype count = 0;
    for (qsizetype at = 0; at < text.size(); at += CharacterSize(text, at))
        ++count;
    return count;
}

namespace {

char32_t folded(char32_t c)
{
    // BMP characters take a lower form only where CaseMaps lists one; otherwise they stay as they
    // are.
    if (c <= 0xFFFF) {
        const QChar unit{char16_t(c)};
        return (CaseMaps::hasLower(unit) ? CaseMaps::lower(unit) : unit).unicode();
    }
    return QChar::toLower(c); // the same rule for letters outside the BMP
}

bool matchesAt(QStringView text, qsizetype at, QStringView find, bool caseSensitive)
{
    // Refuses a match that begins on a pair's low half or whose end lands between a pair's halves;
    // an end at the very end of the text never splits anything.
    if (at < 0 || text.size() - at < find.size() || SplitsPair(text, at) ||
        SplitsPair(text, at + find.size()))
        return false;
    if (caseSensitive)
        return text.mid(at, find.size()) == find;
    for (qsizetype k = 0; k < find.size();) {
        // Both sides are read as whole characters; a pair never matches half of one.
        const qsizetype size = CharacterSize(find, k);
        if (CharacterSize(text, at + k) != size ||
            folded(CharacterAt(text, at + k)) != folded(CharacterAt(find, k)))
            return false;
        k += size;
    }
    return true;
}

} // namespace

bool FoldedMatchAt(QStringView text, qsizetype position, QStringView word)
{
    return position >= 0 && position <= text.size() && matchesAt(text, position, word, false);
}

} // namespace Misc

int EscapeChars(QString &text, QStringView set, QChar escape)
{
    int inserted = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (set.contains(text[i])) {
            text.insert(i, escape);
            ++i;
            ++inserted;
        }
    }
    return inserted;
}

QString MakeAcronym(QStringView text, int separator)
{
    static const char16_t kSeparators[] = {0, 0, u' ', u'.', u'-', u'*'};
    if (separator < 1 || separator > 5)
        return text.toString();
    QString acronym;
    bool previousIsLetter = false;
    for (qsizetype at = 0; at < text.size();) {
        const qsizetype size = Misc::CharacterSize(text, at);
        const bool letter = QChar::isLetter(Misc::CharacterAt(text, at));
        // A letter opens a word only at the start or after a non-letter, so "Rock-n Roll" with
        // code 3 gives "R.n.R".
        if (letter && !previousIsLetter) {
            if (!acronym.isEmpty() && kSeparators[separator])
                acronym += QChar(kSeparators[separator]);
            acronym += text.mid(at, size);
        }
        previousIsLetter = letter;
        at += size;
    }
    return acronym;
}

bool ReplaceText(QString &output, QStringView input, QStringView find, QStringView replacement,
                 bool caseSensitive, qsizetype maxLength)
{
    // Built aside, so `input` may view `output` itself.
    QString result;
    bool replaced = false;
    qsizetype copied = 0;
    if (!find.isEmpty()) {
        // Matches must lie wholly inside the input. With maxLength 5, input "abab", find "a" and
        // replacement "xyz", the first match would need 0 + 0 + 3 + 3 = 6 units, so the scan
        // stops, nothing is replaced and the input comes back unchanged.
        for (qsizetype i = 0; i + find.size() <= input.size();) {
            if (!Misc::matchesAt(input, i, find, caseSensitive)) {
                ++i;
                continue;
            }
            // What the output would hold with this replacement made and the rest copied.
            if (maxLength >= 0 &&
                result.size() + (i - copied) + replacement.size() + (input.size() - i - find.size()) >
                    maxLength)
                break;
            if (!replaced) {
                result.reserve(input.size());
                replaced = true;
            }
            result.append(input.mid(copied, i - copied));
            result.append(replacement);
            // Scanning resumes after the match, so replaced text is never searched again: "aaa"
            // with find "aa" makes one replacement and keeps the last "a".
            i += find.size();
            copied = i;
        }
    }
    if (!replaced) {
        output = input.toString();
        return false;
    }
    // The tail after the last replacement, including any text the length limit left unscanned.
    result.append(input.mid(copied));
    output = std::move(result);
    return true;
}
