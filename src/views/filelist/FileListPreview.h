#pragma once

#include "FileListModel.h"
#include "presets/ChangePreview.h"

class CViewFiles;

// Joins the change preview to the file list: the model asks it for the cells it shows, the
// preview asks the list for rows, selection and columns and redraws the cells it marks. While it
// exists it is the preview the other panes reach through OperationServices. Owned by the list;
// UI thread only.
class FileListPreview final : public CellPreview, private CChangePreview::List {
public:
    explicit FileListPreview(CViewFiles &list);
    ~FileListPreview() override;
    FileListPreview(const FileListPreview &) = delete;
    FileListPreview &operator=(const FileListPreview &) = delete;

    CChangePreview &preview() { return m_preview; }

    // CellPreview
    bool previewText(int row, int column, QString *text) const override;

private:
    // CChangePreview::List
    CMediaFile *GetItemFile(int row) const override;
    bool isRowSelected(int row) const override;
    int FieldOfColumn(int column) const override;
    int ColumnOfField(int field) const override;
    void InvalidateCell(int row, int column) override;
    void InvalidateFieldColumn(int field, bool selectedOnly) override;
    bool isEditorRowDisabled(int field) const override;

    CViewFiles &m_list;
    mutable CChangePreview m_preview;
};
