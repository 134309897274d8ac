#pragma once

#include "settings/MVar.h"

#include <QString>
#include <Qt>

#include <cstdint>
#include <vector>

// The file list's columns: which attribute each shows and how wide it is, kept in two parallel
// word arrays of the settings (3002 attribute codes in the low byte, 3001 widths in pixels).
// Column 0 is the state column. Entries for codes the attribute table does not hold (124 and
// above) are not shown; the arrays are cleaned of them, and cut to the same length, when the
// columns are read, so that every shown column keeps its own entry. No widgets; UI thread only.
class ColumnLayout {
public:
    struct Column {
        uint8_t field = 0;
        int width = 0;
    };
    static constexpr int kStateWidth = 24;
    static constexpr int kToggledWidth = 90;

    // The arrays live in the settings for the program's whole run.
    ColumnLayout(Settings::WordArray *fields, Settings::WordArray *widths);

    // Reads the arrays, writing the default layout first when the width array is empty.
    void load();
    const std::vector<Column> &columns() const { return m_columns; }
    int count() const { return int(m_columns.size()); }

    // The first column showing the attribute, -1 when none.
    int ColumnOfField(int field) const;
    // The attribute of a column, 0 when out of range.
    uint8_t FieldOfColumn(int column) const;
    void ResetColumnsToDefault();
    // Writes the header state into the arrays in display order: `widths[i]` and `visual[i]` are
    // the width and display position of column i. The caller reloads the columns afterwards.
    void SaveColumnLayout(const std::vector<int> &widths, const std::vector<int> &visual);
    // Removes the attribute's column (false) or appends one 90 pixels wide (true), in the arrays
    // and the columns. The caller saves the header state first.
    bool ToggleColumn(int field);
    // Replaces every column, the state column first (Customize Columns). The caller rebuilds the
    // list's columns afterwards.
    void SetColumns(const std::vector<Column> &columns);

    // "#" for the track number, else the attribute's name.
    static QString headerText(int field);
    static Qt::Alignment alignment(int field);

private:
    void writeArrays(const std::vector<Column> &columns);

    Settings::WordArray *m_fields;
    Settings::WordArray *m_widths;
    std::vector<Column> m_columns;
};
