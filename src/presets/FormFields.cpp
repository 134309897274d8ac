/*
 * Reads and writes the record text of a Form node and offers small text helpers the form code
 * shares. NextFieldRecord cuts the text at form feeds and checks each record's kind and attribute
 * tokens, ParseFormFields splits the rest of each record into an initial value and entries, and
 * WriteFormFields writes the same layout back.
 */
#include "FormFields.h"

#include "fields/Fields.h"

namespace Presets {

namespace {

constexpr QChar kRecordEnd = QChar(0x0C);

// Only ASCII digits, unlike QChar::isDigit, which also accepts digits of other scripts.
bool isDigit(QChar c)
{
    return c >= u'0' && c <= u'9';
}

// Reads the digits at `at`, capped so that a forged record cannot overflow: any number past the
// cap is invalid for both the kind and the attribute anyway.
int readNumber(const QString &text, qsizetype &at, qsizetype end)
{
    int number = 0;
    while (at < end && isDigit(text[at])) {
        // Past the cap the digits are consumed but ignored: "12345678" reads as 1234567, still out
        // of range for both tokens.
        if (number < 1000000)
            number = number * 10 + (text[at].unicode() - u'0');
        ++at;
    }
    return number;
}

} // namespace

QString FormFieldTypeName(int kind)
{
    switch (kind) {
    case FormLabel:
        return QStringLiteral("Label");
    case FormTextInput:
        return QStringLiteral("Text Input");
    case FormExpression:
        return QStringLiteral("Expression");
    case FormList:
        return QStringLiteral("List");
    default:
        return {};
    }
}

bool NextFieldRecord(const QString &text, qsizetype &position, int &kind, int &attribute, QString &value)
{
    while (position < text.size()) {
        while (position < text.size() && text[position] == kRecordEnd)
            ++position;
        if (position >= text.size())
            return false;
        qsizetype end = text.indexOf(kRecordEnd, position);
        if (end < 0)
            end = text.size();
        qsizetype at = position;
        // position moves past the record before it is checked, so a rejected record is passed over
        // rather than read again.
        position = end;

        // Anything before the kind's digits is skipped: "x3 5 v" reads kind 3, attribute 5 and
        // value "v".
        while (at < end && !isDigit(text[at]))
            ++at;
        if (at == end)
            continue; // no kind
        const int readKind = readNumber(text, at, end);
        // The attribute is the next token of its own: digits up to a space, a line feed or the
        // end. A record missing it is dropped rather than reading the value's digits.
        while (at < end && text[at] == u' ')
            ++at;
        const qsizetype tokenStart = at;
        const int readAttribute = readNumber(text, at, end);
        // "3 12abc" is dropped, since "a" follows the attribute, and so is "3 \nx", whose
        // attribute token is empty.
        if (at == tokenStart || (at < end && text[at] != u' ' && text[at] != u'\n'))
            continue;
        // Only one space is consumed; further spaces belong to the value.
        if (at < end && text[at] == u' ')
            ++at;
        if (readKind >= kFormFieldTypes || readAttribute >= kFieldCount)
            continue;
        kind = readKind;
        attribute = readAttribute;
        value = text.mid(at, end - at);
        return true;
    }
    return false;
}

QList<FormField> ParseFormFields(const QString &text)
{
    QList<FormField> fields;
    qsizetype position = 0;
    FormField field;
    QString value;
    while (NextFieldRecord(text, position, field.kind, field.attribute, value)) {
        // "a\n\nb" gives the value "a" and the entries ["b"].
        QStringList pieces = value.split(u'\n', Qt::SkipEmptyParts);
        field.value = pieces.isEmpty() ? QString() : pieces.takeFirst();
        field.entries = pieces;
        fields.append(field);
    }
    return fields;
}

QString WriteFormFields(const QList<FormField> &fields)
{
    QString text;
    for (const FormField &field : fields) {
        // Kind 1, attribute 5, value "x" and entries ["a", ""] give "1 5 x\na" and a form feed; an
        // empty value leaves "1 5 ", which reads back as an empty value.
        text += QStringLiteral("%1 %2 %3").arg(field.kind).arg(field.attribute).arg(field.value);
        for (const QString &entry : field.entries) {
            if (!entry.isEmpty())
                text += u'\n' + entry;
        }
        text += kRecordEnd;
    }
    return text;
}

bool IsAbsolutePath(const QString &text)
{
    if (text.startsWith(u'/'))
        return true;
    if (text.size() < 3)
        return false;
    const auto separator = [](QChar c) { return c == u'\\' || c == u'/'; };
    if (text[0].isLetter() && text[0].unicode() < 0x100 && text[1] == u':' && separator(text[2]))
        return true;
    if (text[0] == u'\\' && text[1] == u'\\') {
        // The server name starts at index 2 and needs a backslash after it: "\\srv\x" is absolute,
        // "\\srv" is not.
        for (qsizetype i = 3; i < text.size(); ++i) {
            const ushort c = text[i].unicode();
            if (c == 0 || c == 1)
                return false;
            if (c == u'\\')
                return true;
        }
        return false;
    }
    return text[0] == u'\\';
}

QString FormatHex8(uint64_t value)
{
    // Width 8 pads with zeros and longer values keep all their digits: 255 gives "000000FF".
    return QStringLiteral("%1").arg(value, 8, 16, QLatin1Char('0')).toUpper();
}

void ReplaceText(QString &out, const QString &text, const QString &find, const QString &replacement,
                 bool caseSensitive)
{
    if (find.isEmpty() || text.isEmpty()) {
        out = text;
        return;
    }
    const auto same = [caseSensitive](QChar a, QChar b) {
        return caseSensitive ? a == b : a.toCaseFolded() == b.toCaseFolded();
    };
    QString result;
    result.reserve(text.size());
    qsizetype i = 0;
    // Matches are taken left to right without overlap and the replacement is not scanned again:
    // "aa" in "aaa" is replaced once, leaving the last "a".
    while (i < text.size()) {
        bool match = i + find.size() <= text.size();
        for (qsizetype k = 0; match && k < find.size(); ++k)
            match = same(text[i + k], find[k]);
        if (match) {
            result += replacement;
            i += find.size();
        } else {
            result += text[i++];
        }
    }
    out = result;
}

bool IsTagAttribute(int row)
{
    // Attribute 0 and rows outside g_Fields are never tag attributes; Lyrics always is, any other
    // row only with a key for some tag format.
    if (row <= 0 || row >= kFieldCount)
        return false;
    const FieldDef &def = g_Fields[row];
    return row == FieldLyrics || def.Id3Frame || def.VorbisKey || def.ApeKey || def.Mp4Item ||
           def.WmAttribute;
}

} // namespace Presets
