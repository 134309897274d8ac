/*
 * Picks the More page's rows from the tag kinds of the selection and serves them through a
 * two-column table model. The model stores only the rows. Names come from the field table, while
 * column 1's text, whether it can be edited and its writes go through callbacks set by the owner.
 * A value the known-callback rejects is shown blank, grey and read-only.
 */
#include "MoreListModel.h"

#include "views/shared/EditorPaneButton.h"
#include "fields/Fields.h"

#include <QColor>

std::vector<MoreListItem> BuildMoreList(uint32_t kinds, bool virtualFiles)
{
    static constexpr uint32_t kRealKinds[] = {TagKindId3v2, TagKindWindowsMedia, TagKindMp4,
                                              TagKindApe,   TagKindXiph,         TagKindOther};
    // Bits beyond the six real kinds are ignored. With none of them set and no virtual files, n is
    // 0, so no row is listed.
    std::vector<uint32_t> present;
    for (uint32_t kind : kRealKinds)
        if (kinds & kind)
            present.push_back(kind);
    if (virtualFiles)
        present.push_back(TagKindVirtual);
    const size_t n = present.size();

    std::vector<MoreListItem> items;
    for (int order = 0; order < kFieldCount; ++order) {
        const int row = g_FieldIndexByOrder[order];
        if (!g_Fields[row].IsExtended)
            continue;
        size_t supported = 0;
        for (uint32_t kind : present)
            if (FieldSupportedByTagKind(row, kind))
                ++supported;
        // Example: ID3v2 and APE are present and a field only ID3v2 holds gives supported 1 < n 2,
        // so it is listed and marked. A field neither kind holds is left out.
        if (supported > 0)
            items.push_back({row, supported < n});
    }
    return items;
}

const QColor &MoreListModel::severalFilesColor()
{
    static const QColor colour(200, 200, 200);
    return colour;
}

MoreListModel::MoreListModel(QObject *parent)
    : QAbstractTableModel(parent)
    , m_mark(6, 12, QImage::Format_ARGB32)
    , m_blank(6, 12, QImage::Format_ARGB32)
{
    // The not-supported mark: a short bar in the frame's ink beside the name.
    m_blank.fill(Qt::transparent);
    m_mark.fill(Qt::transparent);
    const QColor ink = PaneColors::toColor(PaneColors::kInk);
    // Columns 1 to 4 of rows 2 to 9 take the ink, with row 7 left clear. The blank image has the
    // same 6 by 12 size, so both decorations take the same room.
    for (int y = 2; y < 10; ++y)
        for (int x = 1; x < 5; ++x)
            m_mark.setPixelColor(x, y, (y == 7) ? Qt::transparent : ink);
}

void MoreListModel::setItems(std::vector<MoreListItem> items)
{
    beginResetModel();
    m_items = std::move(items);
    endResetModel();
}

void MoreListModel::setSeveralFiles(bool several)
{
    if (several == m_severalFiles)
        return;
    m_severalFiles = several;
    // Column 1's foreground depends on this flag, so every value row is asked again.
    refreshValues();
}

void MoreListModel::refreshValues()
{
    // An empty list sends nothing, since index(-1, 1) would be invalid.
    if (!m_items.empty())
        emit dataChanged(index(0, 1), index(int(m_items.size()) - 1, 1));
}

void MoreListModel::refreshValue(int row)
{
    if (row >= 0 && size_t(row) < m_items.size())
        emit dataChanged(index(row, 1), index(row, 1));
}

int MoreListModel::rowOf(int attribute) const
{
    for (size_t i = 0; i < m_items.size(); ++i)
        if (m_items[i].attribute == attribute)
            return int(i);
    return -1;
}

int MoreListModel::attributeAt(int row) const
{
    // 0 stands for no row, and setData treats it as nothing to edit.
    return row >= 0 && size_t(row) < m_items.size() ? m_items[size_t(row)].attribute : 0;
}

int MoreListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_items.size());
}

int MoreListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 2;
}

QVariant MoreListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || size_t(index.row()) >= m_items.size())
        return {};
    const MoreListItem &item = m_items[size_t(index.row())];
    const QString name = QString::fromLatin1(g_Fields[item.attribute].Name);
    if (index.column() == 0) {
        switch (role) {
        case Qt::DisplayRole:
            return name;
        case Qt::DecorationRole:
            return item.someUnsupported ? m_mark : m_blank;
        case MarkTipRole:
            if (item.someUnsupported)
                return name + QStringLiteral(" is not supported in some of the selected files");
            return {};
        case Qt::UserRole:
            return item.someUnsupported ? 1 : 0;
        default:
            return {};
        }
    }
    // With no known-callback set, every value counts as known.
    const bool known = !m_known || m_known(item.attribute);
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // An unknown value or an unset text callback gives an empty string, never stale text.
        return m_rowText && known ? m_rowText(item.attribute) : QString();
    case Qt::ForegroundRole:
        if (m_severalFiles || !known)
            return severalFilesColor();
        return {};
    default:
        return {};
    }
}

bool MoreListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::EditRole || index.column() != 1 || !m_setValue)
        return false;
    const int attribute = attributeAt(index.row());
    if (attribute == 0 || (m_known && !m_known(attribute)))
        return false;
    // An edit closed without a change sets nothing: the text may be a keyword standing for
    // values that differ, which would be evaluated again for every file.
    const QString text = value.toString();
    // The edit is compared with what the cell shows now. Without a text callback, every edit is
    // passed on.
    if (m_rowText && text == m_rowText(attribute))
        return false;
    m_setValue(attribute, text);
    // The text comes back through the editor, which now holds the new values.
    emit dataChanged(index, index);
    return true;
}

Qt::ItemFlags MoreListModel::flags(const QModelIndex &index) const
{
    if (!index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    // Only values known now may be edited, which matches the check setData makes again when the
    // edit ends.
    if (index.column() == 1 && (!m_known || m_known(attributeAt(index.row()))))
        f |= Qt::ItemIsEditable;
    return f;
}
