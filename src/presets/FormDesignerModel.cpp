/*
 * Turns a Form node's record text into table rows and back, and applies the designer's cell menus
 * and edits to those rows. load parses the records into one row per field, one row per List entry
 * below it and a closing "Insert Field" row; store walks the rows again and gathers the entry rows
 * under each List into its entries. A field row packs its attribute and kind into data, so every
 * change of kind or attribute rewrites data as well as the shown text.
 */
#include "FormDesignerModel.h"

#include "FormFields.h"

#include "fields/Fields.h"

namespace Presets {

namespace {

// Attribute 0 and rows outside g_Fields give an empty name, so a field with no attribute shows a
// blank column 1.
QString attributeName(int row)
{
    return row > 0 && row < kFieldCount ? QString::fromUtf8(g_Fields[row].Name) : QString();
}

QString keywordValue(int row)
{
    const char *keyword = GetFieldKeyword(row);
    return keyword ? QStringLiteral("<%1>").arg(QString::fromUtf8(keyword)) : QString();
}

} // namespace

// Attribute goes in the high half and kind in the low half: a List (3) on attribute 2 gives 2 *
// 65536 + 3 = 131075. A Label shows no attribute name but keeps its attribute in data.
FormDesignerModel::Row FormDesignerModel::fieldRow(int kind, int attribute, const QString &value)
{
    return {FormFieldTypeName(kind), kind == FormLabel ? QString() : attributeName(attribute), value,
            uint32_t(attribute) * 65536 + uint32_t(kind)};
}

FormDesignerModel::Row FormDesignerModel::entryRow(const QString &text)
{
    return {QStringLiteral("  > List Entry"), QStringLiteral("->"), text, kEntryData};
}

// Its data 0 equals that of a Label on attribute 0, which is why isEntryRow and isFieldRow tell
// this row apart by its position.
FormDesignerModel::Row FormDesignerModel::insertRow()
{
    return {QStringLiteral("Insert Field"), QString(), QString(), 0};
}

bool FormDesignerModel::isEntryRow(int row) const
{
    return row >= 0 && row < rowCount() - 1 && m_rows[row].data == kEntryData;
}

void FormDesignerModel::load(const QString &text)
{
    m_rows.clear();
    for (const FormField &field : ParseFormFields(text)) {
        m_rows.append(fieldRow(field.kind, field.attribute, field.value));
        if (field.kind == FormList) {
            for (const QString &entry : field.entries)
                m_rows.append(entryRow(entry));
        }
    }
    m_rows.append(insertRow());
}

QString FormDesignerModel::store() const
{
    if (rowCount() < 2)
        return {};
    QList<FormField> fields;
    for (int row = 0; row < rowCount() - 1; ++row) {
        if (isEntryRow(row))
            continue;
        FormField field;
        field.kind = kindOf(row);
        field.attribute = attributeOf(row);
        field.value = m_rows[row].value;
        // Gathers the run of entry rows right below a List; empty ones, such as a free last row,
        // are dropped.
        for (int entry = row + 1; field.kind == FormList && isEntryRow(entry); ++entry) {
            if (!m_rows[entry].value.isEmpty())
                field.entries.append(m_rows[entry].value);
        }
        fields.append(field);
    }
    return WriteFormFields(fields);
}

// chooseKind numbers these items from 1: kinds are items 1 to 4 (kind = item - 1), and on a field
// row "---" is item 5 and "Remove" item 6, checked there as kFormFieldTypes + 2.
QStringList FormDesignerModel::kindMenu(int row) const
{
    QStringList items;
    for (int kind = 0; kind < kFormFieldTypes; ++kind)
        items.append(FormFieldTypeName(kind));
    if (isLastRow(row))
        return items;
    if (isFieldRow(row))
        return items << QStringLiteral("---") << QStringLiteral("Remove");
    // An entry row can go unless it is the list's last, free one.
    if (isEntryRow(row) && isEntryRow(row + 1))
        return {QStringLiteral("Remove")};
    return {};
}

void FormDesignerModel::removeEntriesBelow(int row)
{
    while (isEntryRow(row + 1))
        m_rows.removeAt(row + 1);
}

void FormDesignerModel::putOnTitle(Row &row)
{
    row.attribute = attributeName(FieldTitle);
    row.value = keywordValue(FieldTitle);
    row.data = (row.data & 0xFFFF) | (uint32_t(FieldTitle) << 16);
}

void FormDesignerModel::chooseKind(int row, int item)
{
    if (row < 0 || row >= rowCount())
        return;
    // An entry row's only menu item is "Remove" (item 1), obeyed only when another entry follows,
    // as kindMenu offers it.
    if (isEntryRow(row)) {
        if (item == 1 && isEntryRow(row + 1))
            m_rows.removeAt(row);
        return;
    }
    if (isLastRow(row)) {
        if (item < 1 || item > kFormFieldTypes)
            return;
        const int kind = item - 1;
        // The new insert row is appended before the reference below is taken, since appending can
        // move the list's elements.
        m_rows.append(insertRow());
        Row &field = m_rows[row];
        field = fieldRow(kind, 0, QString());
        if (kind != FormLabel)
            putOnTitle(field);
        if (kind == FormList)
            m_rows.insert(row + 1, entryRow(QString()));
        return;
    }
    if (item == kFormFieldTypes + 2) { // "Remove"
        removeEntriesBelow(row);
        m_rows.removeAt(row);
        return;
    }
    if (item < 1 || item > kFormFieldTypes || item - 1 == kindOf(row))
        return;
    const int kind = item - 1;
    const int attribute = attributeOf(row);
    Row &field = m_rows[row];
    field.type = FormFieldTypeName(kind);
    if (kind == FormLabel) {
        field.attribute.clear();
        field.data = 0;
    } else {
        field.data = (uint32_t(attribute) << 16) | uint32_t(kind);
        // A field without an attribute, or on the file name but no longer an Expression, is moved
        // to Title, since setAttribute allows the file name only for Expressions.
        if (attribute == 0 || (attribute == FieldFileName && kind != FormExpression))
            putOnTitle(field);
    }
    if (kind == FormList)
        m_rows.insert(row + 1, entryRow(QString()));
    else
        removeEntriesBelow(row);
}

bool FormDesignerModel::offersAttributeMenu(int row) const
{
    return isFieldRow(row) && kindOf(row) != FormLabel;
}

bool FormDesignerModel::offersRename(int row) const
{
    return offersAttributeMenu(row) && kindOf(row) == FormExpression;
}

void FormDesignerModel::setAttribute(int row, int attribute, const QString &shownText)
{
    if (!offersAttributeMenu(row) || attribute <= 0 || attribute >= kFieldCount)
        return;
    if (attribute == FieldFileName && !offersRename(row))
        return;
    Row &field = m_rows[row];
    field.data = (uint32_t(attribute) << 16) | (field.data & 0xFFFF);
    field.attribute = shownText;
    field.value = keywordValue(attribute);
}

void FormDesignerModel::commitEdit(int row, const QString &text)
{
    if (!isEditable(row))
        return;
    m_rows[row].value = text;
    const bool listRow = isFieldRow(row) && kindOf(row) == FormList;
    if (!listRow && !isEntryRow(row))
        return;
    // Typing into a List row or its last entry adds a free entry row below: entries "a", "" with
    // "b" typed into the second become "a", "b", "". Clearing an entry that has another below
    // removes it.
    if (!isEntryRow(row + 1) && !text.isEmpty())
        m_rows.insert(row + 1, entryRow(QString()));
    else if (isEntryRow(row) && text.isEmpty() && isEntryRow(row + 1))
        m_rows.removeAt(row);
}

} // namespace Presets
