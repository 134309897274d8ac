// Dragging texts onto the tag editor's rows and between them: a text from elsewhere is set in
// every selected file; a row dragged onto another switches, moves or copies each file's values.

#include "ViewEdit.h"

#include "media/MediaFile.h"
#include "media/OperationServices.h"
#include "media/StringTable.h"
#include "uikit/ListControlUtils.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDrag>
#include <QDragEnterEvent>
#include <QMimeData>

namespace {

// A row dragged by this pane: the process, the pane and the row, so that a drop recognises its
// own drag whatever else carries the text.
const QString kRowMime = QStringLiteral("application/x-plintor-editor-row");

// Builds the key that marks a drag as coming from this pane: the process id in decimal, a colon,
// then the pane's address in hex (process 4120, pane at 0x7f00 gives "4120:7f00"). Another pane,
// or another running copy of the program, yields a different key.
QByteArray paneKey(const CViewEdit *pane)
{
    return QByteArray::number(QCoreApplication::applicationPid()) + ':' +
           QByteArray::number(quintptr(pane), 16);
}

// May return null; every caller checks before using it.
OperationServices::ChangePreview *preview()
{
    return OperationServices::changePreview();
}

// Maps an editor effect to the Qt drop action that Qt shows and reports; None becomes
// IgnoreAction.
Qt::DropAction actionOf(EditorDrop::Effect effect)
{
    switch (effect) {
    case EditorDrop::Effect::Copy:
        return Qt::CopyAction;
    case EditorDrop::Effect::Move:
        return Qt::MoveAction;
    case EditorDrop::Effect::Link:
        return Qt::LinkAction;
    case EditorDrop::Effect::None:
        break;
    }
    // Reached for None and for any value the switch does not list.
    return Qt::IgnoreAction;
}

// The effect codes of the change preview: 1 copy, 2 move, 4 link.
int previewCodeOf(EditorDrop::Effect effect)
{
    switch (effect) {
    case EditorDrop::Effect::Copy:
        return 1;
    case EditorDrop::Effect::Move:
        return 2;
    case EditorDrop::Effect::Link:
        return 4;
    case EditorDrop::Effect::None:
        break;
    }
    return 0;
}

} // namespace

// The text is the selected files' value for the row as GetCommonValue reports it; the row format
// carries the pane key plus the row, e.g. "4120:7f00:3". The caller owns the returned object.
QMimeData *CViewEdit::rowDragData(int row) const
{
    QString text;
    EditorRows::GetCommonValue(m_Selection.files(), row, text);
    auto *data = new QMimeData;
    data->setText(text);
    data->setData(kRowMime, paneKey(this) + ':' + QByteArray::number(row));
    return data;
}

// Returns the dragged row only for a drag started by this very pane; a foreign text, another
// pane's row or an unreadable number gives -1.
int CViewEdit::ownDraggedRow(const QMimeData *data) const
{
    if (!data || !data->hasFormat(kRowMime))
        return -1;
    const QByteArray value = data->data(kRowMime);
    const QByteArray key = paneKey(this) + ':';
    if (!value.startsWith(key))
        return -1;
    bool ok = false;
    // A number followed by anything else fails toInt, so ok is false and the result is -1.
    const int row = value.mid(key.size()).toInt(&ok);
    return ok && EditorRows::isRow(row) ? row : -1;
}

// Refuses with no selection, for the row being edited, and outside rows 1 to kLastFieldRow.
// Returns true when, after the drag, the cursor is no longer over the dragged row.
bool CViewEdit::DragFieldText(int row)
{
    if (!m_Selection.HasSelection() || row == m_editedRow || row < 1 || row > EditorRows::kLastFieldRow)
        return false;
    // An open edit is applied first, so the dragged text already holds what was typed.
    EndFieldEdit(true);
    QMimeData *data = rowDragData(row);
    const QString text = data->text();
    // The data is deleted here because no QDrag owns it yet.
    if (text.size() > kMaxDragText) {
        delete data;
        return false;
    }
    if (OperationServices::ChangePreview *p = preview())
        p->beginDrag(text, row, -1, QString());
    auto *drag = new QDrag(this);
    // From here the QDrag owns the data.
    drag->setMimeData(data);
    drag->setPixmap(MiscMFC::CreateTextDragImage(text));
    drag->setHotSpot(QPoint(-14, 7));
    // exec blocks until the drag ends; Copy is the action used when the keys choose none.
    drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::CopyAction);
    return !m_rows.row(row).rect.contains(mapFromGlobal(QCursor::pos()));
}

// The outputs are reset first, so every early return leaves row -1 and effect None.
bool CViewEdit::dropTargetFor(const QDropEvent *event, int *row, EditorDrop::Effect *effect) const
{
    *row = -1;
    *effect = EditorDrop::Effect::None;
    if (!m_Selection.HasSelection() || !event->mimeData() || !event->mimeData()->hasText())
        return false;
    PaneButton::HitPart part = PaneButton::HitNone;
    *row = m_rows.HitTestRows(event->position().toPoint(), &part);
    const Qt::KeyboardModifiers keys = event->modifiers();
    *effect = EditorDrop::effect(*row, ownDraggedRow(event->mimeData()),
                                 {bool(keys & Qt::AltModifier), bool(keys & Qt::ControlModifier)});
    return *effect != EditorDrop::Effect::None;
}

// Any text drag is accepted while files are selected; the effect is decided later, row by row.
void CViewEdit::dragEnterEvent(QDragEnterEvent *event)
{
    if (!m_Selection.HasSelection() || !event->mimeData()->hasText()) {
        event->ignore();
        return;
    }
    // A drag counts as this pane's own only when ownDraggedRow gives a row above zero.
    const bool own = ownDraggedRow(event->mimeData()) > 0;
    showPrompt(Strings::text(own ? kStatusDropRow : kStatusDropText));
    const QString text = event->mimeData()->text();
    if (!text.isEmpty()) {
        if (OperationServices::ChangePreview *p = preview())
            p->beginDrag(text, 0, -1, QString());
    }
    // The first move over a row decides the effect.
    event->setDropAction(Qt::IgnoreAction);
    event->accept();
}

void CViewEdit::dragMoveEvent(QDragMoveEvent *event)
{
    int row = -1;
    EditorDrop::Effect effect = EditorDrop::Effect::None;
    dropTargetFor(event, &row, &effect);
    // The preview hears only about changes of the row under the cursor, not about every move
    // within the same row.
    if (OperationServices::ChangePreview *p = preview(); p && row != m_dropRow)
        p->setDropTarget(-1, row, previewCodeOf(effect));
    m_dropRow = row;
    // Ignoring the move makes Qt show that nothing can be dropped here.
    if (effect == EditorDrop::Effect::None) {
        event->ignore();
        return;
    }
    event->setDropAction(actionOf(effect));
    event->accept();
}

void CViewEdit::endDropPreview()
{
    // Resetting m_dropRow makes the first move of the next drag always report its target.
    m_dropRow = -1;
    if (OperationServices::ChangePreview *p = preview())
        p->stop();
    showPrompt(QString());
}

void CViewEdit::dragLeaveEvent(QDragLeaveEvent *event)
{
    endDropPreview();
    QWidget::dragLeaveEvent(event);
}

void CViewEdit::dropEvent(QDropEvent *event)
{
    int row = -1;
    EditorDrop::Effect effect = EditorDrop::Effect::None;
    // The target is worked out before the preview stops, and the preview stops whether or not the
    // drop is taken.
    const bool takes = dropTargetFor(event, &row, &effect);
    endDropPreview();
    if (!takes) {
        event->ignore();
        return;
    }
    // An open edit is discarded, so closing it later cannot overwrite the dropped value.
    EndFieldEdit(false);
    const int source = ownDraggedRow(event->mimeData());
    if (source < 0) {
        // A foreign text goes through droppedText and is then set in every selected file.
        SetFieldValue(row, EditorDrop::droppedText(event->mimeData()->text()));
    } else {
        switch (effect) {
        case EditorDrop::Effect::Link:
            // Link and Copy differ only in the flag passed to CopyFieldToField.
            CopyFieldToField(row, source, true);
            break;
        case EditorDrop::Effect::Copy:
            CopyFieldToField(row, source, false);
            break;
        case EditorDrop::Effect::Move:
            CopyFieldToField(row, source, false);
            // Move empties the source row in the selected files once its value has been copied.
            SetFieldValue(source, QString());
            break;
        case EditorDrop::Effect::None:
            break;
        }
    }
    // The target row is enabled again so that its new value can be edited.
    if (m_rows.IsRowDisabled(row))
        m_rows.setRowDisabled(row, false);
    RecomputeRows(true);
    event->setDropAction(actionOf(effect));
    event->accept();
}
