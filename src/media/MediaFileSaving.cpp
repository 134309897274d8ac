// Writing a media file: saving its changed attributes, removing its tags, setting its picture,
// and turning the object into an audio-CD track.
#include "MediaFile.h"
#include "MediaServices.h"
#include "OperationServices.h"
#include "UnkeptValues.h"
#include "fields/Fields.h"
#include "platform/FaultPlans.h"
#include "platform/save/SaveBatch.h"
#include "tags/Tag.h"
#include "tags/taglib/TagPictures.h"

#include <QDateTime>
#include <QFile>
#include <QRegularExpression>

#include <sys/stat.h>
#include <utility>

thread_local SaveEndPlan t_saveEndPlan;

namespace {

// The message of the string id, with the reason the back-end gave below it.
void reportSaveError(int stringId, const QString &why)
{
    if (MediaServices::Errors *errors = MediaServices::errors())
        errors->report(stringId, why);
}

// The file's identity and times as they are now; an empty stamp when it is not there.
FileStamp stampOnDisk(const QString &path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? FileStamp::of(st) : FileStamp();
}

// Whether a value read from the file shows the value the save gave: the same, or a date or time
// kept coarser than given, as a format keeps it in its own way (ID3v2.3 keeps a time to the minute
// and an original release date to its year).
bool showsValue(const QString &given, const QString &read)
{
    if (read == given)
        return true;
    static const QRegularExpression date(
        QStringLiteral("^\\d{4}(-\\d\\d(-\\d\\d([T ]\\d\\d(:\\d\\d(:\\d\\d)?)?)?)?)?$"));
    return !read.isEmpty() && given.startsWith(read) && date.match(given).hasMatch() &&
           date.match(read).hasMatch();
}

QString mimeTypeOf(const CSmartBuffer &picture)
{
    if (picture.isEmpty())
        return {};
    return TagPictures::sniffMimeType(
        QByteArray::fromRawData(reinterpret_cast<const char *>(picture.data()), qsizetype(picture.size())));
}

} // namespace

bool CMediaFile::SaveChanges(bool now)
{
    // Edits of a file that went away are not dropped without a word: their save runs, and fails
    // saying why, as any other failed save does.
    const bool gone =
        (flags() & (kUnavailableFlags | FlagRead | FlagModified)) == (FlagNotFound | FlagRead | FlagModified);
    if ((IsUnavailable() && !gone) || HasFlag(FlagCdTrack))
        return false;
    ClearFlags(FlagAutoSavePending);
    {
        // A picture still being made for the file is not in this save: the save is asked
        // again once the picture is set.
        std::lock_guard lock(m_mutex);
        if (m_picturesExpected > 0)
            m_saveAfterPicture = true;
    }
    if (!now) {
        if (MediaServices::Actions *actions = MediaServices::actions()) {
            actions->queue(this, MediaServices::ActionSave);
            return true;
        }
    }
    return saveNow();
}

// The rows a save writes, with their values: basic rows changed or converted (unless the
// editor has switched the row off) and the other tag rows whose change bit is set.
std::vector<CMediaFile::PendingWrite> CMediaFile::changedRows(uint32_t *pictureChanges,
                                                              CSmartBuffer *picture) const
{
    bool disabled[FieldComment + 1] = {};
    if (MediaServices::Views *views = MediaServices::views()) {
        for (int row = FieldTrack; row <= FieldComment; ++row)
            disabled[row] = views->isEditorRowDisabled(row);
    }
    std::vector<PendingWrite> writes;
    std::lock_guard lock(m_mutex);
    const auto valueOf = [this](int row) {
        const QString *value = findIn(m_cache, row);
        return value ? *value : QString();
    };
    for (int row = FieldTrack; row <= FieldComment; ++row) {
        if (!disabled[row] && (m_rowStates[size_t(row)] & (StateChanged | StateConverted)))
            writes.push_back({uint8_t(row), valueOf(row)});
    }
    for (int row = 22; row < kFieldCount; ++row) {
        if (changeBitLocked(row))
            writes.push_back({uint8_t(row), valueOf(row)});
    }
    *pictureChanges = m_pictureChanges;
    if (m_pictureChanges > 0)
        *picture = m_pendingPicture;
    return writes;
}

bool CMediaFile::saveNow()
{
    // A value kept aside while an operation held the back-end was set before this save was asked
    // for: it becomes an edit now (waiting for the back-end, as the save does next), so that the
    // save writes it rather than report the file saved without it. The worker that would have
    // made it an edit then finds nothing left.
    bool keptAside;
    {
        std::lock_guard lock(m_mutex);
        keptAside = !m_typedAside.empty();
    }
    if (keptAside)
        completeTypedAside();
    uint32_t pictureChanges = 0;
    CSmartBuffer picture;
    const std::vector<PendingWrite> writes = changedRows(&pictureChanges, &picture);
    if (writes.empty() && !HasFlag(FlagModified))
        return true;
    const QString path = GetFilePath();
    bool saved = false;
    FileStamp written;
    // A file known to be gone is not tried; one that went since is found when its save fails.
    QString why = HasFlag(FlagNotFound) ? goneReason(path) : QString();
    if (!why.isEmpty()) {
        // Nothing to write into: the changes stay, for a file put back at the path.
        SetFlags(FlagSaveFailed);
        qWarning("%s", qPrintable(why));
        noteSaveFailure(MediaServices::SaveFailure::Gone, why);
        return false;
    }
    // To tell, should the save fail, whether the file was left as it was: its stamp before anything
    // was written. A back-end whose writes go through a session gives the stamp the session opened
    // the file with (no look-up of its own), or none when it never opened it, and so never wrote it.
    FileStamp before;
    bool beforeKnown = false;
    std::shared_ptr<const Refusals> rulesAtStart;
    {
        OperationServices::SuspendPlayer player(this);
        OperationServices::SuppressChanges quiet({GetField(FieldLocation) + QLatin1Char('/')});
        std::lock_guard tagLock(m_tagMutex);
        const bool tagStamps = m_tag && m_tag->StampsItsWrites();
        if (!tagStamps) {
            before = stampOnDisk(path);
            beforeKnown = true;
        }
        keepRefusalsLocked();
        rulesAtStart = refusals();
        try {
            if (m_tag) {
                // The back-end may have let go of what it held in memory since the picture was
                // set; the save sets it again. A picture the tag cannot hold fails the save, so
                // that it never looks written.
                // A value the tag would drop fails the whole save before anything is written,
                // so that it never looks saved; the back-end's own result of a write says no
                // more than whether a basic row was left empty.
                why = refusalAmong(writes, path);
                const bool pictureTaken =
                    why.isEmpty() && (pictureChanges == 0 || m_tag->SetPicture(picture, mimeTypeOf(picture)));
                if (pictureTaken) {
                    for (const PendingWrite &write : writes)
                        m_tag->SetField(write.row, write.value);
                    const std::vector<PendingWrite> taken = valuesAsTaken(writes);
                    // "Saved" only when the file says so: a writer that reports success but left
                    // a value out (or wrote where no reader looks) is stopped by the read-back of
                    // its result, before that becomes the file, which then stays as it was.
                    struct CheckScope {
                        CTag__ &tag;
                        ~CheckScope() { tag.setSaveCheck({}); }
                    } scope{*m_tag};
                    if (!taken.empty()) {
                        m_tag->setSaveCheck([this, &taken, &path] {
                            const QString unshown = unshownValues(taken);
                            return unshown.isEmpty()
                                       ? QString()
                                       : QStringLiteral("cannot save '%1': a read of the file as saved does "
                                                        "not show %2; the file was left as it is")
                                             .arg(path, unshown);
                        });
                    }
                    ++m_fileWrites;
                    saved = m_tag->Save();
                    if (saved) {
                        written = m_tag->WrittenStamp();
                        // A back-end that could not read its result before committing it is
                        // read after: the file is then written, and the edits stay unsaved.
                        if (!taken.empty() && !m_tag->saveChecked()) {
                            why = unshownAfterSave(taken, path);
                            saved = why.isEmpty();
                        }
                    }
                }
                if (why.isEmpty())
                    why = m_tag->lastError();
            } else {
                why = QStringLiteral("cannot save '%1': no tag back-end").arg(path);
            }
        } catch (const std::exception &e) {
            why = QStringLiteral("cannot save '%1': %2").arg(path, QString::fromLocal8Bit(e.what()));
        }
        if (tagStamps) {
            before = m_tag->StampBeforeWrite();
            beforeKnown = before.inode != 0;
        }
        // The audio is as it was: the stream details stay.
        publishTagFactsLocked(false);
        if (t_saveEndPlan.beforeRelease)
            t_saveEndPlan.beforeRelease();
    }
    if (!saved) {
        // Even while held: a parse the save refused (the file changed on disk since) or whose
        // write failed must not serve the next operation.
        {
            std::lock_guard tagLock(m_tagMutex);
            if (m_tag)
                m_tag->DropParsedFile();
        }
        // A save stopped because the program ends failed at nothing: the file is as it was, and
        // the end names it with the others whose edits it did not write.
        if (SaveBatch::memberOfStopped())
            return false;
        // Every change stays marked, so that the next save writes it again.
        SetFlags(FlagSaveFailed);
        using MediaServices::SaveFailure;
        SaveFailure kind = SaveFailure::NotWritten;
        if (const QString gone = goneReason(path); !gone.isEmpty()) {
            why = gone;
            kind = SaveFailure::Gone;
        } else if (beforeKnown && stampOnDisk(path) != before) {
            kind = SaveFailure::Changed;
        } else if (HasFlag(FlagTagDamaged)) {
            kind = SaveFailure::Damaged;
        }
        if (why.isEmpty())
            why = QStringLiteral("cannot save '%1'").arg(path);
        qWarning("%s", qPrintable(why));
        noteSaveFailure(kind, why);
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        m_saveProblem.clear();
        m_saveFailure = 0;
    }
    commitSaved(writes, pictureChanges);
    // What the window shows from here on is what the save left in the file (a tag may keep a
    // value in its own way, and another program may have written other values meanwhile). The
    // read-back lets the parse go when nothing holds it.
    if (!takeDiskStamp(written) || !readBack(ReadBack::SavedValues))
        dropParsedFile();
    if (refusals() != rulesAtStart)
        checkEditsAgain();
    return true;
}

void CMediaFile::checkEditsAgain()
{
    // The save changed what the file holds (an ID3v2.4 tag that loses nothing as ID3v2.3 is saved
    // as ID3v2.3): the edits made while it ran were checked by the rules of the file before it,
    // and are checked again as at entry, so that the next save does not refuse them.
    uint32_t pictureChanges = 0;
    CSmartBuffer picture;
    for (const PendingWrite &edit : changedRows(&pictureChanges, &picture)) {
        QString kept;
        const QString why = edit.value.isEmpty() ? QString() : ValueRefusal(edit.row, edit.value, &kept);
        if (why.isEmpty())
            continue;
        qWarning("%s", qPrintable(why));
        if (MediaServices::Errors *errors = MediaServices::errors())
            errors->notKept(why);
        if (kept.isEmpty())
            RevertField(edit.row);
        else
            SetField(edit.row, kept);
    }
}

void CMediaFile::noteSaveFailure(MediaServices::SaveFailure kind, const QString &why)
{
    {
        std::lock_guard lock(m_mutex);
        m_saveProblem = why;
        m_saveFailure = int(kind);
    }
    if (MediaServices::Errors *errors = MediaServices::errors())
        errors->saveFailed(kind, why);
}

QString CMediaFile::SaveProblem(int *kind) const
{
    std::lock_guard lock(m_mutex);
    if (kind)
        *kind = m_saveFailure;
    return m_saveProblem;
}

std::vector<CMediaFile::PendingWrite> CMediaFile::valuesAsTaken(const std::vector<PendingWrite> &writes) const
{
    std::vector<PendingWrite> taken;
    if (HasFlag(FlagCdTrack) || m_tag->kind() == 255) // nothing is written to a file
        return taken;
    taken.reserve(writes.size());
    for (const PendingWrite &write : writes) {
        // A removal writes no value: a value the file still shows in the row may be another of
        // its own (a comment in another language).
        if (!isTagRow(write.row) || write.value.isEmpty())
            continue;
        // The value as the back-end keeps it; one it did not take at all is looked for as given.
        QString value;
        if (!m_tag->GetField(write.row, value) || value.isEmpty())
            value = write.value;
        taken.push_back({write.row, value});
    }
    return taken;
}

QString CMediaFile::unshownAfterSave(const std::vector<PendingWrite> &taken, const QString &path)
{
    if (taken.empty())
        return {};
    m_tag->DropParsedFile();
    // The tags alone: the audio is as the save found it, and the values are what is compared.
    if (!m_tag->ReadTagsAgain())
        return QStringLiteral("'%1' was written but cannot be read again: %2").arg(path, m_tag->lastError());
    const QString unshown = unshownValues(taken);
    if (unshown.isEmpty())
        return {};
    return QStringLiteral(
               "'%1' was written, but a new read of it does not show %2; the changes are kept unsaved")
        .arg(path, unshown);
}

QString CMediaFile::unshownValues(const std::vector<PendingWrite> &taken)
{
    QStringList unshown;
    for (const PendingWrite &write : taken) {
        QString read;
        if (!m_tag->GetField(write.row, read))
            read.clear();
        QString given = write.value;
        if (write.row == FieldGenre) { // the window shows a genre's number as its name
            genreFromNumber(given);
            genreFromNumber(read);
        }
        if (showsValue(given, read))
            continue;
        const QString holds = read.isEmpty() ? QStringLiteral("none") : QStringLiteral("\"%1\"").arg(read);
        unshown << QStringLiteral("%1 \"%2\" (it holds %3)")
                       .arg(QString::fromLatin1(g_Fields[write.row].Name), write.value, holds);
    }
    return unshown.join(QStringLiteral(", "));
}

QString CMediaFile::goneReason(const QString &path) const
{
    struct stat st {};
    if (!HasFlag(FlagNotFound) && ::lstat(QFile::encodeName(path).constData(), &st) == 0)
        return QString();
    return QStringLiteral("cannot save '%1': the file is no longer there (another program deleted or moved "
                          "it); its changes were not saved")
        .arg(path);
}

bool CMediaFile::takeDiskStamp(const FileStamp &written)
{
    struct stat st {};
    const bool there = written.inode != 0 || ::stat(QFile::encodeName(GetFilePath()).constData(), &st) == 0;
    std::lock_guard lock(m_mutex);
    m_diskStamp = written.inode != 0 ? written : there ? FileStamp::of(st) : FileStamp();
    return there;
}

// Why the back-end would drop one of the values to write ("" when it keeps them all). Under the
// tag lock, so the path comes from the caller.
QString CMediaFile::refusalAmong(const std::vector<PendingWrite> &writes, const QString &path) const
{
    for (const PendingWrite &write : writes) {
        if (write.value.isEmpty() || HasFlag(FlagCdTrack) || !isTagRow(write.row))
            continue;
        // A value the tag would keep only coarser was taken so at entry: here it is refused whole.
        QString kept;
        if (const QString why = m_tag->ValueRefusal(write.row, write.value, &kept); !why.isEmpty())
            return UnkeptValues::saveRefusal(path, write.row, why);
    }
    return QString();
}

// After a good save: the written rows are clean unless they were edited again while the save
// ran (those stay changed, and the value on disk is now the one written).
void CMediaFile::commitSaved(const std::vector<PendingWrite> &written, uint32_t pictureChanges)
{
    bool stillChanged = false;
    {
        std::lock_guard lock(m_mutex);
        for (const PendingWrite &write : written) {
            const QString *now = findIn(m_cache, write.row);
            auto unsaved = std::find_if(m_unsaved.begin(), m_unsaved.end(),
                                        [&](const Unsaved &u) { return u.row == write.row; });
            // The file holds the value written now: a revert and the change marks compare against
            // it, not against the value read before the save.
            if (!now || *now != write.value) {
                stillChanged = true;
                putIn(m_originals, write.row, write.value);
                if (unsaved != m_unsaved.end()) {
                    unsaved->diskValue = write.value;
                    unsaved->converted = false;
                }
                continue;
            }
            eraseFrom(m_originals, write.row);
            if (write.row <= FieldComment)
                setRowStateLocked(write.row, StateSaved);
            else
                setChangeBitLocked(write.row, false);
            if (unsaved != m_unsaved.end())
                m_unsaved.erase(unsaved);
        }
        // Rows no save writes (file properties, the path rows) have nothing left to wait for.
        std::erase_if(m_unsaved, [](const Unsaved &u) { return u.row == 0 || (u.row >= 8 && u.row <= 21); });
        if (m_pictureChanges == pictureChanges) {
            m_pictureChanges = 0;
            m_pendingPicture.Release();
        } else {
            stillChanged = true;
        }
        eraseFrom(m_cache, FieldTimeModified);
    }
    if (!stillChanged)
        ClearFlags(FlagModified);
    ClearFlags(FlagSaveFailed);
    SetFlags(FlagSaved);
    m_TimeModified = QDateTime::currentSecsSinceEpoch();
}

bool CMediaFile::StripTag()
{
    if (IsUnavailable() || HasFlag(FlagCdTrack))
        return false;
    bool removed = false;
    QString why;
    {
        OperationServices::SuspendPlayer player(this);
        OperationServices::SuppressChanges quiet({GetField(FieldLocation) + QLatin1Char('/')});
        std::lock_guard tagLock(m_tagMutex);
        keepRefusalsLocked();
        try {
            ++m_fileWrites;
            removed = m_tag && m_tag->RemoveTag();
            why = m_tag ? m_tag->lastError() : QString();
        } catch (const std::exception &e) {
            why = QString::fromLocal8Bit(e.what());
        }
        publishTagFactsLocked(false);
    }
    dropParsedFile();
    if (!removed) {
        // Nothing was removed: the file keeps its tags, and the object keeps saying so.
        why = QStringLiteral("cannot remove the tags of '%1': %2").arg(GetFilePath(), why);
        qWarning("%s", qPrintable(why));
        reportSaveError(215, why);
        return false;
    }
    ClearFlags(FlagHasLyrics | FlagHasPicture | FlagModified | FlagAutoSavePending);
    SetFlags(FlagSaved);
    {
        std::lock_guard lock(m_mutex);
        m_changeBits.fill(0);
        m_rowStates.fill(0);
        m_originals.clear();
        m_unsaved.clear();
        m_pictureChanges = 0;
        m_pendingPicture.Release();
    }
    m_TimeModified = QDateTime::currentSecsSinceEpoch();
    ClearCache();
    return true;
}

bool CMediaFile::SetPicture(const CSmartBuffer &picture, bool now)
{
    if (IsUnavailable())
        return false;
    if (!now) {
        if (picture.isEmpty() && !HasFlag(FlagHasPicture))
            return false;
        ClearFlags(FlagPictureSearchFailed);
        SetFlag(FlagHasPicture, !picture.isEmpty());
        bumpPictureGeneration();
        if (MediaServices::Actions *actions = MediaServices::actions();
            actions && actions->queueSetPicture(this, picture))
            return true;
    }
    bool set = false;
    bool stillHasPicture = false;
    QString why = QStringLiteral("no tag back-end");
    {
        std::lock_guard tagLock(m_tagMutex);
        keepRefusalsLocked();
        if (m_tag) {
            set = m_tag->SetPicture(picture, mimeTypeOf(picture));
            why = m_tag->lastError();
            if (!set)
                stillHasPicture = !m_tag->GetPicture().isEmpty();
        }
        publishTagFactsLocked(false);
    }
    dropParsedFile();
    if (!set) {
        // A picture dropped here would be a change that says nothing: report it as a failed save.
        why = QStringLiteral("cannot set the picture of '%1': %2").arg(GetFilePath(), why);
        qWarning("%s", qPrintable(why));
        SetFlags(FlagSaveFailed);
        reportSaveError(215, why);
    }
    if (set) {
        {
            // Kept until the next save writes it, whatever the back-end keeps meanwhile.
            std::lock_guard lock(m_mutex);
            m_pendingPicture = picture;
            ++m_pictureChanges;
        }
        bumpPictureGeneration();
        SetFlags(FlagModified);
        SetFlag(FlagHasPicture, !picture.isEmpty());
    } else {
        SetFlag(FlagHasPicture, stillHasPicture);
    }
    m_AutoSaveTicks = 0;
    SetFlags(FlagAutoSavePending);
    return set;
}

void CMediaFile::PictureExpected()
{
    std::lock_guard lock(m_mutex);
    ++m_picturesExpected;
}

void CMediaFile::PictureHandedOver()
{
    bool save = false;
    {
        std::lock_guard lock(m_mutex);
        if (m_picturesExpected == 0)
            return;
        if (--m_picturesExpected == 0)
            save = std::exchange(m_saveAfterPicture, false);
    }
    // Queued behind the picture's own action, so that it writes the picture.
    if (save && !SaveChanges(false))
        qWarning("cannot queue the save of %s", qPrintable(GetFilePath()));
}

QString CMediaFile::PictureRefusal() const
{
    if (HasFlag(FlagCdTrack) || m_tagHoldsPicture.load())
        return {};
    const QString path = GetFilePath();
    const QString extension = path.section(QLatin1Char('.'), -1);
    return QStringLiteral("'%1' cannot hold a picture: %2 files have no place for one")
        .arg(path.section(QLatin1Char('/'), -1), extension.toUpper());
}

void CMediaFile::SetCdTrack(int track, int seconds)
{
    SetFlags(FlagCdTrack | FlagRead);
    m_CdTrack = uint16_t(track);
    {
        std::lock_guard lock(m_mutex);
        putIn(m_cache, FieldTrack, QString::asprintf("%02i", track));
        setRowStateLocked(FieldTrack, StateChanged);
    }
    m_BitRate = 1411;
    m_SampleRate = 44100;
    m_Length = seconds;
    m_ChannelMode = 1; // Stereo
}
