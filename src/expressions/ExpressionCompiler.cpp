#include "expressions/ExpressionCompiler.h"

#include "fields/Fields.h"

#include <QStringView>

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

    qsizetype p = position;
    while (p < n) {
        const qsizetype elementStart = p;
        std::unique_ptr<Node> element = openedElement(p);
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

bool ExpressionCompiler::groupBody(qsizetype &position, Node &node)
{
    const qsizetype n = m_text.size();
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
        if (p >= n) {
            m_flags |= DS::DSF_BADGROUP;
            return false;
        }
        if (m_text[p] != QLatin1Char('|'))
            break;
        ++p;
    }

    if (m_render) {
        int counter = 0;
        while (p >= 0 && p < n && m_text[p] == QLatin1Char('#')) {
            ++counter;
            const QString token = Misc::ExtractToken(m_text, u"#}", p, QChar(kEscape));
            if (p < 0) {
                m_flags |= DS::DSF_BADGROUP;
                return false;
            }
            modifier(token, counter, node);
        }
    }
    if (p < 0 || p >= n || m_text[p] != QLatin1Char('}')) {
        m_flags |= DS::DSF_BADGROUP;
        return false;
    }
    node.spanStart = int32_t(position);
    node.spanEnd = int32_t(p + 1);
    position = p + 1;
    return true;
}

bool ExpressionCompiler::elementBody(qsizetype &position, Node &node)
{
    node.Reset();
    qsizetype p = position;
    for (;;) {
        const QString name = Misc::ExtractToken(m_text, u"|#>", p, QChar(kEscape)).trimmed();
        const int row = FindFieldByKeyword(name);
        if (row < 1 || row > FieldSelf || !g_Fields[row].IsVisible) {
            m_flags |= DS::DSF_BADATTRIBUTE;
        } else {
            node.attributes.push_back(uint8_t(row));
            if (!m_render && !g_Fields[row].IsWritable)
                m_flags |= DS::DSF_PARSERREADONLY;
        }
        if (p < 0 || m_text[p] != QLatin1Char('|'))
            break;
        if (!m_render)
            m_flags |= DS::DSF_PARSERSWITCH;
    }
    if (node.attributes.empty())
        return false;
    node.kind = DS::SK_ATTRIBUTE;

    if (p >= 0 && m_text[p] == QLatin1Char('#')) {
        if (!m_render) {
            m_flags |= DS::DSF_PARSERPARAMETERS;
            p = m_text.indexOf(QLatin1Char('>'), p);
        } else {
            int counter = 0;
            while (p >= 0 && m_text[p] == QLatin1Char('#')) {
                ++counter;
                const QString token = Misc::ExtractToken(m_text, u"#>", p, QChar(kEscape));
                if (p < 0)
                    break;
                modifier(token, counter, node);
            }
        }
    }
    if (p < 0 || m_text[p] != QLatin1Char('>')) {
        m_flags |= DS::DSF_BADATTRIBUTE;
        return false;
    }
    node.spanStart = int32_t(position);
    node.spanEnd = int32_t(p + 1);
    position = p + 1;
    return true;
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
        node.fl = value[0];
        break;
    default:
        m_flags |= DS::DSF_BADPARAMETER;
        break;
    }
}
