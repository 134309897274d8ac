// The file list as a drop target and a drag source, and its scrolling near the edges while
// something is dragged.
#include "ViewFiles.h"
#include "platform/threads/JobPool.h"

#include "CellEditing.h"
#include "DroppedPictureRead.h"
#include "FileListFiller.h"
#include "FileListModel.h"
#include "FileListSelection.h"
#include "FolderScan.h"
#include "PlaylistReader.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/OperationServices.h"
#include "media/PictureComing.h"
#include "media/StringIds.h"
#include "media/StringTable.h"
#include "platform/memory/SmartBuffer.h"
#include "platform/threads/HandOff.h"
#include "uikit/ListControlUtils.h"
#include "views/shared/EditorLink.h"
#include "views/shared/PictureRefusal.h"
#include "views/shared/TreeLink.h"

#include <QDir>
#include <QDrag>
#include <QDragEnterEvent>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QThreadPool>
#include <QScrollBar>
#include <QUrl>

#include <algorithm>
#include <cstring>
#include <unordered_set>

namespace {

// A dragged picture: a JPEG in a private folder and its bytes, or why there is none. Read on any
// thread: the file's picture waits for its tag, which a save holds while it writes.
struct PictureDrag {
    QString path;
    QByteArray jpeg;
    QString whyNot;
};

PictureDrag preparePictureDrag(const CMediaFile *file, const QString &name)
{
    PictureDrag drag;
    const CSmartBuffer picture = file->GetPicture();
    if (picture.isEmpty()) {
        drag.whyNot = QStringLiteral("'%1' has no picture").arg(file->GetFilePath());
        return drag;
    }
    const QByteArray bytes(reinterpret_cast<const char *>(picture.data()), qsizetype(picture.size()));
    const QString path = ListDrop::writeDragPicture(bytes, name, &drag.whyNot);
    if (path.isEmpty())
        return drag;
    QFile jpeg(path);
    if (!jpeg.open(QIODevice::ReadOnly)) {
        drag.whyNot = QStringLiteral("cannot read '%1' again").arg(path);
        return drag;
    }
    drag.jpeg = jpeg.readAll();
    drag.path = path;
    return drag;
}

QMimeData *pictureMime(const QString &path, const QByteArray &jpeg)
{
    auto *mime = new QMimeData;
    mime->setUrls({QUrl::fromLocalFile(path)});
    mime->setData(QStringLiteral("image/jpeg"), jpeg);
    return mime;
}

Qt::DropAction qtAction(ListDrop::Action action)
{
    switch (action) {
    case ListDrop::Action::Copy:
        return Qt::CopyAction;
    case ListDrop::Action::Move:
        return Qt::MoveAction;
    case ListDrop::Action::Link:
        return Qt::LinkAction;
    case ListDrop::Action::None:
        break;
    }
    return Qt::IgnoreAction;
}

// The action to answer with among those the source allows: files dropped from elsewhere are
// linked, or copied when the source cannot link, but never moved (a file manager would then
// remove the files it dragged).
Qt::DropAction allowed(Qt::DropAction wanted, Qt::DropActions possible, ListDrop::Kind kind)
{
    if (wanted == Qt::IgnoreAction || (possible & wanted))
        return wanted;
    if (kind == ListDrop::Kind::Files && (possible & Qt::CopyAction))
        return Qt::CopyAction;
    return Qt::IgnoreAction;
}

void showInsertMark(QTableView *list, int row)
{
    MiscMFC::DrawListInsertMark(list, row);
}

} // namespace

// --- dropping onto the list

ListDrop::Target CViewFiles::dropTarget(const QPoint &point, int *row, int *attribute) const
{
    const QModelIndex index = indexAt(point);
    *row = index.isValid() ? index.row() : -1;
    *attribute = index.isValid() && index.column() > 0 ? FieldOfColumn(index.column()) : 0;
    ListDrop::Target target;
    target.rowHit = *row >= 0;
    target.writable = *attribute > 0 && *attribute < kFieldCount && g_Fields[*attribute].IsWritable;
    target.available = CellEditing::isAvailable(m_model->fileAt(*row));
    return target;
}

void CViewFiles::dragEnterEvent(QDragEnterEvent *event)
{
    m_incoming = ListDrop::read(*event->mimeData());
    if (m_incoming.kind == ListDrop::Kind::None || m_filler->isScanning() || m_dropRun) {
        m_incoming = {};
        event->ignore();
        return;
    }
    switch (m_incoming.kind) {
    case ListDrop::Kind::Text:
        if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
            preview->beginDrag(m_incoming.text, 0, -1, QString());
        emit statusText(Strings::text(StringId::DragTextHelp));
        break;
    case ListDrop::Kind::Picture:
        emit statusText(Strings::text(StringId::DropPictureHelp));
        break;
    default:
        emit statusText(Strings::text(StringId::DropFilesHelp));
        break;
    }
    AutoScroll(1);
    event->accept();
}

void CViewFiles::dragMoveEvent(QDragMoveEvent *event)
{
    if (m_incoming.kind == ListDrop::Kind::None) {
        event->ignore();
        return;
    }
    const QPoint point = event->position().toPoint();
    int row = -1;
    int attribute = 0;
    const ListDrop::Target target = dropTarget(point, &row, &attribute);
    const Qt::KeyboardModifiers mods = event->modifiers();
    const ListDrop::Action wanted = ListDrop::action(
        m_incoming.kind, target, {bool(mods & Qt::ControlModifier), bool(mods & Qt::AltModifier)});
    if (m_incoming.kind == ListDrop::Kind::Files)
        showInsertMark(this, row >= 0 ? row : m_model->rowCount());
    else if (m_incoming.kind == ListDrop::Kind::Text)
        if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
            preview->setDropTarget(row, attribute, int(qtAction(wanted)));
    const Qt::DropAction action = allowed(qtAction(wanted), event->possibleActions(), m_incoming.kind);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    event->setDropAction(action);
    event->accept();
}

void CViewFiles::endDrop()
{
    AutoScroll(0);
    showInsertMark(this, -1);
    if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
        preview->stop();
}

void CViewFiles::dragLeaveEvent(QDragLeaveEvent *event)
{
    endDrop();
    m_incoming = {};
    event->accept();
}

void CViewFiles::dropEvent(QDropEvent *event)
{
    endDrop();
    const ListDrop::Incoming in = std::exchange(m_incoming, {});
    const QPoint point = event->position().toPoint();
    int row = -1;
    int attribute = 0;
    const ListDrop::Target target = dropTarget(point, &row, &attribute);
    const Qt::KeyboardModifiers mods = event->modifiers();
    const Qt::DropAction action =
        allowed(qtAction(ListDrop::action(in.kind, target,
                                          {bool(mods & Qt::ControlModifier), bool(mods & Qt::AltModifier)})),
                event->possibleActions(), in.kind);
    if (action == Qt::IgnoreAction) {
        event->ignore();
        return;
    }
    switch (in.kind) {
    case ListDrop::Kind::Text:
        dropText(in.text, row, attribute);
        break;
    case ListDrop::Kind::Picture: {
        if (!selectionModel()->isSelected(m_model->index(row, 0)))
            SelectOnly(row);
        if (m_hooks.showInfoPage)
            m_hooks.showInfoPage(4);
        m_incoming = in;
        ListDrop::takeImage(*event->mimeData(), m_incoming);
        dropPicture(row);
        m_incoming = {};
        break;
    }
    case ListDrop::Kind::Files:
        SelectOnly(-1);
        AddDroppedFiles(in.paths, row >= 0 ? row : m_model->rowCount());
        break;
    case ListDrop::Kind::None:
        break;
    }
    event->setDropAction(action);
    event->accept();
}

void CViewFiles::dropText(const QString &text, int row, int attribute)
{
    CMediaFile *file = m_model->fileAt(row);
    if (!file)
        return;
    if (!selectionModel()->isSelected(m_model->index(row, 0)))
        SelectOnly(row);
    QString value = text;
    value.remove(QLatin1Char('\r'));
    value.remove(QLatin1Char('\n'));
    m_textDropFiles = commitCellText(row, attribute, value);
    m_textDropAttribute = attribute;
    if (EditorLink *editor = EditorLink::instance())
        editor->scheduleRefresh();
    viewport()->update();
}

void CViewFiles::dropPicture(int row)
{
    const std::vector<CMediaFile *> files = filesOfClick(row);
    const bool fetch =
        m_incoming.image.isNull() && m_incoming.imageBytes.isEmpty() && m_incoming.pictureUrl.isValid();
    if (fetch && !ListDrop::hasPictureFetcher()) {
        attachDroppedPicture({}, QStringLiteral("pictures cannot be fetched from the web"), files);
        return;
    }
    // A later drop replaces one still being read.
    if (m_droppedPicture) {
        delete m_droppedPicture.data();
        QGuiApplication::restoreOverrideCursor();
    }
    // The files are found again by path when the picture is ready: any may have left the list.
    // Until then each knows that a picture is coming (an Update meanwhile saves it again once
    // the picture is set), pinned for that; so does each of a read a later drop replaces.
    QStringList paths;
    for (CMediaFile *file : files)
        paths.append(file->GetFilePath());
    auto expected = std::make_shared<PictureComing>(files);
    QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_droppedPicture = new DroppedPictureRead(
        m_incoming,
        [this, paths, expected](const CSmartBuffer &picture, const QString &whyNot) mutable {
            m_droppedPicture->deleteLater();
            m_droppedPicture.clear(); // a later drop finds nothing to replace
            QGuiApplication::restoreOverrideCursor();
            std::vector<CMediaFile *> still;
            for (const QString &path : paths)
                if (CMediaFile *file = CMediaFileMap::instance().Find(path);
                    file && m_model->rowOf(file) >= 0)
                    still.push_back(file);
            attachDroppedPicture(picture, whyNot, still);
            expected.reset(); // after the picture's own actions were queued
        },
        this);
    emit statusText(
        fetch ? QStringLiteral("Fetching the picture %1...").arg(m_incoming.pictureUrl.toDisplayString())
              : QStringLiteral("Reading the picture..."));
}

void CViewFiles::attachDroppedPicture(const CSmartBuffer &picture, const QString &whyNot,
                                      const std::vector<CMediaFile *> &files)
{
    if (picture.isEmpty()) {
        qWarning("the picture dropped on the list is not attached: %s", qPrintable(whyNot));
        emit statusText(whyNot);
        return;
    }
    QStringList refused;
    for (CMediaFile *file : files) {
        if (!CellEditing::isAvailable(file))
            continue;
        if (const QString why = file->PictureRefusal(); !why.isEmpty())
            refused << why; // said below, rather than a picture taken and dropped
        else if (file->SetPicture(picture, false))
            file->UpdateViews();
    }
    if (!refused.isEmpty())
        qWarning("%s", qPrintable(refused.join(QLatin1Char('\n'))));
    emit statusText(PictureRefusal::text(refused));
}

void CViewFiles::AddDroppedFiles(const QStringList &paths, int position)
{
    if (m_dropRun) {
        qWarning("files dropped while an earlier drop is still being listed are ignored");
        return;
    }
    m_dropRun = std::make_unique<DropRun>();
    m_dropRun->paths = paths;
    m_dropRun->position = std::clamp(position, 0, m_model->rowCount());
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    emit statusText(Strings::text(StringId::SearchingForMedia));
    continueDrop();
}

void CViewFiles::continueDrop()
{
    if (!m_dropRun)
        return; // the list was emptied meanwhile
    DropRun &run = *m_dropRun;
    std::vector<CMediaFile *> block;
    std::vector<CMediaFile *> fresh;
    std::vector<CMediaFile *> created;
    // Listed files cost a lookup; new ones are made, stat'ed and queued for reading, so a long
    // drop of new files is listed in parts, one per turn of the event loop, and the window stays
    // responsive. Each part goes right after the one before. A part also ends when its files
    // took their share of a turn: on a slow or busy disk a thousand look-ups alone can take
    // longer than a turn should.
    QElapsedTimer partClock;
    partClock.start();
    while (run.next < run.paths.size() && int(created.size()) < m_dropPart &&
           (created.empty() || partClock.elapsed() < kDropPartMs)) {
        const QString &path = run.paths.at(run.next++);
        if (QFileInfo(path).isDir()) {
            run.folders.append(path);
        } else if (PlaylistReader::isPlaylistFile(path)) {
            run.playlists.append(path);
        } else if (FolderScan::isListableFile(path)) {
            bool isNew = false;
            CMediaFile *file = CMediaFileMap::instance().GetOrCreate(path, &isNew);
            if (!run.seen.insert(file).second)
                continue;
            file->Pin(); // held until the list holds it
            block.push_back(file);
            if (m_model->rowOf(file) < 0)
                fresh.push_back(file);
            if (isNew)
                created.push_back(file);
        }
    }
    const int position = std::clamp(run.position, 0, m_model->rowCount());
    m_model->insertFiles(fresh, position);
    if (block.size() > fresh.size()) {
        std::vector<CMediaFile *> rows(size_t(m_model->rowCount()));
        for (size_t i = 0; i < rows.size(); ++i)
            rows[i] = m_model->fileAt(int(i));
        std::vector<CMediaFile *> order = ListDrop::movedOrder(rows, block, position, nullptr);
        if (order != rows)
            m_model->reorder(std::move(order));
    }
    if (!block.empty()) {
        const int first = m_model->rowOf(block.front());
        const int lastColumn = std::max(0, m_model->columnCount() - 1);
        selectionModel()->select(QItemSelection(m_model->index(first, 0),
                                                m_model->index(first + int(block.size()) - 1, lastColumn)),
                                 QItemSelectionModel::Select);
        run.position = first + int(block.size());
    }
    for (CMediaFile *file : created)
        file->UpdateFileInfo();
    for (CMediaFile *file : fresh) {
        // Nothing watched a file while it was not listed: one changed meanwhile is read again.
        if (!file->HasFlag(CMediaFile::FlagRead))
            file->ReadTags(false);
        else if (std::find(created.begin(), created.end(), file) == created.end())
            file->CheckModifiedOnDisk(0);
    }
    for (CMediaFile *file : block)
        file->Unpin();
    viewport()->update();
    if (run.next < run.paths.size()) {
        QTimer::singleShot(0, this, &CViewFiles::continueDrop);
        return;
    }
    const std::unique_ptr<DropRun> done = std::move(m_dropRun);
    // A folder's files go at the end, as an opened folder lists them.
    if (!done->folders.isEmpty())
        m_filler->OpenFolders(done->folders, true);
    for (const QString &path : done->playlists) {
        PlaylistReader *reader = PlaylistReader::instance();
        if (!reader || !reader->openPlaylistIntoList(path))
            qWarning("cannot read the playlist %s", qPrintable(path));
    }
    QGuiApplication::restoreOverrideCursor();
    emit statusText(Strings::text(StringId::SearchDone));
}

void CViewFiles::abandonDrop()
{
    // The files a pending drop has not listed yet are left out: the list they were meant for is
    // gone.
    if (!m_dropRun)
        return;
    qWarning("%lld dropped files were not listed: the list was emptied first",
             static_cast<long long>(m_dropRun->paths.size() - m_dropRun->next));
    m_dropRun.reset();
    QGuiApplication::restoreOverrideCursor();
}

// --- dragging out of the list

QMimeData *CViewFiles::fileDragData(int row) const
{
    std::vector<CMediaFile *> files;
    if (selectionModel()->isSelected(m_model->index(row, 0)))
        files = selectedFiles();
    else if (CMediaFile *file = m_model->fileAt(row))
        files.push_back(file);
    if (files.empty())
        return nullptr;
    QList<QUrl> urls;
    urls.reserve(qsizetype(files.size()));
    for (CMediaFile *file : files)
        urls.append(QUrl::fromLocalFile(file->GetFilePath()));
    auto *mime = new QMimeData;
    mime->setUrls(urls);
    return mime;
}

bool CViewFiles::DragFilesOut(int row)
{
    if (!m_model->fileAt(row))
        return false;
    // A drop on the folder tree copies or moves the editor's selection: the dragged row becomes
    // that selection, so the files moved are the files dragged.
    if (!selectionModel()->isSelected(m_model->index(row, 0)))
        SelectOnly(row);
    QMimeData *mime = fileDragData(row);
    if (!mime)
        return false;
    if (TreeLink *tree = TreeLink::instance())
        tree->setDropPath(QStringLiteral("$"));
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(MiscMFC::CreateTextDragImage(
        mime->urls().size() == 1 ? QFileInfo(mime->urls().first().toLocalFile()).fileName()
                                 : QStringLiteral("(%1 files)").arg(mime->urls().size())));
    drag->setHotSpot(QPoint(-14, 7));
    FinishFileDrag(drag->exec(Qt::CopyAction | Qt::MoveAction | Qt::LinkAction, Qt::MoveAction));
    return true;
}

bool CViewFiles::DragCellText(int row, int column)
{
    const int attribute = column > 0 ? FieldOfColumn(column) : 0;
    CMediaFile *file = m_model->fileAt(row);
    if (!file || column <= 0 || attribute == FieldMarker || attribute == FieldFeatures)
        return false;
    const QString text = file->GetField(attribute);
    if (text.isEmpty())
        return false;
    const bool writable = g_Fields[attribute].IsWritable;
    if (OperationServices::ChangePreview *preview = OperationServices::changePreview())
        preview->beginDrag(text, writable ? attribute : 0, row, QString());
    auto *mime = new QMimeData;
    mime->setText(text);
    auto *drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(MiscMFC::CreateTextDragImage(text));
    drag->setHotSpot(QPoint(-14, 7));
    m_textDropFiles.clear();
    m_textDropAttribute = 0;
    file->Pin();
    const Qt::DropAction done =
        drag->exec(writable ? Qt::CopyAction | Qt::MoveAction : Qt::CopyAction, Qt::CopyAction);
    if (done == Qt::MoveAction && writable &&
        ListDrop::shouldClearSource(file, attribute, m_textDropFiles, m_textDropAttribute))
        file->EditField(attribute, QString());
    file->Unpin();
    return true;
}

QMimeData *CViewFiles::pictureDragData(int row, QString *whyNot) const
{
    const CMediaFile *file = m_model->fileAt(row);
    if (!file) {
        *whyNot = QStringLiteral("no file there");
        return nullptr;
    }
    const PictureDrag drag = preparePictureDrag(file, ListDrop::pictureFileName(file));
    if (drag.path.isEmpty()) {
        *whyNot = drag.whyNot;
        return nullptr;
    }
    return pictureMime(drag.path, drag.jpeg);
}

bool CViewFiles::DragPictureOut(int row)
{
    CMediaFile *file = m_model->fileAt(row);
    if (!file)
        return false;
    // The picture is read, made a JPEG and written on a worker: a save may hold the file's tag
    // for as long as it writes, and a large picture takes a second to decode. The file is pinned
    // until then.
    const QString name = ListDrop::pictureFileName(file);
    file->Pin();
    const uint32_t ticket = ++m_pictureDragTicket;
    if (!m_preparingPictureDrag)
        QGuiApplication::setOverrideCursor(Qt::BusyCursor);
    m_preparingPictureDrag = true;
    emit statusText(QStringLiteral("Reading the picture..."));
    QPointer<CViewFiles> list(this);
    platform::jobPool()->start(platform::handOff([file, name, list, ticket] {
        auto drag = std::make_shared<PictureDrag>(preparePictureDrag(file, name));
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([file, drag, list, ticket] {
                                      if (list)
                                          list->startPictureDrag(ticket, drag->path, drag->jpeg, drag->whyNot);
                                      file->Unpin();
                                  }),
                                  Qt::QueuedConnection);
    }));
    return true;
}

void CViewFiles::startPictureDrag(uint32_t ticket, const QString &path, const QByteArray &jpeg, const QString &whyNot)
{
    if (ticket != m_pictureDragTicket)
        return; // a later press replaced this one
    m_preparingPictureDrag = false;
    QGuiApplication::restoreOverrideCursor();
    emit statusText(path.isEmpty() ? whyNot : QString());
    // A button let go while the picture was read drops nothing: the drag is over.
    if (path.isEmpty() || !(QGuiApplication::mouseButtons() & Qt::LeftButton))
        return;
    if (m_hooks.showInfoPage)
        m_hooks.showInfoPage(4);
    TreeLink *tree = TreeLink::instance();
    if (tree)
        tree->setDropPath(QStringLiteral("$"));
    auto *drag = new QDrag(this);
    drag->setMimeData(pictureMime(path, jpeg));
    const Qt::DropAction done = drag->exec(Qt::CopyAction, Qt::CopyAction);
    if (tree) {
        const QString folder = tree->takeDropPath();
        if (done != Qt::IgnoreAction && folder != QLatin1String("$") && QFileInfo(folder).isDir()) {
            // QFile::copy never replaces a file of that name.
            const QString target = QDir(folder).filePath(QFileInfo(path).fileName());
            if (!QFile::copy(path, target))
                emit statusText(
                    QStringLiteral("cannot copy the picture to '%1': a file of that name exists or the "
                                   "folder cannot be written")
                        .arg(target));
        }
    }
}

// --- scrolling near the edges

void CViewFiles::AutoScroll(int mode)
{
    if (mode == 1) {
        if (m_model->rowCount() == 0)
            return;
        m_autoScroll.start(viewport()->rect(), viewport()->mapFromGlobal(QCursor::pos()));
        m_autoScrollTimer.start(AutoScrollSpeed::kTickMs);
    } else if (mode == 0) {
        m_autoScrollTimer.stop();
    } else {
        const AutoScrollSpeed::Speed speed = m_autoScroll.tick(viewport()->mapFromGlobal(QCursor::pos()));
        if (speed.isZero())
            return;
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() + speed.x);
        // The list scrolls by rows: half a row a unit of speed, at least one row.
        const int rows = speed.y / 2 != 0 ? speed.y / 2 : (speed.y > 0 ? 1 : -1);
        if (speed.y != 0)
            verticalScrollBar()->setValue(verticalScrollBar()->value() + rows);
    }
}
