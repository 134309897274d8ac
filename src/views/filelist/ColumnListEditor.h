#pragma once

#include "ColumnLayout.h"

#include <QString>

#include <vector>

// The Customize Columns dialog's list without the dialog: the columns after the state column,
// in order, each an attribute and a width, with one of them selected; moved, inserted, removed
// and resized as the dialog's buttons ask, and handed back with the state column in front.
// Any thread.
class ColumnListEditor {
public:
    static constexpr int kMaxWidth = 999;
    static constexpr int kInsertedWidth = 90;

    // `columns` as the file list holds them; entry 0 is the state column and is not listed.
    explicit ColumnListEditor(const std::vector<ColumnLayout::Column> &columns);

    const std::vector<ColumnLayout::Column> &items() const { return m_items; }
    int count() const { return int(m_items.size()); }
    // -1 when nothing is selected (an empty list).
    int selected() const { return m_selected; }
    void select(int index);
    // The selected item's width, or -1.
    int selectedWidth() const;
    // Remove is offered while more than one column is listed.
    bool canRemove() const { return count() > 1; }

    bool moveUp();
    bool moveDown();
    // Before the selected item, or at the end when none is; the new item is selected.
    void insert(uint8_t field);
    // Removes the selected item and selects the one before it (the first when it was the first).
    bool remove();
    // Sets the selected item's width from typed text: read as a whole number, at most kMaxWidth.
    // Returns the width set, or -1 when nothing is selected; `clamped` tells that the text had
    // to change.
    int setWidthText(const QString &text, bool *clamped = nullptr);

    // The state column followed by the items.
    std::vector<ColumnLayout::Column> result() const;
    // The attribute's name as the list shows it.
    static QString itemText(uint8_t field);

private:
    ColumnLayout::Column m_state{0, ColumnLayout::kStateWidth};
    std::vector<ColumnLayout::Column> m_items;
    int m_selected = -1;
};
