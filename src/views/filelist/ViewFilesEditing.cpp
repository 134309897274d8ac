// Editing a file-list cell in place: a line edit laid over the cell, committed as an expression
// to the row's file or to every selected file.
#include "ViewFiles.h"

#include "CellEditing.h"
#include "ColumnLayout.h"
#include "FileListModel.h"
#include "expressions/ExpressionPaths.h"
#include "expressions/MediaDynamicString.h"
#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "media/MediaFile.h"
#include "media/OperationServices.h"
#include "media/StringIds.h"
#include "media/StringTable.h"
#include "presets/ChangePreview.h"
#include "views/shared/EditorLink.h"
#include "views/shared/CellStyle.h"
#include "views/shared/EditorCommit.h"
#include "views/shared/EditorLink.h"

#include <QCursor>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QScrollBar>

#include <algorithm>

bool CViewFiles::EditCell(int row, int column, int caret, const QString &text)
{
    if (m_cellEdit)
        EndCellEdit(true);
    if (row < 0) {
        const QModelIndex under = indexAt(viewport()->mapFromGlobal(QCursor::pos()));
        if (!under.isValid())
            return false;
        row = under.row();
        column = under.column();
    }
    if (column < 0 || !isCellEditable(row, column))
        return false;
    CMediaFile *file = m_model->fileAt(row);
    const int attribute = FieldOfColumn(column);
    const bool given = text != QLatin1String("\n");
    // A value not in memory is read from the file, which a save may hold for seconds: the edit
    // opens at once and shows the value once it is read, unless something was typed meanwhile,
    // which then stands.
    const bool known = given || file->IsFieldKnown(attribute);
    const QString start = given ? text : known ? file->GetField(attribute) : QString();

    m_edit = {row, column, attribute, file, given};
    m_keyColumn = column;
    file->Pin(); // the row may go while the edit is open; the file stays until it ends
    auto *edit = new QLineEdit(viewport());
    edit->setObjectName(QStringLiteral("CellEditor"));
    edit->setFont(font());
    edit->setFrame(true);
    const Qt::Alignment align = ColumnLayout::alignment(attribute);
    edit->setAlignment((align & Qt::AlignHorizontal_Mask) | Qt::AlignVCenter);
    edit->setText(start);
    m_cellEdit = edit;
    placeCellEditor();
    if (caret < 0) {
        const QRect cell = visualRect(m_model->index(row, column));
        const QFontMetrics metrics(font());
        const int x = viewport()->mapFromGlobal(QCursor::pos()).x();
        caret = CellEditing::caretAt(start, cell.left() + metrics.horizontalAdvance(QStringLiteral("  ")), x,
                                     [&metrics](const QString &s) { return metrics.horizontalAdvance(s); });
        edit->setCursorPosition(caret);
    } else {
        const int from = caret & 0xFFFF;
        const int to = (caret >> 16) & 0xFFFF;
        if (to > from)
            edit->setSelection(from, to - from);
        else
            edit->setCursorPosition(from);
    }
    edit->installEventFilter(this);
    connect(edit, &QLineEdit::textEdited, this, [this] { m_edit.changed = true; });
    if (!known) {
        edit->setPlaceholderText(QStringLiteral("(reading...)"));
        (void)m_model->data(m_model->index(row, column)); // the list reads it on a worker
        connect(m_model.get(), &QAbstractItemModel::dataChanged, edit, [this, edit, file, attribute] {
            if (m_cellEdit != edit || edit->placeholderText().isEmpty() || !file->IsFieldKnown(attribute))
                return;
            edit->setPlaceholderText(QString());
            if (!m_edit.changed) {
                edit->setText(file->GetField(attribute));
                edit->setCursorPosition(int(edit->text().size()));
            }
        });
    }
    // On a selected row the text goes to every selected file: they all show what it would make.
    if (selectionModel()->isSelected(m_model->index(row, 0))) {
        changePreview().BeginEditPreview(attribute, true);
        if (given)
            changePreview().SetEditText(start);
        connect(edit, &QLineEdit::textEdited, this,
                [this](const QString &typed) { changePreview().SetEditText(typed); });
    }
    if (attribute == FieldFileName) {
        auto *note = new QLabel(viewport());
        note->setObjectName(QStringLiteral("CellEditNote"));
        note->setFont(font());
        note->setAutoFillBackground(true);
        note->setFrameShape(QFrame::Box);
        QPalette colours = note->palette();
        colours.setColor(QPalette::Window, QColor(255, 255, 225));
        const Misc::ColorRef ink = CellStyle::kPreviewText; // the colour of the list's previews
        colours.setColor(QPalette::WindowText,
                         QColor(int(ink & 0xFF), int((ink >> 8) & 0xFF), int((ink >> 16) & 0xFF)));
        note->setPalette(colours);
        note->hide();
        m_cellNote = note;
        connect(edit, &QLineEdit::textEdited, this, &CViewFiles::noteTypedFileName);
        if (given)
            noteTypedFileName(start);
    }
    edit->show();
    edit->setFocus(Qt::OtherFocusReason);
    emit statusText(Strings::text(StringId::EditCellHelp));
    return true;
}

void CViewFiles::noteTypedFileName(const QString &typed)
{
    CMediaFile *file = m_edit.file;
    if (!m_cellNote || !file)
        return;
    // As the Rename row's preview shows it: the name, and the folder it goes to.
    const QString path = CMediaDynamicString(typed, FieldFileName, true).Evaluate(file);
    QString note = CChangePreview::RenameText(file, path, false);
    const QString extension = file->GetField(FieldExtension);
    const QString typedName = typed.mid(typed.lastIndexOf(QLatin1Char('/')) + 1);
    const bool cut = !typed.contains(QLatin1Char('<')) &&
                     Misc::Utf8Size(typedName) + (extension.isEmpty() ? 0 : 1 + Misc::Utf8Size(extension)) >
                         Misc::kMaxFileNameBytes;
    if (cut)
        note += QStringLiteral("      (cut to %1 bytes, the longest name a file may have)")
                    .arg(Misc::kMaxFileNameBytes);
    if (note == typed.trimmed()) {
        m_cellNote->hide();
        return;
    }
    const int room = std::max(100, viewport()->width() - 8);
    m_cellNote->setText(QFontMetrics(font()).elidedText(note, Qt::ElideMiddle, room));
    m_cellNote->setToolTip(note);
    m_cellNote->adjustSize();
    m_cellNote->show();
    placeCellEditor();
}

void CViewFiles::placeCellEditor()
{
    if (!m_cellEdit)
        return;
    const QRect box = visualRect(m_model->index(m_edit.row, m_edit.column)).translated(1, -1);
    m_cellEdit->setGeometry(box);
    if (m_cellNote && !m_cellNote->isHidden()) {
        // Below the edit, or above it on the last rows.
        const QSize size = m_cellNote->sizeHint();
        const int y = box.bottom() + 1 + size.height() <= viewport()->height() ? box.bottom() + 1
                                                                               : box.top() - size.height();
        const int x = std::clamp(box.left(), 0, std::max(0, viewport()->width() - size.width()));
        m_cellNote->setGeometry(QRect(QPoint(x, y), size));
        m_cellNote->raise();
    }
}

bool CViewFiles::eventFilter(QObject *watched, QEvent *event)
{
    if (m_cellEdit && watched == m_cellEdit.data()) {
        if (event->type() == QEvent::KeyPress && handleCellEditKey(static_cast<QKeyEvent *>(event)))
            return true;
        // A click elsewhere ends the edit (committing a changed text); the click then goes on.
        if (event->type() == QEvent::FocusOut && !m_cellEdit->isHidden())
            QMetaObject::invokeMethod(
                this,
                [this, edit = m_cellEdit] {
                    if (edit && edit == m_cellEdit && !edit->hasFocus())
                        EndCellEdit(true);
                },
                Qt::QueuedConnection);
    }
    return QTableView::eventFilter(watched, event);
}

bool CViewFiles::handleCellEditKey(QKeyEvent *key)
{
    const int row = m_edit.row;
    const int column = m_edit.column;
    switch (key->key()) {
    case Qt::Key_Escape:
        EndCellEdit(false);
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        EndCellEdit(true);
        return true;
    case Qt::Key_Tab:
    case Qt::Key_Backtab: {
        const bool back = key->key() == Qt::Key_Backtab || (key->modifiers() & Qt::ShiftModifier);
        EndCellEdit(true);
        EditCellLater(row, NextEditableColumn(column, back ? -1 : 1));
        return true;
    }
    case Qt::Key_Up:
    case Qt::Key_Down:
        EndCellEdit(true);
        EditCellLater(NextAvailableRow(row, key->key() == Qt::Key_Up ? -1 : 1), column);
        return true;
    default:
        return false;
    }
}

void CViewFiles::EditCellLater(int row, int column)
{
    // After the ended edit's commit has redrawn the list.
    QMetaObject::invokeMethod(
        this,
        [this, row, column] {
            if (row < 0 || row >= m_model->rowCount() || column < 0 || column >= m_model->columnCount())
                return;
            SelectOnly(row);
            const QModelIndex index = m_model->index(row, column);
            scrollTo(index, QAbstractItemView::EnsureVisible);
            const QRect cell = visualRect(index);
            if (cell.left() < 0)
                horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.left());
            else if (cell.right() > viewport()->width())
                horizontalScrollBar()->setValue(horizontalScrollBar()->value() + cell.right() -
                                                viewport()->width());
            EditCell(row, column, 0, QStringLiteral("\n"));
        },
        Qt::QueuedConnection);
}

void CViewFiles::EndCellEdit(bool commit)
{
    if (!m_cellEdit)
        return;
    QPointer<QLineEdit> edit = std::exchange(m_cellEdit, nullptr);
    const CellEdit state = std::exchange(m_edit, CellEdit());
    const QString text = edit->text();
    edit->hide();
    edit->removeEventFilter(this);
    edit->deleteLater();
    if (QLabel *note = std::exchange(m_cellNote, nullptr))
        note->deleteLater();
    // The edit's help goes first: the commit may leave a message of its own (a refused value).
    emit statusText(QString());
    // The file must still be the row's: rows may have moved or gone while the edit was open.
    if (commit && state.changed && m_model->fileAt(state.row) == state.file)
        commitCellText(state.row, state.attribute, text);
    state.file->Unpin();
    if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
        preview->stop();
    if (EditorLink *editor = EditorLink::instance())
        editor->scheduleRefresh();
    InvalidateCell(state.row, state.column);
    setFocus(Qt::OtherFocusReason);
}

std::vector<CMediaFile *> CViewFiles::editorOrder(std::vector<CMediaFile *> files) const
{
    if (const EditorLink *editor = EditorLink::instance())
        std::stable_sort(files.begin(), files.end(), [editor](const CMediaFile *a, const CMediaFile *b) {
            return editor->selectionOrderOf(a) < editor->selectionOrderOf(b);
        });
    return files;
}

std::vector<CMediaFile *> CViewFiles::commitCellText(int row, int attribute, const QString &text)
{
    CMediaFile *file = m_model->fileAt(row);
    if (!file)
        return {};
    std::vector<CMediaFile *> files;
    if (selectionModel()->isSelected(m_model->index(row, 0)))
        files = editorOrder(selectedFiles());
    else
        files.push_back(file);
    // Each file gets what the expression gives for it ("<artist> - live" keeps each artist).
    const CMediaDynamicString expression(text, uint8_t(attribute), true);
    QString value;
    // A file that did not take its value (its tag cannot keep it: the media file says so) is
    // not among those written, so a moved text stays where it came from.
    std::vector<CMediaFile *> written;
    for (CMediaFile *target : files) {
        bool nameCut = false;
        expression.Evaluate(target, value, &nameCut);
        if (attribute == FieldFileName) {
            // A file-name expression gives the whole new path, as the editor's rename does: the
            // file moves there (handed on as a name, its folders would become part of the name),
            // and a name cut to fit is said as the rename says it.
            if (ExpressionPaths::MoveToEvaluatedPath(target, value, nameCut, false)) {
                target->UpdateViews();
                written.push_back(target);
            }
            continue;
        }
        if (target->EditField(attribute, value) || target->GetField(attribute) == value)
            written.push_back(target);
    }
    return written;
}

void CViewFiles::editCurrentCell()
{
    const QModelIndex current = currentIndex();
    if (!current.isValid())
        return;
    const int row = current.row();
    const int wanted =
        m_keyColumn >= 0 && m_keyColumn < m_model->columnCount() ? m_keyColumn : current.column();
    const int column = isCellEditable(row, wanted) ? wanted : NextEditableColumn(wanted, 1);
    if (column < 0 || !isCellEditable(row, column))
        return;
    // The value all selected, as a held click opens it with the caret where it was pressed. A
    // value still to be read (a save may hold the file) is not waited for: the edit shows it once
    // read.
    const CMediaFile *file = m_model->fileAt(row);
    const int attribute = FieldOfColumn(column);
    const int length = file->IsFieldKnown(attribute)
                           ? int(std::min<qsizetype>(file->GetField(attribute).size(), 0xFFFF))
                           : 0;
    EditCell(row, column, length << 16, QStringLiteral("\n"));
}

int CViewFiles::NextEditableColumn(int column, int step) const
{
    return CellEditing::nextEditableColumn(column, step, m_model->columnCount(), [this](int c) {
        return CellEditing::isEditableField(FieldOfColumn(c));
    });
}

int CViewFiles::NextAvailableRow(int row, int step) const
{
    return CellEditing::nextAvailableRow(row, step, m_model->rowCount(), [this](int r) {
        return CellEditing::isAvailable(m_model->fileAt(r));
    });
}
