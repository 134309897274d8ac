/*
 * Connects the file list to the change preview. The model asks previewText for the text of a cell,
 * and that call goes to the owned CChangePreview. The preview asks this object about rows,
 * selection and columns, and asks it to redraw cells; each of those calls is passed on to the
 * CViewFiles list. The constructor registers this object with the model and the preview with
 * OperationServices, and the destructor undoes both.
 */
#include "FileListPreview.h"

#include "ViewFiles.h"
#include "media/MediaServices.h"

#include <QCursor>
#include <QItemSelectionModel>

FileListPreview::FileListPreview(CViewFiles &list)
    : m_list(list)
    , m_preview(*this)
{
    // The preview reads the mouse position through this callback, which returns global screen
    // coordinates.
    m_preview.setCursorSource([] { return QCursor::pos(); });
    m_list.fileModel().setPreview(this);
    OperationServices::setChangePreview(&m_preview);
}

FileListPreview::~FileListPreview()
{
    // Clears the shared preview only while it still points here, so a preview registered later
    // stays in place.
    if (OperationServices::changePreview() == &m_preview)
        OperationServices::setChangePreview(nullptr);
    m_list.fileModel().setPreview(nullptr);
}

bool FileListPreview::previewText(int row, int column, QString *text) const
{
    return m_preview.GetPreviewText(row, column, text);
}

CMediaFile *FileListPreview::GetItemFile(int row) const
{
    return m_list.GetItemFile(row);
}

bool FileListPreview::isRowSelected(int row) const
{
    const QItemSelectionModel *selection = m_list.selectionModel();
    // Selection is tested on column 0 only, and a list without a selection model reports every row
    // as unselected.
    return selection && selection->isSelected(m_list.fileModel().index(row, 0));
}

int FileListPreview::FieldOfColumn(int column) const
{
    return m_list.FieldOfColumn(column);
}

int FileListPreview::ColumnOfField(int field) const
{
    return m_list.ColumnOfField(field);
}

void FileListPreview::InvalidateCell(int row, int column)
{
    // Negative rows or columns are ignored here and never reach the list.
    if (row >= 0 && column >= 0)
        m_list.InvalidateCell(row, column);
}

void FileListPreview::InvalidateFieldColumn(int field, bool selectedOnly)
{
    m_list.InvalidateFieldColumn(field, selectedOnly);
}

bool FileListPreview::isEditorRowDisabled(int field) const
{
    const MediaServices::Views *views = MediaServices::views();
    return views && views->isEditorRowDisabled(field);
}
