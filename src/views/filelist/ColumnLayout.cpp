/*
 * Keeps the file list's columns in memory and writes each change back to both settings arrays
 * together, so the arrays stay parallel. load reads them; ResetColumnsToDefault, SaveColumnLayout,
 * ToggleColumn and SetColumns replace them.
 */
#include "ColumnLayout.h"

#include "fields/Fields.h"

#include <algorithm>

namespace {

constexpr ColumnLayout::Column kDefaultColumns[] = {
    {0, 24},
    {FieldMarker, 15},
    {FieldFileName, 200},
    {FieldTrack, 24},
    {FieldTitle, 200},
    {FieldArtist, 90},
    {FieldAlbum, 100},
    {25, 90}, // Album Artist / Band
    {FieldGenre, 60},
    {FieldYear, 38},
    {FieldComment, 60},
    {FieldFeatures, 60},
    {FieldLength, 40},
    {FieldBitrate, 35},
    {FieldExtension, 34},
    {FieldFileSize, 55},
    {FieldLocation, 100},
};

} // namespace

ColumnLayout::ColumnLayout(Settings::WordArray *fields, Settings::WordArray *widths)
    : m_fields(fields)
    , m_widths(widths)
{}

void ColumnLayout::load()
{
    // An empty width array means no layout is stored; the defaults are written first, so the loop
    // below reads them.
    if (m_widths->isEmpty())
        ResetColumnsToDefault();
    m_columns.clear();
    // Only pairs present in both arrays are read. A length mismatch marks the arrays for
    // rewriting, which cuts both to the columns kept.
    const qsizetype n = std::min(m_fields->size(), m_widths->size());
    bool dropped = m_fields->size() != m_widths->size();
    for (qsizetype i = 0; i < n; ++i) {
        // Only the low byte holds the code; whatever the high byte held is lost once the arrays
        // are rewritten.
        const int field = m_fields->at(i) & 0xFF;
        if (field >= kFieldCount) {
            dropped = true;
            continue;
        }
        // The state column's width is fixed; a stored other width is not honoured.
        const int width = i == 0 && field == 0 ? kStateWidth : int(m_widths->at(i));
        m_columns.push_back({uint8_t(field), width});
    }
    // The arrays are written back only when an entry was dropped or the lengths differed, so an
    // intact layout is left as stored.
    if (dropped)
        writeArrays(m_columns);
}

int ColumnLayout::ColumnOfField(int field) const
{
    for (int i = 0; i < count(); ++i)
        if (m_columns[size_t(i)].field == field)
            return i;
    return -1;
}

uint8_t ColumnLayout::FieldOfColumn(int column) const
{
    return column >= 0 && column < count() ? m_columns[size_t(column)].field : 0;
}

void ColumnLayout::ResetColumnsToDefault()
{
    writeArrays({std::begin(kDefaultColumns), std::end(kDefaultColumns)});
    m_columns.assign(std::begin(kDefaultColumns), std::end(kDefaultColumns));
}

void ColumnLayout::SaveColumnLayout(const std::vector<int> &widths, const std::vector<int> &visual)
{
    // Only the shortest of the three lengths is used, so any column beyond it drops out of the
    // saved layout.
    const size_t n = std::min({widths.size(), visual.size(), m_columns.size()});
    std::vector<Column> ordered(n);
    std::vector<bool> placed(n, false);
    for (size_t i = 0; i < n; ++i) {
        const int p = visual[i];
        // A position out of range, or given twice, means `visual` is no permutation. Returning
        // here leaves both the arrays and the columns unchanged.
        if (p < 0 || size_t(p) >= n || placed[size_t(p)]) {
            qWarning("the file list's header reported a broken column order; the layout is kept");
            return;
        }
        placed[size_t(p)] = true;
        // For example, visual {0, 2, 1} puts column 2 at position 1, so the saved order is column
        // 0, column 2, column 1, each with its own width.
        ordered[size_t(p)] = {m_columns[i].field, widths[i]};
    }
    writeArrays(ordered);
    m_columns = ordered;
}

bool ColumnLayout::ToggleColumn(int field)
{
    const int column = ColumnOfField(field);
    if (column >= 0) {
        // Only the first column showing the attribute is removed.
        m_columns.erase(m_columns.begin() + column);
        writeArrays(m_columns);
        return false;
    }
    m_columns.push_back({uint8_t(field), kToggledWidth});
    writeArrays(m_columns);
    return true;
}

void ColumnLayout::SetColumns(const std::vector<Column> &columns)
{
    writeArrays(columns);
    m_columns = columns;
}

QString ColumnLayout::headerText(int field)
{
    // "#" is returned before the range check, so the track number never uses the table's name.
    if (field == FieldTrack)
        return QStringLiteral("#");
    if (field < 0 || field >= kFieldCount)
        return {};
    return QString::fromUtf8(g_Fields[field].Name);
}

Qt::Alignment ColumnLayout::alignment(int field)
{
    switch (field) {
    case 0:
    case FieldTrack:
    case FieldYear:
    case FieldLength:
    case FieldExtension:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case FieldBitrate:
    case FieldSampleRate:
    case FieldFileSize:
        return Qt::AlignRight | Qt::AlignVCenter;
    default:
        return Qt::AlignLeft | Qt::AlignVCenter;
    }
}

void ColumnLayout::writeArrays(const std::vector<Column> &columns)
{
    m_fields->clear();
    m_widths->clear();
    for (const Column &c : columns) {
        m_fields->append(c.field);
        // Widths are clamped to fit a word: -5 is stored as 0, and 70000 as 65535.
        m_widths->append(uint16_t(std::clamp(c.width, 0, 0xFFFF)));
    }
}
