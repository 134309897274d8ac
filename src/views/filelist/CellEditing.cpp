/*
 * Pure functions for in-place cell editing; text widths and the editable or available tests come
 * in as callbacks, so none of them touches a widget.
 */
#include "CellEditing.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"

namespace CellEditing {

bool isSeparator(QChar c)
{
    static const QString separators = QStringLiteral(" ~!#$%^&*_+-=\\{}|;':,./<>?@`\"");
    return separators.contains(c);
}

Removal removalText(const QString &text, int start, int end)
{
    // Clamping keeps start <= end within the text, so out-of-range or reversed bounds never reach
    // past its ends.
    start = std::clamp(start, 0, int(text.size()));
    end = std::clamp(end, start, int(text.size()));
    int before = start;
    while (before > 0 && isSeparator(text.at(before - 1)))
        --before;
    int after = end;
    while (after < text.size() && isSeparator(text.at(after)))
        ++after;
    const QString head = text.left(before);
    const QString tail = text.mid(after);
    QString joint;
    if (!head.isEmpty() && !tail.isEmpty())
        joint = before < start ? text.mid(before, start - before) : text.mid(end, after - end);
    return {head + joint + tail, int(head.size() + joint.size())};
}

int caretAt(const QString &text, int left, int x, const std::function<int(const QString &)> &width)
{
    int previous = 0;
    for (int i = 0; i < text.size(); ++i) {
        const int next = width(text.left(i + 1));
        // The caret goes before character i once x lies left of that character's middle, halfway
        // between the prefix widths before and after it. When x is past every middle, the caret
        // ends at the text's end.
        if (x < left + (previous + next) / 2)
            return i;
        previous = next;
    }
    return int(text.size());
}

int nextEditableColumn(int column, int step, int columns, const std::function<bool(int)> &editable)
{
    if (step == 0 || columns < 2)
        return column;
    int c = column;
    // Every column is visited at most once, so a list without editable columns ends the walk.
    for (int i = 0; i < columns; ++i) {
        c += step;
        if (c >= columns)
            c = 1;
        else if (c <= 0)
            c = columns - 1;
        if (c == column)
            return column;
        if (editable(c))
            return c;
    }
    return column;
}

int nextAvailableRow(int row, int step, int rows, const std::function<bool(int)> &available)
{
    if (step == 0 || rows < 1)
        return row;
    int r = row;
    for (int i = 0; i < rows; ++i) {
        r += step;
        if (r >= rows)
            r = 0;
        else if (r < 0)
            r = rows - 1;
        // Coming back to the start row ends the walk with `row` itself, without asking `available`
        // about it.
        if (r == row)
            return row;
        if (available(r))
            return r;
    }
    return row;
}

bool isAvailable(const CMediaFile *file)
{
    return file && !file->IsUnavailable();
}

bool isEditableField(int attribute)
{
    // The file name is accepted before the table is consulted; any other attribute needs an index
    // inside the table and the writable flag.
    return attribute == FieldFileName ||
           (attribute > 0 && attribute < kFieldCount && g_Fields[attribute].IsWritable);
}

} // namespace CellEditing
