#include "expressions/MediaDynamicString.h"

#include "expressions/ExpressionCompiler.h"
#include "expressions/ExpressionModifiers.h"
#include "expressions/ExpressionPaths.h"
#include "expressions/PatternMatcher.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "fields/TextUtils.h"

#include <algorithm>

namespace {

using Node = CMediaDynamicString::SUBSTITUTE;

constexpr QChar kDynamicEscape = u'~';

// Characters escaped in modifier values written back.
constexpr QStringView kValueSpecials = u"<>{}#~";
// Characters escaped in the literal text of a group case written back: the case delimiters,
// the element openers and, in parse mode, the wildcards.
constexpr QStringView kRenderCaseSpecials = u"<>{}#|~";
constexpr QStringView kParseCaseSpecials = u"<>{}#|~$()_*:";

QString escaped(const QString &text, QStringView specials)
{
    QString out = text;
    EscapeChars(out, specials, kDynamicEscape);
    return out;
}

bool holdsLiteralOpener(QStringView source)
{
    for (qsizetype i = 0; i < source.size(); ++i) {
        if (source[i] == kDynamicEscape)
            ++i;
        else if (source[i] == QLatin1Char('<') || source[i] == QLatin1Char('{'))
            return true;
    }
    return false;
}

// Whether a sequence's source text can be written back as it stands. It cannot when a "<" or
// "{" in it stayed literal after a failed attempt: that attempt read on past the sequence, and
// with other text after it (an escaped case, a rewritten modifier) it could succeed.
bool sourceIsSelfContained(const Node &sequence)
{
    bool contained = true;
    auto walk = [&](const auto &self, const Node &node) -> void {
        for (const auto &child : node.children) {
            if (!contained)
                return;
            if (child->kind == CMediaDynamicString::SK_STATIC) {
                const qsizetype offset = child->spanStart - sequence.spanStart;
                const qsizetype length = child->spanEnd - child->spanStart;
                if (offset < 0 || length < 0 || offset + length > sequence.text.size() ||
                    holdsLiteralOpener(QStringView(sequence.text).mid(offset, length)))
                    contained = false;
            } else {
                self(self, *child);
            }
        }
    };
    walk(walk, sequence);
    return contained;
}

// Cuts `text` to at most `limit` units, never between the halves of a surrogate pair.
void fitWithin(QString &text, qsizetype limit)
{
    if (text.size() <= limit)
        return;
    text.truncate(Misc::SplitsPair(text, limit) ? limit - 1 : limit);
}

} // namespace

// --- nodes

void CMediaDynamicString::SUBSTITUTE::Reset()
{
    *this = SUBSTITUTE();
}

bool CMediaDynamicString::SUBSTITUTE::HasModifiers() const
{
    return ml || tl || tr || cs || ac || fl || !replacements.isEmpty() || !tc.isEmpty() || !nf.isEmpty();
}

bool CMediaDynamicString::SUBSTITUTE::IsGroup() const
{
    return kind == SK_GROUP || kind == SK_GROUP_FORCED || kind == SK_GROUP_STRICT || kind == SK_MUST_MATCH ||
           kind == SK_MUST_NOT_MATCH;
}

// --- life cycle and compiling

CMediaDynamicString::CMediaDynamicString() = default;

CMediaDynamicString::CMediaDynamicString(const QString &text, uint8_t defaultAttribute, bool render)
{
    SetExpression(text, defaultAttribute, render);
}

// Compiling is deterministic, so an assigned copy compiles the same text again.
CMediaDynamicString &CMediaDynamicString::operator=(const CMediaDynamicString &other)
{
    if (this == &other)
        return *this;
    const uint32_t flags = other.GetFlags();
    m_flags.store(0, std::memory_order_relaxed);
    m_source.clear();
    m_defaultAttribute = 0;
    m_root.Reset();
    if (flags & (DSF_RENDER | DSF_PARSER))
        SetExpression(other.m_source, other.m_defaultAttribute, (flags & DSF_RENDER) != 0);
    m_flags.store(flags, std::memory_order_relaxed);
    return *this;
}

CMediaDynamicString::~CMediaDynamicString() = default;

void CMediaDynamicString::SetExpression(const QString &text, uint8_t defaultAttribute, bool render)
{
    const uint32_t flags = GetFlags();
    if (text == m_source && defaultAttribute == m_defaultAttribute && ((flags & DSF_RENDER) != 0) == render)
        return;

    m_root.Reset();
    m_defaultAttribute = defaultAttribute;
    m_source = text;
    uint32_t newFlags = render ? DSF_RENDER : DSF_PARSER;
    if (defaultAttribute == FieldFileName)
        newFlags |= DSF_PATH;

    if (text.isEmpty()) {
        newFlags |= DSF_EMPTY;
    } else if (render && text[0] == kDynamicEscape) {
        // A leading "~" makes the whole rest literal, with no further escapes.
        m_root.kind = SK_STATIC;
        m_root.text = text.mid(1);
        m_root.spanStart = 0;
        m_root.spanEnd = int32_t(text.size());
        newFlags |= DSF_CONSTANT;
    } else {
        ExpressionCompiler compiler(text, render);
        compiler.compileRoot(m_root);
        newFlags |= compiler.flags();
        if (!render) {
            auto end = std::make_unique<SUBSTITUTE>();
            end->kind = SK_END;
            end->spanStart = end->spanEnd = int32_t(text.size());
            m_root.children.push_back(std::move(end));
        }
        if (m_root.kind == SK_STATIC)
            newFlags |= DSF_CONSTANT;
    }
    m_flags.store(newFlags, std::memory_order_relaxed);
}

bool CMediaDynamicString::ParseGroup(const QString &text, qsizetype &position, SUBSTITUTE &node)
{
    ExpressionCompiler compiler(text, isRender());
    const bool ok = compiler.group(position, node);
    m_flags.fetch_or(compiler.flags(), std::memory_order_relaxed);
    return ok;
}

bool CMediaDynamicString::ParseAttributeElement(const QString &text, qsizetype &position, SUBSTITUTE &node)
{
    ExpressionCompiler compiler(text, isRender());
    const bool ok = compiler.attributeElement(position, node);
    m_flags.fetch_or(compiler.flags(), std::memory_order_relaxed);
    return ok;
}

// --- evaluation

struct CMediaDynamicString::EvalState {
    EvalState(const CMediaFile *f, qsizetype sourceLength)
        : file(f)
        , limit(std::max(kMaxRenderedLength, sourceLength))
    {}
    const CMediaFile *file;
    const qsizetype limit; // the most the buffer may hold
    bool missing = false;
    bool nameCut = false; // path mode: a value was longer than a name may be and was cut
    QString value; // the attribute value being read; shares the file's copy, so no allocation
    // Path mode: which characters of the buffer came from values, so that the path rules can
    // tell a ".." the user wrote from one a tag holds.
    ExpressionPaths::ValueMask *valueMask = nullptr;

    // Room left in the buffer; text past it is not copied at all.
    qsizetype room(const QString &buffer) const { return std::max<qsizetype>(0, limit - buffer.size()); }
    void fit(QString &buffer) const { fitWithin(buffer, limit); }

    void markUpTo(const QString &buffer, uint8_t fromValue)
    {
        if (valueMask)
            valueMask->resize(size_t(buffer.size()), fromValue);
    }
    // After modifiers reshaped an element's text, all of it counts as a value when any of it did.
    void markReshaped(const QString &buffer, qsizetype start)
    {
        if (!valueMask)
            return;
        const auto from = valueMask->begin() + std::min<qsizetype>(start, qsizetype(valueMask->size()));
        const bool fromValue = std::any_of(from, valueMask->end(), [](uint8_t v) { return v != 0; });
        valueMask->resize(size_t(start));
        valueMask->resize(size_t(buffer.size()), fromValue ? 1 : 0);
    }
};

QString CMediaDynamicString::Evaluate(const CMediaFile *file) const
{
    QString out;
    Evaluate(file, out);
    return out;
}

void CMediaDynamicString::Evaluate(const CMediaFile *file, QString &out, bool *nameCut) const
{
    if (nameCut)
        *nameCut = false;
    out.resize(0); // keeps the capacity for the next row
    const uint32_t flags = GetFlags();
    const bool path = (flags & DSF_PATH) != 0;
    ExpressionPaths::ValueMask valueMask;
    if (flags & DSF_EMPTY) {
        // nothing rendered
    } else if (flags & DSF_CONSTANT) {
        out = m_root.text;
    } else {
        EvalState state(file, m_source.size());
        if (path)
            state.valueMask = &valueMask;
        evaluateInto(state, m_root, out, false);
        if (state.missing)
            m_flags.fetch_or(DSF_MISSING, std::memory_order_relaxed);
        if (nameCut && state.nameCut)
            *nameCut = true;
    }
    if (path) {
        // Only an expression written absolute leaves the file's folder: separators in front that
        // follow an empty value ("<artist>/<title>" without an artist) keep the path relative.
        const bool writtenAbsolute = m_source.startsWith(QLatin1Char('/')) || m_source.startsWith(QLatin1Char('\\'));
        if (!writtenAbsolute) {
            qsizetype leading = 0;
            while (leading < out.size() && (out[leading] == QLatin1Char('/') || out[leading] == QLatin1Char('\\')))
                ++leading;
            if (leading > 0) {
                out.remove(0, leading);
                if (valueMask.size() >= size_t(leading))
                    valueMask.erase(valueMask.begin(), valueMask.begin() + leading);
            }
        }
        ExpressionPaths::FixPath(file, out, valueMask.empty() ? nullptr : &valueMask, nameCut);
        // The base folder comes in front; a path this long is no valid path whatever is cut.
        fitWithin(out, std::max(kMaxRenderedLength, m_source.size()));
    }
}

bool CMediaDynamicString::EvaluateNode(const CMediaFile *file, const SUBSTITUTE &node, QString &out,
                                       bool strict) const
{
    out.resize(0);
    EvalState state(file, m_source.size());
    const bool ok = evaluateInto(state, node, out, strict);
    if (state.missing)
        m_flags.fetch_or(DSF_MISSING, std::memory_order_relaxed);
    return ok;
}

// Appends the node's text to `buffer`; a node that fails leaves the buffer as it found it.
bool CMediaDynamicString::evaluateInto(EvalState &state, const SUBSTITUTE &node, QString &buffer,
                                       bool strict) const
{
    const qsizetype start = buffer.size();
    switch (node.kind) {
    case SK_ATTRIBUTE:
        if (!appendAttribute(state, node, buffer)) {
            state.missing = true;
            return false;
        }
        state.markUpTo(buffer, 1);
        break;
    case SK_STATIC:
        buffer += QStringView(node.text).left(state.room(buffer) + 1); // one more: a pair cut whole
        state.fit(buffer);
        state.markUpTo(buffer, 0);
        break;
    case SK_SEQUENCE:
        for (const auto &child : node.children) {
            if (!evaluateInto(state, *child, buffer, false) && strict) {
                buffer.truncate(start);
                state.markUpTo(buffer, 0);
                return false;
            }
        }
        break;
    case SK_GROUP:
    case SK_GROUP_FORCED:
    case SK_GROUP_STRICT:
    case SK_MUST_MATCH:
    case SK_MUST_NOT_MATCH: {
        bool chosen = false;
        for (const auto &kase : node.children) {
            if (evaluateInto(state, *kase, buffer, true)) {
                chosen = true;
                break;
            }
        }
        if (!chosen && node.kind == SK_GROUP_STRICT)
            return false;
        if (!chosen && node.kind != SK_GROUP_FORCED)
            return true; // an optional group that found nothing: empty, modifiers ignored
        break;
    }
    default:
        // Empty nodes and the pattern-only kinds render nothing.
        return true;
    }
    if (node.HasModifiers()) {
        ExpressionModifiers::Apply(node, buffer, start);
        state.fit(buffer);
        state.markReshaped(buffer, start);
    }
    return true;
}

bool CMediaDynamicString::appendAttribute(EvalState &state, const SUBSTITUTE &node, QString &buffer) const
{
    if (!state.file)
        return false;
    for (const uint8_t listed : node.attributes) {
        const int row = listed == FieldSelf ? m_defaultAttribute : listed;
        if (row <= FieldNone || row >= FieldSelf || !g_Fields[row].IsVisible)
            continue;
        if (!state.file->GetFieldIfSet(row, state.value, true))
            continue;
        const QString &value = state.value;
        qsizetype first = 0;
        qsizetype end = value.size();
        while (first < end && value[first] == QLatin1Char(' '))
            ++first;
        while (end > first && value[end - 1] == QLatin1Char(' '))
            --end;
        if (first == end)
            continue;
        if (GetFlags() & DSF_PATH) {
            // A value is one name in a path: it never adds a folder level, and a value that
            // is only dots once blanks and control characters are gone is no step either.
            QString name = value.mid(first, end - first);
            const qsizetype length = name.size();
            Misc::MakeValidFileName(name, Misc::FolderSeparators::Replace);
            // Mending a character keeps the count: only a cut makes the name shorter.
            if (name.size() < length)
                state.nameCut = true;
            if (const QString bare = name.trimmed();
                bare == QLatin1String(".") || bare == QLatin1String(".."))
                name = QString(bare.size(), QLatin1Char('_'));
            buffer += name;
        } else {
            buffer += QStringView(value).mid(first, std::min(end - first, state.room(buffer) + 1));
        }
        state.fit(buffer);
        return true;
    }
    return false;
}

// --- parse mode

bool CMediaDynamicString::MatchAttribute(const CMediaFile *file, CaptureMap &captures) const
{
    if (!file || !(GetFlags() & DSF_PARSER))
        return false;
    const QString text = file->GetField(m_defaultAttribute);
    if (text.isEmpty())
        return false;
    PatternMatcher matcher(text, m_defaultAttribute);
    return matcher.matchAll(m_root, captures);
}

bool CMediaDynamicString::ParseAttribute(CMediaFile *file) const
{
    CaptureMap captures;
    MatchAttribute(file, captures); // completed captures are set even when the rest failed
    bool changed = false;
    for (const auto &[row, text] : captures) {
        // "*" takes text for no attribute; rows tags cannot hold (the file's name and place,
        // its properties) are left as they are.
        if (row == FieldNone || row >= kFieldCount || !g_Fields[row].IsWritable)
            continue;
        if (file->SetField(row, text))
            changed = true;
    }
    return changed;
}

// --- path mode

bool CMediaDynamicString::IsPathExpression(const QString &text)
{
    return text.contains(QLatin1Char('\\')) || text.contains(QLatin1Char('/')) ||
           text.startsWith(QLatin1String("DEF:"), Qt::CaseInsensitive);
}

bool CMediaDynamicString::IsFolderExpression(const QString &text)
{
    return text.endsWith(QLatin1Char('\\')) || text.endsWith(QLatin1Char('/')) ||
           text == QLatin1String("DEF:");
}

// --- attributes and writing back

void CMediaDynamicString::CollectAttributes(QList<uint8_t> &list, bool includeAll) const
{
    auto walk = [&](const auto &self, const SUBSTITUTE &node) -> void {
        for (const uint8_t listed : node.attributes) {
            const uint8_t row = listed == FieldSelf ? m_defaultAttribute : listed;
            if (row == FieldNone || row >= kFieldCount)
                continue;
            if (!includeAll && !g_Fields[row].IsWritable)
                continue;
            if (!list.contains(row))
                list.append(row);
        }
        for (const auto &child : node.children)
            self(self, *child);
    };
    walk(walk, m_root);
}

namespace {

// Writes the modifiers in the order ml, cs, ac, tl, tr, tc, nf, pairs, fl. A value goes without
// its keyword when its code directly follows the one written before, as the positional form
// reads it back; a value whose third character is ":" always takes its keyword, or it would
// read back as a keyword of its own.
void writeModifiers(QString &out, const Node &node)
{
    using DS = CMediaDynamicString;
    int last = DS::ModNone;
    auto put = [&](int code, const QString &value, bool keyed) {
        out += QLatin1Char('#');
        if (keyed || code != last + 1 || (value.size() > 2 && value[2] == QLatin1Char(':'))) {
            out += QLatin1String(DS::ModifierKeywords[code]);
            out += QLatin1Char(':');
        }
        out += escaped(value, kValueSpecials);
        last = code;
    };
    if (node.ml)
        put(DS::ModMl, QString::number(node.ml), false);
    if (node.cs >= 1 && node.cs <= 4)
        put(DS::ModCs, QLatin1String(DS::CaseKeywords[node.cs]), false);
    if (node.ac >= 1 && node.ac <= 5)
        put(DS::ModAc, QLatin1String(DS::AcronymKeywords[node.ac]), true);
    if (node.tl)
        put(DS::ModTl, QString::number(node.tl), false);
    if (node.tr)
        put(DS::ModTr, QString::number(node.tr), false);
    if (!node.tc.isEmpty())
        put(DS::ModTc, node.tc, false);
    if (!node.nf.isEmpty())
        put(DS::ModNf, node.nf, false);
    for (const Misc::StringPair &pair : node.replacements) {
        if (pair.first.isEmpty())
            continue;
        put(DS::ModRp, pair.first, false);
        if (!pair.second.isEmpty())
            put(DS::ModRw, pair.second, false);
    }
    if (node.fl)
        put(DS::ModFl, QString::fromUcs4(&node.fl, 1), true);
}

} // namespace

QString CMediaDynamicString::NodeToText(const SUBSTITUTE &node) const
{
    const bool render = isRender();
    QString out;
    switch (node.kind) {
    case SK_ATTRIBUTE: {
        if (node.attributes.size() == 1 && node.attributes[0] == FieldNone)
            return QStringLiteral("*");
        out += QLatin1Char('<');
        bool first = true;
        for (const uint8_t row : node.attributes) {
            if (!first)
                out += QLatin1Char('|');
            first = false;
            out += QLatin1String(GetFieldKeyword(row));
        }
        writeModifiers(out, node);
        out += QLatin1Char('>');
        return out;
    }
    case SK_GROUP:
    case SK_GROUP_FORCED:
    case SK_GROUP_STRICT:
    case SK_MUST_MATCH:
    case SK_MUST_NOT_MATCH:
        return groupToText(node);
    case SK_STATIC:
        return escaped(node.text, render ? kRenderCaseSpecials : kParseCaseSpecials);
    case SK_SEQUENCE: {
        if (sourceIsSelfContained(node))
            return node.text;
        for (const auto &child : node.children)
            out += NodeToText(*child);
        return out;
    }
    case SK_WILDCARD:
        return node.text.size() == 1 && QStringView(u"ACLPRa").contains(node.text[0])
                   ? QLatin1Char(':') + node.text
                   : node.text;
    default:
        return QString();
    }
}

QString CMediaDynamicString::groupToText(const SUBSTITUTE &group) const
{
    static const char *const kOpeners[] = {"{", "{+", "{^", "{?", "{!"};
    const bool render = isRender();
    QString out = QLatin1String(kOpeners[group.kind - SK_GROUP]);
    for (size_t i = 0; i < group.children.size(); ++i) {
        if (i)
            out += QLatin1Char('|');
        QString text = NodeToText(*group.children[i]);
        // A plain group's first case must not begin with what would read as a group prefix.
        const QStringView prefixes = render ? QStringView(u"+^") : QStringView(u"+?!");
        if (i == 0 && group.kind == SK_GROUP && !text.isEmpty() && prefixes.contains(text[0]))
            text.prepend(kDynamicEscape);
        out += text;
    }
    if (render)
        writeModifiers(out, group);
    out += QLatin1Char('}');
    return out;
}
