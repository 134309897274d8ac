/*
 * The folder tree widget. It shows FolderTreeModel's folders and turns clicks, menu commands and
 * drops into check-mark and list changes through FolderTreeChecks. It also performs folder
 * operations on disk (rename, trash, new folder, copy and move) and then asks the model to read
 * the affected folders again. ViewFilesTreeList hands each request straight to the list the view
 * was built on. Two pieces of state run through the signal handlers: m_ignoreSelChange keeps
 * current-item changes the tree makes itself from loading the list, and m_acting marks list
 * changes the tree makes itself, so the list's change notice does not re-mark the tree. Copy and
 * move run on a worker thread while a modal progress dialog and a local event loop keep the UI
 * responsive.
 */
#include "ViewTree.h"

#include "views/shared/EditorCommit.h"

#include "views/shared/DesktopFileManager.h"
#include "DestinationMenu.h"
#include "views/shared/FileOperationDialogs.h"
#include "FolderTransfer.h"
#include "FolderTreeModel.h"
#include "platform/files/FileNames.h"
#include "platform/threads/HandOff.h"
#include "platform/files/Shell.h"

#include <QContextMenuEvent>
#include "uikit/DesktopOpener.h"
#include <QDragMoveEvent>
#include <QEventLoop>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QProgressDialog>
#include <QTimer>
#include <QUrl>

#include <atomic>
#include <thread>

namespace {
// The view that instance() returns. The constructor sets it, and the destructor clears it only if
// it still points at that view.
CViewTree *g_pViewTree = nullptr;

// Counts the tree's own changes of the list for their duration.
class Acting {
public:
    // Each object increments the counter on construction and decrements it on destruction. The
    // counter therefore stays above zero while any handler holding one runs, including nested
    // handlers and early returns. Copying is deleted so that every increment has exactly one
    // matching decrement.
    explicit Acting(int &depth)
        : m_depth(depth)
    {
        ++m_depth;
    }
    ~Acting() { --m_depth; }
    Acting(const Acting &) = delete;
    Acting &operator=(const Acting &) = delete;

private:
    int &m_depth;
};
} // namespace

// These members add nothing of their own: each call passes unchanged to the list, and
// openedFolders maps to the list's listedFolders.
void ViewFilesTreeList::openFolders(const QStringList &folders, bool withSubfolders)
{
    m_list.openFolders(folders, withSubfolders);
}

bool ViewFilesTreeList::removeFolderFiles(const QString &folder, bool withSubfolders)
{
    return m_list.removeFolderFiles(folder, withSubfolders);
}

bool ViewFilesTreeList::clearList()
{
    return m_list.clearList();
}

QStringList ViewFilesTreeList::openedFolders() const
{
    return m_list.listedFolders();
}

bool ViewFilesTreeList::isFolderOpened(const QString &folder) const
{
    return m_list.isFolderOpened(folder);
}

void ViewFilesTreeList::folderMoved(const QString &from, const QString &to)
{
    m_list.folderMoved(from, to);
}

CViewTree::CViewTree(ListLink &list, QWidget *parent)
    : QTreeView(parent)
    , m_model(std::make_unique<FolderTreeModel>())
    , m_listSide(std::make_unique<ViewFilesTreeList>(list))
{
    // Registers this view both as the global instance and as the TreeLink instance; the destructor
    // undoes each one separately.
    g_pViewTree = this;
    TreeLink::setInstance(this);
    showProperties = [](const QString &folder) { DesktopFileManager::showFile(folder, true); };
    setObjectName(QStringLiteral("FolderTree"));
    m_model->setRoots(FolderTreeModel::defaultRoots());
    // A folder that leaves the tree may hold the current item, which the view then moves to a
    // neighbour: that move loads nothing into the list, and the neighbour, not listed, is left
    // neither current nor highlighted, so that a click on it lists it. Connected before the
    // view's own selection model (made by setModel), which still has the old current item here.
    connect(m_model.get(), &QAbstractItemModel::rowsAboutToBeRemoved, this,
            [this](const QModelIndex &parent, int first, int last) {
                // Saves the current ignore flag and sets it, so the view moving the current item
                // to a neighbour loads nothing into the list. rowsRemoved restores the saved
                // value.
                m_ignoreBeforeRemoval = std::exchange(m_ignoreSelChange, true);
                // Once set, this stays true until rowsRemoved reads and resets it.
                m_currentRemoved = m_currentRemoved || holdsCurrent(parent, first, last);
            });
    connect(m_model.get(), &QAbstractItemModel::rowsRemoved, this, [this] {
        // Clearing the selection model leaves the neighbour neither current nor selected, so a
        // later click on it is a real change of the current item.
        if (std::exchange(m_currentRemoved, false))
            selectionModel()->clear();
        m_ignoreSelChange = m_ignoreBeforeRemoval;
    });
    setModel(m_model.get());
    // The view is the parent, so it owns the checks object and deletes it with itself.
    m_checks = new FolderTreeChecks(*m_model, *m_listSide, this);
    setHeaderHidden(true);
    // Only the edit key, or the Rename command through edit(), opens the name editor; clicks never
    // do.
    setEditTriggers(QAbstractItemView::EditKeyPressed);
    setSelectionMode(QAbstractItemView::SingleSelection);
    setMouseTracking(true);
    viewport()->setAcceptDrops(true); // drops arrive at the viewport
    setDropIndicatorShown(true);
    setAutoScroll(true);
    setAutoScrollMargin(10);
    QPalette colours = palette();
    colours.setColor(QPalette::Base, QColor(242, 246, 245));
    setPalette(colours);

    // Every opening reads the folder's sub-folders again, after the view has opened it.
    connect(this, &QTreeView::expanded, this, [this](const QModelIndex &index) {
        // Records the open state before any read, because findItemByPath stops at items the model
        // believes are closed.
        m_model->setExpanded(index, true);
        // This is false while the model itself asks for the expansion. It has just read that item,
        // so the opening must not read it a second time.
        if (m_expandPopulates)
            m_model->readOnOpening(index);
    });
    connect(this, &QTreeView::collapsed, this,
            [this](const QModelIndex &index) { m_model->setExpanded(index, false); });
    connect(m_model.get(), &FolderTreeModel::foldersNotShown, this, [this](const QStringList &paths) {
        QStringList lines;
        for (const QString &path : paths) {
            // Each path becomes one line, which is logged on its own and then joined with the
            // others into a single pathProblems message.
            lines << platform::undecodableNameLine(QStringLiteral("show"), path);
            qWarning("%s", qPrintable(lines.last()));
        }
        emit pathProblems(lines.join(QLatin1Char('\n')));
    });
    // The model opens an item it has just read (a lookup on its way down, a new folder).
    connect(m_model.get(), &FolderTreeModel::expandRequested, this, [this](const QModelIndex &index) {
        // Both flags are saved and restored rather than reset, so a nested call leaves its
        // caller's values intact. This expansion neither loads the list nor triggers a second
        // read.
        const bool ignore = std::exchange(m_ignoreSelChange, true);
        const bool populates = std::exchange(m_expandPopulates, false);
        expand(index);
        m_expandPopulates = populates;
        m_ignoreSelChange = ignore;
    });
    // Repainting stays off during a marking pass, so the many check changes produce one repaint
    // when it finishes.
    connect(m_checks, &FolderTreeChecks::markingStarted, this, [this] { setUpdatesEnabled(false); });
    connect(m_checks, &FolderTreeChecks::markingFinished, this, [this](const QModelIndex &last) {
        setUpdatesEnabled(true);
        if (last.isValid()) {
            const bool ignore = std::exchange(m_ignoreSelChange, true);
            // The last marked item becomes current under the ignore flag, so moving to it loads
            // nothing into the list.
            setCurrentIndex(last);
            scrollTo(last);
            m_ignoreSelChange = ignore;
        }
    });
    // The marks follow the list's opened folders when others than the tree changed them (a
    // start location, a browse request, Remove All); a pass running meanwhile starts over.
    list.whenFoldersChange(this, [this] {
        // A change made by the tree's own handlers (m_acting above zero) already has its marks.
        // m_markPosted merges several notices into one pass, queued by a zero timer to run after
        // the current event.
        if (m_acting > 0 || m_markPosted)
            return;
        m_markPosted = true;
        QTimer::singleShot(0, this, [this] {
            m_markPosted = false;
            m_checks->MarkListedFolders();
        });
    });
}

// Walks up from the current item through its ancestors. The first item whose parent is the removed
// rows' parent decides the result. For example, with the current item three levels below row 4 of
// P, removing rows 3 to 6 of P gives true, and removing rows 1 to 2 gives false.
bool CViewTree::holdsCurrent(const QModelIndex &parent, int first, int last) const
{
    for (QModelIndex item = currentIndex(); item.isValid(); item = item.parent())
        if (item.parent() == parent)
            return item.row() >= first && item.row() <= last;
    return false;
}

// Each registration is cleared only if it still names this view, so a newer view stays registered.
CViewTree::~CViewTree()
{
    if (g_pViewTree == this)
        g_pViewTree = nullptr;
    if (TreeLink::instance() == this)
        TreeLink::setInstance(nullptr);
}

CViewTree *CViewTree::instance()
{
    return g_pViewTree;
}

// Only a drag whose drop path is the marker "$" and that is over a folder is taken. Ctrl or Alt
// makes it a copy; otherwise it is a move.
Qt::DropAction CViewTree::dropEffect(const QString &dropPath, bool isFolder, Qt::KeyboardModifiers modifiers)
{
    if (dropPath != QLatin1String("$") || !isFolder)
        return Qt::IgnoreAction;
    return modifiers & (Qt::ControlModifier | Qt::AltModifier) ? Qt::CopyAction : Qt::MoveAction;
}

// Orders the two items by their on-screen top, then steps down through open items only, using
// indexBelow. If the walk runs out before reaching the lower item, the result is empty rather than
// partial.
QModelIndexList CViewTree::visibleRange(const QModelIndex &from, const QModelIndex &to) const
{
    if (!from.isValid() || !to.isValid())
        return {};
    const bool fromFirst = visualRect(from).top() <= visualRect(to).top();
    const QModelIndex start = fromFirst ? from : to;
    const QModelIndex end = fromFirst ? to : from;
    QModelIndexList range;
    for (QModelIndex item = start; item.isValid(); item = indexBelow(item)) {
        range.append(item);
        if (item == end)
            return range;
    }
    return {};
}

// Returns true when the click was handled here and the view must not process the press. Select
// returns false, so the view's default press selects the item.
bool CViewTree::handleClick(const QModelIndex &item, bool onBox, Qt::KeyboardModifiers modifiers)
{
    if (!item.isValid())
        return false;
    const Acting acting(m_acting);
    const bool ctrl = modifiers & Qt::ControlModifier;
    switch (
        FolderTreeChecks::decideClick(modifiers & Qt::ShiftModifier, ctrl, onBox, m_model->isChecked(item))) {
    case FolderTreeChecks::ClickAction::CheckRange:
        // The clicked item's own state decides for the whole range. If it is unchecked, every item
        // from the current one to it is checked; otherwise all are unchecked.
        return m_checks->CheckRange(visibleRange(currentIndex(), item), !m_model->isChecked(item), ctrl);
    case FolderTreeChecks::ClickAction::Check:
        m_checks->CheckFolder(item, ctrl, currentIndex());
        return true;
    case FolderTreeChecks::ClickAction::Uncheck:
        m_checks->UncheckFolder(item, ctrl);
        return true;
    case FolderTreeChecks::ClickAction::Select:
        return false;
    }
    return false;
}

void CViewTree::mousePressEvent(QMouseEvent *event)
{
    // The folder menu acts on the folder under the pointer: a right click moves neither the
    // current folder nor the list's content to it.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    const QModelIndex item = indexAt(event->position().toPoint());
    // Builds the style option the way the view draws the item, with a check indicator, to get the
    // box's rectangle and tell whether the press landed on it.
    if (item.isValid() && event->button() == Qt::LeftButton) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        option.rect = visualRect(item);
        option.features |= QStyleOptionViewItem::HasCheckIndicator;
        const QRect box = style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, this);
        // Ctrl+click on a folder's name or box toggles it with its sub-folders.
        if (handleClick(item, box.contains(event->position().toPoint()), event->modifiers())) {
            event->accept();
            return;
        }
    }
    // Any press not handled above, including middle clicks and presses on empty space, gets the
    // view's default behaviour.
    QTreeView::mousePressEvent(event);
}

void CViewTree::mouseReleaseEvent(QMouseEvent *event)
{
    // The release of a right press is swallowed as well, matching the swallowed press.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseReleaseEvent(event);
}

void CViewTree::mouseDoubleClickEvent(QMouseEvent *event)
{
    // The view would take a second right press for a click of its own.
    if (event->button() == Qt::RightButton) {
        event->accept();
        return;
    }
    QTreeView::mouseDoubleClickEvent(event);
}

void CViewTree::mouseMoveEvent(QMouseEvent *event)
{
    // Sent on every pointer move over the tree, so the status line shows the tree's usage while
    // the pointer is here.
    emit statusText(tr("Select folder to display its content. Check folder to add its content to display. "
                       "Ctrl+Click to include subfolders. Shift+Click to select consecutive items. "
                       "Right-click for more options."));
    QTreeView::mouseMoveEvent(event);
}

void CViewTree::currentChanged(const QModelIndex &current, const QModelIndex &previous)
{
    // The base class runs first, so the view is up to date even when the change is ignored.
    QTreeView::currentChanged(current, previous);
    if (m_ignoreSelChange || !current.isValid())
        return;
    // Ctrl held at the moment the current item changes, whether by mouse or by key, lists the
    // folder together with its sub-folders.
    const bool withSubfolders = QGuiApplication::keyboardModifiers() & Qt::ControlModifier;
    const Acting acting(m_acting);
    if (!m_checks->SelectFolder(current, false, withSubfolders)) {
        // The user kept the list: so does the tree.
        const bool ignore = std::exchange(m_ignoreSelChange, true);
        // Going back to the previous item under the ignore flag keeps that restore from loading
        // anything.
        setCurrentIndex(previous);
        m_ignoreSelChange = ignore;
    }
}

QMenu *CViewTree::folderMenu(const QModelIndex &item, QWidget *parent)
{
    auto *menu = new QMenu(parent);
    // A persistent index follows row moves while the menu is open, and it becomes invalid if the
    // folder's item leaves, in which case runMenuCommand does nothing.
    const QPersistentModelIndex target(item);
    const auto add = [&](uint32_t id, const QString &text) {
        QAction *action = menu->addAction(text);
        action->setData(id);
        connect(action, &QAction::triggered, this, [this, id, target] { runMenuCommand(id, target); });
    };
    add(IdCheckFolder, tr("Check Folder"));
    add(IdCheckFolderSub, tr("Check Folder + Subfolders"));
    add(IdUncheckFolder, tr("Uncheck Folder"));
    add(IdUncheckFolderSub, tr("Uncheck  Folder + Subfolders"));
    add(IdUncheckAll, tr("Uncheck All"));
    menu->addSeparator();
    // The destinations bind menu ids; those of menus shown before are forgotten first.
    Presets::GetMenuPresetMap().ResetMenuIds();
    addDestinations(menu->addMenu(tr("Copy To")), target, true);
    addDestinations(menu->addMenu(tr("Move To")), target, false);
    menu->addSeparator();
    add(IdRename, tr("Rename"));
    add(IdDelete, tr("Delete..."));
    if (deleteEmptyPath)
        add(IdDeleteEmptyPath, tr("Delete Empty Path"));
    add(IdInsertNewFolder, tr("Insert New Folder"));
    menu->addSeparator();
    add(IdRefresh, tr("Refresh"));
    add(IdGoToFolder, tr("Go To Folder"));
    add(IdProperties, tr("Properties"));
    return menu;
}

void CViewTree::addDestinations(QMenu *menu, const QPersistentModelIndex &target, bool copy)
{
    // The browse entry comes first, then the recent folders, then the favourites. Each group is
    // preceded by a separator only when it has entries. Their ids reach the default branch of
    // runMenuCommand.
    const uint32_t browseId = copy ? IdCopyTo : IdMoveTo;
    QAction *browse = menu->addAction(copy ? tr("Copy To...") : tr("Move To..."));
    browse->setData(browseId);
    const auto run = [this, target](uint32_t id) { runMenuCommand(id, target); };
    connect(browse, &QAction::triggered, this, [run, browseId] { run(browseId); });
    Presets::MenuPresetMap &map = Presets::GetMenuPresetMap();
    const QList<Presets::PresetMenuItem> recent = recentDestinations
                                                      ? map.AppendRecentFoldersMenu(*recentDestinations, copy)
                                                      : QList<Presets::PresetMenuItem>();
    if (!recent.isEmpty()) {
        menu->addSeparator();
        DestinationMenu::addItems(menu, recent, map, run);
    }
    const QList<Presets::PresetMenuItem> favorites =
        favoriteFolders ? map.AppendFavoritesMenu(favoriteFolders(), copy) : QList<Presets::PresetMenuItem>();
    if (!favorites.isEmpty()) {
        menu->addSeparator();
        DestinationMenu::addItems(menu, favorites, map, run);
    }
}

void CViewTree::runMenuCommand(uint32_t id, const QModelIndex &item)
{
    if (!item.isValid())
        return;
    const Acting acting(m_acting);
    // The path is taken again: the menu let other events run.
    const QString path = m_model->pathOf(item);
    // Checked when the command runs, because the folder may have been removed while the menu was
    // open.
    const bool isFolder = QFileInfo(path).isDir();
    switch (id) {
    case IdCheckFolder:
    case IdCheckFolderSub:
        m_checks->CheckFolder(item, id == IdCheckFolderSub, currentIndex());
        break;
    case IdUncheckFolder:
    case IdUncheckFolderSub:
        m_checks->UncheckFolder(item, id == IdUncheckFolderSub);
        break;
    case IdUncheckAll:
        m_checks->UncheckAll();
        break;
    case IdRename:
        if (isFolder)
            edit(item);
        break;
    case IdDelete:
        if (isFolder &&
            QMessageBox::question(this, tr("Delete Folder"), tr("Move \"%1\" to the trash?").arg(path)) ==
                QMessageBox::Yes) {
            const platform::ShellResult result = platform::moveToTrash(path);
            if (!result.ok())
                QMessageBox::warning(this, tr("Delete Folder"), result.message);
            else
                m_model->populateChildren(item.parent());
        }
        break;
    case IdInsertNewFolder:
        if (isFolder)
            m_model->insertNewFolder(item);
        break;
    case IdRefresh:
        m_checks->RefreshItem(item);
        break;
    case IdGoToFolder:
        DesktopOpener::open(QUrl::fromLocalFile(path));
        break;
    case IdDeleteEmptyPath:
        if (isFolder && deleteEmptyPath) {
            deleteEmptyPath(path);
            // The parent is read again because the callback may have removed this folder.
            m_model->populateChildren(item.parent());
        }
        break;
    case IdProperties:
        if (isFolder)
            showProperties(path);
        break;
    case IdCopyTo:
    case IdMoveTo:
        if (isFolder)
            transferFolder(id == IdMoveTo ? FileOperations::Operation::Move : FileOperations::Operation::Copy,
                           item);
        break;
    default:
        // A recent or favourite folder: its bookmark says where, and whether it moves.
        if (isFolder && Presets::GetMenuPresetMap().IsPresetMenuId(id)) {
            const Presets::PPtr bookmark = Presets::GetMenuPresetMap().LookupMenuPreset(id);
            const Presets::Preset::Fields f = bookmark ? bookmark->snapshot() : Presets::Preset::Fields();
            // An empty path would fall back to the picker, which the user did not choose.
            if (!f.expression.isEmpty())
                transferFolder(f.type == Presets::TypeMoveTo ? FileOperations::Operation::Move
                                                             : FileOperations::Operation::Copy,
                               item, f.expression);
        }
        break;
    }
}

void CViewTree::transferFolder(FileOperations::Operation operation, const QModelIndex &item,
                               const QString &destination)
{
    // Uses the prompts supplied by the caller. Otherwise a dialog set of its own is made on first
    // use and kept for later transfers.
    if (!filePrompts && !m_ownPrompts)
        m_ownPrompts = std::make_unique<FileOperationDialogs>(this, QStringLiteral("Please select Path:"));
    FileOperations::Prompts &prompts = filePrompts ? *filePrompts : *m_ownPrompts;
    const std::optional<FolderTransfer::Plan> plan =
        destination.isEmpty()
            ? FolderTransfer::plan(operation, m_model->pathOf(item), prompts)
            : FolderTransfer::planTo(operation, m_model->pathOf(item), destination, prompts);
    if (!plan)
        return;
    FolderTransfer::Outcome outcome;
    {
        const bool move = operation == FileOperations::Operation::Move;
        // A range of 0 to 0 shows a busy indicator, and it appears only once the transfer has run
        // for 500 ms. With auto close and auto reset off, the dialog stays until this block ends.
        QProgressDialog progress(move ? tr("Moving folder...") : tr("Copying folder..."), tr("Cancel"), 0, 0,
                                 this);
        progress.setWindowModality(Qt::WindowModal);
        progress.setMinimumDuration(500);
        progress.setAutoClose(false);
        progress.setAutoReset(false);
        // Written by the worker thread with the running file count and read by the timer on the UI
        // thread.
        std::atomic<int> copied{0};
        QEventLoop loop;
        // The worker runs the transfer, then queues the loop's quit to the UI thread, so loop.exec
        // returns only after the transfer has ended.
        std::jthread worker([&](std::stop_token stop) {
            outcome = FolderTransfer::run(*plan, stop, [&copied](int count) { copied = count; });
            QMetaObject::invokeMethod(&loop, platform::handOff([&loop] { loop.quit(); }), Qt::QueuedConnection);
        });
        QTimer tick;
        tick.setInterval(50);
        // Every 50 ms, updates the file count in the label and turns a press on Cancel into a stop
        // request, which the transfer reads from its stop token.
        connect(&tick, &QTimer::timeout, &progress, [&] {
            progress.setLabelText((move ? tr("Moving folder... %1 files") : tr("Copying folder... %1 files"))
                                      .arg(copied.load()));
            if (progress.wasCanceled())
                worker.request_stop();
        });
        tick.start();
        loop.exec();
        // The worker must be joined before outcome is read, because the worker writes it.
        worker.join();
    }
    QStringList failures = outcome.failures;
    // In both cases the folder now lives at the target, so the list and then the tree follow it to
    // the new path.
    if (outcome.renamed || outcome.sourceToGo) {
        // The listed files follow before the source goes, so that its removal takes no row.
        m_listSide->folderMoved(plan->source, plan->target);
        m_model->folderRenamed(plan->source, plan->target);
        QString why;
        if (outcome.sourceToGo && !FolderTransfer::removeSource(*plan, &why))
            failures << why;
    }
    // A single report covers every failure, including a failed source removal. With no failures
    // and no cancellation, the target's parent folder joins the recent destinations.
    if (!failures.isEmpty())
        prompts.reportFailures(operation, 1, failures);
    else if (recentDestinations && !outcome.cancelled)
        EditorCommit::AddToRecentList(*recentDestinations, QFileInfo(plan->target).path());
    // Both parent folders are read again, so the new folder appears and a moved source disappears.
    RefreshPath(QFileInfo(plan->target).path());
    RefreshPath(QFileInfo(plan->source).path());
}

void CViewTree::contextMenuEvent(QContextMenuEvent *event)
{
    const QModelIndex item = indexAt(event->pos());
    // No menu is shown for empty space or for an item whose folder no longer exists.
    if (!item.isValid() || !QFileInfo(m_model->pathOf(item)).isDir())
        return;
    QMenu *menu = folderMenu(item, this);
    // The callback is told the menu is open and then closed, around the blocking exec.
    if (menuActsOnSelection)
        menuActsOnSelection(false);
    menu->exec(event->globalPos());
    if (menuActsOnSelection)
        menuActsOnSelection(true);
    menu->deleteLater();
}

void CViewTree::RefreshPath(const QString &path)
{
    // Looks for the path's own item, passing only through open items. If it is reached, it is
    // refreshed through the checks.
    const QModelIndex item =
        m_model->findItemByPath(path, FolderTreeModel::FindNoCollapsed | FolderTreeModel::FindRefresh);
    // Otherwise the deepest open item on the way is read again. For example, for /a/b/new with
    // /a/b open, /a/b is re-read and the new folder shows. A closed item found on the way fails
    // the isExpanded test, and nothing is read.
    if (item.isValid())
        m_checks->RefreshItem(item);
    else if (const QModelIndex parentItem = m_model->findItemByPath(path, FolderTreeModel::FindNoCollapsed |
                                                                              FolderTreeModel::FindRefresh |
                                                                              FolderTreeModel::FindDeepest);
             parentItem.isValid() && m_model->isExpanded(parentItem))
        m_model->populateChildren(parentItem);
}

void CViewTree::OnFolderRenamed(const QString &from, const QString &to)
{
    m_model->folderRenamed(from, to);
}

void CViewTree::dragEnterEvent(QDragEnterEvent *event)
{
    // Only a drag carrying the "$" drop path is let in; later moves decide per item.
    if (m_DropPath == QLatin1String("$"))
        event->acceptProposedAction();
    else
        event->ignore();
}

void CViewTree::dragMoveEvent(QDragMoveEvent *event)
{
    const QModelIndex item = indexAt(event->position().toPoint());
    const Qt::DropAction effect = dropEffect(
        m_DropPath, item.isValid() && QFileInfo(m_model->pathOf(item)).isDir(), event->modifiers());
    // The base class runs first for auto-scroll and the drop indicator. The action it set is then
    // replaced by this tree's own decision.
    QTreeView::dragMoveEvent(event);
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}

Qt::DropAction CViewTree::acceptDrop(const QPoint &pos, Qt::KeyboardModifiers modifiers)
{
    const QModelIndex item = indexAt(pos);
    const QString folder = item.isValid() ? m_model->pathOf(item) : QString();
    const Qt::DropAction effect = dropEffect(m_DropPath, QFileInfo(folder).isDir(), modifiers);
    // A taken drop replaces the marker with the folder under the pointer, as the destination for
    // whoever carries out the drop.
    if (effect != Qt::IgnoreAction)
        m_DropPath = folder;
    return effect;
}

void CViewTree::dropEvent(QDropEvent *event)
{
    // The drop is accepted or refused by the same rule as the drag moves, using the folder under
    // the drop point.
    const Qt::DropAction effect = acceptDrop(event->position().toPoint(), event->modifiers());
    if (effect == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(effect);
    event->accept();
}
