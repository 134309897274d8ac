#pragma once

#include <QString>

// What a text dragged over the tag editor's rows does, without a widget. A text from elsewhere
// is copied into a row; a row dragged onto another switches, moves or copies the values of
// every selected file, chosen by the keys held.
namespace EditorDrop {

enum class Effect { None, Copy, Move, Link };

struct Keys {
    bool alt = false;
    bool ctrl = false;
};

// Rows 2 to 7 (Title to Comment) take drops.
bool isTarget(int row);

// The effect of a drop on `targetRow`. `draggedRow` is the editor row being dragged, or -1 for
// a text from elsewhere. A row is never a target of its own drag: moving it onto itself would
// copy it and then clear it in every selected file.
Effect effect(int targetRow, int draggedRow, Keys keys);

// A text dropped from elsewhere loses its line breaks.
QString droppedText(const QString &text);

} // namespace EditorDrop
