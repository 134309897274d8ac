#include "expressions/ExpressionCompiler.h"

#include "fields/Fields.h"

#include <QStringView>
#include <QVarLengthArray>

#include <algorithm>
#include <climits>
#include <utility>

namespace {

using DS = CMediaDynamicString;
using Node = ExpressionCompiler::Node;

constexpr uint32_t kFailed = 0x80000000u; // marks a remembered failure; no flag uses this bit
constexpr char16_t kEscape = u'~';

constexpr int kMaxCut = 65534; // tl and tr are 16-bit counts

bool isBlank(QChar c)
{
    const char16_t u = c.unicode();
    return u == u' ' || (u >= u'\t' && u <= u'\r');
}

bool isDigit(QChar c)
{
    return c >= QLatin1Char('0') && c <= QLatin1Char('9');
}

// A number read the way the C runtime's atol reads it: leading white space, a sign, then the
// digits up to the first other character; 0 without digits. It saturates at the range of the
// 32-bit long these values always were.
int32_t readNumber(QStringView value)
{
    qsizetype i = 0;
    const qsizetype n = value.size();
    while (i < n && isBlank(value[i]))
        ++i;
    bool negative = false;
    if (i < n && (value[i] == QLatin1Char('+') || value[i] == QLatin1Char('-'))) {
        negative = value[i] == QLatin1Char('-');
        ++i;
    }
    int64_t number = 0;
    for (; i < n && isDigit(value[i]); ++i)
        number = std::min<int64_t>(number * 10 + (value[i].unicode() - u'0'), int64_t(INT32_MAX) + 1);
    if (negative)
        number = -number;
    return int32_t(std::clamp<int64_t>(number, INT32_MIN, INT32_MAX));
}

// Keywords are ASCII; other letters that merely fold to ASCII ("ſ") are not keywords.
bool sameKeyword(QStringView text, const char *keyword)
{
    qsizetype i = 0;
    for (; keyword[i]; ++i) {
        if (i >= text.size())
            return false;
        char16_t c = text[i].unicode();
        if (c >= u'A' && c <= u'Z')
            c += u'a' - u'A';
        if (c != char16_t(keyword[i]))
            return false;
    }
    return i == text.size();
}

template <size_t N> int findKeyword(QStringView text, const char *const (&table)[N])
{
    for (size_t code = 1; code < N; ++code)
        if (sameKeyword(text, table[code]))
            return int(code);
    return 0;
}

// The delimiters of the tabled token ends, by ExpressionCompiler::EndSet: a name ends at any
// of "|#>"; a list of names and an element modifier at "#" or ">"; with "|" and "#" read
// through, the first ">" ends a whole element (render mode). A group modifier ends at "#" or
// "}", and with "#" read through, the first "}" ends the group's modifiers.
constexpr QStringView kEndDelimiters[] = {u"|#>", u"#>", u">", u"#}", u"}"};

// What an attribute keyword can look like, so that a name that cannot be one is given up as
// soon as that shows: a run of unclosed "<" then costs no reading of the text after each.
struct KeywordShape {
    std::array<bool, 256> characters{}; // keywords are Latin-1
    qsizetype longest = 0;
    bool blankInside = false; // then names are read whole, as no early end is safe
};

const KeywordShape &keywordShape()
{
    static const KeywordShape shape = [] {
        KeywordShape found;
        for (int row = 0; row < kFieldCount; ++row) {
            const char *keyword = g_Fields[row].Keyword;
            for (qsizetype i = 0; keyword && keyword[i]; ++i) {
                const uchar c = uchar(keyword[i]);
                found.characters[c] = true;
                found.blankInside = found.blankInside || QChar(c).isSpace();
                found.longest = std::max(found.longest, i + 1);
            }
        }
        return found;
    }();
    return shape;
}

std::unique_ptr<Node> staticNode(const QString &text, qsizetype start, qsizetype end)
{
    auto node = std::make_unique<Node>();
    node->kind = DS::SK_STATIC;
    node->text = text;
    node->spanStart = int32_t(start);
    node->spanEnd = int32_t(end);
    return node;
}

} // namespace

ExpressionCompiler::ExpressionCompiler(const QString &text, bool render)
    : m_text(text)
    , m_render(render)
{}

void ExpressionCompiler::compileRoot(Node &root)
{
    qsizetype position = 0;
    sequence(position, QStringView(), root);
}

template <typename Attempt>
bool ExpressionCompiler::remembered(std::vector<uint32_t> &failures, qsizetype position, Attempt attempt)
{
    if (size_t(position) < failures.size() && failures[size_t(position)]) {
        m_flags |= failures[size_t(position)] & ~kFailed;
        return false;
    }
    const uint32_t before = m_flags;
    m_flags = 0;
    const bool ok = attempt();
    const uint32_t found = m_flags;
    m_flags = before | found;
    if (!ok) {
        if (failures.empty())
            failures.resize(size_t(m_text.size()) + 1, 0);
        failures[size_t(position)] = kFailed | found;
    }
    return ok;
}

bool ExpressionCompiler::group(qsizetype &position, Node &node)
{
    if (position < 0 || position >= m_text.size() || m_text[position] != QLatin1Char('{'))
        return false;
    return remembered(m_failedGroups, position, [&] {
        if (m_depth >= kMaxDepth) {
            m_flags |= DS::DSF_BADGROUP;
            return false;
        }
        ++m_depth;
        const bool ok = groupBody(position, node);
        --m_depth;
        return ok;
    });
}

bool ExpressionCompiler::attributeElement(qsizetype &position, Node &node)
{
    if (position < 0 || position >= m_text.size() || m_text[position] != QLatin1Char('<'))
        return false;
    return remembered(m_failedElements, position, [&] { return elementBody(position, node); });
}

void ExpressionCompiler::sequence(qsizetype &position, QStringView delimiters, Node &node)
{
    node.Reset();
    node.kind = DS::SK_STATIC;
    const qsizetype start = position;
    const qsizetype n = m_text.size();
    QString buffer; // the literal run not yet added
    qsizetype runStart = position;

    // Only the cases of groups have delimiters; the root has none and never fails.
    const bool groupCase = !delimiters.isEmpty();
    qsizetype p = position;
    while (p < n) {
        const qsizetype elementStart = p;
        std::unique_ptr<Node> element = openedElement(p);
        if (m_ranOut) {
            if (groupCase)
                break; // this case would run out the same way (see groupBody)
            m_ranOut = false;
        }
        if (!element) {
            const QChar c = m_text[p];
            if (delimiters.contains(c))
                break;
            if (buffer.isEmpty())
                runStart = p;
            if (c == QChar(kEscape) && p + 1 < n) {
                buffer += m_text[p + 1];
                p += 2;
                continue;
            }
            if (!m_render)
                element = wildcard(p);
            if (!element) {
                buffer += c;
                ++p;
                continue;
            }
        }
        node.kind = DS::SK_SEQUENCE;
        if (!buffer.isEmpty()) {
            node.children.push_back(staticNode(buffer, runStart, elementStart));
            buffer.clear();
        }
        node.children.push_back(std::move(element));
    }

    if (node.kind == DS::SK_STATIC) {
        node.text = buffer;
    } else {
        if (!buffer.isEmpty())
            node.children.push_back(staticNode(buffer, runStart, p));
        node.text = m_text.mid(start, p - start);
    }
    node.spanStart = int32_t(start);
    node.spanEnd = int32_t(p);
    position = p;
}

bool ExpressionCompiler::followedByElement(qsizetype position) const
{
    return position < m_text.size() &&
           (m_text[position] == QLatin1Char('<') || m_text[position] == QLatin1Char('*'));
}

std::unique_ptr<Node> ExpressionCompiler::openedElement(qsizetype &position)
{
    const QChar c = m_text[position];
    if (c != QLatin1Char('{') && c != QLatin1Char('<'))
        return nullptr;
    // A remembered failure needs no node: runs of openers are tried again by every enclosing case.
    const std::vector<uint32_t> &failures = c == QLatin1Char('{') ? m_failedGroups : m_failedElements;
    if (size_t(position) < failures.size() && failures[size_t(position)]) {
        m_flags |= failures[size_t(position)] & ~kFailed;
        return nullptr;
    }
    auto element = std::make_unique<Node>();
    qsizetype end = position;
    if (c == QLatin1Char('{') ? !group(end, *element) : !attributeElement(end, *element))
        return nullptr;
    if (c == QLatin1Char('<') && !m_render && followedByElement(end))
        m_flags |= DS::DSF_NODELIMITER;
    position = end;
    return element;
}

// The parse-mode wildcards: "#", "$", "(", ")", "_", ":" with one of A C L P R a, and "*" for
// text that belongs to no attribute.
std::unique_ptr<Node> ExpressionCompiler::wildcard(qsizetype &position)
{
    const qsizetype n = m_text.size();
    const QChar c = m_text[position];
    auto node = std::make_unique<Node>();
    node->spanStart = int32_t(position);
    if (c == QLatin1Char('*')) {
        node->kind = DS::SK_ATTRIBUTE;
        node->attributes.push_back(FieldNone);
        ++position;
        if (followedByElement(position))
            m_flags |= DS::DSF_NODELIMITER;
    } else if (QStringView(u"#$()_").contains(c)) {
        node->kind = DS::SK_WILDCARD;
        node->text = c;
        ++position;
    } else if (c == QLatin1Char(':') && position + 1 < n &&
               QStringView(u"ACLPRa").contains(m_text[position + 1])) {
        node->kind = DS::SK_WILDCARD;
        node->text = m_text[position + 1];
        position += 2;
    } else {
        return nullptr;
    }
    node->spanEnd = int32_t(position);
    return node;
}

// A group whose cases run into the end of the text, or into modifiers that never close, makes
// the case that tried it fail at once. That case goes on right after the "{" taken back, so it
// reads the same characters, meets the same elements (the failed ones remembered, the others
// built alike, as nothing they hold was tried since) and stops at the same delimiters: it would
// run out the same way, having set no flag the inner group did not set. Without this, each of
// up to kMaxDepth enclosing groups would read the rest of the text again.
bool ExpressionCompiler::groupBody(qsizetype &position, Node &node)
{
    const qsizetype n = m_text.size();
    auto fail = [&](bool ranOut) {
        m_ranOut = ranOut;
        m_flags |= DS::DSF_BADGROUP;
        return false;
    };
    qsizetype p = position + 1;
    node.Reset();
    node.kind = DS::SK_GROUP;
    if (p < n) {
        const QChar prefix = m_text[p];
        if (prefix == QLatin1Char('+'))
            node.kind = DS::SK_GROUP_FORCED;
        else if (m_render && prefix == QLatin1Char('^'))
            node.kind = DS::SK_GROUP_STRICT;
        else if (!m_render && prefix == QLatin1Char('?'))
            node.kind = DS::SK_MUST_MATCH;
        else if (!m_render && prefix == QLatin1Char('!'))
            node.kind = DS::SK_MUST_NOT_MATCH;
        if (node.kind != DS::SK_GROUP)
            ++p;
    }

    const QStringView caseDelimiters = m_render ? QStringView(u"#|}") : QStringView(u"}|");
    bool previousStatic = false;
    for (;;) {
        auto kase = std::make_unique<Node>();
        sequence(p, caseDelimiters, *kase);
        if (!node.children.empty() && previousStatic)
            m_flags |= DS::DSF_CASEAFTERSTATIC;
        previousStatic = kase->kind == DS::SK_STATIC;
        node.children.push_back(std::move(kase));
        if (m_ranOut || p >= n)
            return fail(true);
        if (m_text[p] != QLatin1Char('|'))
            break;
        ++p;
    }

    if (m_render && m_text[p] == QLatin1Char('#')) {
        const qsizetype end = ends(GroupEnds)[p + 1];
        if (end >= n) {
            walkUnclosedModifiers(p, GroupModifierEnds, m_walkedGroupModifiers);
            return fail(true);
        }
        readModifiers(p, end, GroupModifierEnds, node);
        p = end;
    }
    if (p >= n || m_text[p] != QLatin1Char('}'))
        return fail(false);
    node.spanStart = int32_t(position);
    node.spanEnd = int32_t(p + 1);
    position = p + 1;
    return true;
}

bool ExpressionCompiler::elementBody(qsizetype &position, Node &node)
{
    node.Reset();
    const qsizetype n = m_text.size();
    // Whether the element can succeed is known from the tables before any of it is built.
    if (!listNamesAttribute(position))
        return false;
    const qsizetype namesEnd = ends(NameListEnds)[position + 1];
    const bool modifiers = namesEnd < n && m_text[namesEnd] == QLatin1Char('#');
    qsizetype end = namesEnd;
    if (modifiers && !m_render) {
        m_flags |= DS::DSF_PARSERPARAMETERS;
        end = nextClosingBracket(namesEnd);
    } else if (modifiers) {
        end = ends(ElementEnds)[namesEnd + 1];
    }
    if (end >= n) {
        if (modifiers && m_render)
            walkUnclosedModifiers(namesEnd, NameListEnds, m_walkedElementModifiers);
        m_flags |= DS::DSF_BADATTRIBUTE;
        return false;
    }
    collectNames(position, node);
    node.kind = DS::SK_ATTRIBUTE;
    if (modifiers && m_render)
        readModifiers(namesEnd, end, NameListEnds, node);
    node.spanStart = int32_t(position);
    node.spanEnd = int32_t(end + 1);
    position = end + 1;
    return true;
}

// The tables an element needs are built together in one pass, and so are those of group
// modifiers.
const std::vector<qsizetype> &ExpressionCompiler::ends(EndSet set)
{
    if (m_ends[set].empty()) {
        const bool element = set == NameEnds || set == NameListEnds || set == ElementEnds;
        const int first = element ? NameEnds : GroupModifierEnds;
        const int count = element ? 3 : 2;
        const qsizetype n = m_text.size();
        qsizetype *tables[3] = {};
        uint8_t delimiters[3] = {}; // per table, the bits of its delimiters below
        auto bitOf = [](QChar c) -> uint8_t {
            switch (c.unicode()) {
            case u'|':
                return 1;
            case u'#':
                return 2;
            case u'>':
                return 4;
            case u'}':
                return 8;
            default:
                return 0;
            }
        };
        for (int k = 0; k < count; ++k) {
            m_ends[first + k].assign(size_t(n) + 2, n);
            tables[k] = m_ends[first + k].data();
            for (const QChar c : kEndDelimiters[first + k])
                delimiters[k] |= bitOf(c);
        }
        for (qsizetype i = n - 1; i >= 0; --i) {
            const QChar c = m_text[i];
            const uint8_t bit = bitOf(c);
            for (int k = 0; k < count; ++k) {
                if (c == QChar(kEscape))
                    tables[k][i] = tables[k][i + 2]; // the escaped character cannot end it
                else
                    tables[k][i] = (delimiters[k] & bit) ? i : tables[k][i + 1];
            }
        }
    }
    return m_ends[set];
}

qsizetype ExpressionCompiler::nextClosingBracket(qsizetype from)
{
    if (m_nextClosingBracket.empty()) {
        const qsizetype n = m_text.size();
        m_nextClosingBracket.assign(size_t(n) + 1, n);
        for (qsizetype i = n - 1; i >= 0; --i)
            m_nextClosingBracket[size_t(i)] =
                m_text[i] == QLatin1Char('>') ? i : m_nextClosingBracket[size_t(i) + 1];
    }
    return m_nextClosingBracket[size_t(from)];
}

// The token from `start` to `end` with its escapes taken out.
QString ExpressionCompiler::unescaped(qsizetype start, qsizetype end) const
{
    QString token;
    token.reserve(end - start);
    for (qsizetype i = start; i < end; ++i) {
        if (m_text[i] == QChar(kEscape) && ++i >= end)
            break;
        token += m_text[i];
    }
    return token;
}

int ExpressionCompiler::nameRow(qsizetype start, qsizetype end) const
{
    const KeywordShape &shape = keywordShape();
    if (shape.blankInside)
        return FindFieldByKeyword(unescaped(start, end).trimmed());
    // Blanks around the name do not count; anything else that no keyword holds ends the reading.
    QVarLengthArray<QChar, 32> name;
    bool blankAfterName = false;
    for (qsizetype i = start; i < end; ++i) {
        if (m_text[i] == QChar(kEscape) && ++i >= end)
            break;
        const QChar c = m_text[i];
        if (c.isSpace()) {
            blankAfterName = !name.isEmpty();
            continue;
        }
        if (blankAfterName || c.unicode() > 0xFF || !shape.characters[c.unicode()] ||
            name.size() >= shape.longest)
            return 0;
        name.append(c);
    }
    return FindFieldByKeyword(QString::fromRawData(name.constData(), name.size()));
}

bool ExpressionCompiler::readName(qsizetype start, qsizetype end, Node *node)
{
    const int row = nameRow(start, end);
    if (row < 1 || row > FieldSelf || !g_Fields[row].IsVisible) {
        m_flags |= DS::DSF_BADATTRIBUTE;
        return false;
    }
    if (!m_render && !g_Fields[row].IsWritable)
        m_flags |= DS::DSF_PARSERREADONLY;
    if (node)
        node->attributes.push_back(uint8_t(row));
    return true;
}

// The verdict on the names after each "|" is kept: many "<" may lead into one long list, and
// each would otherwise read all of it again. The flags of those names were set when they were
// first read, and the flag word only gathers.
bool ExpressionCompiler::listNamesAttribute(qsizetype opener)
{
    const std::vector<qsizetype> &nameEnds = ends(NameEnds);
    const qsizetype n = m_text.size();
    if (m_listAfterBar.empty())
        m_listAfterBar.resize(size_t(n) + 1, 0);
    std::vector<std::pair<qsizetype, bool>> bars; // each "|" read now, and whether its name is one
    bool first = false;
    bool rest = false;
    for (qsizetype at = opener;;) {
        const qsizetype end = nameEnds[size_t(at) + 1];
        const bool names = readName(at + 1, end, nullptr);
        if (at == opener)
            first = names;
        else
            bars.back().second = names;
        if (end >= n || m_text[end] != QLatin1Char('|'))
            break;
        if (!m_render)
            m_flags |= DS::DSF_PARSERSWITCH;
        if (const uint8_t known = m_listAfterBar[size_t(end)]) {
            rest = known == 2;
            break;
        }
        bars.emplace_back(end, false);
        at = end;
    }
    for (auto bar = bars.rbegin(); bar != bars.rend(); ++bar) {
        rest = rest || bar->second;
        m_listAfterBar[size_t(bar->first)] = rest ? 2 : 1;
    }
    return first || rest;
}

void ExpressionCompiler::collectNames(qsizetype opener, Node &node)
{
    const std::vector<qsizetype> &nameEnds = ends(NameEnds);
    for (qsizetype at = opener;;) {
        const qsizetype end = nameEnds[size_t(at) + 1];
        readName(at + 1, end, &node);
        if (end >= m_text.size() || m_text[end] != QLatin1Char('|'))
            return;
        at = end;
    }
}

// The modifiers from the "#" at `hash` up to the `end` of the element or group; each "#" raises
// the positional counter.
void ExpressionCompiler::readModifiers(qsizetype hash, qsizetype end, EndSet set, Node &node)
{
    const std::vector<qsizetype> &tokenEnds = ends(set);
    int counter = 0;
    for (qsizetype p = hash; p < end;) {
        ++counter;
        const qsizetype tokenEnd = tokenEnds[size_t(p) + 1];
        modifier(unescaped(p + 1, tokenEnd), counter, node);
        p = tokenEnd;
    }
}

// The modifiers of an element or group that never closes only add their flags (the last one,
// without its end, is not read). What they add depends on the "#" and on the state reached
// there: the positional counter, which reads the same past the last modifier code, and whether
// a replacement was read (for "rw"). A walk from a "#" in a state it was walked in before adds
// nothing new, so it stops there, and each "#" is read at most once per state.
void ExpressionCompiler::walkUnclosedModifiers(qsizetype hash, EndSet set, std::vector<uint32_t> &walked)
{
    const std::vector<qsizetype> &tokenEnds = ends(set);
    const qsizetype n = m_text.size();
    if (walked.empty())
        walked.resize(size_t(n) + 1, 0);
    Node scratch;
    int counter = 0;
    for (qsizetype p = hash; p < n && m_text[p] == QLatin1Char('#');) {
        const int place = std::min<int>(counter, DS::ModFl);
        const uint32_t state = 1u << (place * 2 + (scratch.replacements.isEmpty() ? 0 : 1));
        if (walked[size_t(p)] & state)
            return;
        walked[size_t(p)] |= state;
        ++counter;
        const qsizetype tokenEnd = tokenEnds[size_t(p) + 1];
        if (tokenEnd >= n)
            return;
        modifier(unescaped(p + 1, tokenEnd), counter, scratch);
        if (scratch.replacements.size() > 1) // only whether there is one matters
            scratch.replacements.remove(0, scratch.replacements.size() - 1);
        p = tokenEnd;
    }
}

void ExpressionCompiler::modifier(const QString &token, int &counter, Node &node)
{
    if (token.isEmpty())
        return;
    QStringView value = token;
    if (token.size() > 2 && token[2] == QLatin1Char(':')) {
        const int code = findKeyword(QStringView(token).left(2), DS::ModifierKeywords);
        if (code) {
            counter = code;
            value = QStringView(token).mid(3);
        } else {
            m_flags |= DS::DSF_BADPARAMETER;
        }
    }
    if (value.isEmpty())
        return;

    switch (counter) {
    case DS::ModMl: {
        node.ml = readNumber(value);
        if (node.ml == 0)
            m_flags |= DS::DSF_BADNUMBER;
        break;
    }
    case DS::ModCs:
    case DS::ModAc: {
        const QStringView word = value.trimmed();
        if (word.isEmpty())
            break;
        const int code = counter == DS::ModCs ? findKeyword(word, DS::CaseKeywords)
                                              : findKeyword(word, DS::AcronymKeywords);
        if (!code)
            m_flags |= DS::DSF_BADKEYWORD;
        (counter == DS::ModCs ? node.cs : node.ac) = uint8_t(code);
        break;
    }
    case DS::ModTl:
    case DS::ModTr: {
        const int32_t number = readNumber(value);
        const bool good = number >= 1 && number <= kMaxCut;
        if (!good)
            m_flags |= DS::DSF_BADNUMBER;
        (counter == DS::ModTl ? node.tl : node.tr) = good ? uint16_t(number) : 0;
        break;
    }
    case DS::ModTc:
        node.tc = value.toString();
        break;
    case DS::ModNf:
        node.nf = value.toString();
        break;
    case DS::ModRp:
        node.replacements.append({value.toString(), QString()});
        break;
    case DS::ModRw:
        if (node.replacements.isEmpty())
            m_flags |= DS::DSF_RWWITHOUTRP;
        else
            node.replacements.last().second = value.toString();
        break;
    case DS::ModTb:
        break;
    case DS::ModFl:
        node.fl = Misc::CharacterAt(value, 0);
        break;
    default:
        m_flags |= DS::DSF_BADPARAMETER;
        break;
    }
}
