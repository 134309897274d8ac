#pragma once

#include "FindReplaceSettings.h"

#include <QString>

#include <cstdint>
#include <vector>

// What the Find and Replace dialog decides, without its widgets: the simple pair or the table of
// pairs, and the attribute list with its rules. The dialog shows this state and forwards clicks.
class FindReplaceForm {
public:
    struct Pair {
        QString find;
        QString replace;
        bool operator==(const Pair &) const = default;
    };

    // A find text of several lines opens the table, one row per non-empty find line.
    void Load(const FindReplaceSettings &settings);
    // The table gives every row's texts each followed by "\n", so rows stay paired by position.
    void Store(FindReplaceSettings &settings) const;

    // "More": the simple texts become the table's first row. "Less": the first row's texts
    // return to the simple boxes; further rows are dropped.
    void ShowTable();
    void ShowSimple();

    // False when the attribute cannot take part or is listed already.
    bool AddAttribute(int row);
    // Removes the items at these positions of the list.
    void RemoveAttributes(std::vector<int> positions);
    void ClearAttributes() { m_attributes.clear(); }
    // The "Default" button's set, in its own order.
    void SetDefaultAttributes();
    bool OkEnabled() const { return !m_attributes.empty(); }

    bool m_tableMode = false;
    QString m_find;
    QString m_replace;
    std::vector<Pair> m_rows;
    std::vector<uint8_t> m_attributes;
    bool m_matchCase = false;
    bool m_selectedOnly = true;
};
