/*
 * CViewFiles is the file-list table view, and it mostly forwards to parts it owns. The model and
 * column layout hold rows and columns, the filler opens folders and adds files, and the removal
 * object drops files after asking questions. OpenedFolders records what was opened, from which the
 * window title is rebuilt. Data flows from the filler into the model, and opened-folder changes
 * end in openedFoldersChanged and titleChanged. One instance is registered globally at the end of
 * construction and unregistered first in the destructor.
 */
#include "ViewFiles.h"

#include "ColumnLayout.h"
#include "FileListChanges.h"
#include "FileListDelegate.h"
#include "FileListHeader.h"
#include "FileListModel.h"
#include "FileListPreview.h"
#include "FileListSelection.h"
#include "FileListServices.h"
#include "FolderScan.h"
#include "OpenedFolders.h"
#include "PlaylistReader.h"
#include "RemovalQuestions.h"
#include "actions/QueueThread.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/StringIds.h"
#include "media/StringTable.h"
#include "media/WebLookups.h"
#include "platform/threads/HandOff.h"
#include "settings/CommandIds.h"
#include "views/shared/CellStyle.h"
#include "views/shared/ListPaths.h"
#include "views/shared/StateIcons.h"
#include "views/shared/TreeLink.h"
#include "views/shared/WaitCursor.h"

#include <QDrag>
#include <QFileDialog>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QScrollBar>
#include <QThread>
#include <QUrl>

namespace {

// Set at the end of the constructor; the destructor clears it only if it still points at the
// object being destroyed.
CViewFiles *g_viewFiles = nullptr; // UI thread only

// Binds the setting to the settings root before reading it, so the returned pointer is the bound
// value the layout will work on.
Settings::WordArray *bound(Settings::Setting<Settings::WordArray> &setting, const Settings::RootPtr &root)
{
    setting.Bind(root);
    return setting.value();
}


} // namespace

CViewFiles::CViewFiles(const Settings::RootPtr &settings, QWidget *parent, Wiring wiring)
    : QTableView(parent)
    , m_gesture(std::move(wiring.clock))
{
    // The layout is created and loaded first because the model below is built on it.
    m_layout =
        std::make_unique<ColumnLayout>(bound(m_columnFields, settings), bound(m_columnWidths, settings));
    m_layout->load();
    m_hooks.chooseCloneMode = [this](const QPoint &global) { return cloneModeMenu(global); };
    m_model = std::make_unique<FileListModel>(*m_layout);
    m_opened = std::make_unique<OpenedFolders>();
    m_messageBoxes = std::make_unique<MessageBoxQuestions>(this);
    // Questions passed in through the wiring take precedence; otherwise the list's own message
    // boxes ask.
    m_removal = std::make_unique<FileListRemoval>(*m_model, &CQueueThread::instance(),
                                                  wiring.questions ? wiring.questions : m_messageBoxes.get());

    m_header = new FileListHeader(this);
    setHorizontalHeader(m_header);
    // setModel must come before the selection helper is built, since selectionModel() is created
    // by it.
    setModel(m_model.get());
    m_delegate = new FileListDelegate(*m_model, this);
    setItemDelegate(m_delegate);
    m_selection = new FileListSelection(*m_model, *selectionModel(), this);
    // A reorder carries the selection by files. A drag selection of the table's own keeps apart
    // what the drag adds to the rest, which only Qt's own carrying keeps.
    connect(m_model.get(), &FileListModel::rowsAboutToBeReordered, this, [this] {
        if (state() != QAbstractItemView::DragSelectingState)
            m_selection->holdForReorder();
    });
    connect(m_model.get(), &FileListModel::rowsReordered, m_selection, &FileListSelection::restoreAfterReorder);
    // The filler writes both into the model and into the opened-folders record, so both must exist
    // here.
    m_filler = new FileListFiller(*m_model, *m_opened, this);
    m_filler->setQueue(&CQueueThread::instance());
    // New files have their tags read by the scan's own readers: the faster of the two ways.
    m_filler->setTagReading(FileListFiller::TagReading::ScanThread);

    setObjectName(QStringLiteral("FileList"));
    setSelectionBehavior(QAbstractItemView::SelectRows);
    setSelectionMode(QAbstractItemView::ExtendedSelection);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    setWordWrap(false);
    setCornerButtonEnabled(false);
    setShowGrid(true);
    setTabKeyNavigation(false);
    setDragEnabled(true);
    setDragDropMode(QAbstractItemView::DragDrop);
    setDropIndicatorShown(false); // the list draws its own insertion line
    setMouseTracking(true);
    verticalHeader()->hide();
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    // Icons are 15 pixels high and sit one pixel below the row's top.
    verticalHeader()->setDefaultSectionSize(std::max(StateIcons::kHeight + 2, fontMetrics().height() + 3));
    QPalette colours = palette();
    // Base and alternate base get the same colour, so alternating rows look identical.
    const QColor background(242, 246, 245);
    colours.setColor(QPalette::Base, background);
    colours.setColor(QPalette::AlternateBase, background);
    setPalette(colours);
    // Widths are applied after the model is set, because applyColumnWidths stops at the header's
    // section count.
    applyColumnWidths();

    connect(m_header, &QHeaderView::sectionClicked, this, &CViewFiles::SortByColumn);
    connect(m_model.get(), &FileListModel::countChanged, this, &CViewFiles::fileCountChanged);
    connect(m_filler, &FileListFiller::statusText, this, &CViewFiles::statusText);
    connect(m_filler, &FileListFiller::listingProblems, this, &CViewFiles::listingProblems);
    m_changes = new FileListChanges(*this);
    connect(m_changes, &FileListChanges::statusText, this, &CViewFiles::statusText);
    connect(m_changes, &FileListChanges::pathProblems, this, &CViewFiles::listingProblems);
    connect(m_filler, &FileListFiller::openedFoldersChanged, this, &CViewFiles::openedFoldersChanged);
    // A finished scan rebuilds the title from the opened folders with no extra text.
    connect(m_filler, &FileListFiller::scanFinished, this, [this] { UpdateTitle(QString()); });
    // Folder scans hand the list their files in the scan's own batches.
    const FolderScan::Options scanBatching;
    // A default-constructed FolderScan::Options supplies the batch size and the number of batches
    // in flight.
    m_filler->setBatching(scanBatching.batchSize, scanBatching.batchesInFlight);
    setDropPart(kDropPart);

    m_holdTimer.setSingleShot(true);
    connect(&m_holdTimer, &QTimer::timeout, this, &CViewFiles::onHoldTimer);
    m_markerTimer.setSingleShot(true);
    // Fires once after the delay and opens the marker menu for the row stored in m_markerRow.
    connect(&m_markerTimer, &QTimer::timeout, this, [this] { ShowMarkerMenu(m_markerRow, true); });
    // Not single-shot: it keeps firing while running, and each tick scrolls.
    connect(&m_autoScrollTimer, &QTimer::timeout, this, [this] { AutoScroll(-1); });
    // A right click on the header customises the columns.
    m_header->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(m_header, &QWidget::customContextMenuRequested, this, [this] {
        // Queued so the command runs after the context-menu signal has returned.
        QMetaObject::invokeMethod(
            this,
            [this] {
                if (m_hooks.command)
                    m_hooks.command(Cmd::CustomizeColumns);
            },
            Qt::QueuedConnection);
    });
    // The in-place editor follows its cell when the list scrolls.
    connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, &CViewFiles::placeCellEditor);
    connect(verticalScrollBar(), &QScrollBar::valueChanged, this, &CViewFiles::placeCellEditor);

    // Files the services layer reports go through the removal object's drop.
    FileListServices::instance().attach(m_model.get(), [this](CMediaFile *file) { m_removal->drop(file); });
    m_changePreview = std::make_unique<FileListPreview>(*this);
    // Registered last, once every part the globals may reach is built.
    g_viewFiles = this;
    ListLink::setInstance(this);
}

CViewFiles::~CViewFiles()
{
    // Unregisters first, so nothing found through the globals reaches a half-destroyed list.
    if (g_viewFiles == this)
        g_viewFiles = nullptr;
    if (ListLink::instance() == this)
        ListLink::setInstance(nullptr);
    m_changePreview.reset();
    abandonDrop();
    FileListServices::instance().detachList(m_model.get());
    // The editor no longer hears of the rows that go now; the list lets go of its files.
    delete m_selection;
    m_selection = nullptr;
    // The scan is stopped before the rows are taken, so no new files arrive while the list
    // empties.
    m_filler->abortScan();
    // The window around the list is going too: the rows leave without telling anyone (a count
    // change would reach status panes that may already be gone).
    m_model->blockSignals(true);
    blockSignals(true);
    // Builds the indices 0 to n-1, so every row is taken in one call.
    std::vector<int> rows(size_t(m_model->rowCount()));
    for (size_t i = 0; i < rows.size(); ++i)
        rows[i] = int(i);
    // Each taken file loses the list's holder bit, which is what kept it alive while listed.
    for (CMediaFile *file : m_model->takeRows(std::move(rows)))
        file->RemoveHolder(CMediaFile::HolderList);
}

CChangePreview &CViewFiles::changePreview() const
{
    // Valid from the end of construction until the destructor resets m_changePreview.
    return m_changePreview->preview();
}

CViewFiles *CViewFiles::instance()
{
    return g_viewFiles;
}

int CViewFiles::listedCount() const
{
    return m_model->count();
}

bool CViewFiles::removeFolderFiles(const QString &folder, bool withSubfolders)
{
    // Removes with questions and without forgetting the files.
    return RemoveFolderFiles(folder, withSubfolders ? Depth::WithSubfolders : Depth::Folder,
                             FileListRemoval::Ask::Yes, FileListRemoval::Forget::No);
}

QMetaObject::Connection CViewFiles::whenFoldersChange(QObject *context, std::function<void()> changed)
{
    // Because a context is given, Qt drops the connection once that context is destroyed.
    return connect(this, &CViewFiles::openedFoldersChanged, context, std::move(changed));
}

void CViewFiles::setQueue(CQueueThread *queue)
{
    m_removal->setQueue(queue);
    m_filler->setQueue(queue);
}

bool CViewFiles::runsOn(const CQueueThread *queue) const
{
    // True only when the removal and the filler both use the given queue.
    return m_removal->queue() == queue && m_filler->queue() == queue;
}

// --- columns

int CViewFiles::ColumnOfField(int field) const
{
    return m_layout->ColumnOfField(field);
}

uint8_t CViewFiles::FieldOfColumn(int column) const
{
    return m_layout->FieldOfColumn(column);
}

void CViewFiles::ResetColumnsToDefault()
{
    m_layout->ResetColumnsToDefault();
}

void CViewFiles::RebuildColumns()
{
    // Updates stay off during the rebuild, so the intermediate states are never painted.
    setUpdatesEnabled(false);
    m_layout->load();
    m_model->columnsChanged();
    applyColumnWidths();
    // The rows' selection is put back once the columns are rebuilt.
    m_selection->reselectRows();
    setUpdatesEnabled(true);
}

void CViewFiles::applyColumnWidths()
{
    // Applies widths up to the smaller of the layout's column count and the header's section
    // count, then fixes the state column.
    const auto &columns = m_layout->columns();
    for (int i = 0; i < int(columns.size()) && i < m_header->count(); ++i)
        m_header->resizeSection(i, columns[size_t(i)].width);
    m_header->fixStateColumn();
}

void CViewFiles::SaveColumnLayout()
{
    const int n = m_header->count();
    // Both vectors are indexed by logical section: each entry holds that section's width and its
    // visual position.
    std::vector<int> widths(static_cast<size_t>(n)), visual(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        widths[size_t(i)] = m_header->sectionSize(i);
        visual[size_t(i)] = m_header->visualIndex(i);
    }
    m_layout->SaveColumnLayout(widths, visual);
}

bool CViewFiles::ToggleColumn(int field)
{
    // Saves first, so widths and moves made in the header since the last save survive the rebuild.
    SaveColumnLayout();
    const bool added = m_layout->ToggleColumn(field);
    RebuildColumns();
    if (added)
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + 9999);
    return added;
}

// --- sorting

void CViewFiles::SortByColumn(int column)
{
    // A click sorts ascending unless the same column was just sorted ascending. For example,
    // column 3 gives ascending, a second click on 3 gives descending, a third gives ascending
    // again, and column 5 gives ascending.
    const bool ascending = column != m_lastSortColumn || !m_sortAscending;
    m_lastSortColumn = column;
    m_sortAscending = ascending;
    m_sortAttribute = FieldOfColumn(column);
    // A long list is ordered on a worker: the window answers meanwhile, under a busy pointer
    // until the new order shows.
    if (!m_model->isSorting())
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_model->sortByFieldSoon(SortAttribute(), ascending, [this] {
        if (!m_model->isSorting())
            QGuiApplication::restoreOverrideCursor();
    });
}

// --- rows

void CViewFiles::InvalidateCell(int row, int column)
{
    viewport()->update(visualRect(m_model->index(row, column)));
}

void CViewFiles::InvalidateFieldColumn(int field, bool selectedOnly)
{
    // Only rows in view are repainted. The column is -1 when the field is not shown, and the top
    // row is -1 when the list is empty.
    const int column = ColumnOfField(field);
    const int top = rowAt(0);
    if (column < 0 || top < 0)
        return;
    // rowAt gives -1 when the rows end above the viewport's bottom; the last row is then the
    // bottom one.
    int bottom = rowAt(viewport()->height() - 1);
    if (bottom < 0)
        bottom = m_model->rowCount() - 1;
    for (int row = top; row <= bottom; ++row)
        if (!selectedOnly || selectionModel()->isSelected(m_model->index(row, 0)))
            InvalidateCell(row, column);
}

CMediaFile *CViewFiles::GetItemFile(int row) const
{
    return m_model->fileAt(row);
}

int CViewFiles::FindRowOfPath(const QString &path) const
{
    // Looks the path up in the global file map, then finds the file's row in this model; -1 when
    // the path is unmapped or the file is not listed.
    const CMediaFile *file = CMediaFileMap::instance().Find(path);
    return file ? m_model->rowOf(file) : -1;
}

void CViewFiles::startDrag(Qt::DropActions)
{
    // The drag always starts from the current row, whatever actions Qt offers.
    DragFilesOut(currentIndex().row());
}

void CViewFiles::FinishFileDrag(Qt::DropAction action)
{
    TreeLink *tree = TreeLink::instance();
    if (!tree)
        return;
    // The tree hands over the folder the drag ended on. A "$" path, a path that is not an existing
    // folder, and an ignored drop all emit nothing.
    const QString folder = tree->takeDropPath();
    if (folder == QLatin1String("$") || !QFileInfo(folder).isDir() || action == Qt::IgnoreAction)
        return;
    // The flag tells whether the drop was a copy.
    emit filesDroppedOnFolder(folder, action == Qt::CopyAction);
}

void CViewFiles::dataChanged(const QModelIndex &topLeft, const QModelIndex &bottomRight,
                             const QList<int> &roles)
{
    // A changed file redraws only what shows of its row, never the whole list.
    if (state() == QAbstractItemView::EditingState) {
        // While a cell editor is open, the base class handles the change so the editor is updated
        // too.
        QTableView::dataChanged(topLeft, bottomRight, roles);
        return;
    }
    const int top = rowAt(0);
    if (top < 0)
        return;
    int bottom = rowAt(viewport()->height() - 1);
    if (bottom < 0)
        bottom = m_model->rowCount() - 1;
    // Clamps the changed rows to those in view. For example, rows 5 to 50 changed with rows 10 to
    // 30 showing repaints one full-width band from row 10 to row 30; a range entirely out of view
    // repaints nothing.
    const int first = std::max(topLeft.row(), top);
    const int last = std::min(bottomRight.row(), bottom);
    if (first > last)
        return;
    const QRect rows = visualRect(m_model->index(first, 0)).united(visualRect(m_model->index(last, 0)));
    viewport()->update(QRect(0, rows.top(), viewport()->width(), rows.height()));
}

// --- filling

bool CViewFiles::OpenFolder(const QString &location, bool recursive)
{
    // Splits the location on "|" and drops empty parts: "a||b" opens a and b.
    return m_filler->OpenFolders(location.split(QLatin1Char('|'), Qt::SkipEmptyParts), recursive);
}

bool CViewFiles::OpenFolders(const QStringList &folders, bool recursive)
{
    return m_filler->OpenFolders(folders, recursive);
}

CMediaFile *CViewFiles::AddFile(const QString &path, int position, FileListFiller::AddMode mode)
{
    return m_filler->AddFile(path, position, mode);
}

QStringList CViewFiles::addFilesFilters()
{
    // "All Files (*)" always comes first. Without a registered reader it is the only filter.
    return QStringList{QStringLiteral("All Files (*)")} + PlaylistReader::fileDialogFilters();
}

QStringList CViewFiles::importPlaylistFilters()
{
    return PlaylistReader::fileDialogFilters();
}

void CViewFiles::AddFilesDialog()
{
    // The dialog starts in the first opened folder, or with an empty path when none is open.
    const QString start = m_opened->count() > 0 ? m_opened->list().first() : QString();
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Add Media Files"), start,
                                                            addFilesFilters().join(QStringLiteral(";;")));
    if (!paths.isEmpty())
        AddChosenPaths(paths);
}

void CViewFiles::ImportPlaylist()
{
    const QStringList filters = importPlaylistFilters();
    // An empty filter list means no reader is registered, so the dialog is not shown.
    if (filters.isEmpty()) {
        qWarning("playlists cannot be read yet: Import Playlists offers nothing");
        return;
    }
    const QString start = m_opened->count() > 0 ? m_opened->list().first() : QString();
    const QStringList paths = QFileDialog::getOpenFileNames(this, QStringLiteral("Import Playlists"), start,
                                                            filters.join(QStringLiteral(";;")));
    if (!paths.isEmpty())
        ImportPlaylists(paths);
}

void CViewFiles::AddChosenPaths(const QStringList &paths)
{
    // The wait cursor lasts for the scope. The status text brackets the whole loop.
    WaitCursor wait;
    emit statusText(Strings::text(StringId::SearchingForMedia));
    for (const QString &path : paths) {
        // Playlists are recognised by extension and read through the reader. Other paths are added
        // only when FolderScan accepts them; the rest are skipped silently.
        if (PlaylistReader::isPlaylistFile(path)) {
            if (PlaylistReader *reader = PlaylistReader::instance())
                reader->openPlaylistIntoList(path);
            else
                qWarning("cannot read the playlist %s: playlists cannot be read yet", qPrintable(path));
        } else if (FolderScan::isListableFile(path)) {
            m_filler->AddFile(path);
        }
    }
    emit statusText(Strings::text(StringId::SearchDone));
}

void CViewFiles::ImportPlaylists(const QStringList &paths)
{
    WaitCursor wait;
    emit statusText(Strings::text(StringId::SearchingForMedia));
    PlaylistReader *reader = PlaylistReader::instance();
    // Every path is treated as a playlist here, whatever its extension; each failure is only
    // logged.
    for (const QString &path : paths) {
        if (!reader)
            qWarning("cannot read the playlist %s: playlists cannot be read yet", qPrintable(path));
        else if (!reader->openPlaylistIntoList(path))
            qWarning("cannot read the playlist %s", qPrintable(path));
    }
    emit statusText(Strings::text(StringId::SearchDone));
}

QString CViewFiles::GetOpenedPaths(const QString &focus, bool useFirstName) const
{
    return m_opened->openedPaths(focus, useFirstName);
}

void CViewFiles::UpdateTitle(const QString &text)
{
    // Example: with one folder "/m/jazz" the title is the product name, " - " and "/m/jazz". With
    // three folders the text is "[3 Folders]". With none, the given text is used, and an empty
    // text leaves the product name alone.
    emit titleChanged(OpenedFolders::windowTitle(m_opened->titleText(text)));
}

bool CViewFiles::IsFolderOpened(const QString &folder) const
{
    return m_opened->contains(folder);
}

bool CViewFiles::IsFolderOpenedWithSubfolders(const QString &folder) const
{
    return m_opened->containsWithSubfolders(folder);
}

void CViewFiles::ForgetOpenedFolder(const QString &folder)
{
    // Removes the folder and everything inside it. The signal and the title update fire only when
    // an entry actually went.
    if (m_opened->removeUnder(folder, true) > 0) {
        emit openedFoldersChanged();
        UpdateTitle(QString());
    }
}

void CViewFiles::OnFolderRenamed(const QString &fromIn, const QString &toIn)
{
    // Trailing slashes are stripped so the prefix matching and replacement line up: "/a/" and "/a"
    // rename the same entries. The file map is updated before the opened folders.
    const QString from = WithoutTrailingSlashes(fromIn);
    const QString to = WithoutTrailingSlashes(toIn);
    CMediaFileMap::instance().OnFolderRenamed(from, to);
    if (m_opened->rename(from, to) > 0) {
        emit openedFoldersChanged();
        UpdateTitle(QString());
    }
}

const QStringList &CViewFiles::openedFolders() const
{
    return m_opened->list();
}

bool CViewFiles::browseFolder(const QString &folder, Depth depth, ListMode mode)
{
    // In clear mode a declined or failed clear stops the call, and nothing is opened.
    if (mode == ListMode::Clear && !ClearList())
        return false;
    return OpenFolders({folder}, depth == Depth::WithSubfolders);
}

bool CViewFiles::browseLocation(const QString &location, ListMode mode)
{
    if (mode == ListMode::Clear && !ClearList())
        return false;
    // Only the folders of the parsed location are opened, without sub-folders; its focus part is
    // not used here.
    return OpenFolders(ListLocation::parse(location).folders, false);
}

void CViewFiles::whenListed(std::function<void()> then)
{
    // With no scan running, the callback runs at once, before this returns.
    if (!m_filler->isScanning()) {
        then();
        return;
    }
    // Queued: the end of a scan is signalled inside OpenFolders, whose caller still has to
    // finish (a close asked for during the scan, its title) before anything else is listed.
    connect(
        m_filler, &FileListFiller::scanFinished, this, [then = std::move(then)] { then(); },
        Qt::ConnectionType(Qt::QueuedConnection | Qt::SingleShotConnection));
}

// --- selection

int CViewFiles::selectedRowCount() const
{
    // m_selection is null during destruction, so this count reads 0 then.
    return m_selection ? m_selection->selectedRowCount() : 0;
}

void CViewFiles::SelectOnly(int row)
{
    m_selection->SelectOnly(row);
    // SelectOnly gets any row; scrolling happens only for a row inside the model.
    if (row >= 0 && row < m_model->rowCount())
        scrollTo(m_model->index(row, 0), QAbstractItemView::EnsureVisible);
}

void CViewFiles::SelectAll(bool invert)
{
    m_selection->SelectAll(invert);
}

void CViewFiles::SelectSameValue(int field, const QString &value, int mode)
{
    m_selection->SelectSameValue(field, value, mode);
}

std::vector<CMediaFile *> CViewFiles::selectedFiles() const
{
    return m_selection->selectedFiles();
}

// --- removal

bool CViewFiles::ClearList(FileListRemoval::Ask ask)
{
    // Collects every row's file. A refused removal, for example a Cancel answer, returns false
    // before any opened-folder state is touched.
    std::vector<CMediaFile *> files(size_t(m_model->rowCount()));
    for (size_t i = 0; i < files.size(); ++i)
        files[i] = m_model->fileAt(int(i));
    if (!m_removal->remove(files, ask, FileListRemoval::Forget::No))
        return false;
    abandonDrop();
    m_opened->clear();
    m_filler->clearCdRoot();
    emit openedFoldersChanged();
    UpdateTitle(QString());
    emit listCleared();
    if (WebFinder::Finders *finders = WebFinder::finders())
        finders->forgetPictureSearches();
    // Purged last, after the list and the picture searches have let go of their files.
    CMediaFileMap::instance().PurgeUnused();
    return true;
}

void CViewFiles::RemoveSelectedFiles()
{
    m_removal->remove(m_selection->selectedFiles(), FileListRemoval::Ask::Yes, FileListRemoval::Forget::No);
}

bool CViewFiles::RemoveFolderFiles(const QString &folder, Depth depth, FileListRemoval::Ask ask,
                                   FileListRemoval::Forget forget)
{
    const bool inside = depth == Depth::WithSubfolders;
    std::vector<CMediaFile *> files;
    for (int row = 0; row < m_model->rowCount(); ++row) {
        CMediaFile *file = m_model->fileAt(row);
        // Files are matched by their location field; with sub-folders, deeper locations match too.
        if (IsSameOrSubPath(file->GetField(FieldLocation), folder, inside))
            files.push_back(file);
    }
    if (!m_removal->remove(files, ask, forget))
        return false;
    // The opened-folder record changes only after the removal succeeded.
    if (m_opened->removeUnder(folder, inside) > 0)
        emit openedFoldersChanged();
    // A CD root inside the folder is dropped, whatever the depth asked for.
    if (!m_filler->cdRoot().isEmpty() && IsSameOrSubPath(m_filler->cdRoot(), folder, true))
        m_filler->clearCdRoot();
    UpdateTitle(QString());
    return true;
}

bool CViewFiles::RemoveFile(CMediaFile *file, FileListRemoval::Forget forget)
{
    // Rejects a null file and one this list does not show.
    if (!file || m_model->rowOf(file) < 0)
        return false;
    if (QThread::currentThread() != thread()) {
        // The row goes on the UI thread; the list's holder bit keeps the file alive until then.
        QMetaObject::invokeMethod(this, platform::handOff([this, file, forget] {
                                      const int row = m_model->rowOf(file);
                                      if (row >= 0)
                                          RemoveRow(row, forget);
                                  }),
                                  Qt::QueuedConnection);
        // Off the UI thread the answer is true as soon as the removal is queued. The row is looked
        // up again when the work runs, because it may have moved or gone by then.
        return true;
    }
    return RemoveRow(m_model->rowOf(file), forget);
}

bool CViewFiles::RemoveRow(int row, FileListRemoval::Forget forget)
{
    // Removes without asking, and returns true whatever the removal does.
    if (CMediaFile *file = m_model->fileAt(row))
        m_removal->remove({file}, FileListRemoval::Ask::No, forget);
    return true;
}

void CViewFiles::RemoveFiles(const std::vector<CMediaFile *> &files, FileListRemoval::Forget forget)
{
    // An empty vector never reaches the removal object.
    if (!files.empty())
        m_removal->remove(files, FileListRemoval::Ask::No, forget);
}
