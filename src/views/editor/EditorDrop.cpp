/*
 * Decides the outcome of a drop on a tag editor row from the target row, the dragged row and the
 * keys held, and strips line breaks from dropped text.
 */
#include "EditorDrop.h"

#include "fields/Fields.h"

namespace EditorDrop {

bool isTarget(int row)
{
    return row >= FieldTitle && row <= FieldComment;
}

Effect effect(int targetRow, int draggedRow, Keys keys)
{
    // The checks run in order: Alt or an outside text copies, Ctrl moves, and otherwise switchable
    // rows link. For example, Year dragged onto Title gives None, and gives Move with Ctrl held.
    if (!isTarget(targetRow) || targetRow == draggedRow)
        return Effect::None;
    if (keys.alt || draggedRow < 0)
        return Effect::Copy;
    if (keys.ctrl)
        return Effect::Move;
    // Track, Genre and Year are not switched: their values seldom fit another row.
    const bool switchable = draggedRow == FieldTitle || draggedRow == FieldArtist ||
                            draggedRow == FieldAlbum || draggedRow == FieldComment;
    return switchable ? Effect::Link : Effect::None;
}

QString droppedText(const QString &text)
{
    QString out = text;
    out.remove(QLatin1Char('\r'));
    out.remove(QLatin1Char('\n'));
    return out;
}

} // namespace EditorDrop
