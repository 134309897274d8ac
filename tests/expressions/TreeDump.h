#pragma once

#include "expressions/MediaDynamicString.h"

#include <QString>
#include <QStringList>

#include <ostream>
#include <utility>

// Readable failures: gtest would print a QString as its bytes.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

// A compact picture of a compiled node tree for comparisons, without the spans:
//   'text'            static node          <3,25 ml=40>   attribute list with modifiers
//   seq[...]          sequence             {+ 'a' | seq[...] cs=2}  group (prefix as written)
//   W:#               wildcard             END            end of a parse pattern
// With `withSource`, sequences also show their source text, so two dumps are equal only when
// the trees would be written back alike.
inline QString dumpModifiers(const CMediaDynamicString::SUBSTITUTE &n)
{
    QString out;
    if (n.ml)
        out += QStringLiteral(" ml=%1").arg(n.ml);
    if (n.cs)
        out += QStringLiteral(" cs=%1").arg(n.cs);
    if (n.ac)
        out += QStringLiteral(" ac=%1").arg(n.ac);
    if (n.tl)
        out += QStringLiteral(" tl=%1").arg(n.tl);
    if (n.tr)
        out += QStringLiteral(" tr=%1").arg(n.tr);
    if (!n.tc.isEmpty())
        out += QStringLiteral(" tc='%1'").arg(n.tc);
    if (!n.nf.isEmpty())
        out += QStringLiteral(" nf='%1'").arg(n.nf);
    for (const auto &pair : n.replacements)
        out += QStringLiteral(" rp('%1','%2')").arg(pair.first, pair.second);
    if (n.fl)
        out += QStringLiteral(" fl='%1'").arg(QString::fromUcs4(&n.fl, 1));
    return out;
}

inline QString dumpTree(const CMediaDynamicString::SUBSTITUTE &n, bool withSource = false)
{
    using DS = CMediaDynamicString;
    QString out;
    auto children = [&](const QString &separator) {
        QStringList parts;
        for (const auto &child : n.children)
            parts << dumpTree(*child, withSource);
        return parts.join(separator);
    };
    switch (n.kind) {
    case DS::SK_EMPTY:
        out = QStringLiteral("E");
        break;
    case DS::SK_STATIC:
        out = QLatin1Char('\'') + n.text + QLatin1Char('\'');
        if (!n.children.empty())
            out += QLatin1Char('[') + children(QStringLiteral(" ")) + QLatin1Char(']');
        break;
    case DS::SK_ATTRIBUTE: {
        QStringList rows;
        for (uint8_t row : n.attributes)
            rows << QString::number(row);
        out = QLatin1Char('<') + rows.join(QLatin1Char(',')) + dumpModifiers(n) + QLatin1Char('>');
        break;
    }
    case DS::SK_SEQUENCE:
        out = QStringLiteral("seq");
        if (withSource)
            out += QLatin1Char('"') + n.text + QLatin1Char('"');
        out += QLatin1Char('[') + children(QStringLiteral(" ")) + QLatin1Char(']');
        break;
    case DS::SK_END:
        out = QStringLiteral("END");
        break;
    case DS::SK_WILDCARD:
        out = QStringLiteral("W:") + n.text;
        break;
    default: {
        static const char *const prefixes[] = {"{", "{+", "{^", "{?", "{!"};
        const bool known = n.kind >= DS::SK_GROUP && n.kind <= DS::SK_MUST_NOT_MATCH;
        out = QLatin1String(known ? prefixes[n.kind - DS::SK_GROUP] : "{kind?") + QLatin1Char(' ') +
              children(QStringLiteral(" | ")) + dumpModifiers(n) + QLatin1Char('}');
        break;
    }
    }
    return out;
}

// Whether `text` holds half of a surrogate pair: a character cut in two.
inline bool hasLoneSurrogate(const QString &text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate())
            ++i;
        else if (text[i].isSurrogate())
            return true;
    }
    return false;
}

inline QString flagNames(uint32_t flags)
{
    static const std::pair<uint32_t, const char *> names[] = {
        {0x1, "BADATTRIBUTE"},     {0x2, "BADPARAMETER"},       {0x4, "BADKEYWORD"},
        {0x8, "RWWITHOUTRP"},      {0x20, "BADNUMBER"},         {0x40, "BADGROUP"},
        {0x80, "CASEAFTERSTATIC"}, {0x100, "PARSERPARAMETERS"}, {0x200, "PARSERSWITCH"},
        {0x400, "NODELIMITER"},    {0x800, "PARSERREADONLY"},   {0x1000, "EMPTY"},
        {0x2000, "CONSTANT"},      {0x4000, "MISSING"},         {0x8000, "PATH"},
        {0x20000, "RENDER"},       {0x40000, "PARSER"},
    };
    QStringList out;
    for (const auto &[bit, name] : names)
        if (flags & bit)
            out << QLatin1String(name);
    const uint32_t known = 0x6FFEF;
    if (flags & ~known)
        out << QStringLiteral("0x%1").arg(flags & ~known, 0, 16);
    return out.join(QLatin1Char('|'));
}
