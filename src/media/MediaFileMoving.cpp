// Moving, renaming, copying and deleting a media file's file, and its read-only state. Every
// file operation goes through platform/files/Shell, which never replaces an existing file.
#include "MediaFile.h"
#include "MediaFileMap.h"
#include "MediaServices.h"
#include "MediaSettings.h"
#include "OperationServices.h"
#include "fields/Fields.h"
#include "fields/TextUtils.h"
#include "platform/files/Shell.h"
#include "tags/Tag.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// "Failed to rename or move one or more files.", said of a move the system refused.
constexpr int kMoveRefusedText = 232;

// The message of the string id, with the reason the failed operation gave below it (as a save
// says its own): the general advice alone would send the user looking at the wrong cause.
void reportError(int stringId, const QString &why = QString())
{
    if (MediaServices::Errors *errors = MediaServices::errors())
        errors->report(stringId, why);
}

QString folderOf(const QString &path)
{
    const qsizetype slash = path.lastIndexOf(QLatin1Char('/'));
    return slash > 0 ? path.left(slash) : QStringLiteral("/");
}

bool inside(const QString &path, const QString &folder)
{
    return path.startsWith(folder.endsWith(QLatin1Char('/')) ? folder : folder + QLatin1Char('/'));
}

// The deepest folder holding both: where the paths of a move part.
QString commonFolder(const QString &a, const QString &b)
{
    QString common = a;
    while (common != QLatin1String("/") && common != b && !inside(b, common))
        common = folderOf(common);
    return common;
}

// All moves and copies of the process run one at a time, so that two files aiming at one name
// are numbered one after the other.
std::mutex &moveLock()
{
    static std::mutex *lock = new std::mutex; // never destroyed: workers may outlive statics
    return *lock;
}

} // namespace

QString CMediaFile::GetPendingPath() const
{
    std::lock_guard lock(m_mutex);
    return m_PendingPath;
}

void CMediaFile::releaseHandle()
{
    std::lock_guard tagLock(m_tagMutex);
    if (m_tag)
        m_tag->ReleaseFile();
}

bool CMediaFile::moveToName(const QString &name)
{
    QString valid = name.trimmed();
    if (valid.isEmpty())
        return false;
    Misc::MakeValidFileName(valid, Misc::FolderSeparators::Replace);
    const QString extension = GetField(FieldExtension);
    QString path = GetField(FieldLocation) + QLatin1Char('/') + valid;
    if (!extension.isEmpty())
        path += QLatin1Char('.') + extension;
    return MoveOrCopy(path, false);
}

bool CMediaFile::MoveOrCopy(const QString &newPath, bool now)
{
    if (IsUnavailable() || HasFlag(FlagCdTrack))
        return false;
    const QString target = QDir::cleanPath(newPath);
    if (target == GetFilePath()) {
        ClearFlags(FlagMoveFailed);
        // Asking for where the file is supersedes a move still waiting to take it elsewhere.
        std::lock_guard lock(m_mutex);
        if (!now || m_PendingPath == target)
            m_PendingPath.clear();
        return true;
    }
    if (!QDir::isAbsolutePath(target)) {
        const QString why =
            QStringLiteral("cannot move '%1' to '%2': not a full path").arg(GetFilePath(), newPath);
        qWarning("%s", qPrintable(why));
        SetFlags(FlagMoveFailed);
        reportError(147, why);
        return false;
    }
    if (const platform::ShellResult limits = platform::checkPathLimits(target); !limits.ok()) {
        qWarning("%s", qPrintable(limits.message));
        SetFlags(FlagMoveFailed);
        reportError(144, limits.message);
        return false;
    }
    if (!now) {
        if (MediaServices::Actions *actions = MediaServices::actions()) {
            {
                std::lock_guard lock(m_mutex);
                m_PendingPath = target;
            }
            actions->queue(this, MediaServices::ActionMove);
            return true;
        }
    }
    return moveNow(target);
}

bool CMediaFile::moveNow(const QString &requested)
{
    const QString current = GetFilePath();
    const QString original = keepOriginalPath(current);
    std::lock_guard guard(moveLock());
    if (!makeTargetFolder(requested)) {
        SetFlags(FlagMoveFailed);
        return false;
    }
    if (requested == original && original != current)
        return putBack(current, original);
    return transfer(current, requested, requested,
                    MediaSettings::copyToOtherDrives() ? platform::AcrossFileSystems::Copy
                                                       : platform::AcrossFileSystems::Move);
}

QString CMediaFile::keepOriginalPath(const QString &current)
{
    // Row 8 keeps the path the file had when it was read, for undoing the move.
    std::lock_guard lock(m_mutex);
    if (const QString *kept = findIn(m_originals, FieldFileName))
        return *kept;
    if (findIn(m_cache, FieldExtension)->compare(QLatin1String("tmp"), Qt::CaseInsensitive) != 0)
        putIn(m_originals, FieldFileName, current);
    return current;
}

// A rename within the file's folder needs no folder made.
bool CMediaFile::makeTargetFolder(const QString &target)
{
    if (folderOf(target) == GetField(FieldLocation))
        return true;
    const platform::ShellResult made = platform::makeFolders(folderOf(target));
    if (made.ok())
        return true;
    qWarning("%s", qPrintable(made.message));
    reportError(220, made.message);
    return false;
}

// Gives a target whose name is taken by another file (whatever its letter case) a number, and
// shortens a name grown too long by it. The move itself finds the name taken (it never
// replaces), so the common case asks the disk nothing beforehand. Each file says what was done
// to its name; message 144 only when no numbered name fits.
bool CMediaFile::numberTarget(QString &target)
{
    const QString numbered = platform::uniqueName(target);
    if (!numbered.isEmpty() && platform::checkPathLimits(numbered).ok()) {
        target = numbered;
        reportError(146, QFileInfo(target).fileName());
        return true;
    }
    for (int reserve = 2; reserve <= 12; reserve += 5) {
        const QString fitted = platform::trimToLimits(target, reserve);
        const QString free = fitted.isEmpty() ? QString() : platform::uniqueName(fitted);
        if (!free.isEmpty() && platform::checkPathLimits(free).ok()) {
            // The shorter name may be free as it is: then it needs no number.
            target = free;
            if (free != fitted)
                reportError(146, QFileInfo(target).fileName());
            reportError(MediaServices::kNameCutMessage, QFileInfo(target).fileName());
            return true;
        }
    }
    const QString why = QStringLiteral("cannot move '%1': no free name fits beside '%2'").arg(GetFilePath(), target);
    qWarning("%s", qPrintable(why));
    reportError(144, why);
    return false;
}

namespace {

FileStamp stampOf(const QString &path)
{
    struct stat st {};
    if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode))
        return {};
    return FileStamp::of(st);
}

} // namespace

bool CMediaFile::transfer(const QString &current, const QString &targetIn, const QString &requested,
                          platform::AcrossFileSystems across)
{
    QString target = targetIn;
    const QString oldLocation = GetField(FieldLocation);
    const platform::MoveOptions options{across};
    platform::ShellResult result;
    bool noFreeName = false;
    {
        OperationServices::SuspendPlayer player(this);
        releaseHandle();
        {
            OperationServices::SuppressChanges quiet({current, target});
            result = platform::moveFile(current, target, options);
            // The name is taken (or was taken again since it was numbered): number it, never
            // replace.
            for (int retry = 0; result.status == platform::ShellStatus::TargetExists && retry < 4; ++retry) {
                if (!numberTarget(target)) {
                    noFreeName = true;
                    break;
                }
                result = platform::moveFile(current, target, options);
            }
        }
        if (result.status == platform::ShellStatus::Copied) {
            // Only a copy of the file as it was read is undone by removing it again.
            const CopyForMove made{current, stampOf(current), stampOf(target)};
            std::lock_guard lock(m_mutex);
            const QString *original = findIn(m_originals, FieldFileName);
            if (original && *original == current)
                m_copyForMove = made;
        }
        Rename(result.ok() ? target : current);
        // A copy is another file than the one the back-end read: let it read the copy.
        if (result.ok() && result.newFile)
            reopenAfterCopy();
    }
    if (noFreeName) {
        SetFlags(FlagMoveFailed);
        return false;
    }
    if (!result.ok()) {
        qWarning("%s", qPrintable(result.message));
        SetFlags(FlagMoveFailed);
        // The system refused (a read-only disk, a file gone): its reason says what is wrong, and
        // no advice to check the expression's syntax stands above it.
        reportError(kMoveRefusedText, result.message);
        return false;
    }
    finishMove(oldLocation, target, requested);
    return true;
}

void CMediaFile::finishMove(const QString &oldLocation, const QString &target, const QString &requested)
{
    ClearFlags(FlagMoveFailed);
    SetFlags(FlagMoved);
    {
        // A move asked for meanwhile keeps its target.
        std::lock_guard lock(m_mutex);
        if (m_PendingPath == requested)
            m_PendingPath.clear();
    }
    const QString newLocation = folderOf(target);
    if (MediaSettings::deleteEmptiedFolders() && newLocation != oldLocation &&
        !inside(newLocation, oldLocation)) {
        if (MediaServices::Folders *folders = MediaServices::folders()) {
            folders->folderLeft(oldLocation);
            return;
        }
        // Only folders the move emptied go, up to where the old and the new path part.
        const platform::ShellResult removed =
            platform::removeEmptyFolders(oldLocation, commonFolder(oldLocation, newLocation));
        if (!removed.ok())
            qWarning("%s", qPrintable(removed.message));
    }
}

// An undo writes nothing a second time. When the move copied the file to another file system and
// kept it, the copy goes and the object takes the original up again; that copy is removed only
// while it is byte for byte the one made (same file, size and time) and the original is too, so
// that a change made since to either is never lost: then both stay and the user is told. A file
// that really moved moves back, across file systems too, whatever the copy setting says.
bool CMediaFile::putBack(const QString &current, const QString &original)
{
    CopyForMove made;
    {
        std::lock_guard lock(m_mutex);
        made = m_copyForMove;
    }
    const FileStamp sourceNow = made.source == original ? stampOf(original) : FileStamp();
    if (made.source != original || sourceNow.inode == 0) {
        {
            std::lock_guard lock(m_mutex);
            m_copyForMove = {};
        }
        return transfer(current, original, original, platform::AcrossFileSystems::Move);
    }
    QString why;
    if (stampOf(current) != made.copyStamp)
        why = QStringLiteral("it was changed since it was copied there");
    else if (sourceNow != made.sourceStamp)
        why = QStringLiteral("the original was changed since it was copied");
    const QString oldLocation = GetField(FieldLocation);
    if (why.isEmpty()) {
        OperationServices::SuspendPlayer player(this);
        releaseHandle();
        platform::ShellResult removed;
        {
            OperationServices::SuppressChanges quiet({current, original});
            removed = platform::removeFileIf(
                current, [&made](const struct stat &st) { return FileStamp::of(st) == made.copyStamp; });
        }
        if (removed.ok()) {
            {
                std::lock_guard lock(m_mutex);
                m_copyForMove = {};
            }
            CMediaFile *leaving = settleTwinAt(original);
            Rename(original);
            reopenAfterCopy();
            UpdateFileInfo();
            if (leaving) {
                if (MediaServices::Views *views = MediaServices::views())
                    views->detach(leaving);
                leaving->Unpin();
            }
        } else {
            why = removed.message;
        }
    }
    if (!why.isEmpty()) {
        SetFlags(FlagMoveFailed);
        if (MediaServices::Errors *errors = MediaServices::errors())
            errors->notPutBack(QStringLiteral("%1 was not put back as %2: %3; both files are kept")
                                   .arg(current, QFileInfo(original).fileName(), why));
        qWarning("cannot put '%s' back as '%s': %s", qPrintable(current), qPrintable(original),
                 qPrintable(why));
        return false;
    }
    finishMove(oldLocation, original, original);
    return true;
}

// The original, kept beside its copy, may have been listed again meanwhile: two objects would
// list one file, each a row. The one with unsaved changes stays; when neither has any, this one,
// which the user has worked with. When both have, both stay, so that no edit is lost.
CMediaFile *CMediaFile::settleTwinAt(const QString &original)
{
    CMediaFileMap &registry = CMediaFileMap::instance();
    CMediaFile *twin = registry.FindPinned(original);
    if (!twin)
        return nullptr;
    if (twin == this) {
        twin->Unpin();
        return nullptr;
    }
    const bool mineChanged = HasFlag(FlagModified);
    const bool theirsChanged = twin->HasFlag(FlagModified);
    if (theirsChanged && !mineChanged) {
        // This one goes; the other keeps the path in the registry.
        twin->Unpin();
        Pin();
        registry.RemoveFile(this);
        return this;
    }
    // The path is this object's from now on.
    registry.RemoveFile(twin);
    if (mineChanged && theirsChanged) {
        qWarning("'%s' is listed twice: both rows hold unsaved changes", qPrintable(original));
        twin->Unpin();
        return nullptr;
    }
    return twin;
}

platform::ShellResult CMediaFile::MoveTo(const QString &targetIn)
{
    const QString target = QDir::cleanPath(targetIn);
    const QString current = GetFilePath();
    if (IsUnavailable() || HasFlag(FlagCdTrack))
        return {platform::ShellStatus::Failed,
                QStringLiteral("cannot move '%1': the file cannot be changed now").arg(current)};
    if (target == current)
        return {platform::ShellStatus::Unchanged, QString()};
    keepOriginalPath(current); // Undo Rename/Move takes it back
    std::lock_guard guard(moveLock());
    platform::ShellResult result;
    {
        OperationServices::SuspendPlayer player(this);
        OperationServices::SuppressChanges quiet({current, target});
        result = moveWhole(current, target);
    }
    if (!result.ok()) {
        qWarning("%s", qPrintable(result.message));
        return result;
    }
    ClearFlags(FlagMoveFailed);
    SetFlags(FlagMoved);
    return result;
}

// The back-end's lock is held only while the file and the object change places together, so
// that no save or read runs between the file's move and the object's. A rename takes a moment.
// A copy onto another file system may take minutes (a film), and a pane asking the file for a
// value would wait all that while: it is made without the lock, which its last step takes. The
// original then goes only while it is the file copied (no save wrote it and no other program
// changed it since); otherwise that copy goes, and the file is copied again.
platform::ShellResult CMediaFile::moveWhole(const QString &current, const QString &target)
{
    {
        std::lock_guard tagLock(m_tagMutex);
        if (m_tag)
            m_tag->ReleaseFile();
        const platform::ShellResult renamed = platform::renameWithin(current, target);
        if (renamed.status != platform::ShellStatus::CrossDevice) {
            if (renamed.ok())
                Rename(target);
            return renamed;
        }
    }
    constexpr int kCopies = 3; // a file written again and again is left where it is
    for (int copy = 0; copy < kCopies; ++copy) {
        FileStamp copied;
        uint32_t writes = 0;
        {
            std::lock_guard tagLock(m_tagMutex);
            copied = stampOf(current);
            writes = m_fileWrites;
        }
        struct stat made {};
        const platform::ShellResult result = platform::copyForMove(current, target, &made);
        if (!result.ok())
            return result; // the copy's own failure leaves nothing of it behind
        const auto isCopy = [&made](const struct stat &st) { return FileStamp::of(st) == FileStamp::of(made); };
        {
            std::lock_guard tagLock(m_tagMutex);
            if (m_fileWrites == writes && copied.inode != 0 && stampOf(current) == copied) {
                const platform::ShellResult removed = platform::removeFileIf(
                    current, [&copied](const struct stat &st) { return FileStamp::of(st) == copied; });
                if (removed.ok()) {
                    Rename(target);
                    // A copy is another file than the one the back-end read: let it read the copy.
                    reopenAfterCopy();
                    platform::ShellResult moved;
                    moved.newFile = true;
                    return moved;
                }
                // One file must not become two: the copy goes again, and only the copy.
                const bool copyGone = platform::removeFileIf(target, isCopy).ok();
                return {platform::ShellStatus::Failed,
                        QStringLiteral("cannot move '%1' to '%2': the original cannot be removed (%3); %4")
                            .arg(current, target, removed.message,
                                 copyGone ? QStringLiteral("the copy was removed again")
                                          : QStringLiteral("the copy remains"))};
            }
        }
        // Written while it was copied: the copy no longer is the file.
        if (const platform::ShellResult dropped = platform::removeFileIf(target, isCopy); !dropped.ok())
            return {platform::ShellStatus::Failed,
                    QStringLiteral("cannot move '%1' to '%2': the file was written while it was copied, and "
                                   "the copy cannot be removed again (%3); the original is kept")
                        .arg(current, target, dropped.message)};
    }
    return {platform::ShellStatus::Failed,
            QStringLiteral("cannot move '%1' to '%2': the file was written each time it was copied; it was "
                           "left where it was")
                .arg(current, target)};
}

// The back-end refuses to save a file other than the one it read (a copy has a new identity),
// so it reads the copy. Unsaved changes live in the media file and are written by the next save.
void CMediaFile::reopenAfterCopy()
{
    std::lock_guard tagLock(m_tagMutex);
    if (!m_tag)
        return;
    const uint32_t shown = flags() & (FlagHasPicture | FlagHasLyrics);
    const bool opened = m_tag->Open();
    if (!opened)
        qWarning("cannot read '%s' after copying it: %s", qPrintable(GetFilePath()),
                 qPrintable(m_tag->lastError()));
    publishTagFactsLocked(opened);
    m_tag->DropParsedFile();
    // The flags describe the file with its unsaved changes, as before the copy.
    ClearFlags(FlagHasPicture | FlagHasLyrics);
    SetFlags(shown);
}

void CMediaFile::Rename(const QString &newPathIn)
{
    const QString newPath = QDir::cleanPath(newPathIn);
    const QString oldPath = GetFilePath();
    {
        std::lock_guard lock(m_mutex);
        const QString *original = findIn(m_originals, FieldFileName);
        const QString reference = original ? *original : oldPath;
        uint8_t &name = m_rowStates[FieldFileName];
        name = newPath != reference ? uint8_t(name | StateChanged) : uint8_t(name & ~StateChanged);
        uint8_t &location = m_rowStates[FieldLocation];
        const bool movedOut = folderOf(newPath) != folderOf(reference);
        SetFlag(FlagMovedOut, movedOut);
        location = movedOut ? uint8_t(location | StateChanged) : uint8_t(location & ~StateChanged);
        putPathRowsLocked(newPath);
        eraseFrom(m_cache, FieldFolder);
        eraseFrom(m_cache, FieldFolderUp);
    }
    {
        std::lock_guard tagLock(m_tagMutex);
        if (m_tag)
            m_tag->OnRenamed(newPath);
    }
    if (newPath != oldPath && IsHeldBy(HolderRegistry))
        CMediaFileMap::instance().Rekey(this, oldPath);
    UpdateViews();
}

bool CMediaFile::DeleteFile()
{
    Pin(); // the registry may let go of the object below
    const QString path = GetFilePath();
    OperationServices::Player *player = IsHeldBy(HolderPlayer) ? OperationServices::player() : nullptr;
    if (player)
        player->suspendForSave(this);
    releaseHandle();
    platform::ShellResult result;
    {
        OperationServices::SuppressChanges quiet({path});
        result = platform::moveToTrash(path);
    }
    const bool deleted = result.ok();
    if (!deleted) {
        // The file stays where it is, listed; nothing is deleted for good instead.
        qWarning("%s", qPrintable(result.message));
        reportError(216);
        ReleaseFileHandles(false);
    } else {
        if (MediaServices::Views *views = MediaServices::views())
            views->detach(this);
        CMediaFileMap::instance().RemoveFile(this);
    }
    Unpin();
    return deleted;
}

bool CMediaFile::UnsetReadOnly()
{
    if (!HasFlag(FlagReadOnly))
        return false;
    const QString path = GetFilePath();
    ReleaseFileHandles(true);
    const std::optional<bool> readOnly = platform::isReadOnly(path);
    if (!readOnly) {
        SetFlags(FlagOpenError);
        ReleaseFileHandles(false);
        return false;
    }
    if (*readOnly) {
        if (const platform::ShellResult made = platform::setReadOnly(path, false); !made.ok())
            qWarning("%s", qPrintable(made.message));
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDWR | O_CLOEXEC);
    const bool writable = fd >= 0;
    if (writable)
        ::close(fd);
    ReleaseFileHandles(false);
    SetFlag(FlagReadOnly, !writable);
    if (!writable) {
        reportError(214);
        return false;
    }
    m_Attributes.fetch_and(uint8_t(~AttributeReadOnly));
    DropCachedValue(FieldFileAttributes);
    if (HasFlag(FlagOpenError)) {
        if (HasFlag(FlagRead)) {
            ClearFlags(FlagOpenError);
        } else {
            ClearFlags(FlagReadOnly | FlagOpenError | FlagRead);
            ReadTags(true);
        }
    }
    return true;
}

void CMediaFile::ReleaseFileHandles(bool release)
{
    OperationServices::Player *player = IsHeldBy(HolderPlayer) ? OperationServices::player() : nullptr;
    if (release && player)
        player->suspendForSave(this);
    {
        std::lock_guard tagLock(m_tagMutex);
        if (m_tag && m_tag->KeepsFileOpen()) {
            if (release)
                m_tag->ReleaseFile();
            else
                m_tag->OnRenamed(GetFilePath());
        }
    }
    if (!release && player)
        player->resumeAfterSave(this);
}
