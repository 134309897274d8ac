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
#include <QPointer>
#include <QScrollBar>
#include <QTableView>
#include <QTimer>

#include <algorithm>

namespace MiscMFC {

namespace {

const char *const kMarkName = "plintor-insert-mark";
const char *const kMarkRow = "plintor-mark-row";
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

// The local loop of a cell drag. Mouse events are taken at the viewport that holds the grab, once
// its window has passed them on, so the window's own record of the pressed button stays right;
// every other input of the program is swallowed until the drag ends.
class CellDragLoop final : public QObject {
public:
    CellDragLoop(QTableView &list, QWidget &image, const QRect &strip, QEventLoop &loop)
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

    // Ends the drag as cancelled (the list is going away).
    void cancel() { finish(true); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        // Events the loop meets on its way out are the list's own again (and the list may be gone).
        if (m_done)
            return false;
        const QEvent::Type type = event->type();
        // The grab must not outlive the list on the screen or the user's attention.
        if ((type == QEvent::Hide && watched == &m_list) ||
            (type == QEvent::WindowDeactivate && watched == m_list.window())) {
            finish(true);
            return false;
        }
        if (!isInputEvent(type) || watched->isWindowType())
            return false;
        switch (type) {
        case QEvent::MouseMove:
            if (watched == m_list.viewport())
                move(viewportPos(&m_list, static_cast<QMouseEvent *>(event)));
            break;
        case QEvent::MouseButtonPress:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::RightButton)
                finish(true);
            break;
        case QEvent::MouseButtonRelease:
            if (static_cast<QMouseEvent *>(event)->button() == Qt::LeftButton) {
                last = viewportPos(&m_list, static_cast<QMouseEvent *>(event));
                finish(false);
            }
            break;
        case QEvent::ShortcutOverride:
            event->accept(); // taken here, so no shortcut of the window fires
            break;
        case QEvent::KeyPress:
            if (static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape)
                finish(true);
            break;
        default:
            break;
        }
        return true;
    }

private:
    void move(const QPoint &pos)
    {
        last = pos;
        const int y = std::clamp(pos.y() - m_image.height() / 2, m_strip.top(),
                                 m_strip.bottom() - m_image.height() + 1);
        m_image.move(m_image.x(), y);
        // The pointer may leave the list while the button is held: above or below it scrolls
        // on as near its edges.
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
        if (m_done)
            return;
        m_done = true;
        cancelled = cancel;
        m_scroll.stop();
        m_loop.quit();
    }

    bool m_done = false;
    QTableView &m_list;
    QWidget &m_image;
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

int DragListSubItem(QTableView *list, int row, int column, bool *cancelled)
{
    if (cancelled)
        *cancelled = true;
    QAbstractItemModel *model = list ? list->model() : nullptr;
    if (!model)
        return -1;
    const QPersistentModelIndex index = model->index(row, column);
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

    // Children of the viewport: should the list go during the drag, they go with it.
    const QPointer<QLabel> image = new QLabel(list->viewport());
    image->setObjectName(QStringLiteral("CellDragImage"));
    image->setPixmap(list->viewport()->grab(cell));
    image->setGeometry(cell);
    image->setAttribute(Qt::WA_TransparentForMouseEvents);
    // The cell shows empty while its picture moves: covered in its own background, so that the
    // model (which may not take an edit of that cell) is not touched.
    const QPointer<QWidget> cover = new QWidget(list->viewport());
    cover->setAttribute(Qt::WA_TransparentForMouseEvents);
    cover->setAutoFillBackground(true);
    cover->setBackgroundRole(QPalette::Window);
    QPalette colours = cover->palette();
    // A patterned ground would let the text show through its gaps.
    const QBrush background = qvariant_cast<QBrush>(index.data(Qt::BackgroundRole));
    colours.setBrush(QPalette::Window, background.style() == Qt::SolidPattern
                                           ? background
                                           : list->palette().brush(QPalette::Base));
    cover->setPalette(colours);
    const auto placeCover = [list, index, strip, cover] {
        if (cover)
            cover->setGeometry(index.isValid() ? list->visualRect(index).intersected(strip) : QRect());
    };
    placeCover();
    cover->show();
    image->show();
    image->raise();

    const QPointer<QTableView> alive = list;
    QEventLoop loop;
    CellDragLoop filter(*list, *image, strip, loop);
    filter.last = cell.center();
    const QMetaObject::Connection follow =
        QObject::connect(list->verticalScrollBar(), &QScrollBar::valueChanged, cover, placeCover);
    const QMetaObject::Connection gone =
        QObject::connect(list, &QObject::destroyed, &loop, [&filter] { filter.cancel(); });
    list->viewport()->grabMouse(Qt::ClosedHandCursor);
    qApp->installEventFilter(&filter);
    loop.exec();
    qApp->removeEventFilter(&filter);
    QObject::disconnect(gone);
    if (!alive)
        return -1;
    QObject::disconnect(follow);
    list->viewport()->releaseMouse();
    delete image;
    delete cover;
    if (filter.cancelled)
        return -1;
    if (cancelled)
        *cancelled = false;
    // The pointer counts as kept inside the column's strip, as if held there: a drop above or
    // below the list lands on the row at its edge.
    const int dropRow = list->rowAt(std::clamp(filter.last.y(), strip.top(), strip.bottom()));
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
