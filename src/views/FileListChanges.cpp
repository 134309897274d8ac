/*
 * Keeps the file list in step with the disk. Change and mount notifications for paths that are not
 * suppressed are queued. HandleShellEvent then turns each one into a list action: rename or add a
 * file, drop or mark a deleted one, re-read a folder, or pass folder events on as signals.
 * ResyncFolder compares the rows listed for a folder with a stat of its entries, through
 * ResyncPlan. A file with unsaved changes is never removed, only flagged FlagNotFound. The watcher
 * follows the opened folders, and after an overflow, or with the watch limit reached, the folders
 * are re-read.
 */
#include "FileListChanges.h"

#include "FileListModel.h"
#include "FolderScan.h"
#include "ListPaths.h"
#include "ViewFiles.h"
#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "media/MediaFileMap.h"
#include "media/OperationServices.h"
#include "platform/ChangeSuppression.h"
#include "platform/ChangeWatcher.h"
#include "platform/MountWatcher.h"

#include <QDateTime>
#include <QDir>
#include <QDirIterator>
#include <QFileInfo>
#include <QGuiApplication>
#include <QHash>
#include <QTimer>

#include <sys/stat.h>

namespace {

// The media layer's writers suppress the paths they touch through the program-wide list.
class SuppressionFilter final : public OperationServices::ChangeFilter {
public:
    void suppress(const QString &path, bool on) override { DisableNotificationsForPath(path, on, false, 0); }
};

QString withoutTrailingSlash(QString path)
{
    // Example: "/a/b//" becomes "/a/b", while "/" stays "/".
    while (path.size() > 1 && path.endsWith(QLatin1Char('/')))
        path.chop(1);
    return path;
}

// Reads a folder again taking new files whatever the number of opened folders (after lost
// notifications); never a kind the watcher reports.
constexpr uint32_t kResyncTakingNew = 0x80000000u;

bool isSuppressed(const QString &path)
{
    // An empty path is never looked up and counts as not suppressed.
    return !path.isEmpty() && DisableNotificationsForPath(path, true, true, 0);
}

} // namespace

ResyncPlan ResyncPlan::make(const std::vector<Listed> &listed, const std::vector<Entry> &entries,
                            bool complete, bool addNew, int64_t cutoff)
{
    ResyncPlan plan;
    // Each listed path maps to its file, and take() removes every match, so what remains
    // afterwards is the listed files missing from the folder. A duplicate listed path keeps only
    // its later file.
    QHash<QString, CMediaFile *> byPath;
    byPath.reserve(qsizetype(listed.size()));
    for (const Listed &file : listed)
        byPath.insert(file.path, file.file);
    for (const Entry &entry : entries) {
        if (CMediaFile *file = byPath.take(entry.path)) {
            plan.still.emplace_back(file, entry.modified);
            continue;
        }
        // Last access times are not kept up to date on most mounts: a file counts as new when
        // it was written or created lately.
        if (addNew && std::max(entry.modified, entry.changed) > cutoff)
            plan.added.append(entry.path);
    }
    // Only a complete read may declare files vanished; otherwise an aborted or unreadable scan
    // would drop every listed file.
    if (complete) {
        for (const Listed &file : listed) {
            if (byPath.contains(file.path))
                plan.vanished.push_back(file.file);
        }
    }
    return plan;
}

FileListChanges::FileListChanges(CViewFiles &list)
    : QObject(&list)
    , m_list(list)
    , m_queue([this](const ShellEvent &event) { HandleShellEvent(event); })
{
    // One function-local filter serves every instance; each construction registers the same object
    // again.
    static SuppressionFilter filter;
    OperationServices::setChangeFilter(&filter);

    m_watcher = new ChangeWatcher(this);
    connect(m_watcher, &ChangeWatcher::changed, this, &FileListChanges::OnShellNotify);
    auto *mounts = new MountWatcher(this);
    connect(mounts, &MountWatcher::changed, this, &FileListChanges::OnShellNotify);
    connect(m_watcher, &ChangeWatcher::overflowed, this, [this] {
        // Renames were lost with the rest: a file renamed meanwhile is new to the listing.
        for (const QString &folder : m_list.openedFolders())
            m_queue.add({kResyncTakingNew, folder, QString()});
    });
    connect(m_watcher, &ChangeWatcher::watchLimitReached, this, [this] {
        emit statusText(tr("Too many folders to watch for changes: the list is brought up to date "
                           "whenever the window is activated."));
    });
    if (auto *app = qobject_cast<QGuiApplication *>(QCoreApplication::instance())) {
        // With the watch limit reached, each activation of the application re-reads every opened
        // folder, as the status text announces.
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
    // Follows the folders already opened before this object existed.
    followOpenedFolders();
}

FileListChanges::~FileListChanges() = default;

void FileListChanges::followOpenedFolders()
{
    m_followPosted = false;
    m_watcher->setFolders(m_list.openedFolders());
}

void FileListChanges::OnShellNotify(uint32_t event, const QString &path1, const QString &path2)
{
    // Suppressed paths are dropped here and checked again when their event is handled.
    if (isSuppressed(path1))
        return;
    m_queue.add({event, path1, path2});
}

void FileListChanges::HandleShellEvent(const ShellEvent &event)
{
    const QString &p1 = event.item1;
    const QString &p2 = event.item2;
    // A writer may have started after the change was queued.
    if (p1.isEmpty() || isSuppressed(p1))
        return;
    CMediaFileMap &registry = CMediaFileMap::instance();
    switch (event.event) {
    case ChangeRenameItem:
        if (CMediaFile *file = registry.Find(p1)) {
            file->Rename(p2);
            file->ClearFlags(CMediaFile::FlagNotFound);
        } else if (FolderScan::isListableFile(p2) && m_list.IsFolderOpened(GetParentFolder(p2))) {
            m_list.AddFile(p2);
        }
        break;
    case ChangeCreate:
        // A creation is taken only while a single folder is opened, and only if the file still
        // exists when the event is handled.
        if (FolderScan::isListableFile(p1) && m_list.openedFolders().size() == 1 &&
            m_list.IsFolderOpened(GetParentFolder(p1)) && QFileInfo::exists(p1)) {
            CMediaFile *file = m_list.AddFile(p1);
            if (file)
                file->ClearFlags(CMediaFile::FlagNotFound);
        }
        break;
    case ChangeDelete:
        fileDeleted(p1);
        break;
    case ChangeMakeFolder:
    case ChangeDriveAdded:
        emit folderChanged(p1);
        break;
    case ChangeRemoveFolder:
        folderDeleted(p1, false);
        break;
    case ChangeMediaRemoved:
    case ChangeDriveRemoved:
        // The mount point stays behind as an empty folder: what was below it is gone.
        folderDeleted(p1, true);
        break;
    case ChangeMediaInserted:
        // Inserted media under an opened folder is read again; otherwise the event is only passed
        // on through mediaInserted.
        if (m_list.IsFolderOpened(p1))
            m_list.OpenFolder(p1, false);
        else
            emit mediaInserted(p1);
        emit folderChanged(p1);
        break;
    case ChangeUpdateFolder:
        // New files are picked up only while this is the single opened folder, as with creations.
        if (m_list.IsFolderOpened(p1))
            ResyncFolder(p1, m_list.openedFolders().size() == 1);
        break;
    case kResyncTakingNew:
        if (m_list.IsFolderOpened(p1))
            ResyncFolder(p1, true);
        break;
    case ChangeUpdateItem:
        if (CMediaFile *file = registry.Find(p1))
            file->CheckModifiedOnDisk(0);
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

void FileListChanges::fileDeleted(const QString &path)
{
    const int row = m_list.FindRowOfPath(path);
    CMediaFile *file = m_list.GetItemFile(row);
    if (!file)
        return;
    if (QFileInfo::exists(path)) {
        // Made again since: the disk says it is there.
        file->ClearFlags(CMediaFile::FlagNotFound);
        return;
    }
    if (file->HasFlag(CMediaFile::FlagModified)) {
        markVanished(file);
        return;
    }
    m_list.RemoveRow(row, FileListRemoval::Forget::Yes);
}

void FileListChanges::folderDeleted(const QString &folderIn, bool unmounted)
{
    const QString folder = withoutTrailingSlash(folderIn);
    if (!unmounted && QFileInfo(folder).isDir()) {
        // Gone and back (or moved out and another put in its place): read what is there now.
        if (m_list.IsFolderOpened(folder))
            ResyncFolder(folder, m_list.openedFolders().size() == 1);
        emit folderChanged(folder);
        return;
    }
    emit folderRemoved(folder);
    // The files are gathered first and changed afterwards, so removing rows never shifts the model
    // rows still being walked.
    std::vector<CMediaFile *> files;
    FileListModel &model = m_list.fileModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        CMediaFile *file = model.fileAt(row);
        if (IsSameOrSubPath(GetParentFolder(file->GetFilePath()), folder, true))
            files.push_back(file);
    }
    for (CMediaFile *file : files) {
        if (file->HasFlag(CMediaFile::FlagModified))
            markVanished(file);
        else
            m_list.RemoveFile(file, FileListRemoval::Forget::Yes);
    }
    m_list.ForgetOpenedFolder(folder);
    // An empty new name reports the folder to folderRenamed listeners as gone.
    emit folderRenamed(folder, QString());
}

void FileListChanges::folderRenamedOnDisk(const QString &fromIn, const QString &toIn)
{
    const QString from = withoutTrailingSlash(fromIn);
    const QString to = withoutTrailingSlash(toIn);
    FileListModel &model = m_list.fileModel();
    std::vector<CMediaFile *> files;
    for (int row = 0; row < model.rowCount(); ++row) {
        CMediaFile *file = model.fileAt(row);
        if (IsSameOrSubPath(file->GetFilePath(), from, true))
            files.push_back(file);
    }
    // Example: from "/m/a" to "/m/b", "/m/a/x/y.jpg" keeps its tail "/x/y.jpg" and becomes
    // "/m/b/x/y.jpg".
    for (CMediaFile *file : files)
        file->Rename(to + file->GetFilePath().mid(from.size()));
    m_list.RenameOpenedFolder(from, to);
    emit folderRenamed(from, to);
}

bool FileListChanges::ResyncFolder(const QString &folderIn, bool addNew)
{
    const QString folder = withoutTrailingSlash(folderIn);
    std::vector<ResyncPlan::Listed> listed;
    FileListModel &model = m_list.fileModel();
    for (int row = 0; row < model.rowCount(); ++row) {
        CMediaFile *file = model.fileAt(row);
        const QString path = file->GetFilePath();
        if (GetParentFolder(path) == folder)
            listed.push_back({path, file});
    }

    std::vector<ResyncPlan::Entry> entries;
    // A missing or unreadable folder yields no entries and an incomplete plan, so no file is
    // removed.
    bool complete = QFileInfo(folder).isDir() && QDir(folder).isReadable();
    if (complete) {
        QDirIterator it(folder, QDir::Files | QDir::Hidden | QDir::System);
        while (it.hasNext()) {
            // An abort request leaves the read incomplete; the flag is reset after the loop
            // whether or not it was seen.
            if (m_resyncAbort.load()) {
                complete = false;
                break;
            }
            const QString path = it.next();
            struct stat st {};
            // stat follows links, so a link to a regular file counts. Anything else, or a path
            // gone since the iterator listed it, is skipped. Times are kept in whole seconds.
            if (::stat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
                continue;
            entries.push_back({path, int64_t(st.st_mtim.tv_sec), int64_t(st.st_ctim.tv_sec)});
        }
    }
    m_resyncAbort = false;

    const ResyncPlan plan =
        ResyncPlan::make(listed, entries, complete, addNew, QDateTime::currentSecsSinceEpoch() - 60);
    for (const auto &[file, modified] : plan.still) {
        // A file still on disk loses any not-found mark that an earlier deletion event may have
        // set.
        file->ClearFlags(CMediaFile::FlagNotFound);
        file->CheckModifiedOnDisk(modified);
    }
    for (const QString &path : plan.added) {
        // The plan takes every regular file; only listable ones become rows.
        if (FolderScan::isListableFile(path))
            m_list.AddFile(path);
    }
    for (CMediaFile *file : plan.vanished) {
        if (file->HasFlag(CMediaFile::FlagModified))
            markVanished(file);
        else
            m_list.RemoveFile(file, FileListRemoval::Forget::Yes);
    }
    // Tells the caller whether the folder was read in full.
    return complete;
}

void FileListChanges::resyncAll()
{
    const QStringList folders = m_list.openedFolders();
    // As with single events, new files are taken only when exactly one folder is opened.
    const bool addNew = folders.size() == 1;
    for (const QString &folder : folders)
        ResyncFolder(folder, addNew);
}
