#pragma once

#include <QItemSelection>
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

    // Every row loses its selection; `row` (unless -1) becomes selected and current.
    void SelectOnly(int row);
    // Selects every row (row 0 first and current), or with `invert` toggles each row.
    void SelectAll(bool invert);
    // Selects (mode >= 0) or deselects (mode < 0) the rows whose file has the value; with mode 0
    // the other rows are deselected too. Features match when the value holds any of the file's
    // feature letters; the state column when the state icon number equals the value; other
    // attributes when the values are equal ignoring case.
    void SelectSameValue(int field, const QString &value, int mode);

    std::vector<int> selectedRows() const;
    std::vector<CMediaFile *> selectedFiles() const;
    // Extends the selected rows over every column (after the columns were rebuilt).
    void reselectRows();

private:
    void mirror(const QItemSelection &selected, const QItemSelection &deselected);
    QItemSelection rowRanges(const std::vector<bool> &rows) const;
    QItemSelection allRows() const;

    FileListModel &m_model;
    QItemSelectionModel &m_selection;
};
