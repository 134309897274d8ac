/*
 * Carries out the file list's selection commands on a QItemSelectionModel and builds each change
 * as ranges of whole rows, so one select call covers the whole change. The mark is a persistent
 * index: it follows its file through reorders and becomes invalid once its row is gone. A row
 * counts as selected when some range starts at column 0, and mirror passes each such changed row
 * to the editor link. holdForReorder must run before a reorder and restoreAfterReorder after it;
 * in between, the selection is empty and m_held keeps the files for each column span.
 */
#include "FileListSelection.h"

#include "views/shared/EditorLink.h"
#include "FileListModel.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"

#include <QItemSelectionModel>
#include <QSignalBlocker>

#include <algorithm>

FileListSelection::FileListSelection(FileListModel &model, QItemSelectionModel &selection, QObject *parent)
    : QObject(parent)
    , m_model(model)
    , m_selection(selection)
{
    // Every selection change reaches mirror, including changes the view makes itself, unless the
    // selection model's signals are blocked.
    connect(&m_selection, &QItemSelectionModel::selectionChanged, this, &FileListSelection::mirror);
}

void FileListSelection::SelectOnly(int row)
{
    // An out-of-range row, including -1, only clears the selection; the mark and the current index
    // stay as they were.
    if (row < 0 || row >= m_model.rowCount()) {
        m_selection.clearSelection();
        return;
    }
    const QModelIndex index = m_model.index(row, 0);
    m_mark = index;
    // ClearAndSelect with Rows drops every earlier range and selects the whole row in one change.
    m_selection.setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

int FileListSelection::mark() const
{
    return m_mark.isValid() ? m_mark.row() : -1;
}

void FileListSelection::setMark(int row)
{
    // A row outside the list empties the mark, so mark() then returns -1.
    m_mark = row >= 0 && row < m_model.rowCount() ? QPersistentModelIndex(m_model.index(row, 0))
                                                  : QPersistentModelIndex();
}

void FileListSelection::ExtendTo(int row, bool add)
{
    if (row < 0 || row >= m_model.rowCount())
        return;
    const int from = mark();
    // With no mark, Ctrl+Shift (add) selects the row, keeps the rest and makes the row the mark;
    // plain Shift falls back to SelectOnly.
    if (from < 0) {
        if (add) {
            setMark(row);
            m_selection.setCurrentIndex(m_model.index(row, 0),
                                        QItemSelectionModel::Select | QItemSelectionModel::Rows);
        } else {
            SelectOnly(row);
        }
        return;
    }
    // For example, mark 7 and row 3 give rows 3 to 7 in column 0, and the Rows flag below widens
    // them to every column.
    const QItemSelection range(m_model.index(std::min(from, row), 0), m_model.index(std::max(from, row), 0));
    // NoUpdate moves the current row without touching the selection, so the range select below is
    // the only selection change.
    m_selection.setCurrentIndex(m_model.index(row, 0), QItemSelectionModel::NoUpdate);
    m_selection.select(range, (add ? QItemSelectionModel::Select : QItemSelectionModel::ClearAndSelect) |
                                  QItemSelectionModel::Rows);
}

void FileListSelection::SelectAll(bool invert)
{
    // allRows would form an index at row -1 on an empty list, so nothing is done.
    if (m_model.rowCount() == 0)
        return;
    if (invert) {
        // Toggle flips every row in one change: selected rows become deselected and the others
        // become selected.
        m_selection.select(allRows(), QItemSelectionModel::Toggle | QItemSelectionModel::Rows);
        return;
    }
    // Row 0 becomes current and the mark before the whole list is added to the selection.
    SelectOnly(0);
    m_selection.select(allRows(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
}

void FileListSelection::SelectSameValue(int field, const QString &value, int mode)
{
    const int rows = m_model.rowCount();
    // One flag per row; rowRanges later turns runs of true flags into ranges.
    std::vector<bool> matches(size_t(rows), false);
    for (int row = 0; row < rows; ++row) {
        const CMediaFile *file = m_model.fileAt(row);
        bool match = false;
        // For features, a row matches when any character of value occurs in the file's features
        // text; for example, value "AB" matches a file whose text holds B.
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
    // Mode 0 first deselects the rows that do not match; a positive mode only adds the matches,
    // and a negative mode removes them.
    if (mode == 0) {
        std::vector<bool> others(matches.size());
        std::transform(matches.begin(), matches.end(), others.begin(), [](bool m) { return !m; });
        m_selection.select(rowRanges(others), QItemSelectionModel::Deselect | QItemSelectionModel::Rows);
    }
    m_selection.select(rowRanges(matches),
                       (mode >= 0 ? QItemSelectionModel::Select : QItemSelectionModel::Deselect) |
                           QItemSelectionModel::Rows);
}

int FileListSelection::selectedRowCount() const
{
    // Rows are selected as whole-row ranges that never overlap.
    int count = 0;
    // Ranges that start at another column are skipped, so a row whose columns are held in more
    // than one range is counted once.
    for (const QItemSelectionRange &range : m_selection.selection())
        if (range.left() == 0)
            count += range.height();
    return count;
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
    // Sorting and unique remove a row that more than one range starting at column 0 lists.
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

void FileListSelection::holdForReorder()
{
    m_held.clear();
    m_holding = false;
    const QItemSelection selection = m_selection.selection();
    if (selection.isEmpty())
        return;
    for (const QItemSelectionRange &range : selection) {
        // Ranges with the same column span share one entry, so the restore can rebuild each span
        // separately.
        auto held = std::find_if(m_held.begin(), m_held.end(), [&range](const HeldRows &rows) {
            return rows.left == range.left() && rows.right == range.right();
        });
        if (held == m_held.end())
            held = m_held.insert(m_held.end(), HeldRows{range.left(), range.right(), {}});
        for (int row = range.top(); row <= range.bottom(); ++row)
            held->files.push_back(m_model.fileAt(row));
    }
    m_holding = true;
    // With nothing selected, the selection model keeps nothing through the reorder.
    const QSignalBlocker quiet(&m_selection);
    // Signals are blocked, so mirror and the view do not see the selection go empty for the
    // reorder.
    m_selection.select(QItemSelection(), QItemSelectionModel::Clear);
}

void FileListSelection::restoreAfterReorder()
{
    // Without an earlier hold there is nothing to restore.
    if (!m_holding)
        return;
    m_holding = false;
    const int rows = m_model.rowCount();
    QItemSelection ranges;
    std::vector<bool> selected;
    for (const HeldRows &held : m_held) {
        selected.assign(size_t(rows), false);
        for (const CMediaFile *file : held.files)
            if (const int row = m_model.rowOf(file); row >= 0)
                selected[size_t(row)] = true;
        for (int row = 0; row < rows;) {
            if (!selected[size_t(row)]) {
                ++row;
                continue;
            }
            int last = row;
            // Consecutive rows join into one range; for example, new rows 2, 3, 4 and 9 give the
            // ranges 2–4 and 9–9 over the held columns.
            while (last + 1 < rows && selected[size_t(last + 1)])
                ++last;
            ranges.append(QItemSelectionRange(m_model.index(row, held.left), m_model.index(last, held.right)));
            row = last + 1;
        }
    }
    m_held.clear();
    // Into an empty selection: Qt compares a change against the old ranges one by one.
    const QSignalBlocker quiet(&m_selection);
    m_selection.select(ranges, QItemSelectionModel::Select);
}

void FileListSelection::mirror(const QItemSelection &selected, const QItemSelection &deselected)
{
    EditorLink *editor = EditorLink::instance();
    // Without a registered editor link the change is not mirrored at all.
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
    // Deselected rows are handed over before selected ones, each group in ascending row order.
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
        // For example, flags false, true, true, false, true give rows 1–2 and 4–4, each from
        // column 0 to the last column.
        ranges.append(QItemSelectionRange(m_model.index(int(i), 0), m_model.index(int(j), last)));
        i = j + 1;
    }
    return ranges;
}

QItemSelection FileListSelection::allRows() const
{
    const int rows = m_model.rowCount();
    // Requires at least one row; otherwise the bottom index would be row -1.
    return QItemSelection(m_model.index(0, 0), m_model.index(rows - 1, m_model.columnCount() - 1));
}
