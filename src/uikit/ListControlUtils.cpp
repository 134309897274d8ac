#include "ListControlUtils.h"

#include <QApplication>
#include <QEventLoop>
#include <QFontMetrics>
#include <QHeaderView>
#include <QItemSelectionModel>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>
#include <QTreeView>

#include <algorithm>

namespace MiscMFC {

namespace {

const char *const kMarkName = "plintor-insert-mark";
const char *const kMarkRow = "plintor-mark-row";
const char *const kMarkItem = "plintor-mark-item";
constexpr int kMarkThickness = 2;
constexpr int kScrollEdge = 5;
constexpr int kScrollIntervalMs = 100;

// The mark line over a list's or a tree's viewport, made on first use.
QWidget *markOf(QAbstractItemView *view, bool create)
{
    QWidget *mark =
        view->viewport()->findChild<QWidget *>(QLatin1String(kMarkName), Qt::FindDirectChildrenOnly);
    if (!mark && create) {
        mark = new QWidget(view->viewport());
        mark->setObjectName(QLatin1String(kMarkName));
        mark->setAttribute(Qt::WA_TransparentForMouseEvents);
        mark->setAutoFillBackground(true);
        // A child of a viewport would take the viewport's role and fill with the list's own
        // background, leaving the line invisible.
        mark->setBackgroundRole(QPalette::Window);
        QPalette colours = mark->palette();
        colours.setColor(QPalette::Window, view->palette().color(QPalette::Text));
        mark->setPalette(colours);
        mark->hide();
    }
    return mark;
}

QPoint viewportPos(QAbstractItemView *view, const QMouseEvent *event)
{
    return view->viewport()->mapFromGlobal(event->globalPosition().toPoint());
}

bool isInputEvent(QEvent::Type type)
{
    switch (type) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        return true;
    default:
        return false;
    }
}

// The local loop of a modal cell edit.
class CellEditLoop final : public QObject {
public:
    CellEditLoop(QLineEdit &edit, QEventLoop &loop)
        : m_edit(edit)
        , m_loop(loop)
    {}
    bool committed = false;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::KeyPress: {
            const int key = static_cast<QKeyEvent *>(event)->key();
            if (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Escape) {
                finish(key != Qt::Key_Escape);
                return true;
            }
            return false;
        }
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonDblClick: {
            const auto *mouse = static_cast<QMouseEvent *>(event);
            if (mouse->button() != Qt::LeftButton && mouse->button() != Qt::RightButton)
                return false;
            const QPoint inEdit = m_edit.mapFromGlobal(mouse->globalPosition().toPoint());
            if (m_edit.rect().contains(inEdit))
                return false;
            finish(true);
            return true; // the press only ends the edit
        }
        default:
            return QObject::eventFilter(watched, event);
        }
    }

private:
    void finish(bool commit)
    {
        committed = commit;
        m_loop.quit();
    }

    QLineEdit &m_edit;
    QEventLoop &m_loop;
};

// The local loop of a cell drag.
class CellDragLoop final : public QObject {
public:
    CellDragLoop(QTableView &list, QLabel &image, const QRect &strip, QEventLoop &loop)
        : m_list(list)
        , m_image(image)
        , m_strip(strip)
        , m_loop(loop)
    {
        m_scroll.setInterval(kScrollIntervalMs);
        connect(&m_scroll, &QTimer::timeout, this, [this] {
            m_list.verticalScrollBar()->triggerAction(m_direction < 0 ? QAbstractSlider::SliderSingleStepSub
                                                                      : QAbstractSlider::SliderSingleStepAdd);
        });
    }
    bool cancelled = false;
    QPoint last;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        switch (event->type()) {
        case QEvent::MouseMove:
            move(viewportPos(&m_list, static_cast<QMouseEvent *>(event)));
            return true;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                finish(true);
            return true;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                last = viewportPos(&m_list, static_cast<QMouseEvent *>(event));
                finish(false);
            }
            return true;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                finish(true);
            return true;
        default:
            return isInputEvent(event->type()) || QObject::eventFilter(watched, event);
        }
    }

private:
    void move(const QPoint &pos)
    {
        last = pos;
        const int y = std::clamp(pos.y() - m_image.height() / 2, m_strip.top(),
                                 m_strip.bottom() - m_image.height() + 1);
        m_image.move(m_image.x(), y);
        m_direction = pos.y() < m_strip.top() + kScrollEdge      ? -1
                      : pos.y() > m_strip.bottom() - kScrollEdge ? 1
                                                                 : 0;
        if (m_direction == 0)
            m_scroll.stop();
        else if (!m_scroll.isActive())
            m_scroll.start();
    }
    void finish(bool cancel)
    {
        cancelled = cancel;
        m_scroll.stop();
        m_loop.quit();
    }

    QTableView &m_list;
    QLabel &m_image;
    const QRect m_strip;
    QEventLoop &m_loop;
    QTimer m_scroll;
    int m_direction = 0;
};

} // namespace

bool EditListSubItem(QTableView *list, int row, int column, QString *out)
{
    QAbstractItemModel *model = list ? list->model() : nullptr;
    if (!model)
        return false;
    const QModelIndex index = model->index(row, column);
    if (!index.isValid())
        return false;
    list->scrollTo(index);
    QLineEdit edit(list->viewport());
    edit.setObjectName(QStringLiteral("9191"));
    const int headerAlignment = model->headerData(column, Qt::Horizontal, Qt::TextAlignmentRole).toInt();
    if (headerAlignment & Qt::AlignRight)
        edit.setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    else if (headerAlignment & Qt::AlignHCenter)
        edit.setAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    edit.setFont(list->font());
    edit.setText(index.data(Qt::DisplayRole).toString());
    const auto place = [&] { edit.setGeometry(list->visualRect(index).adjusted(1, -1, 0, 2)); };
    place();
    // The edit stays over its cell while the list scrolls.
    const QMetaObject::Connection followV =
        QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, &edit, place);
    const QMetaObject::Connection followH =
        QObject::connect(list->horizontalScrollBar(), &QScrollBar::valueChanged, &edit, place);
    edit.show();
    edit.setFocus();
    QEventLoop loop;
    CellEditLoop filter(edit, loop);
    qApp->installEventFilter(&filter);
    loop.exec();
    qApp->removeEventFilter(&filter);
    QObject::disconnect(followV);
    QObject::disconnect(followH);
    const QString text = edit.text();
    if (filter.committed) {
        model->setData(index, text, Qt::EditRole);
        if (out)
            *out = text;
    }
    list->setFocus();
    return filter.committed;
}

int DragListSubItem(QTableView *list, int row, int column)
{
    QAbstractItemModel *model = list ? list->model() : nullptr;
    if (!model)
        return -1;
    const QModelIndex index = model->index(row, column);
    if (!index.isValid())
        return -1;
    if (QItemSelectionModel *selection = list->selectionModel())
        selection->setCurrentIndex(index, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    list->viewport()->repaint();
    const QHeaderView *header = list->horizontalHeader();
    const int left = header->sectionViewportPosition(column);
    const int right = std::min(left + header->sectionSize(column), list->viewport()->width()) - 1;
    const QRect strip(QPoint(left, 0), QPoint(right, list->viewport()->height() - 1));
    const QRect cell = list->visualRect(index).intersected(strip);

    QLabel image(list->viewport());
    image.setPixmap(list->viewport()->grab(cell));
    image.setGeometry(cell);
    image.setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cell shows empty while its picture moves.
    const QVariant text = index.data(Qt::EditRole);
    model->setData(index, QString(), Qt::EditRole);
    image.show();

    QEventLoop loop;
    CellDragLoop filter(*list, image, strip, loop);
    filter.last = cell.center();
    list->viewport()->grabMouse(Qt::ClosedHandCursor);
    qApp->installEventFilter(&filter);
    loop.exec();
    qApp->removeEventFilter(&filter);
    list->viewport()->releaseMouse();
    image.hide();
    model->setData(index, text, Qt::EditRole);
    if (filter.cancelled)
        return -1;
    const int dropRow = list->rowAt(filter.last.y());
    if (dropRow >= 0 && list->selectionModel())
        list->selectionModel()->setCurrentIndex(
            model->index(dropRow, column), QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    return dropRow;
}

int ListSubItemHitTest(QTableView *list, const QPoint &point, int *column)
{
    const int row = list->rowAt(point.y());
    if (column)
        *column = list->columnAt(point.x());
    return row;
}

void DrawListInsertMark(QTableView *list, int row)
{
    QWidget *mark = markOf(list, row >= 0);
    if (!mark || mark->property(kMarkRow).toInt() == row + 1)
        return; // stored one higher, so that no property means no mark
    mark->setProperty(kMarkRow, row + 1);
    const int count = list->model()->rowCount();
    if (row < 0 || row > count || (row == count && count == 0)) {
        mark->hide();
        return;
    }
    // Past the last row the line is drawn along that row's bottom.
    const int y = row < count
                      ? list->rowViewportPosition(row)
                      : list->rowViewportPosition(count - 1) + list->rowHeight(count - 1) - kMarkThickness;
    mark->setGeometry(0, y, list->viewport()->width(), kMarkThickness);
    mark->show();
    mark->raise();
}

int ListInsertMarkRow(const QTableView *list)
{
    const QWidget *mark = markOf(const_cast<QTableView *>(list), false);
    return mark ? mark->property(kMarkRow).toInt() - 1 : -1;
}

void DrawTreeInsertMark(QTreeView *tree, const QModelIndex &after, const QModelIndex &parent)
{
    QModelIndex marked;
    if (parent.isValid() && tree->isExpanded(parent))
        marked = after.isValid() ? after : parent;
    QWidget *mark = markOf(tree, marked.isValid());
    if (!mark || QModelIndex(mark->property(kMarkItem).value<QPersistentModelIndex>()) == marked)
        return;
    mark->setProperty(kMarkItem, QVariant::fromValue(QPersistentModelIndex(marked)));
    if (!marked.isValid()) {
        mark->hide();
        return;
    }
    int depth = 0;
    for (QModelIndex up = parent.parent(); up.isValid(); up = up.parent())
        ++depth;
    const QRect row = tree->visualRect(marked);
    const int x = (depth + 2) * tree->indentation() - tree->horizontalScrollBar()->value();
    mark->setGeometry(x, row.bottom() - kMarkThickness + 1, std::max(0, tree->viewport()->width() - x),
                      kMarkThickness);
    mark->show();
    mark->raise();
}

QModelIndex TreeInsertMarkItem(const QTreeView *tree)
{
    const QWidget *mark = markOf(const_cast<QTreeView *>(tree), false);
    return mark ? QModelIndex(mark->property(kMarkItem).value<QPersistentModelIndex>()) : QModelIndex();
}

QPixmap LoadBitmapImageList(const QString &path, const QColor &mask)
{
    QImage image(path);
    if (image.isNull())
        return {};
    image = image.convertToFormat(QImage::Format_ARGB32);
    const QRgb key = mask.rgb() & 0xFFFFFF;
    for (int y = 0; y < image.height(); ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < image.width(); ++x)
            if ((line[x] & 0xFFFFFF) == key)
                line[x] = 0;
    }
    return QPixmap::fromImage(image);
}

QPixmap CreateTextDragImage(const QString &text)
{
    constexpr int kWidth = 200;
    constexpr int kHeight = 15;
    QPixmap pixmap(kWidth, kHeight);
    pixmap.fill(Qt::transparent);
    QPainter painter(&pixmap);
    const QFont font = QApplication::font();
    painter.setFont(font);
    painter.setPen(QApplication::palette().color(QPalette::Text));
    const QString shown = QFontMetrics(font).elidedText(text, Qt::ElideRight, kWidth);
    painter.drawText(QRect(0, 0, kWidth, kHeight), Qt::AlignLeft | Qt::AlignVCenter, shown);
    return pixmap;
}

} // namespace MiscMFC
