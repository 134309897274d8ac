#include "FileListSelection.h"

#include "views/shared/EditorLink.h"
#include "FileListModel.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QItemSelectionModel>

#include <algorithm>

FileListSelection::FileListSelection(FileListModel &model, QItemSelectionModel &selection, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_selection(selection)
{
    connect(&m_selection, &QItemSelectionModel::selectionChanged, this, &FileListSelection::mirror);
}

void FileListSelection::SelectOnly(int row)
{
    if (row < 0 || row >= m_model.rowCount()) {
        m_selection.clearSelection();
        return;
    }
    const QModelIndex index = m_model.index(row, 0);
    m_selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

void FileListSelection::SelectAll(bool invert)
{
    if (m_model.rowCount() == 0)
        return;
    if (invert) {
        m_selection.select(allRows(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        return;
    }
    SelectOnly(0);
    m_selection.select(allRows(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FileListSelection::SelectSameValue(int field, const QString &value, int mode)
{
    const int rows = m_model.rowCount();
    std::vector<bool> matches(size_t(rows), false);
    for (int row = 0; row < rows; ++row) {
        const CMediaFile *file = m_model.fileAt(row);
        bool match = false;
        if (field == FieldFeatures) {
            const QString letters = file->GetFeaturesText();
            match =
                std::any_of(value.begin(), value.end(), [&letters](QChar c) { return letters.contains(c); });
        } else if (field != 0) {
            match = file->GetField(field).compare(value, Qt::CaseInsensitive) == 0;
        } else {
            match = QString::number(file->GetIconIndex(0)) == value;
        }
        matches[size_t(row)] = match;
    }
    if (mode == 0) {
        std::vector<bool> others(matches.size());
        std::transform(matches.begin(), matches.end(), others.begin(), [](bool m) { return !m; });
        m_selection.select(rowRanges(others), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    m_selection.select(rowRanges(matches),
                       (mode >= 0 ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
}

std::vector<int> FileListSelection::selectedRows() const
{
    std::vector<int> rows;
    for (const QItemSelectionRange &range : m_selection.selection()) {
        if (range.left() != 0)
            continue;
        for (int row = range.top(); row <= range.bottom(); ++row)
            rows.push_back(row);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    return rows;
}

std::vector<CMediaFile *> FileListSelection::selectedFiles() const
{
    std::vector<CMediaFile *> files;
    for (int row : selectedRows())
        files.push_back(m_model.fileAt(row));
    return files;
}

void FileListSelection::reselectRows()
{
    QItemSelection rows;
    for (const QItemSelectionRange &range : m_selection.selection())
        if (range.left() == 0)
            rows.select(m_model.index(range.top(), 0), m_model.index(range.bottom(), 0));
    m_selection.select(rows, QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FileListSelection::mirror(const QItemSelection &selected, const QItemSelection &deselected)
{
    EditorLink *editor = EditorLink::instance();
    if (!editor)
        return;
    // A row's state column is in the change exactly when the row itself changed.
    auto rowsOf = [](const QItemSelection &ranges) {
        std::vector<int> rows;
        for (const QItemSelectionRange &range : ranges)
            if (range.left() == 0)
                for (int row = range.top(); row <= range.bottom(); ++row)
                    rows.push_back(row);
        std::sort(rows.begin(), rows.end());
        return rows;
    };
    for (int row : rowsOf(deselected))
        if (CMediaFile *file = m_model.fileAt(row))
            editor->removeFromSelection(file);
    for (int row : rowsOf(selected))
        if (CMediaFile *file = m_model.fileAt(row))
            editor->addToSelection(file);
}

QItemSelection FileListSelection::rowRanges(const std::vector<bool> &rows) const
{
    QItemSelection ranges;
    const int last = m_model.columnCount() - 1;
    for (size_t i = 0; i < rows.size();) {
        if (!rows[i]) {
            ++i;
            continue;
        }
        size_t j = i;
        while (j + 1 < rows.size() && rows[j + 1])
            ++j;
        ranges.append(QItemSelectionRange(m_model.index(int(i), 0), m_model.index(int(j), last)));
        i = j + 1;
    }
    return ranges;
}

QItemSelection FileListSelection::allRows() const
{
    const int rows = m_model.rowCount();
    return QItemSelection(m_model.index(0, 0), m_model.index(rows - 1, m_model.columnCount() - 1));
}
