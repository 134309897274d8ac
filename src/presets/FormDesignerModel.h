#pragma once

#include <QList>
#include <QString>

#include <cstdint>

namespace Presets {

// The rows of the form designer: one row per field, a List's entries in rows of their own below
// it, and a last row "Insert Field". The dialog shows the rows in a table and turns the user's
// cell menus and edits into the calls below. No widgets.
class FormDesignerModel {
public:
    static constexpr uint32_t kEntryData = 255;

    struct Row {
        QString type;      // column 0: the kind's name, "  > List Entry", or "Insert Field"
        QString attribute; // column 1
        QString value;     // column 2
        uint32_t data = 0; // attribute * 65536 + kind for a field, 255 for an entry
        bool operator==(const Row &) const = default;
    };

    // The rows of a Form node's text (malformed records dropped), then "Insert Field".
    void load(const QString &text);
    // The Form node's text: empty with fewer than two rows.
    QString store() const;

    const QList<Row> &rows() const { return m_rows; }
    int rowCount() const { return int(m_rows.size()); }
    bool isLastRow(int row) const { return row == rowCount() - 1; }
    bool isEntryRow(int row) const;
    bool isFieldRow(int row) const { return row >= 0 && !isLastRow(row) && !isEntryRow(row); }
    int kindOf(int row) const { return int(m_rows[row].data & 0xFFFF); }
    int attributeOf(int row) const { return int((m_rows[row].data >> 16) & 0xFF); }

    // The items of the cell menu of column 0 on `row` ("---" a separator), empty for none.
    QStringList kindMenu(int row) const;
    // The choice `item` (1 to the menu's size) of that menu.
    void chooseKind(int row, int item);
    // Whether column 1 of `row` offers the attribute menu, and with "Rename" (an Expression).
    bool offersAttributeMenu(int row) const;
    bool offersRename(int row) const;
    // Puts the field on `attribute`; `shownText` is the chosen menu item's text.
    void setAttribute(int row, int attribute, const QString &shownText);
    // Whether column 2 of `row` can be edited in place.
    bool isEditable(int row) const { return row >= 0 && row < rowCount() - 1; }
    // A committed in-place edit of column 2.
    void commitEdit(int row, const QString &text);

private:
    static Row fieldRow(int kind, int attribute, const QString &value);
    static Row entryRow(const QString &text);
    static Row insertRow();
    void removeEntriesBelow(int row);
    void putOnTitle(Row &row);

    QList<Row> m_rows = {insertRow()};
};

} // namespace Presets
