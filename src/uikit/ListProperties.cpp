/*
 * A two-column property list whose cells are edited in place through a single QLineEdit at a time.
 * A click opens the edit through BeginEdit. Enter, Escape or a loss of focus close it through
 * eventFilter and EndEdit, and scrolling keeps the edit over its cell. m_edit, m_editedRow and
 * m_editedColumn describe the open edit, and EndEdit clears them before anything else runs. With
 * m_clicksAddRows, a click below the last row appends a row, and an edit left empty removes its
 * row. m_commitFilter may take over a committed text instead of the cell.
 */
#include "ListProperties.h"

#include <QHeaderView>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>

namespace MiscMFC {

CListProperties::CListProperties(QWidget *parent)
    : QTableWidget(0, 2, parent)
{
    horizontalHeader()->hide();
    verticalHeader()->hide();
    setShowGrid(true);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setWordWrap(false);
    // The value column gets whatever the viewport leaves after the name column; resizeEvent keeps
    // it that way.
    setColumnWidth(0, width() / 2);
    setColumnWidth(1, viewport()->width() - columnWidth(0));
}

void CListProperties::SetColumnWidth(int column, int width)
{
    // A new name-column width makes the value column fill the rest, never below 0. Example: a
    // 300-pixel viewport and a name column of 120 leave 180.
    if (column == 0)
        setColumnWidth(1, std::max(0, viewport()->width() - width));
    setColumnWidth(column, width);
}

void CListProperties::SetColors(bool text, const QColor &colour)
{
    QPalette colours = palette();
    if (text) {
        colours.setColor(QPalette::Text, colour);
    } else {
        colours.setColor(QPalette::Base, colour);
        // Base and Window change together, so the cells and any area beyond them share one
        // background.
        colours.setColor(QPalette::Window, colour);
    }
    setPalette(colours);
}

void CListProperties::SetValueText(int row, const QString &text)
{
    if (row < 0 || row >= rowCount())
        return;
    // A value cell that has no item yet is created.
    if (QTableWidgetItem *cell = item(row, 1))
        cell->setText(text);
    else
        setItem(row, 1, new QTableWidgetItem(text));
}

QString CListProperties::cellText(int row, int column) const
{
    const QTableWidgetItem *cell = item(row, column);
    return cell ? cell->text() : QString();
}

QRect CListProperties::editRect(int row, int column) const
{
    // The inset keeps the edit inside the grid lines.
    return visualRect(model()->index(row, column)).adjusted(1, 0, 0, -1);
}

void CListProperties::BeginEdit(int row, int column)
{
    if (row < 0 || row >= rowCount() || column < 0 || column >= columnCount())
        return;
    // Any open edit is committed first, so at most one edit exists.
    EndEdit(true);
    scrollToItem(item(row, column) ? item(row, column) : item(row, 0));
    m_edit = new QLineEdit(viewport());
    m_edit->setObjectName(QStringLiteral("6000"));
    m_edit->setFrame(false);
    m_edit->setFont(font());
    m_edit->setGeometry(editRect(row, column));
    m_edit->setText(cellText(row, column));
    m_edit->setTextMargins(5, 0, 5, 0);
    // Enter, Escape and focus loss reach eventFilter through this filter.
    m_edit->installEventFilter(this);
    m_edit->show();
    m_edit->selectAll();
    m_edit->setFocus();
    m_editedRow = row;
    m_editedColumn = column;
    // Listeners receive the edit itself and may adjust it.
    emit editOpened(row, column, m_edit);
}

void CListProperties::EndEdit(bool commit)
{
    // A second call, or a call with no edit open, does nothing.
    if (m_editedRow < 0 || !m_edit)
        return;
    // The edit is closed before the owner is asked, so that a question it shows (which takes the
    // focus away) cannot close it a second time.
    const int row = m_editedRow;
    const int column = m_editedColumn;
    const QString text = m_edit->text();
    QLineEdit *edit = m_edit;
    m_edit = nullptr;
    m_editedRow = -1;
    edit->removeEventFilter(this);
    edit->hide();
    // Deleted later rather than at once: EndEdit may be running inside one of the edit's own
    // events, such as a key press or focus loss.
    edit->deleteLater();
    // An empty text removes the row even when the edit was cancelled.
    if (m_clicksAddRows && text.isEmpty()) {
        removeRow(row);
        return;
    }
    // Nothing changes when the edit is cancelled or its text is unchanged.
    if (!commit || text == cellText(row, column))
        return;
    // A filter that returns true has dealt with the text itself, and the cell is left as it was.
    if (m_commitFilter && m_commitFilter(row, column, text))
        return;
    if (QTableWidgetItem *cell = item(row, column))
        cell->setText(text);
    else
        setItem(row, column, new QTableWidgetItem(text));
}

bool CListProperties::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_edit) {
        if (event->type() == QEvent::KeyPress) {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                EndEdit(key != Qt::Key_Escape);
                return true;
            }
        } else if (event->type() == QEvent::FocusOut) {
            // Losing focus commits, and the event still goes on to the edit.
            EndEdit(true);
        }
    }
    return QTableWidget::eventFilter(watched, event);
}

void CListProperties::mousePressEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    const QModelIndex index = indexAt(pos);
    if (!index.isValid()) {
        // With no rows this is 0, so a click anywhere on empty space adds a row.
        const int lastBottom =
            rowCount() > 0 ? rowViewportPosition(rowCount() - 1) + rowHeight(rowCount() - 1) : 0;
        // Example: three 20-pixel rows, unscrolled, end at 60; a click at y = 75 appends row 3 and
        // opens its name cell.
        if (m_clicksAddRows && pos.y() >= lastBottom) {
            EndEdit(true);
            insertRow(rowCount());
            BeginEdit(rowCount() - 1, 0);
            return;
        }
        QTableWidget::mousePressEvent(event);
        return;
    }
    // The base handler runs first so the row is selected before the edit opens; only the value
    // column opens unless m_everyColumnEditable is set.
    QTableWidget::mousePressEvent(event);
    if (index.column() == 1 || m_everyColumnEditable)
        BeginEdit(index.row(), index.column());
}

void CListProperties::keyPressEvent(QKeyEvent *event)
{
    // Enter and Escape belong to the list, never to the dialog around it.
    const int key = event->key();
    if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
        event->accept();
        return;
    }
    QTableWidget::keyPressEvent(event);
}

void CListProperties::resizeEvent(QResizeEvent *event)
{
    QTableWidget::resizeEvent(event);
    // Runs after the base handler so the new viewport width is used.
    setColumnWidth(1, std::max(0, viewport()->width() - columnWidth(0)));
}

void CListProperties::scrollContentsBy(int dx, int dy)
{
    QTableWidget::scrollContentsBy(dx, dy);
    // Keeps the open edit over its cell while the list scrolls.
    if (m_edit)
        m_edit->setGeometry(editRect(m_editedRow, m_editedColumn));
}

} // namespace MiscMFC
