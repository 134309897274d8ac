/*
 * Holds the column list that the Customize Columns dialog edits, apart from any widget. The first
 * column is kept aside, and the rest sit in m_items with one selected index. Each edit method
 * updates both the order and the selection, so the dialog only redraws from items() and
 * selected(). result() puts the kept-aside column back in front.
 */
#include "ColumnListEditor.h"

#include "fields/Fields.h"

#include <algorithm>
#include <utility>

ColumnListEditor::ColumnListEditor(const std::vector<ColumnLayout::Column> &columns)
{
    // An empty input keeps the default state column and leaves the list empty, so nothing is
    // selected.
    if (!columns.empty()) {
        m_state = columns.front();
        m_items.assign(columns.begin() + 1, columns.end());
    }
    m_selected = m_items.empty() ? -1 : 0;
}

void ColumnListEditor::select(int index)
{
    // An index out of range keeps the current selection unless the list is empty; with 3 items,
    // select(5) changes nothing.
    m_selected = index >= 0 && index < count() ? index : (m_items.empty() ? -1 : m_selected);
}

int ColumnListEditor::selectedWidth() const
{
    return m_selected >= 0 ? m_items[size_t(m_selected)].width : -1;
}

bool ColumnListEditor::moveUp()
{
    if (m_selected <= 0)
        return false;
    std::swap(m_items[size_t(m_selected)], m_items[size_t(m_selected - 1)]);
    --m_selected;
    return true;
}

bool ColumnListEditor::moveDown()
{
    // With one item, count() - 1 is 0, so that item cannot move down.
    if (m_selected < 0 || m_selected >= count() - 1)
        return false;
    std::swap(m_items[size_t(m_selected)], m_items[size_t(m_selected + 1)]);
    ++m_selected;
    return true;
}

void ColumnListEditor::insert(uint8_t field)
{
    if (field == FieldNone || field >= kFieldCount)
        return;
    // With nothing selected the list is empty, so this appends; otherwise the new item takes the
    // selected place and pushes the old one down.
    const int at = m_selected >= 0 ? m_selected : count();
    m_items.insert(m_items.begin() + at, {field, kInsertedWidth});
    m_selected = at;
}

bool ColumnListEditor::remove()
{
    if (m_selected < 0)
        return false;
    m_items.erase(m_items.begin() + m_selected);
    // Removing index 2 selects 1; removing index 0 selects the new first item.
    m_selected = m_items.empty() ? -1 : std::max(0, m_selected - 1);
    return true;
}

int ColumnListEditor::setWidthText(const QString &text, bool *clamped)
{
    if (clamped)
        *clamped = false;
    if (m_selected < 0)
        return -1;
    bool ok = false;
    const qulonglong value = text.trimmed().toULongLong(&ok);
    int width = 0;
    if (ok) {
        width = int(std::min<qulonglong>(value, kMaxWidth));
        if (clamped)
            *clamped = value > kMaxWidth;
    } else if (!text.trimmed().isEmpty()) {
        // Digits beyond what a number holds are far too many too.
        const bool digits =
            std::all_of(text.begin(), text.end(), [](QChar c) { return c.isDigit() || c.isSpace(); });
        // toULongLong fails on a number too large for it; text that is still all digits and spaces
        // then counts as too large and gets kMaxWidth, and anything else gets 0.
        width = digits ? kMaxWidth : 0;
        if (clamped)
            *clamped = digits;
    }
    m_items[size_t(m_selected)].width = width;
    return width;
}

std::vector<ColumnLayout::Column> ColumnListEditor::result() const
{
    std::vector<ColumnLayout::Column> out;
    out.reserve(m_items.size() + 1);
    out.push_back(m_state);
    out.insert(out.end(), m_items.begin(), m_items.end());
    return out;
}

QString ColumnListEditor::itemText(uint8_t field)
{
    return field < kFieldCount ? QString::fromUtf8(g_Fields[field].Name) : QString();
}
