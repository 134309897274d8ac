#pragma once

#include <QString>

#include <functional>

class CMediaFile;

// The rules of editing a file-list cell in place, without a widget: the text left when part of
// a cell is removed, the caret under the pointer, and where Tab and the arrow keys go next.
namespace CellEditing {

// The characters tidied away around a removed part of a cell's text.
bool isSeparator(QChar c);

struct Removal {
    QString text;
    int caret = 0; // where the caret stands when editing goes on (Backspace)
};

// `text` without characters [start, end) and the separators touching them. When words remain on
// both sides they keep one of the removed separator runs between them (the one before the part,
// else the one after), so "The Best Song" without "Best" is "The Song", not "TheSong". The caret
// stands after that separator, where a retyped word belongs.
Removal removalText(const QString &text, int start, int end);

// The character index whose left half holds `x`, for a text starting at `left` whose prefixes
// are `width` wide: the caret goes before the first character whose middle x does not reach.
int caretAt(const QString &text, int left, int x, const std::function<int(const QString &)> &width);

// The next column (of `columns`, column 0 being the state column, which is never chosen) that
// `editable` accepts, stepping by `step` and wrapping; `column` itself when none is.
int nextEditableColumn(int column, int step, int columns, const std::function<bool(int)> &editable);

// The next row (of `rows`) that `available` accepts, stepping by `step` and wrapping; `row`
// itself when none is.
int nextAvailableRow(int row, int step, int rows, const std::function<bool(int)> &available);

// A file can take an edit in the list: not read-only, locked, busy, missing or being converted,
// and its tags read.
bool isAvailable(const CMediaFile *file);
// The cell's attribute can be edited in place.
bool isEditableField(int attribute);

} // namespace CellEditing
