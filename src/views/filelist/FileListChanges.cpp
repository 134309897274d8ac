#include "FileListChanges.h"

#include "ChangeLooks.h"
#include "FileListModel.h"
#include "FolderScan.h"
#include "views/shared/EditorLink.h"
#include "views/shared/ListPaths.h"
#include "ViewFiles.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/OperationServices.h"
#include "platform/watch/ChangeSuppression.h"
#include "platform/watch/ChangeWatcher.h"
#include "platform/files/FileNames.h"
#include "platform/watch/MountWatcher.h"
#include "platform/threads/HandOff.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QHash>
#include <QPointer>
#include <QTimer>

#include <algorithm>

namespace {

// The media layer's writers suppress the paths they touch through the program-wide list.
class SuppressionFilter final : public OperationServices::ChangeFilter {
public:
    void suppress(const QString &path, bool on) override { DisableNotificationsForPath(path, on, false, 0); }
};

// Reads every opened folder again, taking new files whatever their number (after lost
// notifications); never a kind the watcher reports.
constexpr uint32_t kResyncAll = 0x80000000u;
// How many queued changes one round of the disk worker looks at.
constexpr size_t kLooksAhead = 500;

// How long one turn of the event loop reads folders again when all are read.
constexpr int kResyncSliceMs = 8;
// Removals of deleted files wait for the end of a run of events, but no more than this many or
// this long: a list that follows a long stream of changes still loses its deleted rows.
constexpr size_t kMaxWaitingRemovals = 5000;
constexpr qint64 kMaxRemovalWaitMs = 500;
// Paths whose changes were taken for our own are looked at again this often once their hold is
// over; past this many, every opened folder is read again instead (a long batch of saves).
constexpr int kHeldBackCheckMs = 1000;
constexpr qsizetype kMaxHeldBack = 200000;

bool isSuppressed(const QString &path)
{
    return !path.isEmpty() && DisableNotificationsForPath(path, true, true, 0);
}

} // namespace

FileListChanges::FileListChanges(CViewFiles &list)
    : QObject(&list)
    , m_list(list)
{
    m_disk.setMaxThreadCount(1);
    m_queue = new ShellEventQueue([this](const ShellEvent &event) { onQueued(event); }, this);
    m_heldBackTimer = new QTimer(this);
    m_heldBackTimer->setInterval(kHeldBackCheckMs);
    m_heldBackTimer->setSingleShot(true);
    connect(m_heldBackTimer, &QTimer::timeout, this, &FileListChanges::lookAgainAtHeldBack);
    static SuppressionFilter filter;
    OperationServices::setChangeFilter(&filter);

    m_watcher = new ChangeWatcher(this);
    connect(m_watcher, &ChangeWatcher::changed, this, &FileListChanges::OnShellNotify);
    auto *mounts = new MountWatcher(this);
    connect(mounts, &MountWatcher::changed, this, &FileListChanges::OnShellNotify);
    connect(m_watcher, &ChangeWatcher::overflowed, this, [this] {
        // Renames were lost with the rest: every opened folder is read again (a file renamed
        // meanwhile is new to the listing), once, after the events queued before the loss.
        if (m_resyncAllQueued)
            return;
        m_resyncAllQueued = true;
        m_queue->add({kResyncAll, QStringLiteral("/"), QString()});
    });
    m_queue->setAfterRun([this] {
        if (!m_doomed.empty() && (m_queue->size() == 0 || m_doomed.size() >= kMaxWaitingRemovals ||
                                  m_doomedClock.elapsed() >= kMaxRemovalWaitMs))
            removeWaiting();
        startChecks();
    });
    connect(m_watcher, &ChangeWatcher::watchLimitReached, this, [this] {
        emit statusText(tr("Too many folders to watch for changes: the list is brought up to date "
                           "whenever the window is activated."));
    });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        connect(app, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
            if (state == Qt::ApplicationActive && m_watcher->hitWatchLimit())
                resyncAll();
        });
    }
    connect(&m_list, &CViewFiles::openedFoldersChanged, this, [this] {
        // A recursive scan opens folders one by one: follow them once it pauses.
        if (m_followPosted)
            return;
        m_followPosted = true;
        QTimer::singleShot(0, this, &FileListChanges::followOpenedFolders);
    });
    followOpenedFolders();
}

FileListChanges::~FileListChanges()
{
    // A look under way ends at its next path; its answer is dropped.
    *m_stopping = true;
    m_disk.waitForDone();
    for (CMediaFile *file : m_doomed)
        file->Unpin();
    for (const DiskCheck &check : m_checks)
        check.file->Unpin();
}

void FileListChanges::followOpenedFolders()
{
    m_followPosted = false;
    QStringList folders = m_list.openedFolders();
    for (const QString &folder : std::as_const(m_madeFolders))
        if (!m_list.IsFolderOpened(folder))
            folders.append(folder);
    m_watcher->setFolders(folders);
}

// A folder made inside one listed with its sub-folders is listed with its own: it is watched at
// once, so that what is copied into it meanwhile is seen, and its files listed (with those of
// the folders inside it) once no scan runs. Until then it counts as listed with sub-folders for
// what is made or copied inside it.
void FileListChanges::listMadeFolder(const QString &folder)
{
    if (m_list.IsFolderOpened(folder) || m_madeFolders.contains(folder))
        return;
    m_madeFolders.insert(folder);
    followOpenedFolders();
    QTimer::singleShot(0, this, [this, folder] {
        m_list.whenListed([self = QPointer<FileListChanges>(this), folder] {
            if (!self)
                return;
            self->m_list.OpenFolders({folder}, true);
            self->m_madeFolders.remove(folder);
            self->followOpenedFolders();
        });
    });
}

bool FileListChanges::isListedFolder(const QString &folder) const
{
    return m_list.IsFolderOpened(folder) || m_madeFolders.contains(folder);
}

void FileListChanges::OnShellNotify(uint32_t event, const QString &path1, const QString &path2)
{
    if (isSuppressed(path1)) {
        holdBack({event, path1, path2});
        return;
    }
    m_queue->add({event, path1, path2});
}

void FileListChanges::holdBack(const ShellEvent &event)
{
    // Folder-wide and mount changes are not our writers' doing.
    if (event.event != ChangeRenameItem && event.event != ChangeCreate && event.event != ChangeDelete &&
        event.event != ChangeUpdateItem && event.event != ChangeLooks::kLookAgain)
        return;
    for (const QString &path : {event.item1, event.item2}) {
        if (!path.isEmpty() && m_heldBack.size() < kMaxHeldBack)
            m_heldBack.insert(path);
        else if (!path.isEmpty())
            m_heldBackOverflowed = true;
    }
    if (!m_heldBackTimer->isActive())
        m_heldBackTimer->start();
}

void FileListChanges::lookAgainAtHeldBack()
{
    for (auto it = m_heldBack.begin(); it != m_heldBack.end();) {
        if (isSuppressed(*it)) {
            ++it;
            continue;
        }
        lookAgainAt(*it);
        it = m_heldBack.erase(it);
    }
    if (!m_heldBack.isEmpty()) {
        m_heldBackTimer->start();
        return;
    }
    if (m_heldBackOverflowed) {
        // Too many to note one by one: every opened folder is read again, once.
        m_heldBackOverflowed = false;
        if (!m_resyncAllQueued) {
            m_resyncAllQueued = true;
            m_queue->add({kResyncAll, QStringLiteral("/"), QString()});
        }
    }
}

// What our writer left at the path is the file's own business; what another program did there
// meanwhile is followed as if it had been reported now.
void FileListChanges::lookAgainAt(const QString &path)
{
    CMediaFile *file = CMediaFileMap::instance().Find(path);
    if (!file || m_list.fileModel().rowOf(file) < 0 || file->GetFilePath() != path)
        return;
    // Whether it is still there is asked of the disk in its turn, with the changes queued.
    m_queue->add({ChangeLooks::kLookAgain, path, QString()});
}

// A full resync, or a change that needs nothing of the disk: taken at once.
bool FileListChanges::takenWithoutLook(const ShellEvent &event)
{
    if (event.event == kResyncAll) {
        removeWaiting();
        continueResyncAll(event);
        return true;
    }
    if (!ChangeLooks::needsLook(event)) {
        apply(event, {});
        return true;
    }
    return false;
}

void FileListChanges::onQueued(const ShellEvent &event)
{
    if (takenWithoutLook(event))
        return;
    if (!m_looked.empty() && m_looked.front().first == event) {
        const DiskLook look = std::move(m_looked.front().second);
        m_looked.pop_front();
        apply(event, look);
        return;
    }
    m_looked.clear();
    lookAhead(event);
}

void FileListChanges::lookAhead(const ShellEvent &first)
{
    std::vector<ShellEvent> events{first};
    for (const ShellEvent &next : m_queue->upcoming(kLooksAhead)) {
        if (next.event == kResyncAll)
            break; // it reads every folder itself, and what follows it is looked at after it
        if (ChangeLooks::needsLook(next))
            events.push_back(next);
    }
    QHash<QString, QStringList> byFolder;
    if (std::any_of(events.begin(), events.end(), [](const ShellEvent &e) {
            return e.event == ChangeRemoveFolder || e.event == ChangeUpdateFolder;
        }))
        byFolder = listedByFolder();
    std::vector<std::pair<ShellEvent, QStringList>> asks;
    asks.reserve(events.size());
    for (const ShellEvent &event : events)
        asks.emplace_back(event, byFolder.value(WithoutTrailingSlashes(event.item1)));

    m_queue->pushFront(first);
    m_queue->hold();
    const uint64_t round = ++m_lookRound;
    const QPointer<FileListChanges> self(this);
    m_disk.start(platform::handOff([asks = std::move(asks), round, self, stopping = m_stopping] {
        auto answers = std::make_shared<std::deque<std::pair<ShellEvent, DiskLook>>>();
        for (const auto &[event, listed] : asks) {
            if (*stopping)
                return;
            answers->emplace_back(event, ChangeLooks::lookAt(event, listed, *stopping));
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([self, round, answers] {
                                      if (self)
                                          self->looked(round, std::move(*answers));
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void FileListChanges::looked(uint64_t round, std::deque<std::pair<ShellEvent, DiskLook>> answers)
{
    if (round != m_lookRound)
        return;
    m_looked = std::move(answers);
    m_queue->release();
}

void FileListChanges::HandleShellEvent(const ShellEvent &event)
{
    if (takenWithoutLook(event))
        return;
    const std::atomic<bool> never{false};
    const bool folderWide = event.event == ChangeRemoveFolder || event.event == ChangeUpdateFolder;
    apply(event,
          ChangeLooks::lookAt(
              event, folderWide ? listedIn(WithoutTrailingSlashes(event.item1)) : QStringList(), never));
    startChecks();
}

void FileListChanges::apply(const ShellEvent &event, const DiskLook &look)
{
    const QString &p1 = event.item1;
    const QString &p2 = event.item2;
    if (p1.isEmpty())
        return;
    // A writer may have started after the change was queued.
    if (isSuppressed(p1)) {
        holdBack(event);
        return;
    }
    if (!m_doomed.empty() && touchesWaitingRemoval(event))
        removeWaiting();
    CMediaFileMap &registry = CMediaFileMap::instance();
    switch (event.event) {
    case ChangeRenameItem:
        if (CMediaFile *file = registry.Find(p1)) {
            file->Rename(p2);
            file->ClearFlags(CMediaFile::FlagNotFound);
        } else if (CMediaFile *replaced = registry.Find(p2)) {
            // Another file moved in place of a listed one (a tagger writing a copy, then renaming
            // it over the file): the listed file reads what is there now.
            replaced->ClearFlags(CMediaFile::FlagNotFound);
            checkLater(replaced, 0);
        } else if (FolderScan::isListableFile(p2) && m_list.IsFolderOpened(GetParentFolder(p2))) {
            listFound(p2);
        }
        break;
    case ChangeLooks::kLookAgain:
        if (CMediaFile *file = registry.Find(p1);
            file && m_list.fileModel().rowOf(file) >= 0 && file->GetFilePath() == p1) {
            if (!look.there) {
                fileDeleted(p1, look);
                break;
            }
            file->ClearFlags(CMediaFile::FlagNotFound);
            checkLater(file, 0);
        }
        break;
    case ChangeCreate:
        // A new file in any opened folder is listed: a library opened with its sub-folders has
        // many open, and a file copied into one of them belongs to the list as much.
        if (FolderScan::isListableFile(p1) && isListedFolder(GetParentFolder(p1))) {
            if (look.there) {
                CMediaFile *listed = registry.Find(p1);
                CMediaFile *file = listFound(p1);
                if (file)
                    file->ClearFlags(CMediaFile::FlagNotFound);
                // A file put in place of a listed one: the listed file reads what is there now.
                if (file && file == listed)
                    checkLater(file, 0);
            } else if (p1.contains(QChar::ReplacementCharacter)) {
                // Its name is not valid UTF-8: the path holds the marks that stand for the bytes
                // no text holds, and names nothing on disk. Said, as a listing says it.
                const QString line = platform::undecodableNameLine(QStringLiteral("list"), p1);
                qWarning("%s", qPrintable(line));
                emit pathProblems(line);
            }
        }
        break;
    case ChangeDelete:
        fileDeleted(p1, look);
        break;
    case ChangeMakeFolder:
        if (const QString parent = GetParentFolder(p1);
            m_list.IsFolderOpenedWithSubfolders(parent) || m_madeFolders.contains(parent))
            listMadeFolder(p1);
        emit folderChanged(p1);
        break;
    case ChangeDriveAdded:
        emit folderChanged(p1);
        break;
    case ChangeRemoveFolder:
        folderDeleted(p1, look);
        break;
    case ChangeMediaRemoved:
    case ChangeDriveRemoved:
        // The mount point stays behind as an empty folder: what was below it is gone.
        folderDeleted(p1, std::nullopt);
        break;
    case ChangeMediaInserted:
        if (m_list.IsFolderOpened(p1))
            m_list.OpenFolder(p1, false);
        else
            emit mediaInserted(p1);
        emit folderChanged(p1);
        break;
    case ChangeUpdateFolder:
        if (m_list.IsFolderOpened(p1) && look.folder) {
            const QString folder = WithoutTrailingSlashes(p1);
            applyFolderRead(listedIn(folder), *look.folder, true);
        }
        break;
    case ChangeUpdateItem:
        if (CMediaFile *file = registry.Find(p1))
            checkLater(file, 0);
        break;
    case ChangeRenameFolder:
        if (p1 != p2)
            folderRenamedOnDisk(p1, p2);
        break;
    default:
        break;
    }
}

void FileListChanges::markVanished(CMediaFile *file)
{
    // Its unsaved changes are the user's: the row stays, marked, until the user lets it go.
    file->SetFlags(CMediaFile::FlagNotFound);
    file->UpdateViews();
}

void FileListChanges::fileDeleted(const QString &path, const DiskLook &look)
{
    const int row = m_list.FindRowOfPath(path);
    CMediaFile *file = m_list.GetItemFile(row);
    if (!file)
        return;
    if (look.there) {
        // Made again since: the disk says it is there.
        file->ClearFlags(CMediaFile::FlagNotFound);
        return;
    }
    if (file->HasFlag(CMediaFile::FlagModified)) {
        markVanished(file);
        return;
    }
    removeLater(file);
}

void FileListChanges::removeLater(CMediaFile *file)
{
    if (m_doomed.empty())
        m_doomedClock.start();
    file->Pin();
    m_doomed.push_back(file);
    m_doomedPaths.insert(file->GetFilePath());
}

void FileListChanges::removeWaiting()
{
    if (m_doomed.empty())
        return;
    std::vector<CMediaFile *> files;
    files.swap(m_doomed);
    m_doomedPaths.clear();
    removeGone(files);
    for (CMediaFile *file : files)
        file->Unpin();
}

// Files gone from the disk leave the list and the registry. One of the editor's selection that
// this program renamed or moved is told to the editor first: Undo Rename of the selection can no
// longer put it back, and says so.
void FileListChanges::removeGone(const std::vector<CMediaFile *> &files)
{
    if (EditorLink *editor = EditorLink::instance()) {
        for (CMediaFile *file : files) {
            QString original;
            if (file->IsHeldBy(CMediaFile::HolderEditor) && file->GetOriginalValue(FieldFileName, original) &&
                original != file->GetFilePath())
                editor->renamedFileGone(file->GetFilePath(), original);
        }
    }
    m_list.RemoveFiles(files, FileListRemoval::Forget::Yes);
}

bool FileListChanges::touchesWaitingRemoval(const ShellEvent &event) const
{
    switch (event.event) {
    case ChangeRenameItem:
    case ChangeCreate:
    case ChangeDelete:
    case ChangeUpdateItem:
        return m_doomedPaths.contains(event.item1) ||
               (!event.item2.isEmpty() && m_doomedPaths.contains(event.item2));
    default:
        // Folder-wide changes look at the rows as they stand.
        return true;
    }
}

void FileListChanges::folderDeleted(const QString &folderIn, const std::optional<DiskLook> &look)
{
    const QString folder = WithoutTrailingSlashes(folderIn);
    if (look && look->there) {
        // Gone and back (or moved out and another put in its place): the folder there now is
        // followed from here on, as the one before it was, and read for what it holds.
        if (m_list.IsFolderOpened(folder)) {
            m_watcher->watchFolder(folder);
            if (look->folder)
                applyFolderRead(listedIn(folder), *look->folder, true);
        }
        emit folderChanged(folder);
        return;
    }
    emit folderRemoved(folder);
    // Every mount or unmount anywhere on the system comes here: the look through the rows makes
    // no string of its own, so that one unrelated to the list costs the window little.
    const QString inside = folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/');
    std::vector<CMediaFile *> files;
    FileListModel &model = m_list.fileModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        CMediaFile *file = model.fileAt(row);
        if (file->GetFilePath().startsWith(inside))
            files.push_back(file);
    }
    std::vector<CMediaFile *> going;
    for (CMediaFile *file : files) {
        if (file->HasFlag(CMediaFile::FlagModified))
            markVanished(file);
        else
            going.push_back(file);
    }
    removeGone(going);
    m_list.ForgetOpenedFolder(folder);
    emit folderRenamed(folder, QString());
}

void FileListChanges::folderRenamedOnDisk(const QString &from, const QString &to)
{
    m_list.OnFolderRenamed(from, to);
    emit folderRenamed(WithoutTrailingSlashes(from), WithoutTrailingSlashes(to));
}

bool FileListChanges::ResyncFolder(const QString &folderIn, bool addNew)
{
    const QString folder = WithoutTrailingSlashes(folderIn);
    const QStringList listed = listedIn(folder);
    const std::atomic<bool> never{false};
    const bool complete = applyFolderRead(listed, ChangeLooks::readFolder(folder, listed, never), addNew);
    startChecks();
    return complete;
}

QStringList FileListChanges::listedIn(const QString &folder) const
{
    QStringList listed;
    const FileListModel &model = m_list.fileModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString path = model.fileAt(row)->GetFilePath();
        if (GetParentFolder(path) == folder)
            listed.append(path);
    }
    return listed;
}

bool FileListChanges::applyFolderRead(const QStringList &listedPaths, const FolderRead &read, bool addNew)
{
    // The rows are looked up now: a file may have left the list or moved since the paths were
    // taken.
    CMediaFileMap &registry = CMediaFileMap::instance();
    const FileListModel &model = m_list.fileModel();
    std::vector<ResyncPlan::Listed> listed;
    listed.reserve(size_t(listedPaths.size()));
    for (const QString &path : listedPaths) {
        CMediaFile *file = registry.Find(path);
        if (file && model.rowOf(file) >= 0 && file->GetFilePath() == path)
            listed.push_back({path, file});
    }

    const ResyncPlan plan = ResyncPlan::make(listed, read.entries, read.complete, addNew,
                                             QDateTime::currentSecsSinceEpoch() - 60);
    for (const auto &[file, modified] : plan.still) {
        file->ClearFlags(CMediaFile::FlagNotFound);
        checkLater(file, modified);
    }
    for (const QString &path : plan.added) {
        // Our own move's new name: the moving file takes it itself.
        if (FolderScan::isListableFile(path) && !isSuppressed(path))
            listFound(path);
    }
    std::vector<CMediaFile *> going;
    for (CMediaFile *file : plan.vanished) {
        // A file our own writer moves (the disk ahead of the object), or one that moved or came
        // back since the folder was read, has not vanished.
        const QString path = file->GetFilePath();
        if (isSuppressed(path) || !read.gone.contains(path))
            continue;
        if (file->HasFlag(CMediaFile::FlagModified))
            markVanished(file);
        else
            going.push_back(file);
    }
    removeGone(going);
    return read.complete;
}

CMediaFile *FileListChanges::listFound(const QString &path)
{
    const bool known = CMediaFileMap::instance().Find(path) != nullptr;
    CMediaFile *file = m_list.AddFile(path, -1, FileListFiller::AddMode::SkipReading);
    if (file && !known)
        checkLater(file, 0, true);
    return file;
}

void FileListChanges::checkLater(CMediaFile *file, int64_t time, bool listedNow)
{
    file->Pin();
    m_checks.push_back({file, time, listedNow});
}

void FileListChanges::startChecks()
{
    if (m_checks.empty())
        return;
    m_disk.start(platform::handOff([checks = std::exchange(m_checks, {}), stopping = m_stopping] {
        for (const DiskCheck &check : checks) {
            if (*stopping)
                break;
            if (check.listedNow) {
                check.file->UpdateFileInfo();
                check.file->ReadTags(false);
            } else {
                check.file->CheckModifiedOnDisk(check.time);
            }
        }
        // Let go where they were taken.
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([checks] {
                                      for (const DiskCheck &check : checks)
                                          check.file->Unpin();
                                  }),
                                  Qt::QueuedConnection);
    }));
}

QHash<QString, QStringList> FileListChanges::listedByFolder() const
{
    QHash<QString, QStringList> byFolder;
    const FileListModel &model = m_list.fileModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        const QString path = model.fileAt(row)->GetFilePath();
        byFolder[GetParentFolder(path)].append(path);
    }
    return byFolder;
}

void FileListChanges::continueResyncAll(const ShellEvent &event)
{
    ResyncAllJob &job = m_resyncAll;
    if (!job.running) {
        // Losses after this point need a reading of their own.
        m_resyncAllQueued = false;
        job.folders = m_list.openedFolders();
        job.running = true;
    }
    QElapsedTimer slice;
    slice.start();
    // The listed paths are taken a slice of rows at a time too. Rows that move meanwhile may be
    // missed or taken twice: a missed file is found on disk and is listed already, and a path
    // taken twice counts once.
    const FileListModel &model = m_list.fileModel();
    while (!job.scanned) {
        const int end = std::min(model.rowCount(), job.nextRow + 2000);
        for (; job.nextRow < end; ++job.nextRow) {
            const QString path = model.fileAt(job.nextRow)->GetFilePath();
            job.listed[GetParentFolder(path)].append(path);
        }
        job.scanned = job.nextRow >= model.rowCount();
        if (!job.scanned && slice.elapsed() >= kResyncSliceMs) {
            m_queue->pushFront(event);
            return;
        }
    }
    // The folders are read on the disk worker, all in one round; the queue waits for them.
    if (!job.reading) {
        job.reading = true;
        m_queue->pushFront(event);
        readAllFolders();
        return;
    }
    if (job.reads.size() != size_t(job.folders.size())) {
        m_queue->pushFront(event); // the answer was dropped: read again
        job.reading = false;
        return;
    }
    while (job.next < job.folders.size() && slice.elapsed() < kResyncSliceMs) {
        const qsizetype at = job.next++;
        const QString folder = WithoutTrailingSlashes(job.folders.at(at));
        if (m_list.IsFolderOpened(folder))
            applyFolderRead(job.listed.value(folder), job.reads[size_t(at)], true);
    }
    if (job.next < job.folders.size()) {
        m_queue->pushFront(event); // the rest after the event loop ran
        return;
    }
    m_resyncAll = ResyncAllJob();
}

void FileListChanges::readAllFolders()
{
    std::vector<std::pair<QString, QStringList>> asks;
    for (const QString &folder : std::as_const(m_resyncAll.folders)) {
        const QString clean = WithoutTrailingSlashes(folder);
        asks.emplace_back(clean, m_resyncAll.listed.value(clean));
    }
    m_queue->hold();
    const uint64_t round = ++m_lookRound;
    const QPointer<FileListChanges> self(this);
    m_disk.start(platform::handOff([asks = std::move(asks), round, self, stopping = m_stopping] {
        auto reads = std::make_shared<std::vector<FolderRead>>();
        for (const auto &[folder, listed] : asks) {
            if (*stopping)
                return;
            reads->push_back(ChangeLooks::readFolder(folder, listed, *stopping));
        }
        QMetaObject::invokeMethod(QCoreApplication::instance(), platform::handOff([self, round, reads] {
                                      if (self)
                                          self->allFoldersRead(round, std::move(*reads));
                                  }),
                                  Qt::QueuedConnection);
    }));
}

void FileListChanges::allFoldersRead(uint64_t round, std::vector<FolderRead> reads)
{
    if (round != m_lookRound)
        return;
    m_resyncAll.reads = std::move(reads);
    m_queue->release();
}

void FileListChanges::resyncAll()
{
    if (!m_resyncAllQueued) {
        m_resyncAllQueued = true;
        m_queue->add({kResyncAll, QStringLiteral("/"), QString()});
    }
    m_queue->process();
}
