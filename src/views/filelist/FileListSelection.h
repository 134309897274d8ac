#pragma once

#include <QItemSelection>
#include <QPersistentModelIndex>
#include <QObject>
#include <QString>

#include <vector>

class CMediaFile;
class FileListModel;
class QItemSelectionModel;

// The selection of the file list: the selection commands, and the mirror that hands every row
// that becomes selected or deselected to the tag editor (EditorLink), in row order. Selections
// are made as ranges of whole rows, one change per command, so that selecting a hundred
// thousand rows costs one pass. A row counts as selected when its state column is (column
// rebuilds re-select the other columns without the editor hearing of it). No widgets; UI
// thread only.
class FileListSelection final : public QObject {
    Q_OBJECT
public:
    FileListSelection(FileListModel &model, QItemSelectionModel &selection, QObject *parent = nullptr);

    // Every row loses its selection; `row` (unless -1) becomes selected, current and the
    // selection mark that Shift extends from.
    void SelectOnly(int row);
    // The row Shift+click and Shift+arrows extend from: the row last chosen alone (click, plain
    // arrow key) or toggled with Ctrl; -1 when none is, or its row has left the list.
    int mark() const;
    void setMark(int row);
    // Selects the rows from the mark to `row` and makes `row` current; with `add` the other
    // selected rows stay selected. Without a mark `row` is selected alone and becomes the mark.
    void ExtendTo(int row, bool add);
    // Selects every row (row 0 first and current), or with `invert` toggles each row.
    void SelectAll(bool invert);
    // Selects (mode >= 0) or deselects (mode < 0) the rows whose file has the value; with mode 0
    // the other rows are deselected too. Features match when the value holds any of the file's
    // feature letters; the state column when the state icon number equals the value; other
    // attributes when the values are equal ignoring case.
    void SelectSameValue(int field, const QString &value, int mode);

    std::vector<int> selectedRows() const;
    // The number of selected rows, from the selection's ranges alone.
    int selectedRowCount() const;
    std::vector<CMediaFile *> selectedFiles() const;
    // Extends the selected rows over every column (after the columns were rebuilt).
    void reselectRows();

    // Carry the selection across a reorder of the rows (FileListModel's rowsAboutToBeReordered
    // and rowsReordered): the selected rows are taken as their files and let go, then selected
    // again in their new rows as one selection of runs. Both steps are quiet: the same files
    // stay selected, so neither the view nor the tag editor hears of it (the reorder repaints
    // the list). Qt would keep an index per selected row through the change instead, which
    // holds the window for long on a large scattered selection. The current row and the mark
    // follow their files by themselves.
    void holdForReorder();
    void restoreAfterReorder();

private:
    void mirror(const QItemSelection &selected, const QItemSelection &deselected);
    QItemSelection rowRanges(const std::vector<bool> &rows) const;
    QItemSelection allRows() const;

    FileListModel &m_model;
    QItemSelectionModel &m_selection;
    QPersistentModelIndex m_mark;
    // The files of the rows selected over the same columns, while the rows are reordered.
    struct HeldRows {
        int left = 0;
        int right = 0;
        std::vector<CMediaFile *> files;
    };
    std::vector<HeldRows> m_held;
    bool m_holding = false;
};
