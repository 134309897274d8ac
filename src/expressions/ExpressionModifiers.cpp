/*
 * Applies one element's modifiers to the tail of a shared render buffer, rewriting that tail in
 * place so that text before `start` is never touched. Apply clamps `start`, then runs each set
 * modifier in a fixed sequence. Each helper takes the same buffer and start and rereads the tail
 * afresh, because earlier steps change its length. Counts of characters go through the Misc
 * helpers, which step by whole code points.
 */
#include "expressions/ExpressionModifiers.h"

#include "expressions/ExpressionText.h"
#include "fields/CaseMaps.h"
#include "fields/TextUtils.h"

#include <algorithm>
#include <cstdlib>

namespace ExpressionModifiers {

namespace {

using Node = CMediaDynamicString::SUBSTITUTE;

// Swaps the element's text for `text`, leaving everything before `start` as it was.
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

// Whether the character `c` is one of the characters of `set`, each taken whole.
bool inSet(QStringView set, char32_t c)
{
    // Steps by whole characters, so a surrogate pair in the set is compared as one character,
    // never as two halves.
    for (qsizetype at = 0; at < set.size(); at += Misc::CharacterSize(set, at)) {
        if (Misc::CharacterAt(set, at) == c)
            return true;
    }
    return false;
}

void trimCharacters(QString &buffer, qsizetype start, const QString &set)
{
    const QStringView text(buffer);
    qsizetype first = start;
    qsizetype end = buffer.size();
    while (first < end && inSet(set, Misc::CharacterAt(text, first)))
        first += Misc::CharacterSize(text, first);
    // The back scan stops at `first`, so an element made only of set characters becomes empty
    // without the two scans crossing.
    while (end > first) {
        const qsizetype last = Misc::CharactersBack(text, end, 1);
        if (last < first || !inSet(set, Misc::CharacterAt(text, last)))
            break;
        end = last;
    }
    // Cutting the end first keeps `end` valid, since removing the front shifts every later
    // position.
    buffer.truncate(end);
    buffer.remove(start, first - start);
}

void formatNumber(QString &buffer, qsizetype start, const QString &mask)
{
    const QStringView text = QStringView(buffer).mid(start);
    // Without a digit there is no number to extract, and the text stays as it is.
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
    const QStringView text = QStringView(buffer).mid(start);
    // Taking the absolute value in 64 bits avoids overflow when `ml` is the smallest int32.
    const qsizetype keep = qsizetype(std::abs(int64_t(ml)));
    if (text.size() <= keep) // no more characters than units: nothing to cut
        return;
    // A positive ml keeps the first characters and a negative one keeps the last: "abcdef" with ml
    // -2 removes 4 and leaves "ef".
    if (ml > 0)
        buffer.truncate(start + Misc::CharactersForward(text, 0, keep));
    else
        buffer.remove(start, Misc::CharactersBack(text, text.size(), keep));
}

// Fills up to |ml| characters, but never past the element cap: a fill character outside the BMP
// takes two units, so fewer of them fit.
void fill(QString &buffer, qsizetype start, int32_t ml, char32_t fillCharacter)
{
    const qsizetype length = buffer.size() - start;
    const qsizetype wanted =
        qsizetype(std::abs(int64_t(ml))) - Misc::CountCharacters(QStringView(buffer).mid(start));
    const QString unit = QString::fromUcs4(&fillCharacter, 1);
    if (wanted <= 0 || unit.isEmpty() || length >= kMaxElementLength)
        return;
    // The cap is in units: at length 65530 with a two-unit fill character, (65535 - 65530) / 2 = 2
    // fills fit.
    const qsizetype count = std::min<qsizetype>(wanted, (kMaxElementLength - length) / unit.size());
    const QString filling = unit.repeated(count);
    // A positive ml pads on the right and a negative one on the left.
    if (ml > 0)
        buffer += filling;
    else
        buffer.insert(start, filling);
}

} // namespace

void Apply(const Node &node, QString &buffer, qsizetype start)
{
    // A start past the end makes the element empty rather than out of range.
    start = std::clamp<qsizetype>(start, 0, buffer.size());
    if (node.tl)
        buffer.remove(start, Misc::CharactersForward(QStringView(buffer).mid(start), 0, node.tl));
    if (node.tr)
        buffer.truncate(start +
                        Misc::CharactersBack(QStringView(buffer).mid(start), buffer.size() - start, node.tr));
    for (const Misc::StringPair &pair : node.replacements) {
        if (pair.first.isEmpty())
            continue;
        const QStringView text = QStringView(buffer).mid(start);
        // The limit is never below the element's current size, even when that size already exceeds
        // the cap.
        const qsizetype limit = std::max<qsizetype>(kMaxElementLength, text.size());
        QString replaced;
        if (ReplaceText(replaced, text, pair.first, pair.second, false, limit))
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
        // The fill only follows the cut, so together they bring the element to |ml| characters.
        if (node.fl)
            fill(buffer, start, node.ml, node.fl);
    }
    // Changing case last also covers replaced text and fill characters.
    if (node.cs)
        CaseMaps::ChangeCase(buffer, start, node.cs);
}

} // namespace ExpressionModifiers
