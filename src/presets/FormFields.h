#pragma once

#include <QList>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace Presets {

// The kinds of input a macro form offers.
enum FormFieldType : int {
    FormLabel = 0,
    FormTextInput = 1,
    FormExpression = 2,
    FormList = 3,
};
constexpr int kFormFieldTypes = 4;

// The name of a field kind as the form designer shows it ("Label", "Text Input"...).
QString FormFieldTypeName(int kind);

// One input of a Form step. A Form node's expression holds its fields as records, each ended
// by a form feed: the kind, a space, the attribute row, a space, the initial value, then a line
// feed and the text of each list entry.
struct FormField {
    int kind = FormLabel;
    int attribute = 0;
    QString value;       // the initial value (for a Label its text)
    QStringList entries; // a List's further choices
    bool operator==(const FormField &) const = default;
};

// The next record of `text` from `position`, which moves past it. `value` receives everything
// after the attribute's token and its space: the initial value and the entries, separated by
// line feeds. Runs of form feeds separate records, and the last one needs none. A record without
// a kind, whose attribute token is no number, of kind 4 or more or on attribute 124 or more is
// passed over. False when no record is left.
bool NextFieldRecord(const QString &text, qsizetype &position, int &kind, int &attribute, QString &value);

// Every valid record of a Form node's text. The value splits at line feeds with empty pieces
// skipped: the first piece is the initial value, the others are entries (so an empty initial
// value before entries reads back as the first entry).
QList<FormField> ParseFormFields(const QString &text);
// The records of `fields`, each ended by a form feed; empty entries are left out.
QString WriteFormFields(const QList<FormField> &fields);

// Whether a file-name value names a place of its own rather than a name in the file's folder:
// a leading "/" (or "\"), a drive form "X:\", or a share "\\server\...".
bool IsAbsolutePath(const QString &text);

// Eight or more upper-case hexadecimal digits.
QString FormatHex8(uint64_t value);

// `text` with every occurrence of `find` replaced, scanning left to right; without
// `caseSensitive` characters are compared case-folded. An empty `find` or `text` copies the text.
void ReplaceText(QString &out, const QString &text, const QString &find, const QString &replacement,
                 bool caseSensitive);

// Whether an attribute is kept in a file's tags (so a form may write it).
bool IsTagAttribute(int row);

} // namespace Presets
