/*
 * Draws a CCtrlOptionTree's visible rows and its description pane, and turns Qt key, mouse and
 * wheel events into calls on the tree. All geometry starts from drawnRows(): row r sits at r *
 * RowHeight minus the scroll bar's value, and hitTest, paintRow and the scroll range are all
 * derived from that. The tree's change listener, set in the constructor and cleared in the
 * destructor, refreshes the scroll range and repaints. Number rows are edited through a mouse grab
 * tracked in m_numberRow until a button goes up. Menu rows pop up a QMenu, and the time it closed
 * blocks an immediate reopen.
 */
#include "transcoding/ui/OptionTreeView.h"

#include "transcoding/CtrlOptionTree.h"

#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPainter>
#include <QScrollBar>

#include <algorithm>

using Tree = CCtrlOptionTree;
using Item = CCtrlOptionTree::COptionTreeItem;

namespace {
// Side of the plus/minus box in pixels. The box is drawn ExpanderSize - 1 square, and hitTest
// accepts a span two pixels wider.
constexpr int ExpanderSize = 9;
constexpr int MenuDebounceMs = 500; // a click that closed the menu must not reopen it

// Elides at the right so the text fits width pixels. Negative widths, from a narrow widget or a
// deep indent, are clamped to 0 before eliding.
QString fitText(const QFontMetrics &fm, const QString &text, int width)
{
    return fm.elidedText(text, Qt::ElideRight, std::max(0, width));
}
} // namespace

OptionTreeView::OptionTreeView(CCtrlOptionTree *tree, QWidget *parent)
    : QWidget(parent)
    , m_tree(tree)
    , m_scroll(new QScrollBar(Qt::Vertical, this))
{
    // StrongFocus lets the view take keys. Mouse tracking makes mouseMoveEvent run with no button
    // held, which the hover cursor needs.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
    // One arrow step on the scroll bar moves exactly one row.
    m_scroll->setSingleStep(RowHeight);
    // qOverload selects the argument-less update(), because QWidget::update is overloaded.
    connect(m_scroll, &QScrollBar::valueChanged, this, qOverload<>(&QWidget::update));
    // The listener captures this. The destructor clears it so the tree never calls into a
    // destroyed view.
    m_tree->SetChangeListener([this] {
        updateScrollRange();
        update();
    });
}

OptionTreeView::~OptionTreeView()
{
    m_tree->SetChangeListener({});
}

// Takes the visible scroll bar's width off the right and InfoHeight off the bottom. For example, a
// 300x200 widget with a 17-pixel bar showing gives 283x148. Height is clamped at 0 on very short
// widgets.
QRect OptionTreeView::rowsRect() const
{
    const int scrollWidth = m_scroll->isVisible() ? m_scroll->width() : 0;
    return QRect(0, 0, width() - scrollWidth, std::max(0, height() - InfoHeight));
}

// Counts the item's ancestors that themselves have a parent, so the root is not counted. A header
// directly under the root gets depth 0, its child depth 1, and a grandchild depth 2, giving
// indents of 0, 0 and 16. A row outside drawnRows gets a null item and indent 0.
int OptionTreeView::indentOf(int row) const
{
    const Item *item = m_tree->drawnRows().value(row);
    int depth = 0;
    for (const Item *p = item ? item->parent() : nullptr; p && p->parent(); p = p->parent())
        ++depth;
    // Children of header rows share the headers' indent; each deeper level adds 16.
    return std::max(0, depth - 1) * 16;
}

// Runs from labelColumn to 6 pixels short of the rows' right edge, where paintRow draws its last
// grid line. It is one pixel shorter than a row, so the row's bottom line stays outside it. Rows
// scrolled away give a y above 0 or below the rows area.
QRect OptionTreeView::valueRect(int row) const
{
    const int y = row * RowHeight - m_scroll->value();
    return QRect(m_tree->labelColumn(), y, rowsRect().width() - 6 - m_tree->labelColumn(), RowHeight - 1);
}

// Adds the scroll offset before dividing: y 30 with scroll 20 gives (50) / 21 = row 2. The checks
// run in order: the divider (within 5 pixels of labelColumn, non-headers only), then the value
// area (any non-header, or a header whose kind is not Plain), then the expander box, and otherwise
// the label. Points in the info pane, on the scroll bar or below the last row give Nothing with
// row -1.
OptionTreeView::HitResult OptionTreeView::hitTest(const QPoint &pos) const
{
    HitResult r;
    if (!rowsRect().contains(pos))
        return r;
    const int row = (pos.y() + m_scroll->value()) / RowHeight;
    const QList<Item *> rows = m_tree->drawnRows();
    if (row < 0 || row >= rows.size())
        return r;
    r.row = row;
    const Item *item = rows[row];
    const int indent = indentOf(row);
    if (!item->isHeader() && std::abs(pos.x() - m_tree->labelColumn()) <= 5)
        r.hit = Hit::Divider;
    else if ((!item->isHeader() || item->kind() != Tree::Kind::Plain) && pos.x() > m_tree->labelColumn() + 5)
        r.hit = Hit::Value;
    else if (item->hasExpander() && pos.x() >= indent + 4 && pos.x() < indent + 4 + ExpanderSize + 2)
        r.hit = Hit::Expander;
    else
        r.hit = Hit::Label;
    return r;
}

void OptionTreeView::updateScrollRange()
{
    // Example: 10 rows make 210 pixels. A 148-pixel rows area gives a page of 149 and a range of
    // 0..61, so the bar shows. When all rows fit, the range is 0..0 and the bar hides. Showing or
    // hiding the bar changes rowsRect's width only, so the page stays the same.
    const int total = int(m_tree->drawnRows().size()) * RowHeight;
    const int page = rowsRect().height() + 1;
    m_scroll->setPageStep(page);
    m_scroll->setRange(0, std::max(0, total - page));
    m_scroll->setVisible(total > page);
}

void OptionTreeView::resizeEvent(QResizeEvent *)
{
    const int w = m_scroll->sizeHint().width();
    // The bar sits at the right edge at its hinted width, as tall as the rows area. The range is
    // recomputed because the page depends on the height.
    m_scroll->setGeometry(width() - w, 0, w, std::max(0, height() - InfoHeight));
    updateScrollRange();
}

// Scrolls as little as possible: up so the selected row's top meets the top, or down so its bottom
// meets the rows area's bottom. If the selection is not among the drawn rows, indexOf gives -1 and
// nothing moves.
void OptionTreeView::ensureSelectionVisible()
{
    const int row = int(m_tree->drawnRows().indexOf(m_tree->selection()));
    if (row < 0)
        return;
    const int top = row * RowHeight;
    if (top < m_scroll->value())
        m_scroll->setValue(top);
    else if (top + RowHeight > m_scroll->value() + rowsRect().height())
        m_scroll->setValue(top + RowHeight - rowsRect().height());
}

// Header rows get a full-width band with lines above and below. Other rows get a label cell, a
// clipped value cell with a kind marker, and grid lines. Any item with an expander then gets its
// box.
void OptionTreeView::paintRow(QPainter &p, int row, int y)
{
    const Item *item = m_tree->drawnRows()[row];
    const QRect rows = rowsRect();
    const QPalette &pal = palette();
    const bool enabled = isEnabled();
    const bool selected = item == m_tree->selection();
    const int indent = indentOf(row);
    QFont font = p.font();
    if (item->isHeader()) {
        QFont bold = font;
        bold.setBold(true);
        p.fillRect(QRect(0, y, rows.width(), RowHeight), selected ? pal.highlight() : pal.light());
        p.setPen(pal.color(QPalette::Dark));
        p.drawLine(0, y, rows.width(), y);
        p.setPen(item->isExpanded() ? pal.color(QPalette::Button) : pal.color(QPalette::Dark));
        p.drawLine(0, y + RowHeight - 1, rows.width(), y + RowHeight - 1);
        p.setFont(bold);
        p.setPen(selected ? pal.color(QPalette::HighlightedText)
                          : pal.color(QPalette::Disabled, QPalette::Text));
        // A header whose kind is not Plain shows a value in the value area, and its label stops at
        // the label column. A plain header's label may use the full width.
        const bool hasValue = item->kind() != Tree::Kind::Plain;
        const QRect text(indent + 16, y, (hasValue ? m_tree->labelColumn() : rows.width()) - indent - 16,
                         RowHeight);
        if (hasValue)
            p.drawText(valueRect(row).adjusted(5, 0, 0, 0),
                       Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine, item->valueText());
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fitText(p.fontMetrics(), item->label(), text.width() - 5));
        p.setFont(font);
    } else {
        const QRect label(indent + 16, y, m_tree->labelColumn() - indent - 16, RowHeight);
        p.fillRect(QRect(0, y, m_tree->labelColumn(), RowHeight), !enabled   ? pal.button()
                                                                  : selected ? pal.highlight()
                                                                             : pal.base());
        p.setPen(selected ? pal.color(QPalette::HighlightedText)
                          : pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        // Labels that are blank after trimming are not drawn.
        if (!item->label().trimmed().isEmpty())
            p.drawText(label, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                       fitText(p.fontMetrics(), item->label(), label.width() - 5));
        // The value, clipped to its area.
        const QRect value = valueRect(row).adjusted(0, 0, 0, 1);
        // The save/restore pair scopes the value clip and font. The grid lines drawn after restore
        // can then span the whole row.
        p.save();
        p.setClipRect(value);
        p.fillRect(value, enabled ? pal.base() : pal.button());
        QFont valueFont = font;
        valueFont.setBold(item->isChanged());
        p.setFont(valueFont);
        p.setPen(pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        // Space kept free at the value's right end for the marker, so the text does not run under
        // it.
        int right = 0;
        const QColor chevron(170, 170, 221);
        const int mid = value.center().y();
        // Only the row under an active number drag shows the "< -" / "+ >" hints and the range
        // bar, in place of the usual chevrons.
        const Item *dragged = m_numberRow == row ? item : nullptr;
        if (dragged) {
            right = 40;
            p.setPen(QColor(170, 170, 221));
            const QRect hint(value.right() - 40, value.top(), 40, value.height());
            p.drawText(hint, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("< -"));
            p.drawText(hint, Qt::AlignVCenter | Qt::AlignRight, QStringLiteral("+ >"));
            // The static_cast holds because m_numberRow is set only by activate, and only for
            // Kind::Number items.
            const auto *number = static_cast<const Tree::COptionTreeItemNumber *>(item);
            // The range bar needs a ranged number with upper above lower, so the share's divisor
            // is never zero.
            if (number->isRanged() && number->dragUpper() > number->dragLower()) {
                // How far along its range the value is, under the text.
                const QRect bar(value.left() + 5, value.bottom() - 8, value.width() - 50, 7);
                // Example: lower 0, upper 320 and position 80 give a share of 0.25. A 150-pixel
                // bar then fills int(150 * 0.25) = 37 pixels.
                const double share = double(number->dragPosition() - number->dragLower()) /
                                     double(number->dragUpper() - number->dragLower());
                p.setPen(Qt::NoPen);
                p.setBrush(QColor(221, 221, 221));
                p.drawRoundedRect(bar, 3, 3);
                p.setBrush(QColor(100, 136, 222));
                p.drawRoundedRect(QRect(bar.left(), bar.top(), int(bar.width() * share), bar.height()), 3, 3);
                p.setBrush(Qt::NoBrush);
            }
            p.setPen(pal.color(QPalette::Text));
        } else if (item->kind() == Tree::Kind::Menu) {
            right = 11;
            // The chevron greys while m_menu still points at a menu. The QPointer becomes null
            // once the closed menu, which deletes itself on close, is gone.
            p.setPen(QPen(m_menu ? QColor(221, 221, 221) : chevron, 3));
            p.drawPolyline(QPolygon({QPoint(value.right() - 6, mid - 5), QPoint(value.right() - 10, mid - 1),
                                     QPoint(value.right() - 6, mid + 3)}));
        } else if (item->kind() == Tree::Kind::Number) {
            // Number rows show an upward and a downward caret side by side.
            right = 17;
            p.setPen(QPen(chevron, 2));
            p.drawPolyline(QPolygon({QPoint(value.right() - 10, mid + 1), QPoint(value.right() - 8, mid - 2),
                                     QPoint(value.right() - 6, mid + 1)}));
            p.drawPolyline(QPolygon({QPoint(value.right() - 16, mid - 2), QPoint(value.right() - 14, mid + 1),
                                     QPoint(value.right() - 12, mid - 2)}));
        } else if (item->kind() == Tree::Kind::YesNo) {
            right = 11;
            p.setPen(QPen(chevron, 1));
            p.drawEllipse(QRect(value.right() - 10, mid - 3, 5, 5));
        }
        // The pen is reset because the markers above changed it.
        p.setPen(pal.color(enabled ? QPalette::Active : QPalette::Disabled, QPalette::Text));
        const QRect text = value.adjusted(5, 0, -right, 0);
        p.drawText(text, Qt::AlignVCenter | Qt::AlignLeft | Qt::TextSingleLine,
                   fitText(p.fontMetrics(), item->valueText(), text.width()));
        p.restore();
        // Grid lines: the row's bottom, the label's left edge, the divider at labelColumn, and the
        // right edge at width - 6, where valueRect ends.
        p.setPen(pal.color(QPalette::Button));
        p.drawLine(0, y + RowHeight - 1, rows.width(), y + RowHeight - 1);
        p.drawLine(indent + 16, y, indent + 16, y + RowHeight - 1);
        p.drawLine(m_tree->labelColumn(), y, m_tree->labelColumn(), y + RowHeight - 1);
        p.drawLine(rows.width() - 6, y, rows.width() - 6, y + RowHeight - 1);
    }
    // Always draws a minus. A vertical stroke is added while the item is collapsed, turning it
    // into a plus.
    if (item->hasExpander()) {
        const QRect box(indent + 4, y + 5, ExpanderSize - 1, ExpanderSize - 1);
        p.setPen(pal.color(QPalette::Dark));
        // Only non-header items with children fill the box with the base colour.
        if (!item->isHeader() && item->childCount())
            p.fillRect(box, pal.base());
        p.drawRect(box);
        p.setPen(Qt::black);
        p.drawLine(box.left() + 2, box.center().y(), box.right() - 2, box.center().y());
        if (!item->isExpanded())
            p.drawLine(box.center().x(), box.top() + 2, box.center().x(), box.bottom() - 2);
    }
}

// Spans the full width, under the scroll bar too. The bold title takes one line, and the
// word-wrapped description starts one title height below it.
void OptionTreeView::paintInfo(QPainter &p)
{
    const QRect info(0, height() - InfoHeight, width(), InfoHeight);
    p.fillRect(info, palette().button());
    p.setPen(palette().color(QPalette::Dark));
    p.drawRect(info.adjusted(0, 0, -1, -1));
    const QRect inner = info.adjusted(4, 4, -4, -4);
    QFont bold = p.font();
    bold.setBold(true);
    p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled, QPalette::ButtonText));
    const QFont normal = p.font();
    p.setFont(bold);
    const int titleHeight = p.fontMetrics().height();
    p.drawText(inner, Qt::AlignLeft | Qt::AlignTop | Qt::TextSingleLine, m_tree->infoTitle());
    p.setFont(normal);
    p.drawText(inner.adjusted(0, titleHeight, 0, 0), Qt::AlignLeft | Qt::AlignTop | Qt::TextWordWrap,
               m_tree->infoText());
}

void OptionTreeView::paintEvent(QPaintEvent *)
{
    QPainter p(this);
    const QRect rows = rowsRect();
    p.fillRect(rows, isEnabled() ? palette().base() : palette().button());
    p.save();
    p.setClipRect(rows);
    const int count = int(m_tree->drawnRows().size());
    for (int row = 0; row < count; ++row) {
        const int y = row * RowHeight - m_scroll->value();
        // Paints only rows that touch the rows area. With scroll 61, row 2 at y -19 is still drawn
        // in part. The clip keeps partly visible rows out of the info pane.
        if (y + RowHeight >= 0 && y <= rows.height())
            paintRow(p, row, y);
    }
    // A dotted line follows the divider while it is dragged. The tree learns the new position only
    // on release.
    if (m_dividerDrag) {
        p.setPen(QPen(palette().color(QPalette::Dark), 1, Qt::DotLine));
        p.drawLine(m_dragX, 0, m_dragX, rows.height());
    }
    p.restore();
    // Drawn after restore, so the info pane lies outside the rows clip.
    paintInfo(p);
}

void OptionTreeView::keyPressEvent(QKeyEvent *event)
{
    static const std::pair<int, Tree::Key> keys[] = {
        {Qt::Key_Up, Tree::Key::Up},        {Qt::Key_Down, Tree::Key::Down},
        {Qt::Key_Left, Tree::Key::Left},    {Qt::Key_Right, Tree::Key::Right},
        {Qt::Key_Home, Tree::Key::Home},    {Qt::Key_End, Tree::Key::End},
        {Qt::Key_Tab, Tree::Key::Tab},      {Qt::Key_Backtab, Tree::Key::BackTab},
        {Qt::Key_Return, Tree::Key::Enter}, {Qt::Key_Enter, Tree::Key::Enter},
    };
    for (const auto &[qtKey, key] : keys)
        if (event->key() == qtKey) {
            // The tree moves the selection and may return an item to activate. Scrolling before
            // activate means valueRect, which places a menu, already reflects the new scroll.
            Item *activate = m_tree->HandleKey(key);
            ensureSelectionVisible();
            if (activate)
                this->activate(int(m_tree->drawnRows().indexOf(activate)));
            return;
        }
    // Keys outside the table go to QWidget's default handling.
    QWidget::keyPressEvent(event);
}

void OptionTreeView::activate(int row)
{
    // value() gives null for -1 or an out-of-range row, so nothing is done.
    Item *item = m_tree->drawnRows().value(row);
    if (!item)
        return;
    switch (item->kind()) {
    case Tree::Kind::Menu:
        showMenu(row);
        break;
    case Tree::Kind::YesNo:
        // Any nonzero value becomes 0, and 0 becomes 1.
        m_tree->UserSetValue(item, item->value() ? 0 : 1);
        break;
    case Tree::Kind::Number:
        // A grab, not a nested loop: the drag runs on the ordinary mouse events until a
        // button goes up.
        m_numberRow = row;
        static_cast<Tree::COptionTreeItemNumber *>(item)->BeginDrag();
        // Drag distance is measured from this global position. BlankCursor hides the pointer while
        // the mouse is grabbed.
        m_dragAnchor = QCursor::pos();
        grabMouse(Qt::BlankCursor);
        update();
        break;
    case Tree::Kind::Plain:
        break;
    }
}

void OptionTreeView::showMenu(int row)
{
    if (m_menuClosed.isValid() && m_menuClosed.elapsed() < MenuDebounceMs)
        return;
    // The static_cast holds because activate calls this only for Kind::Menu items.
    auto *item = static_cast<Tree::COptionTreeItemMenu *>(m_tree->drawnRows().value(row));
    auto *menu = new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    // At least 60 pixels wide, otherwise the value area's width.
    menu->setFixedWidth(std::max(60, valueRect(row).width()));
    // The first entry is an empty, disabled action.
    menu->addAction(QString())->setEnabled(false);
    for (const auto &choice : item->choices()) {
        // A choice whose text is "---" becomes a separator, not an action.
        if (choice.text == QLatin1String("---")) {
            menu->addSeparator();
            continue;
        }
        QAction *action = menu->addAction(choice.text);
        const int value = choice.value;
        if (value == item->value())
            menu->setDefaultAction(action);
        connect(action, &QAction::triggered, this,
                [this, item, value] { m_tree->UserSetValue(item, value); });
    }
    connect(menu, &QMenu::aboutToHide, this, [this] {
        m_menuClosed.start();
        update();
    });
    m_menu = menu;
    // popup() returns at once. The aboutToHide handler then records the close time and repaints
    // the chevron.
    menu->popup(mapToGlobal(valueRect(row).bottomLeft()));
    update();
}

void OptionTreeView::endNumberDrag()
{
    if (m_numberRow < 0)
        return;
    // dynamic_cast rechecks that the row is still a number item before calling EndDrag. The grab
    // is released and m_numberRow reset in every case.
    if (auto *item = dynamic_cast<Tree::COptionTreeItemNumber *>(m_tree->drawnRows().value(m_numberRow)))
        item->EndDrag();
    m_numberRow = -1;
    releaseMouse();
    update();
}

void OptionTreeView::mousePressEvent(QMouseEvent *event)
{
    // Presses are ignored during a number drag; the next release ends it.
    if (m_numberRow >= 0)
        return;
    const HitResult hit = hitTest(event->position().toPoint());
    const QList<Item *> rows = m_tree->drawnRows();
    switch (hit.hit) {
    case Hit::Divider:
        m_dividerDrag = true;
        m_dragX = event->position().toPoint().x();
        break;
    case Hit::Expander:
        rows[hit.row]->Expand(!rows[hit.row]->isExpanded());
        // notifyChanged runs the listener, which updates the scroll range and repaints after the
        // toggle.
        m_tree->notifyChanged();
        break;
    case Hit::Label:
        m_tree->SetSelection(rows[hit.row]);
        break;
    case Hit::Value:
        m_tree->SetSelection(rows[hit.row]);
        activate(hit.row);
        break;
    case Hit::Nothing:
        m_tree->SetSelection(nullptr);
        break;
    }
}

void OptionTreeView::mouseMoveEvent(QMouseEvent *event)
{
    const QPoint pos = event->position().toPoint();
    // When DragMove returns true, the item's current value is passed on through UserSetValue.
    if (m_numberRow >= 0) {
        auto *item = dynamic_cast<Tree::COptionTreeItemNumber *>(m_tree->drawnRows().value(m_numberRow));
        const QPoint global = event->globalPosition().toPoint();
        const int dx = global.x() - m_dragAnchor.x();
        if (item && item->DragMove(dx))
            m_tree->UserSetValue(item, item->value());
        // Re-centring the cursor keeps an endless drag; only X11 lets a program move it.
        if (QGuiApplication::platformName() == QLatin1String("xcb"))
            QCursor::setPos(m_dragAnchor);
        else
            m_dragAnchor = global;
        update();
        return;
    }
    if (m_dividerDrag) {
        m_dragX = pos.x();
        update();
        return;
    }
    const Hit hit = hitTest(pos).hit;
    setCursor(hit == Hit::Divider    ? Qt::SizeHorCursor
              : hit == Hit::Expander ? Qt::PointingHandCursor
                                     : Qt::ArrowCursor);
}

void OptionTreeView::mouseReleaseEvent(QMouseEvent *event)
{
    // Any button going up ends a number drag.
    if (m_numberRow >= 0) {
        endNumberDrag();
        return;
    }
    if (m_dividerDrag) {
        m_dividerDrag = false;
        // The tree gets the final x and the rows width only when the divider drag ends.
        m_tree->EndDividerDrag(event->position().toPoint().x(), rowsRect().width());
    }
}

void OptionTreeView::mouseDoubleClickEvent(QMouseEvent *event)
{
    const HitResult hit = hitTest(event->position().toPoint());
    const QList<Item *> rows = m_tree->drawnRows();
    if (hit.hit == Hit::Divider) {
        // Fits the label column to the widest non-header label: indent + 16 + text width + 5,
        // capped at the rows width - 25. Example: a 120-pixel label at indent 0 gives 141, and a
        // 160-pixel rows area caps that at 135.
        int widest = 0;
        for (int row = 0; row < rows.size(); ++row)
            if (!rows[row]->isHeader())
                widest = std::max(widest,
                                  indentOf(row) + 16 + fontMetrics().horizontalAdvance(rows[row]->label()));
        m_tree->SetLabelColumn(std::min(widest + 5, rowsRect().width() - 25), rowsRect().width());
        return;
    }
    // A double click on a non-header row's value area is ignored, since the press already
    // activated it. Items without children are ignored too.
    if (hit.row < 0 || (hit.hit == Hit::Value && !rows[hit.row]->isHeader()))
        return;
    Item *item = rows[hit.row];
    if (item->childCount() == 0)
        return;
    // A double click on the expander toggles the item without moving the selection.
    if (hit.hit != Hit::Expander)
        m_tree->SetSelection(item);
    item->Expand(!item->isExpanded());
    m_tree->notifyChanged();
}

void OptionTreeView::wheelEvent(QWheelEvent *event)
{
    if (!m_scroll->isVisible())
        return;
    // Each wheel event scrolls one row, whatever the size of the delta. The scroll bar clamps the
    // value to its range.
    m_scroll->setValue(m_scroll->value() + (event->angleDelta().y() > 0 ? -RowHeight : RowHeight));
}
