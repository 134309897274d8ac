/*
 * Walks a parsed pattern tree over one text, keeping a single open capture that every node sees.
 * An attribute node opens the capture at the current position, and the next static text or
 * wildcard that matches ends it there, so the capture takes exactly the text in between. When an
 * element fails while a capture is still open, the sequence holding it lets the capture grow by
 * one character and retries the elements after it. Groups try their cases on copies of the
 * position, captures and open capture, and keep the first case that does not fail. Every node
 * visit counts against kMaxSteps, and once the budget is spent every call fails.
 */
#include "expressions/PatternMatcher.h"

#include "fields/CaseMaps.h"
#include "fields/Fields.h"
#include "expressions/ExpressionText.h"

namespace {

using DS = CMediaDynamicString;

// A quote mark is in both kOpening and kClosing, so it satisfies both the '(' wildcard and the ')'
// wildcard.
constexpr QStringView kOpening = u"([{<\u00AB\"'";
constexpr QStringView kClosing = u")]}>\u00BB\"'";
constexpr QStringView kPunctuation = u".,;/?!:*-";
constexpr QStringView kSpaces = u" _\t\r\n";

// The character classes of the wildcards, over whole characters: the case maps' rules
// (CaseMaps), which for the BMP are QChar's, extended to characters outside it.
bool isLetter(char32_t c)
{
    return QChar::isLetter(c);
}
bool isUpperCase(char32_t c) // has a lower-case form
{
    return QChar::toLower(c) != c;
}
bool isLowerCase(char32_t c)
{
    return QChar::toUpper(c) != c;
}
// Only ASCII digits count. Digits of other scripts are neither letters nor digits here, so 'R'
// accepts them while '#' and '$' refuse them.
bool isAsciiDigit(char32_t c)
{
    return c >= U'0' && c <= U'9';
}
bool isLetterOrDigit(char32_t c)
{
    return isLetter(c) || isAsciiDigit(c);
}
// A code point above 0xFFFF cannot be held in one QChar, and no set holds one, so such characters
// never match a set wildcard.
bool inSet(QStringView set, char32_t c)
{
    return c <= 0xFFFF && set.contains(QChar(char16_t(c)));
}

} // namespace

PatternMatcher::PatternMatcher(const QString &text, uint8_t defaultAttribute)
    : m_text(text)
    , m_defaultAttribute(defaultAttribute)
{}

bool PatternMatcher::matchAll(const Node &root, CaptureMap &captures)
{
    OpenCapture state;
    qsizetype position = 0;
    const Result result = match(root, position, captures, state);
    // An exhausted budget overrides any result: the partial captures are dropped, so a cut-off
    // match leaves nothing behind.
    if (m_exhausted) {
        captures.clear();
        return false;
    }
    // Skipped and CaptureOpened at the root both count as success. Nothing here requires the whole
    // text to be consumed, and a capture still open at this point is not written to `captures`.
    return result != Failed;
}

uint8_t PatternMatcher::rowOf(const Node &node) const
{
    // Only the first attribute of a list captures.
    const uint8_t row = node.attributes.empty() ? uint8_t(FieldNone) : node.attributes.front();
    // A self attribute is recorded under the row given to the constructor.
    return row == FieldSelf ? m_defaultAttribute : row;
}

void PatternMatcher::endCapture(OpenCapture &state, qsizetype at)
{
    // Only the first end counts; statics or wildcards matched after that leave the end where it
    // is.
    if (state.node && !state.ended) {
        state.end = at;
        state.ended = true;
    }
}

void PatternMatcher::complete(OpenCapture &state, CaptureMap &captures) const
{
    if (state.node)
        captures[rowOf(*state.node)] = m_text.mid(state.start, state.end - state.start).trimmed();
    state = OpenCapture();
}

PatternMatcher::Result PatternMatcher::match(const Node &node, qsizetype &position, CaptureMap &captures,
                                             OpenCapture &state)
{
    // The budget is checked before anything else, and m_exhausted stays set, so every caller up
    // the recursion fails as well.
    if (++m_steps > kMaxSteps)
        m_exhausted = true;
    if (m_exhausted)
        return Failed;

    switch (node.kind) {
    case DS::SK_ATTRIBUTE:
        return matchAttribute(node, position, captures, state);
    case DS::SK_STATIC: {
        const QString &word = node.text;
        // The static text ends an open capture where the text begins, then is consumed.
        if (!Misc::FoldedMatchAt(m_text, position, word))
            return Failed;
        endCapture(state, position);
        position += word.size();
        return Matched;
    }
    case DS::SK_WILDCARD: {
        // A wildcard stands for one whole character, never half of a surrogate pair.
        const QChar wildcard = node.text.isEmpty() ? QChar() : node.text[0];
        // The '_' wildcard is optional. Where no space-like character stands it returns Skipped,
        // consumes nothing and does not end the capture.
        const bool optional = wildcard == QLatin1Char('_');
        if (position >= m_text.size() || !wildcardMatches(wildcard, Misc::CharacterAt(m_text, position)))
            return optional ? Skipped : Failed;
        endCapture(state, position);
        position += Misc::CharacterSize(m_text, position);
        return Matched;
    }
    case DS::SK_SEQUENCE:
        return matchSequence(node, position, captures, state);
    case DS::SK_GROUP:
    case DS::SK_GROUP_FORCED:
    case DS::SK_MUST_MATCH:
    case DS::SK_MUST_NOT_MATCH:
        return matchGroup(node, position, captures, state);
    case DS::SK_END:
        // An end node gives an open capture the rest of the text and writes it out. It also
        // matches when no capture is open.
        if (state.node) {
            endCapture(state, m_text.size());
            complete(state, captures);
        }
        return Matched;
    default:
        // An empty node, and the render-only strict group, match nothing.
        return Skipped;
    }
}

PatternMatcher::Result PatternMatcher::matchAttribute(const Node &node, qsizetype position,
                                                      CaptureMap &captures, OpenCapture &state)
{
    // If another capture has already ended, it is written before this one opens. If this same
    // capture has ended, it is written and stays closed. In every other case the capture opens at
    // `position`, which this node never moves.
    if (state.node && state.node != &node) {
        if (!state.ended) {
            // Two captures with nothing between them: the open one goes on and takes the text.
            captures[rowOf(node)] = QString();
            return CaptureOpened;
        }
        complete(state, captures);
    } else if (state.node == &node && state.ended) {
        complete(state, captures);
        return Matched;
    }
    // The end is left at the start and set later by endCapture.
    state = OpenCapture{&node, position, position, false};
    return CaptureOpened;
}

PatternMatcher::Result PatternMatcher::matchSequence(const Node &node, qsizetype &position,
                                                     CaptureMap &captures, OpenCapture &state)
{
    // `restart` is the index just after the last attribute that opened a capture, and
    // `restartPosition` is where the elements after it start. A retry resumes there, one character
    // further on.
    const size_t count = node.children.size();
    size_t restart = 0;
    qsizetype restartPosition = position;
    qsizetype at = position;
    for (size_t i = 0; i < count;) {
        const Result result = match(*node.children[i], at, captures, state);
        if (m_exhausted)
            return Failed;
        if (result == Matched || result == Skipped) {
            ++i;
            continue;
        }
        if (result == CaptureOpened) {
            restart = ++i;
            restartPosition = at;
            continue;
        }
        // The open capture takes one more character (a whole one) and the elements after it
        // try again; once an element after it has matched, it can no longer grow.
        if (!state.node || state.ended || restartPosition >= m_text.size())
            return Failed;
        // Example: for text "ab-cd" with a capture followed by "-", the "-" fails at 0 and at 1,
        // so `restartPosition` goes 0, 1, 2. At 2 it matches, which ends the capture at 2 with
        // text "ab".
        restartPosition += Misc::CharacterSize(m_text, restartPosition);
        at = restartPosition;
        i = restart;
    }
    // The caller's position moves only when the whole sequence matches; on failure it is left
    // unchanged.
    position = at;
    return Matched;
}

PatternMatcher::Result PatternMatcher::matchGroup(const Node &node, qsizetype &position, CaptureMap &captures,
                                                  OpenCapture &state)
{
    // Each case starts from copies, so a failing case leaves the caller's captures, open capture
    // and position as they were. `caseCaptures` starts empty, so only what the case writes is
    // merged.
    for (const auto &kase : node.children) {
        CaptureMap caseCaptures;
        OpenCapture caseState = state;
        qsizetype casePosition = position;
        const Result result = match(*kase, casePosition, caseCaptures, caseState);
        if (m_exhausted)
            return Failed;
        if (result == Failed)
            continue;
        switch (node.kind) {
        case DS::SK_MUST_MATCH:
            // A look-ahead: its captures are dropped and it consumes nothing, but it ends an
            // open capture where the case began to match.
            if (state.node && !state.ended) {
                // If the case itself ended the same capture, the capture ends there and position
                // moves to that point. The captured text is then consumed, but what the case
                // matched is not. Otherwise the capture ends at the current position.
                const qsizetype at =
                    caseState.node == state.node && caseState.ended ? caseState.end : position;
                endCapture(state, at);
                position = at;
            }
            return Matched;
        case DS::SK_MUST_NOT_MATCH:
            // A refusal fails as soon as any one case matches.
            return Failed;
        default:
            // The case's captures overwrite the caller's, and its result is passed on. A case that
            // opened a capture therefore makes the group a restart point for the enclosing
            // sequence.
            for (auto &[row, text] : caseCaptures)
                captures[row] = std::move(text);
            state = caseState;
            position = casePosition;
            return result;
        }
    }
    // No case matched. A plain group is optional, a forced group or a look-ahead fails, and a
    // refusal succeeds, ending an open capture where it stands.
    switch (node.kind) {
    case DS::SK_GROUP:
        return Skipped;
    case DS::SK_MUST_NOT_MATCH:
        endCapture(state, position);
        return Matched;
    default:
        return Failed;
    }
}

bool PatternMatcher::wildcardMatches(QChar wildcard, char32_t c) const
{
    // An unknown wildcard character matches nothing. This includes the null character produced by
    // empty node text.
    switch (wildcard.unicode()) {
    case u'#':
        return isAsciiDigit(c);
    case u'$':
        return isLetterOrDigit(c);
    case u'(':
        return inSet(kOpening, c);
    case u')':
        return inSet(kClosing, c);
    case u'_':
        return inSet(kSpaces, c);
    case u'A':
        return isUpperCase(c);
    case u'a':
        return isLowerCase(c);
    case u'L':
        return isLetter(c);
    case u'C':
        return true;
    case u'P':
        return inSet(kPunctuation, c);
    case u'R':
        return !isLetterOrDigit(c);
    default:
        return false;
    }
}
