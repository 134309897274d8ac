// Picking part of a file-list cell's text with the mouse, then removing, copying or retyping
// just that part.
#include "ViewFiles.h"

#include "CellEditing.h"
#include "ColumnLayout.h"
#include "FileListModel.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/StringIds.h"
#include "media/StringTable.h"

#include <QClipboard>
#include <QDrag>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>

namespace {

// The pointer may stray this far left or right of the cell and still pick its text.
constexpr int kSlack = 10;
// Moves before the picked part is shown: a click that wobbles a little picks nothing.
constexpr int kMovesBeforeShown = 4;

} // namespace

CViewFiles::TextLayout CViewFiles::cellTextLayout(int row, int column, const QString &text) const
{
    // w is the text's width plus one space and m the width of two spaces. The text starts m past
    // the cell's left edge unless it fits and its alignment says otherwise. For example, a left
    // edge of 100, a width of 200 and w = 60 with centring gives 100 + 140 / 2 = 170 and a right
    // end of 230; the right end never passes the cell.
    const QRect cell = visualRect(m_model->index(row, column));
    const QFontMetrics metrics(font());
    const int w = metrics.horizontalAdvance(text + QLatin1Char(' '));
    const int m = metrics.horizontalAdvance(QStringLiteral("  "));
    const Qt::Alignment align = ColumnLayout::alignment(FieldOfColumn(column));
    int x0 = cell.left() + m;
    if (w + m < cell.width()) {
        if (align & Qt::AlignHCenter)
            x0 = cell.left() + (cell.width() - w) / 2;
        else if (align & Qt::AlignRight)
            x0 = cell.right() - m - w;
    }
    return {x0, std::min(x0 + w, cell.right())};
}

int CViewFiles::textBoundaryAt(const QString &text, int left, int x) const
{
    const QFontMetrics metrics(font());
    // The caret position is worked out by CellEditing::caretAt, with widths measured in the view's
    // font.
    return CellEditing::caretAt(text, left, x,
                                [&metrics](const QString &s) { return metrics.horizontalAdvance(s); });
}

bool CViewFiles::SelectCellText(int row, int column, const QPoint &pressPoint)
{
    CMediaFile *file = m_model->fileAt(row);
    // Column 0 has no text to pick. Trailing spaces are trimmed, and a press more than kSlack
    // pixels outside the cell picks nothing.
    if (!file || column <= 0)
        return false;
    QString text = m_model->data(m_model->index(row, column), Qt::DisplayRole).toString();
    while (!text.isEmpty() && text.back().isSpace())
        text.chop(1);
    const QRect cell = visualRect(m_model->index(row, column));
    if (text.isEmpty() || pressPoint.x() < cell.left() - kSlack || pressPoint.x() > cell.right() + kSlack)
        return false;
    const TextLayout layout = cellTextLayout(row, column, text);
    // The pick begins with its end at the anchor, so nothing is highlighted until the pointer
    // moves.
    m_pick = {row, column, text, textBoundaryAt(text, layout.left, pressPoint.x()), 0, 0, true, false};
    m_pick.end = m_pick.anchor;
    return true;
}

std::optional<std::pair<int, int>> CViewFiles::cellTextSelection() const
{
    // Only a shown pick has a range, given as start and end in order; callers that dereference it
    // are reached only while the pick is shown.
    if (!m_pick.shown)
        return std::nullopt;
    return std::make_pair(std::min(m_pick.anchor, m_pick.end), std::max(m_pick.anchor, m_pick.end));
}

void CViewFiles::endTextPick()
{
    const bool shown = m_pick.shown;
    m_pick = {};
    // The status line is cleared only for a shown pick, the only case that set help text.
    if (shown)
        emit statusText(QString());
    viewport()->update();
}

bool CViewFiles::textPickMouse(QMouseEvent *event)
{
    if (!m_pick.tracking && !m_pick.shown)
        return false;
    const QPoint point = event->position().toPoint();
    const TextLayout layout = cellTextLayout(m_pick.row, m_pick.column, m_pick.text);
    const QRect cell = visualRect(m_model->index(m_pick.row, m_pick.column));
    if (m_pick.tracking) {
        if (event->type() == QEvent::MouseMove) {
            // Leaving the row up or down turns the gesture into a sweep over rows.
            const int spread = std::abs(m_pick.end - m_pick.anchor) > 0 ? cell.height() : cell.height() / 2;
            if (std::abs(point.y() - cell.center().y()) > spread) {
                const int row = m_pick.row;
                endTextPick();
                DragSelectRows(row);
                sweepTo(point);
                return true;
            }
            // From the fourth move on, the end follows the pointer, clamped to the text's span.
            ++m_pick.moves;
            if (m_pick.moves >= kMovesBeforeShown) {
                m_pick.end = textBoundaryAt(m_pick.text, layout.left,
                                            std::clamp(point.x(), layout.left, layout.right));
                viewport()->update();
            }
            return true;
        }
        if (event->type() == QEvent::MouseButtonRelease && event->button() == Qt::LeftButton) {
            m_pick.tracking = false;
            // On release the end is taken at the release x without clamping; if it equals the
            // anchor, the press counts as a plain click and selects only the row.
            m_pick.end = textBoundaryAt(m_pick.text, layout.left, point.x());
            if (m_pick.end == m_pick.anchor) {
                const int row = m_pick.row;
                endTextPick();
                SelectOnly(row);
                return true;
            }
            m_pick.shown = true;
            setFocus(Qt::MouseFocusReason);
            emit statusText(Strings::text(StringId::TextSelectionHelp));
            viewport()->update();
            return true;
        }
        // While tracking, every other mouse event is swallowed.
        return true;
    }
    // The part is shown: a click on it edits the cell with the part selected; a press elsewhere
    // ends the pick and then takes effect.
    const auto [start, end] = *cellTextSelection();
    const QFontMetrics metrics(font());
    // The inside test uses the highlighted span horizontally and the whole cell vertically.
    const int x1 = layout.left + metrics.horizontalAdvance(m_pick.text.left(start));
    const int x2 = layout.left + metrics.horizontalAdvance(m_pick.text.left(end));
    const bool inside =
        point.x() >= x1 && point.x() <= x2 && point.y() >= cell.top() && point.y() <= cell.bottom();
    if (event->type() == QEvent::MouseButtonPress) {
        if (!inside) {
            endTextPick();
            // Returning false lets the outside press go on to its normal handling.
            return false;
        }
        m_pick.pressedInside = event->button() == Qt::LeftButton;
        return true; // a right press opens the text menu from the context-menu event
    }
    if (event->type() == QEvent::MouseMove && m_pick.pressedInside && (event->buttons() & Qt::LeftButton)) {
        dragPickedText();
        return true;
    }
    if (event->type() == QEvent::MouseButtonRelease && m_pick.pressedInside && inside) {
        const int row = m_pick.row;
        const int column = m_pick.column;
        const QString text = m_pick.text;
        endTextPick();
        // The editor gets the selection packed as start + end * 65536; start 2 and end 5 give
        // 327682.
        EditCell(row, column, start + end * 65536, text);
        return true;
    }
    // Any other release is swallowed; other moves and presses are passed on.
    return event->type() == QEvent::MouseButtonRelease;
}

void CViewFiles::dragPickedText()
{
    const auto [start, end] = *cellTextSelection();
    const int attribute = FieldOfColumn(m_pick.column);
    // The part can be moved only out of a writable field within range; otherwise the drag offers
    // Copy alone, and Copy is the default.
    const bool writable = attribute > 0 && attribute < kFieldCount && g_Fields[attribute].IsWritable;
    CMediaFile *file = m_model->fileAt(m_pick.row);
    const QString text = m_pick.text;
    endTextPick();
    if (!file)
        return;
    auto *mime = new QMimeData;
    mime->setText(text.mid(start, end - start));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    // The drop target records where it wrote, and shouldClearSource compares that with the source.
    // The file stays pinned until the drag ends.
    m_textDropFiles.clear();
    m_textDropAttribute = 0;
    file->Pin();
    const Qt::DropAction done =
        drag->exec(writable ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, Qt::CopyAction);
    // A moved part leaves its cell, unless the drop wrote that same cell.
    if (done == Qt::MoveAction && writable &&
        ListDrop::shouldClearSource(file, attribute, m_textDropFiles, m_textDropAttribute))
        file->EditField(attribute, CellEditing::removalText(text, start, end).text);
    file->Unpin();
}

void CViewFiles::removePickedText(bool toClipboard)
{
    const auto [start, end] = *cellTextSelection();
    // The cut text reaches the clipboard even when the cell cannot be edited; only the removal
    // depends on that.
    if (toClipboard)
        QGuiApplication::clipboard()->setText(m_pick.text.mid(start, end - start));
    CMediaFile *file = m_model->fileAt(m_pick.row);
    const int attribute = FieldOfColumn(m_pick.column);
    if (file && isCellEditable(m_pick.row, m_pick.column))
        file->EditField(attribute, CellEditing::removalText(m_pick.text, start, end).text);
    endTextPick();
}

bool CViewFiles::textPickKey(QKeyEvent *event)
{
    if (!m_pick.shown)
        return false;
    // Row, column and text are copied first because endTextPick resets m_pick before EditCell uses
    // them.
    const auto [start, end] = *cellTextSelection();
    const bool editable = isCellEditable(m_pick.row, m_pick.column);
    const int row = m_pick.row;
    const int column = m_pick.column;
    const QString text = m_pick.text;
    if (event->key() == Qt::Key_Escape) {
        endTextPick();
    } else if (event->key() == Qt::Key_Backspace) {
        const CellEditing::Removal removal = CellEditing::removalText(text, start, end);
        endTextPick();
        EditCell(row, column, removal.caret, removal.text);
    } else if (event->key() == Qt::Key_Delete && editable) {
        removePickedText(false);
    } else if (event->matches(QKeySequence::Cut) && editable) {
        removePickedText(true);
    } else if (event->matches(QKeySequence::Copy)) {
        QGuiApplication::clipboard()->setText(text.mid(start, end - start));
        endTextPick();
    } else if (!event->text().isEmpty() && event->text().at(0).unicode() >= 32 &&
               !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier))) {
        // Typing replaces the part and goes on in the editor.
        const QString typed = event->text();
        endTextPick();
        EditCell(row, column, start + int(typed.size()), text.left(start) + typed + text.mid(end));
    } else {
        return false;
    }
    return true;
}

void CViewFiles::textPickMenu(const QPoint &point)
{
    const bool editable = isCellEditable(m_pick.row, m_pick.column);
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("CellTextMenu"));
    // Clear and Cut need an editable cell; Find && Replace also needs the hook, and the doubled
    // ampersand shows as one in the menu.
    QAction *clear = menu.addAction(QStringLiteral("Clear\tDel"));
    QAction *cut = menu.addAction(QStringLiteral("Cut\tCtrl+X"));
    QAction *copy = menu.addAction(QStringLiteral("Copy\tCtrl+C"));
    menu.addSeparator();
    QAction *findReplace = menu.addAction(QStringLiteral("Find && Replace..."));
    clear->setEnabled(editable);
    cut->setEnabled(editable);
    findReplace->setEnabled(editable && bool(m_hooks.findReplace));
    const QAction *chosen = menu.exec(viewport()->mapToGlobal(point));
    if (!chosen)
        return; // nothing chosen keeps the part picked
    // Clear and Cut both remove the part; Cut also puts it on the clipboard.
    if (chosen == clear || chosen == cut) {
        removePickedText(chosen == cut);
    } else if (chosen == copy) {
        const auto [start, end] = *cellTextSelection();
        QGuiApplication::clipboard()->setText(m_pick.text.mid(start, end - start));
        endTextPick();
    } else if (chosen == findReplace) {
        const auto [start, end] = *cellTextSelection();
        const QString find = m_pick.text.mid(start, end - start);
        const int attribute = FieldOfColumn(m_pick.column);
        endTextPick();
        m_hooks.findReplace(find, attribute);
    }
}

void CViewFiles::paintEvent(QPaintEvent *event)
{
    QTableView::paintEvent(event);
    if (!m_pick.tracking && !m_pick.shown)
        return;
    if (m_pick.anchor == m_pick.end)
        return;
    // The highlight is drawn after the table paints, as an XOR with white that inverts the pixels
    // between anchor and end over the cell's height; a pick whose end still sits at the anchor
    // draws nothing.
    const TextLayout layout = cellTextLayout(m_pick.row, m_pick.column, m_pick.text);
    const QRect cell = visualRect(m_model->index(m_pick.row, m_pick.column));
    const QFontMetrics metrics(font());
    const int a =
        layout.left + metrics.horizontalAdvance(m_pick.text.left(std::min(m_pick.anchor, m_pick.end)));
    const int b =
        layout.left + metrics.horizontalAdvance(m_pick.text.left(std::max(m_pick.anchor, m_pick.end)));
    QPainter painter(viewport());
    painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
    painter.fillRect(QRect(QPoint(a, cell.top()), QPoint(b, cell.bottom())), Qt::white);
}
