#pragma once

#include <QString>

// The text edits of the Expression Editor's one-line box, without the box: which element the
// caret stands in, what the insert buttons write, how a whole attribute element is deleted by
// one key, and how the Location buttons replace the folder at the start. Positions are UTF-16
// indexes into the text, as the edit box counts them. Any thread.
namespace ExpressionElements {

enum class Kind { None = 0, Attribute = 1, Group = 2 };

struct Element {
    Kind kind = Kind::None;
    int start = 0; // the "<" or "{"
    int end = 0;   // after the ">" or "}"
    friend bool operator==(const Element &, const Element &) = default;
};

// The text with a selection (start <= end); the caret stands at `end`.
struct Edit {
    QString text;
    int selStart = 0;
    int selEnd = 0;
    friend bool operator==(const Edit &, const Edit &) = default;
};

// Whether the character at `position` is escaped: an odd run of "~" stands before it.
bool isEscaped(const QString &text, int position);

// The element under the selection: a caret right after ">" or "}" is inside that element, one
// right before "<" or "{" inside the one it opens. The element must reach to the selection's end.
Element findElementAt(const QString &text, int selStart, int selEnd);

// The insert buttons, by their command ids (1128 to 1139; 1140 "More »" inserts a chosen
// attribute, see insertAttribute).
struct InsertButton {
    int id;
    const char *caption;
    const char *prefix;
    const char *suffix;      // in render mode
    const char *parseSuffix; // in parse mode
};
const InsertButton *insertButtons(int *count);

// Writes `prefix` before and `suffix` after the selection. With an empty selection inside an
// attribute element the element counts as the selection, so the insert lands after it. The
// caret ends after the suffix.
Edit insertAround(const Edit &edit, const QString &prefix, const QString &suffix);
// The button `id` in the given mode; the edit unchanged for an unknown id.
Edit pressButton(const Edit &edit, int id, bool parseMode);
// "<keyword>" for the attribute row, as "More »" and the attribute menu insert it.
Edit insertAttribute(const Edit &edit, int row);

enum class RemovalKey { Delete, Backspace };
// Delete with the caret at an unescaped "<" removes the attribute element that begins there;
// Backspace right after an unescaped ">" the one that ends there. False (and `out` untouched)
// when the key should delete one character as usual: a selection, an escaped delimiter, or no
// whole element there.
bool removeElement(const Edit &edit, RemovalKey key, Edit &out);

// The folder at the start of a rename expression that the Location buttons replace: "DEF:" in
// any letter case, or a literal absolute path ("/…", a drive "X:\…" or a share "\\server\…" of
// a stored preset) up to its last separator before the first element. 0 when there is none.
int locationPrefixLength(const QString &text);
// Replaces that folder with `insert` (or puts `insert` at the start when there is none); the
// caret ends after the inserted text.
Edit replaceLocationPrefix(const QString &text, const QString &insert);

} // namespace ExpressionElements
