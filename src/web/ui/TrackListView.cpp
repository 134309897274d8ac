/*
 * Presents a TrackTable as a Qt table and shows it in a view that edits, drags and annotates its
 * cells. The model holds only a pointer to the table. It takes rows from it, and columns 0 through
 * the file column, so the file column is always last. Edits, colours, header checks and file moves
 * all go through the table. The view draws the mark row as a hatched band across the whole width
 * and toggles a column's check on a header click. It shows a tracking tip beside a cell, caching
 * one cell's tip until the model resets or reports changes. A left press on a file cell drags that
 * file to another row.
 */
#include "web/ui/TrackListView.h"

#include "uikit/ListControlUtils.h"
#include "uikit/ToolTipCtrlTracking.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>

namespace TagFromWeb {

namespace {

// Draws the style's own checkbox indicator into a transparent 16x16 pixmap, so the header shows a
// column's check state as an icon.
QIcon checkIcon(bool on)
{
    QPixmap pixmap(16, 16);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    QStyleOptionButton option;
    option.rect = QRect(0, 0, 16, 16);
    option.state = QStyle::State_Enabled | (on ? QStyle::State_On : QStyle::State_Off);
    QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &painter);
    return QIcon(pixmap);
}

} // namespace

TrackListModel::TrackListModel(TrackTable &table, QStringList headers, QObject *parent)
    : QAbstractTableModel(parent)
    , m_table(&table)
    , m_headers(std::move(headers))
{}

int TrackListModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: a valid parent has no children.
    return parent.isValid() ? 0 : int(m_table->rows().size());
}

int TrackListModel::columnCount(const QModelIndex &parent) const
{
    // For example, a fileColumn of 5 gives 6 columns.
    return parent.isValid() ? 0 : m_table->fileColumn() + 1;
}

QVariant TrackListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid())
        return {};
    const int row = index.row(), column = index.column();
    switch (role) {
    case Qt::DisplayRole:
    case Qt::EditRole:
        // The mark row's file cell holds the band text that the view's paintEvent reads back
        // through data(); the wording depends on whether the record has any track.
        if (row == m_table->markRow() && column == m_table->fileColumn())
            return m_table->trackCount() ? QStringLiteral("Drag files here to ignore or add")
                                         : QStringLiteral("No tracks in this record");
        // value() gives an empty QVariant for a column the row has no cell in, rather than reading
        // past its end.
        return m_table->rows()[row].cells.value(column);
    case Qt::BackgroundRole:
    case Qt::ForegroundRole: {
        const QPalette palette = QApplication::palette();
        const TrackTable::Colours colours =
            m_table->cellColours(row, column, palette.color(QPalette::Button), palette.color(QPalette::Dark));
        // The mark row ignores the table's colours: it uses a light-blue hatched brush and fixed
        // grey text, matching the band the view paints.
        if (row == m_table->markRow())
            return role == Qt::BackgroundRole ? QVariant(QBrush(QColor(0xA6, 0xCB, 0xF1), Qt::BDiagPattern))
                                              : QVariant(QColor(0x78, 0x78, 0x60));
        return role == Qt::BackgroundRole ? QVariant(colours.background) : QVariant(colours.text);
    }
    default:
        return {};
    }
}

bool TrackListModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    // Anything flags() does not mark editable is refused, so setData cannot write the mark row,
    // the file column or the first two columns.
    if (role != Qt::EditRole || !(flags(index) & Qt::ItemIsEditable))
        return false;
    m_table->setCell(index.row(), index.column(), value.toString());
    // The whole row, column 0 through the file column, is reported changed rather than the edited
    // cell alone; this also clears the view's cached tip.
    emit dataChanged(index.siblingAtColumn(0), index.siblingAtColumn(m_table->fileColumn()));
    return true;
}

Qt::ItemFlags TrackListModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags out = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    const int column = index.column();
    // Only track rows (below trackCount) are editable, in columns from 2 up to but not including
    // the file column, and only where the column's attribute is stored in tags.
    if (index.row() < m_table->trackCount() && column >= 2 && column < m_table->fileColumn() &&
        IsStoredInTags(m_table->columnRow(column)))
        out |= Qt::ItemIsEditable;
    return out;
}

QVariant TrackListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal)
        return {};
    if (role == Qt::DisplayRole)
        return m_headers.value(section);
    // Only columns that have a check get an icon; it mirrors the current state.
    if (role == Qt::DecorationRole && m_table->hasCheck(section))
        return checkIcon(m_table->isChecked(section));
    return {};
}

bool TrackListModel::moveFile(int from, int to)
{
    // Wrapping the move in a reset makes every view re-read all rows, and through modelReset it
    // drops the view's cached tip.
    beginResetModel();
    const bool moved = m_table->MoveFileRow(from, to);
    endResetModel();
    return moved;
}

int TrackListModel::toggleColumn(int column)
{
    const int state = m_table->toggleCheck(column);
    // A negative state means the column has no check, and nothing is signalled. Otherwise the
    // header and every cell of the column are re-read, since their colours come from the table.
    if (state >= 0) {
        emit headerDataChanged(Qt::Horizontal, column, column);
        emit dataChanged(index(0, column), index(rowCount() - 1, column));
    }
    return state;
}

// An empty reset tells views that the table changed in place.
void TrackListModel::reload()
{
    beginResetModel();
    endResetModel();
}

// The swap happens inside the reset, so no view reads through the old pointer halfway. The table
// must outlive the model or be replaced here.
void TrackListModel::setTable(TrackTable &table, QStringList headers)
{
    beginResetModel();
    m_table = &table;
    m_headers = std::move(headers);
    endResetModel();
}

TrackListView::TrackListView(TrackListModel *model, QWidget *parent)
    : QTableView(parent)
    , m_model(model)
{
    setModel(model);
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::SingleSelection);
    // Editing starts only with a click on a cell that is already selected, so the first click just
    // selects the row.
    setEditTriggers(QAbstractItemView::SelectedClicked);
    setMouseTracking(true);
    verticalHeader()->hide();
    horizontalHeader()->setSectionsClickable(true);
    horizontalHeader()->setStretchLastSection(true);
    connect(horizontalHeader(), &QHeaderView::sectionClicked, this,
            [this](int column) { m_model->toggleColumn(column); });
    // The mark row spans the visible width, so it follows every column resize at once.
    connect(horizontalHeader(), &QHeaderView::sectionResized, viewport(), qOverload<>(&QWidget::update));
    // Its own pop-up rather than the item tool tip: it sits beside the cell, wraps at 500 pixels
    // and stays up to 20 seconds, long enough to read a file's title, artist, album and place.
    m_tip = new MiscMFC::CToolTipCtrlTracking(this);
    m_tip->setObjectName(QStringLiteral("CellTip"));
    m_tip->setMaxTipWidth(500);
    m_tip->setDelays({1000, 200, 20000});
    connect(horizontalHeader(), &QHeaderView::sectionResized, m_tip, &MiscMFC::CToolTipCtrlTracking::Hide);
    // A cell's tip depends on its file and text: any change to the rows asks for it afresh.
    connect(model, &QAbstractItemModel::modelReset, this, &TrackListView::forgetTip);
    connect(model, &QAbstractItemModel::dataChanged, this, &TrackListView::forgetTip);
    connect(model, &QAbstractItemModel::layoutChanged, this, &TrackListView::forgetTip);
}

bool TrackListView::hasTip(const QModelIndex &index) const
{
    const TrackTable &table = m_model->table();
    const int column = index.column();
    // The same columns as the editable ones in flags(), plus the file column; unlike editing, any
    // row qualifies.
    return index.isValid() && (column == table.fileColumn() ||
                               (column >= 2 && column < table.fileColumn() && IsStoredInTags(table.columnRow(column))));
}

void TrackListView::showCellTip(const QModelIndex &index)
{
    if (!hasTip(index)) {
        m_tip->Hide();
        return;
    }
    // cellTip is asked again only when the pointer enters another cell or forgetTip has cleared
    // the cache.
    if (index.row() != m_tipRow || index.column() != m_tipColumn) {
        m_tipRow = index.row();
        m_tipColumn = index.column();
        m_tipText = m_model->table().cellTip(m_tipRow, m_tipColumn);
    }
    // Clipping to the viewport places the tip beside the visible part of a cell that is scrolled
    // partly out.
    const QRect cell = visualRect(index).intersected(viewport()->rect());
    // An empty text (the mark row) hides the tip.
    m_tip->ShowAt(m_tipText, QRect(viewport()->mapToGlobal(cell.topLeft()), cell.size()), 3);
}

void TrackListView::forgetTip()
{
    // -1 matches no cell, so the next showCellTip fetches the text afresh.
    m_tipRow = m_tipColumn = -1;
    m_tipText.clear();
    m_tip->Hide();
}

void TrackListView::hideEvent(QHideEvent *event)
{
    // Hiding the tip with the view keeps it from floating over whatever replaces the view.
    m_tip->Hide();
    QTableView::hideEvent(event);
}

void TrackListView::paintEvent(QPaintEvent *event)
{
    // The base class paints the cells first; the band then covers the mark row's cells.
    QTableView::paintEvent(event);
    const TrackTable &table = m_model->table();
    const int mark = table.markRow();
    if (mark < 0 || mark >= m_model->rowCount())
        return;
    const int top = rowViewportPosition(mark);
    const int height = rowHeight(mark);
    // Nothing is drawn when the mark row is scrolled wholly out of the viewport.
    if (top + height < 0 || top > viewport()->height())
        return;
    QPainter painter(viewport());
    const QRect row(0, top, viewport()->width(), height);
    painter.fillRect(row, palette().color(QPalette::Base));
    // The band is inset 30 pixels at the sides and 2 at top and bottom. For example, a 400-pixel
    // viewport and a 20-pixel row give a 340x16 band at x 30; a viewport 60 pixels wide or less
    // leaves only the blank row.
    const QRect band = row.adjusted(30, 2, -30, -2);
    if (band.width() <= 0 || band.height() <= 0)
        return;
    // White under the hatch makes the gaps in the pattern show white rather than the base colour.
    painter.fillRect(band, Qt::white);
    painter.fillRect(band, QBrush(QColor(0xA6, 0xCB, 0xF1), Qt::BDiagPattern));
    // A sunken edge: the shadow above and left, the light below and right.
    painter.setPen(palette().color(QPalette::Dark));
    painter.drawLine(band.topLeft(), band.topRight());
    painter.drawLine(band.topLeft(), band.bottomLeft());
    painter.setPen(palette().color(QPalette::Light));
    painter.drawLine(band.bottomLeft(), band.bottomRight());
    painter.drawLine(band.topRight(), band.bottomRight());
    QFont font(QStringLiteral("Arial"));
    font.setPointSizeF(7.5);
    painter.setFont(font);
    painter.setPen(QColor(0x78, 0x78, 0x60));
    painter.drawText(band, Qt::AlignCenter,
                     m_model->data(m_model->index(mark, table.fileColumn()), Qt::DisplayRole).toString());
}

bool TrackListView::isDraggable(const QModelIndex &index) const
{
    const TrackTable &table = m_model->table();
    // Only the file cell of a row other than the mark row, and only when it holds a file, can be
    // dragged.
    return index.isValid() && index.column() == table.fileColumn() && index.row() != table.markRow() &&
           table.rows()[index.row()].file != TrackTable::kNoFile;
}

void TrackListView::mousePressEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    m_tip->Hide();
    // A press on a draggable cell is handled here alone; the base handler is skipped, so the press
    // neither selects nor starts editing.
    if (event->button() == Qt::LeftButton && isDraggable(index)) {
        event->accept();
        moveFileByHand(index.row());
        return;
    }
    QTableView::mousePressEvent(event);
}

void TrackListView::moveFileByHand(int from)
{
    const int column = m_model->table().fileColumn();
    // A persistent index goes invalid if the model resets during the drag loop, which is how rows
    // replaced meanwhile are detected.
    const QPersistentModelIndex source = m_model->index(from, column);
    bool cancelled = true;
    const int to = MiscMFC::DragListSubItem(this, from, column, &cancelled);
    // A cancelled drag leaves every file where it was; a drop below the last row is "outside".
    // A lookup that ended meanwhile has replaced the rows: the drop meant rows now gone.
    if (cancelled || to == from || !source.isValid() || !m_model->moveFile(from, to))
        return;
    // The reset cleared the view's selection, so the table's selected row is selected again when
    // it has one.
    const int selected = m_model->table().selected();
    if (selected >= 0)
        selectRow(selected);
}

void TrackListView::mouseMoveEvent(QMouseEvent *event)
{
    const QModelIndex index = indexAt(event->position().toPoint());
    // Mouse tracking, turned on in the constructor, delivers these moves without a button held, so
    // the tip follows the pointer.
    showCellTip(index);
    // A hand over a file that can be dragged to another row.
    if (isDraggable(index))
        viewport()->setCursor(Qt::OpenHandCursor);
    else
        viewport()->unsetCursor();
    QTableView::mouseMoveEvent(event);
}

} // namespace TagFromWeb
