#include "Probe.h"
#include "PaintedText.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QComboBox>
#include <QDir>
#include <QDrag>
#include <QFile>
#include <QHeaderView>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPaintEvent>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QSaveFile>
#include <QScreen>
#include <QScrollBar>
#include <QStatusBar>
#include <QTableView>
#include <QTextEdit>
#include <QToolButton>
#include <QTreeView>
#include <QWindow>

#include <algorithm>
#include <ctime>
#include <functional>

namespace {

constexpr int kTickMs = 20;

// A widget of that name, a visible one first (a hidden dialog may keep a twin).
QWidget *widgetNamed(const QString &name)
{
    QWidget *hidden = nullptr;
    const QWidgetList widgets = QApplication::allWidgets();
    for (QWidget *widget : widgets)
        if (widget->objectName() == name) {
            if (widget->isVisible())
                return widget;
            hidden = widget;
        }
    return hidden;
}

// What a window says: a message box's or a tooltip's text, or the lines a balloon paints.
QString windowText(QWidget *window)
{
    const QVariant text = window->property("text");
    if (text.isValid())
        return text.toString();
    if (window->windowType() == Qt::ToolTip)
        return paintedBy(*window).lines().join(QLatin1Char('\n'));
    return QString();
}

QMainWindow *mainWindow()
{
    const QWidgetList windows = QApplication::topLevelWidgets();
    for (QWidget *window : windows)
        if (auto *main = qobject_cast<QMainWindow *>(window))
            return main;
    return nullptr;
}

QJsonObject globalRect(const QWidget *widget, const QRect &local)
{
    const QPoint topLeft = widget->mapToGlobal(local.topLeft());
    return {{QStringLiteral("x"), topLeft.x()},
            {QStringLiteral("y"), topLeft.y()},
            {QStringLiteral("w"), local.width()},
            {QStringLiteral("h"), local.height()}};
}

QString nameOf(const QWidget *widget)
{
    if (!widget)
        return QString();
    return widget->objectName().isEmpty() ? QString::fromLatin1(widget->metaObject()->className())
                                          : widget->objectName();
}

QString plainText(QString text)
{
    return text.remove(QLatin1Char('&'));
}

QString textOf(const QWidget *widget)
{
    if (auto *edit = qobject_cast<const QLineEdit *>(widget))
        return edit->text();
    if (auto *label = qobject_cast<const QLabel *>(widget))
        return label->text();
    if (auto *button = qobject_cast<const QAbstractButton *>(widget))
        return button->text();
    if (auto *edit = qobject_cast<const QTextEdit *>(widget))
        return edit->toPlainText();
    if (auto *edit = qobject_cast<const QPlainTextEdit *>(widget))
        return edit->toPlainText();
    if (auto *box = qobject_cast<const QComboBox *>(widget))
        return box->currentText();
    return widget->windowTitle();
}

// Every text a model shows, depth first.
void collectTexts(const QAbstractItemModel *model, const QModelIndex &parent, QJsonArray &out)
{
    for (int row = 0; row < model->rowCount(parent); ++row) {
        const QModelIndex index = model->index(row, 0, parent);
        out.append(index.data().toString());
        collectTexts(model, index, out);
    }
}

QTableView *fileList()
{
    return qobject_cast<QTableView *>(widgetNamed(QStringLiteral("FileList")));
}

QJsonObject listState()
{
    QJsonObject state;
    QTableView *list = fileList();
    if (!list || !list->model())
        return state;
    QJsonArray selected;
    QList<int> rows;
    for (const QModelIndex &index : list->selectionModel()->selectedRows(0))
        rows.append(index.row());
    std::sort(rows.begin(), rows.end());
    for (int row : rows)
        selected.append(row);
    state.insert(QStringLiteral("rows"), list->model()->rowCount());
    state.insert(QStringLiteral("selected"), selected);
    state.insert(QStringLiteral("current"), list->currentIndex().isValid() ? list->currentIndex().row() : -1);
    state.insert(QStringLiteral("grabber"), nameOf(QWidget::mouseGrabber()));
    state.insert(QStringLiteral("focus"), nameOf(QApplication::focusWidget()));
    state.insert(QStringLiteral("popup"), nameOf(QApplication::activePopupWidget()));
    state.insert(QStringLiteral("modal"), nameOf(QApplication::activeModalWidget()));
    return state;
}

QJsonObject menuItems(const QMenu *menu)
{
    QJsonArray items;
    for (QAction *action : menu->actions()) {
        if (action->isSeparator() || !action->isVisible())
            continue;
        QJsonObject item{{QStringLiteral("text"), plainText(action->text())},
                         {QStringLiteral("enabled"), action->isEnabled()},
                         {QStringLiteral("id"), qint64(action->data().toUInt())},
                         {QStringLiteral("submenu"), action->menu() != nullptr}};
        item.insert(QStringLiteral("rect"), globalRect(menu, menu->actionGeometry(action)));
        items.append(item);
    }
    return {{QStringLiteral("name"), nameOf(menu)}, {QStringLiteral("items"), items}};
}

// A drag runs while its QDrag, a child of the widget it started from, is alive.
bool dragging()
{
    for (QWidget *widget : QApplication::allWidgets())
        if (widget->findChild<QDrag *>(QString(), Qt::FindDirectChildrenOnly))
            return true;
    return false;
}

// The main window's commands by id: enabled, checked and text.
QJsonObject commandActions(QMainWindow *main)
{
    QJsonObject actions;
    if (main)
        for (QAction *action : main->findChildren<QAction *>())
            if (const uint id = action->data().toUInt(); id != 0)
                actions.insert(QString::number(id), QJsonObject{{QStringLiteral("enabled"), action->isEnabled()},
                                                               {QStringLiteral("checked"), action->isChecked()},
                                                               {QStringLiteral("text"), plainText(action->text())}});
    return actions;
}

} // namespace

Probe::Probe(const QString &folder)
    : m_folder(folder)
{
    connect(&m_tick, &QTimer::timeout, this, &Probe::step);
    m_tick.start(kTickMs);
    QCoreApplication::instance()->installEventFilter(this);
}

// Every object of the process passes through here, Qt WebEngine's own among them; that library
// is built without run-time type information, so UBSan's check of a virtual call cannot verify
// its objects and would report each one.
__attribute__((no_sanitize("vptr"))) bool Probe::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Paint && m_watchRow >= 0) {
        QTableView *list = fileList();
        if (list && watched == list->viewport()) {
            const QModelIndex index = list->model()->index(m_watchRow, m_watchColumn);
            if (static_cast<QPaintEvent *>(event)->region().intersects(list->visualRect(index)))
                m_shown = index.data().toString();
        }
        return false;
    }
    // What a user can do the moment the window appears: the commands as its first show finds
    // them, before any timer of the program has run again.
    if (event->type() == QEvent::Show && !m_seenShow)
        if (auto *main = qobject_cast<QMainWindow *>(watched)) {
            m_seenShow = true;
            m_actionsAtShow = commandActions(main);
        }
    // A drag carries the mouse itself: its moves reach the widgets under it as drag moves.
    if (event->type() == QEvent::DragMove)
        ++m_dragMoves;
    // Each event of the window system reaches one window once, before its widgets get it.
    if (watched->isWindowType()) {
        switch (event->type()) {
        case QEvent::MouseMove:
            m_lastMove = static_cast<QMouseEvent *>(event)->globalPosition().toPoint();
            break;
        case QEvent::MouseButtonPress:
            ++m_presses;
            break;
        case QEvent::MouseButtonRelease:
            ++m_releases;
            break;
        default:
            break;
        }
    }
    return false;
}

void Probe::webLoaded(bool)
{
    ++m_webLoads;
}

// The time the calling thread has spent ready to run but waiting for a processor (the kernel's
// scheduler statistics; 0 where the kernel keeps none, so that a gap then counts whole).
static qint64 runQueueWaitNs()
{
    QFile stats(QStringLiteral("/proc/thread-self/schedstat"));
    if (!stats.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> fields = stats.readAll().simplified().split(' ');
    return fields.size() >= 2 ? fields.at(1).toLongLong() : 0;
}

void Probe::step()
{
    timespec now{};
    timespec cpu{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu);
    const qint64 nowNs = qint64(now.tv_sec) * 1000000000 + now.tv_nsec;
    const qint64 cpuNs = qint64(cpu.tv_sec) * 1000000000 + cpu.tv_nsec;
    const qint64 waitedNs = runQueueWaitNs();
    if (m_lastTickNs != 0) {
        const qint64 gapNs = nowNs - m_lastTickNs;
        m_longestGapNs = std::max(m_longestGapNs, gapNs);
        m_busiestGapCpuNs = std::max(m_busiestGapCpuNs, cpuNs - m_lastTickCpuNs);
        m_longestSelfGapNs = std::max(m_longestSelfGapNs, gapNs - (waitedNs - m_lastTickWaitedNs));
    }
    m_lastTickNs = nowNs;
    m_lastTickCpuNs = cpuNs;
    m_lastTickWaitedNs = waitedNs;
    const QDir folder(m_folder);
    // The web view is made on the Web page's first visit; its loads count from then. Its signal
    // is reached by name: the probe does not link the engine.
    if (!m_webView)
        if (QWidget *view = widgetNamed(QStringLiteral("WebView"))) {
            m_webView = view;
            connect(view, SIGNAL(loadFinished(bool)), this, SLOT(webLoaded(bool)));
        }
    if (!m_ready) {
        QMainWindow *main = mainWindow();
        QTableView *list = fileList();
        if (!main || !main->windowHandle() || !main->windowHandle()->isExposed() || !list || !list->isVisible())
            return;
        m_ready = true;
        QFile(folder.filePath(QStringLiteral("ready"))).open(QIODevice::WriteOnly);
    }
    QFile ask(folder.filePath(QStringLiteral("ask")));
    if (!ask.exists() || !ask.open(QIODevice::ReadOnly))
        return;
    const QString question = QString::fromUtf8(ask.readAll()).trimmed();
    ask.close();
    ask.remove();
    const QByteArray reply = answer(question);
    // Whole or not at all: the test reads the answer as soon as it exists.
    QSaveFile file(folder.filePath(QStringLiteral("answer")));
    if (file.open(QIODevice::WriteOnly)) {
        file.write(reply);
        file.commit();
    }
}

QByteArray Probe::answer(const QString &question)
{
    const QStringList words = question.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    const QString verb = words.value(0);
    const QString rest = question.section(QLatin1Char(' '), 1);
    QJsonObject reply;
    if (verb == QLatin1String("list")) {
        reply = listState();
    } else if (verb == QLatin1String("held")) {
        reply = QJsonObject{{QStringLiteral("longestMs"), double(m_longestGapNs) / 1e6},
                            {QStringLiteral("busiestCpuMs"), double(m_busiestGapCpuNs) / 1e6},
                            {QStringLiteral("longestSelfMs"), double(m_longestSelfGapNs) / 1e6}};
        m_longestGapNs = 0;
        m_busiestGapCpuNs = 0;
        m_longestSelfGapNs = 0;
    } else if (verb == QLatin1String("watch")) {
        // From now on, what the list paints in the cell.
        m_watchRow = words.value(1).toInt();
        m_watchColumn = words.value(2).toInt();
        m_shown.clear();
        if (QTableView *list = fileList())
            list->viewport()->update(list->visualRect(list->model()->index(m_watchRow, m_watchColumn)));
    } else if (verb == QLatin1String("shown")) {
        reply.insert(QStringLiteral("text"), m_shown);
    } else if (verb == QLatin1String("mouse")) {
        reply = {{QStringLiteral("x"), m_lastMove.x()},
                 {QStringLiteral("y"), m_lastMove.y()},
                 {QStringLiteral("presses"), m_presses},
                 {QStringLiteral("releases"), m_releases},
                 {QStringLiteral("dragMoves"), m_dragMoves},
                 {QStringLiteral("dragging"), dragging()}};
    } else if (verb == QLatin1String("cell") && fileList()) {
        // The cell's place on the screen, scrolled into view first as a user would.
        QTableView *list = fileList();
        const QModelIndex index = list->model()->index(words.value(1).toInt(), words.value(2).toInt());
        list->scrollTo(index);
        reply = globalRect(list->viewport(), list->visualRect(index));
        reply.insert(QStringLiteral("text"), index.data().toString());
    } else if (verb == QLatin1String("tablecell")) {
        // A cell of the named table (a dialog's list): its place, text and the cursor over it.
        auto *view = qobject_cast<QTableView *>(widgetNamed(words.value(1)));
        reply.insert(QStringLiteral("found"), view && view->model());
        if (view && view->model()) {
            const QModelIndex index = view->model()->index(words.value(2).toInt(), words.value(3).toInt());
            view->scrollTo(index);
            reply = globalRect(view->viewport(), view->visualRect(index));
            reply.insert(QStringLiteral("found"), index.isValid());
            reply.insert(QStringLiteral("text"), index.data().toString());
            reply.insert(QStringLiteral("rows"), view->model()->rowCount());
            reply.insert(QStringLiteral("cursor"), int(view->viewport()->cursor().shape()));
        }
    } else if (verb == QLatin1String("tableview")) {
        // The named table as it stands, never scrolled by the asking (a drag may be running):
        // its viewport, the rows in sight and, when asked, one row's place.
        auto *view = qobject_cast<QTableView *>(widgetNamed(words.value(1)));
        reply.insert(QStringLiteral("found"), view && view->model());
        if (view && view->model()) {
            reply.insert(QStringLiteral("viewport"), globalRect(view->viewport(), view->viewport()->rect()));
            reply.insert(QStringLiteral("rows"), view->model()->rowCount());
            reply.insert(QStringLiteral("columns"), view->model()->columnCount());
            reply.insert(QStringLiteral("first"), view->rowAt(0));
            reply.insert(QStringLiteral("last"), view->rowAt(view->viewport()->height() - 1));
            reply.insert(QStringLiteral("atEnd"),
                         view->verticalScrollBar()->value() == view->verticalScrollBar()->maximum());
            if (words.size() > 2)
                reply.insert(QStringLiteral("row"),
                             globalRect(view->viewport(),
                                        view->visualRect(view->model()->index(words.value(2).toInt(), 0))));
        }
    } else if (verb == QLatin1String("tree")) {
        // The folder tree's item of a folder (its tip names its path), scrolled into view: its
        // place, whether it is open, the sub-folders it shows, and the tree's current folder.
        auto *view = qobject_cast<QTreeView *>(widgetNamed(QStringLiteral("FolderTree")));
        QModelIndex found;
        if (view && view->model()) {
            const QAbstractItemModel *model = view->model();
            std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
                for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
                    const QModelIndex index = model->index(row, 0, parent);
                    if (index.data(Qt::ToolTipRole).toString() == rest)
                        found = index;
                    else
                        walk(index);
                }
            };
            walk(QModelIndex());
            reply.insert(QStringLiteral("current"), view->currentIndex().data(Qt::ToolTipRole).toString());
            QJsonArray selected; // the highlighted folders
            for (const QModelIndex &index : view->selectionModel()->selectedIndexes())
                selected.append(index.data(Qt::ToolTipRole).toString());
            reply.insert(QStringLiteral("selected"), selected);
            reply.insert(QStringLiteral("indentation"), view->indentation());
        }
        reply.insert(QStringLiteral("found"), found.isValid());
        if (found.isValid()) {
            view->scrollTo(found);
            reply.insert(QStringLiteral("rect"), globalRect(view->viewport(), view->visualRect(found)));
            reply.insert(QStringLiteral("expanded"), view->isExpanded(found));
            reply.insert(QStringLiteral("checked"), found.data(Qt::CheckStateRole).toInt() == Qt::Checked);
            QJsonArray children;
            for (int row = 0; row < view->model()->rowCount(found); ++row)
                children.append(view->model()->index(row, 0, found).data().toString());
            reply.insert(QStringLiteral("children"), children);
        }
    } else if (verb == QLatin1String("treeitem")) {
        // An item of a shown tree other than the folder tree (the presets organizer's) by its
        // text: its folders opened and the item scrolled into view, as a user finds it.
        QModelIndex found;
        QTreeView *in = nullptr;
        for (QWidget *widget : QApplication::allWidgets()) {
            auto *view = qobject_cast<QTreeView *>(widget);
            if (found.isValid() || !view || !view->isVisible() || !view->model() ||
                view->objectName() == QLatin1String("FolderTree"))
                continue;
            const QAbstractItemModel *model = view->model();
            std::function<void(const QModelIndex &)> walk = [&](const QModelIndex &parent) {
                for (int row = 0; row < model->rowCount(parent) && !found.isValid(); ++row) {
                    const QModelIndex index = model->index(row, 0, parent);
                    if (index.data().toString() == rest)
                        found = index;
                    else
                        walk(index);
                }
            };
            walk(view->rootIndex());
            if (found.isValid())
                in = view;
        }
        reply.insert(QStringLiteral("found"), found.isValid());
        if (found.isValid()) {
            for (QModelIndex up = found.parent(); up.isValid(); up = up.parent())
                in->expand(up);
            in->scrollTo(found);
            reply.insert(QStringLiteral("rect"), globalRect(in->viewport(), in->visualRect(found)));
        }
    } else if (verb == QLatin1String("column") && fileList()) {
        // The column whose header reads the text, -1 when none does.
        const QAbstractItemModel *model = fileList()->model();
        int found = -1;
        for (int column = 0; column < model->columnCount() && found < 0; ++column)
            if (model->headerData(column, Qt::Horizontal).toString().trimmed() == rest)
                found = column;
        reply.insert(QStringLiteral("column"), found);
    } else if (verb == QLatin1String("actions")) {
        // Now, or as they were when the main window was first shown ("actions atshow").
        reply.insert(QStringLiteral("actions"), rest == QLatin1String("atshow") ? m_actionsAtShow : commandActions(mainWindow()));
    } else if (verb == QLatin1String("trigger")) {
        // Later, out of this answer: the command may open a modal window.
        const uint id = words.value(1).toUInt();
        bool found = false;
        if (QMainWindow *main = mainWindow())
            for (QAction *action : main->findChildren<QAction *>())
                if (action->data().toUInt() == id && !found) {
                    found = true;
                    QTimer::singleShot(0, action, &QAction::trigger);
                }
        reply.insert(QStringLiteral("found"), found);
    } else if (verb == QLatin1String("widget")) {
        QWidget *widget = widgetNamed(rest);
        reply.insert(QStringLiteral("found"), widget != nullptr);
        if (widget) {
            reply.insert(QStringLiteral("visible"), widget->isVisible());
            reply.insert(QStringLiteral("rect"), globalRect(widget, widget->rect()));
            reply.insert(QStringLiteral("text"), textOf(widget));
            if (auto *view = qobject_cast<QAbstractItemView *>(widget))
                reply.insert(QStringLiteral("current"), view->currentIndex().row());
            if (auto *bar = qobject_cast<QProgressBar *>(widget)) {
                reply.insert(QStringLiteral("value"), bar->value());
                reply.insert(QStringLiteral("maximum"), bar->maximum());
            }
            // A web view's page (read by name, the probe does not link the engine).
            if (const QVariant url = widget->property("url"); url.typeId() == QMetaType::QUrl) {
                reply.insert(QStringLiteral("url"), url.toUrl().toString());
                reply.insert(QStringLiteral("title"), widget->property("title").toString());
                reply.insert(QStringLiteral("loads"), widget == m_webView ? m_webLoads : 0);
            }
        }
    } else if (verb == QLatin1String("painted")) {
        // The lines a painted widget shows (the info pane's text), read as drawn.
        QWidget *widget = widgetNamed(rest);
        reply.insert(QStringLiteral("found"), widget != nullptr);
        if (widget)
            reply.insert(QStringLiteral("lines"), QJsonArray::fromStringList(paintedBy(*widget).lines()));
    } else if (verb == QLatin1String("grab")) {
        // What a painted widget shows (the info pane's picture), as a PNG in base64, with the
        // widget's place on the screen.
        QWidget *widget = widgetNamed(rest);
        reply.insert(QStringLiteral("found"), widget != nullptr);
        if (widget) {
            QByteArray png;
            QBuffer buffer(&png);
            buffer.open(QIODevice::WriteOnly);
            widget->grab().save(&buffer, "PNG");
            reply.insert(QStringLiteral("png"), QString::fromLatin1(png.toBase64()));
            reply.insert(QStringLiteral("rect"), globalRect(widget, widget->rect()));
        }
    } else if (verb == QLatin1String("items")) {
        // The texts of the named item view, or of the first one inside the named widget.
        QWidget *widget = widgetNamed(rest);
        auto *view = qobject_cast<QAbstractItemView *>(widget);
        if (!view && widget)
            view = widget->findChild<QAbstractItemView *>();
        QJsonArray texts;
        if (view && view->model())
            collectTexts(view->model(), view->rootIndex(), texts);
        reply.insert(QStringLiteral("found"), view != nullptr);
        reply.insert(QStringLiteral("items"), texts);
    } else if (verb == QLatin1String("status")) {
        QJsonArray texts;
        if (QMainWindow *main = mainWindow())
            if (QStatusBar *bar = main->findChild<QStatusBar *>())
                for (QLabel *label : bar->findChildren<QLabel *>())
                    if (label->isVisible())
                        texts.append(label->text());
        reply.insert(QStringLiteral("texts"), texts);
    } else if (verb == QLatin1String("windows")) {
        QJsonArray windows;
        for (QWidget *window : QApplication::topLevelWidgets())
            if (window->isVisible() && !qobject_cast<QMenu *>(window))
                windows.append(QJsonObject{{QStringLiteral("name"), nameOf(window)},
                                           {QStringLiteral("title"), window->windowTitle()},
                                           {QStringLiteral("modal"), window->isModal()},
                                           {QStringLiteral("active"), window->isActiveWindow()},
                                           {QStringLiteral("main"), window == mainWindow()},
                                           {QStringLiteral("id"), QString::number(window->winId())},
                                           {QStringLiteral("text"), windowText(window)},
                                           {QStringLiteral("rect"), globalRect(window, window->rect())}});
        reply.insert(QStringLiteral("windows"), windows);
    } else if (verb == QLatin1String("popup")) {
        // The open menu (the innermost of a cascade).
        if (auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget()))
            reply = menuItems(menu);
    } else if (verb == QLatin1String("button")) {
        // A visible button with the text in the active window itself. A dialog is a child of the
        // window that opened it, and is visible to Qt before the window manager has put it on the
        // screen and made it active: its buttons count only from then, when a click reaches them.
        QWidget *active = QApplication::activeWindow();
        QAbstractButton *found = nullptr;
        if (active)
            for (QAbstractButton *button : active->findChildren<QAbstractButton *>())
                if (!found && button->window() == active && button->isVisible() && plainText(button->text()) == rest)
                    found = button;
        reply.insert(QStringLiteral("found"), found != nullptr);
        if (found)
            reply.insert(QStringLiteral("rect"), globalRect(found, found->rect()));
    } else if (verb == QLatin1String("toolbutton")) {
        // The main window's tool-bar button of a command id, where the user sees it.
        QToolButton *found = nullptr;
        if (QMainWindow *main = mainWindow())
            for (QToolButton *button : main->findChildren<QToolButton *>())
                if (!found && button->isVisible() &&
                    button->property("commandId").toUInt() == words.value(1).toUInt())
                    found = button;
        reply.insert(QStringLiteral("found"), found != nullptr);
        if (found) {
            reply.insert(QStringLiteral("rect"), globalRect(found, found->rect()));
            reply.insert(QStringLiteral("enabled"), found->isEnabled());
        }
    } else if (verb == QLatin1String("menubar")) {
        // The top menus' places, by their plain texts: of the main window's bar, or of the menu
        // bar of that name (a tool window's).
        QMenuBar *bar = nullptr;
        if (!rest.isEmpty())
            bar = qobject_cast<QMenuBar *>(widgetNamed(rest));
        else if (QMainWindow *main = mainWindow())
            bar = main->menuBar();
        QJsonObject menus;
        if (bar)
            for (QAction *action : bar->actions())
                menus.insert(plainText(action->text()), globalRect(bar, bar->actionGeometry(action)));
        reply.insert(QStringLiteral("menus"), menus);
        if (bar)
            reply.insert(QStringLiteral("rect"), globalRect(bar, bar->rect()));
    } else if (verb == QLatin1String("grabScreen")) {
        // The screen's pixels in a rectangle ("x y w h"), as the X server holds them (what the
        // display shows, not what the program means to paint), saved as grab.png beside the
        // answer.
        const QStringList numbers = rest.split(QLatin1Char(' '), Qt::SkipEmptyParts);
        QScreen *screen = QGuiApplication::primaryScreen();
        const QString path = m_folder + QStringLiteral("/grab.png");
        bool saved = false;
        if (numbers.size() == 4 && screen)
            saved = screen
                        ->grabWindow(0, numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(),
                                     numbers[3].toInt())
                        .save(path);
        reply.insert(QStringLiteral("file"), saved ? path : QString());
    } else {
        reply.insert(QStringLiteral("error"), QStringLiteral("unknown question: ") + question);
    }
    return QJsonDocument(reply).toJson(QJsonDocument::Compact);
}
