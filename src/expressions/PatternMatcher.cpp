#include "expressions/PatternMatcher.h"

#include "fields/CaseMaps.h"
#include "fields/Fields.h"

namespace {

using DS = CMediaDynamicString;

constexpr QStringView kOpening = u"([{<\u00AB\"'";
constexpr QStringView kClosing = u")]}>\u00BB\"'";
constexpr QStringView kPunctuation = u".,;/?!:*-";
constexpr QStringView kSpaces = u" _\t\r\n";

bool isLetterOrDigit(QChar c)
{
    return CaseMaps::isLetter(c) || CaseMaps::isAsciiDigit(c);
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
    if (m_exhausted) {
        captures.clear();
        return false;
    }
    return result != Failed;
}

uint8_t PatternMatcher::rowOf(const Node &node) const
{
    // Only the first attribute of a list captures.
    const uint8_t row = node.attributes.empty() ? uint8_t(FieldNone) : node.attributes.front();
    return row == FieldSelf ? m_defaultAttribute : row;
}

void PatternMatcher::endCapture(OpenCapture &state, qsizetype at)
{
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
    if (++m_steps > kMaxSteps)
        m_exhausted = true;
    if (m_exhausted)
        return Failed;

    switch (node.kind) {
    case DS::SK_ATTRIBUTE:
        return matchAttribute(node, position, captures, state);
    case DS::SK_STATIC: {
        const QString &word = node.text;
        if (m_text.size() - position < word.size())
            return Failed;
        for (qsizetype i = 0; i < word.size(); ++i) {
            if (!CaseMaps::FoldedEqual(m_text[position + i], word[i]))
                return Failed;
        }
        endCapture(state, position);
        position += word.size();
        return Matched;
    }
    case DS::SK_WILDCARD: {
        const QChar wildcard = node.text.isEmpty() ? QChar() : node.text[0];
        const bool optional = wildcard == QLatin1Char('_');
        if (position >= m_text.size() || !wildcardMatches(wildcard, m_text[position]))
            return optional ? Skipped : Failed;
        endCapture(state, position);
        ++position;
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
    state = OpenCapture{&node, position, position, false};
    return CaptureOpened;
}

PatternMatcher::Result PatternMatcher::matchSequence(const Node &node, qsizetype &position,
                                                     CaptureMap &captures, OpenCapture &state)
{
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
        // The open capture takes one more character and the elements after it try again; once
        // an element after it has matched, it can no longer grow.
        if (!state.node || state.ended || restartPosition >= m_text.size())
            return Failed;
        at = ++restartPosition;
        i = restart;
    }
    position = at;
    return Matched;
}

PatternMatcher::Result PatternMatcher::matchGroup(const Node &node, qsizetype &position, CaptureMap &captures,
                                                  OpenCapture &state)
{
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
                const qsizetype at =
                    caseState.node == state.node && caseState.ended ? caseState.end : position;
                endCapture(state, at);
                position = at;
            }
            return Matched;
        case DS::SK_MUST_NOT_MATCH:
            return Failed;
        default:
            for (auto &[row, text] : caseCaptures)
                captures[row] = std::move(text);
            state = caseState;
            position = casePosition;
            return result;
        }
    }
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

bool PatternMatcher::wildcardMatches(QChar wildcard, QChar c) const
{
    switch (wildcard.unicode()) {
    case u'#':
        return CaseMaps::isAsciiDigit(c);
    case u'$':
        return isLetterOrDigit(c);
    case u'(':
        return kOpening.contains(c);
    case u')':
        return kClosing.contains(c);
    case u'_':
        return kSpaces.contains(c);
    case u'A':
        return CaseMaps::hasLower(c);
    case u'a':
        return CaseMaps::hasUpper(c);
    case u'L':
        return CaseMaps::isLetter(c);
    case u'C':
        return true;
    case u'P':
        return kPunctuation.contains(c);
    case u'R':
        return !isLetterOrDigit(c);
    default:
        return false;
    }
}
