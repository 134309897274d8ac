#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <vector>

class CMediaFile;

// What the tag editor's clipboard and lookup commands make of an attribute's values over the
// selected files, without a widget.
namespace FieldValues {

// Each file's value followed by a line break, in selection order (empty values too), so that
// pasting it back gives every file its own value again.
QString multipleLines(const std::vector<CMediaFile *> &files, int attribute);

// A pasted text cut into one line per file: nullopt when the text has no line break (it is then
// one value, an expression, for every file). The first break decides the separator (LF, CR LF
// or a lone CR); each piece is trimmed; the text after the last separator is a piece only when
// it is not empty.
std::optional<QStringList> splitLines(const QString &text);

// The value the file at `index` (in selection order) gets from the pasted lines; nullopt when
// the file is to be left alone. Files beyond the lines get the empty text, except for the file
// name: no file is renamed to an empty name.
std::optional<QString> lineFor(const QStringList &lines, int index, int attribute);

// The distinct non-empty values of the attribute over the files, most frequent first, at most
// `maximum`; values of equal count keep the order in which the selection first shows them.
QStringList frequentValues(const std::vector<CMediaFile *> &files, int attribute, int maximum);

} // namespace FieldValues
