#pragma once

#include <QList>
#include <QString>

class QMenu;

// The menu of attributes that inserts an attribute into an expression: every visible attribute
// in display order, grouped in sub-menus by category, each item carrying its attribute code.
namespace EditorFieldMenu {

struct Entry {
    int row = 0;      // the attribute code, the item's id
    QString category; // the sub-menu; empty for the menu itself
    QString text;
};

// The items in order. "(Self)" is judged, and named, by `selfRow` (0 for none); `onlyWritable`
// and `onlyColumns` keep only attributes that can be given a value or listed as columns.
QList<Entry> entries(int selfRow, bool onlyWritable, bool onlyColumns);

// Appends the items to `menu`; each action's data is its attribute code.
void BuildFieldMenu(QMenu *menu, int selfRow, bool onlyWritable, bool onlyColumns);

} // namespace EditorFieldMenu
