#include "MediaFile.h"

#include "MediaFileMap.h"
#include "MediaServices.h"
#include "MediaSettings.h"
#include "StringTable.h"
#include "WebLookups.h"
#include "fields/Fields.h"
#include "tags/Tag.h"

#include <QDir>
#include <QFileInfo>

#include <algorithm>
#include <typeindex>
#include <typeinfo>
#include <unordered_map>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Live media files, for IsValidPointer: a deleted file is never reported alive. One bit per
// 16 bytes of each 1 MiB region of memory that holds a file: files made one after another lie
// close together, so marking and clearing them touches a few cache lines, where a hash set
// would touch a random one per file (letting go of a long list in address order, as at exit,
// spent a fifth of its time there).
class LiveFiles {
public:
    void insert(const void *p)
    {
        std::lock_guard lock(m_mutex);
        auto &region = m_regions[key(p)];
        if (!region.bits)
            region.bits = std::make_unique<uint64_t[]>(kWords);
        region.bits[word(p)] |= bit(p);
        ++region.count;
    }
    void remove(const void *p)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_regions.find(key(p));
        if (found == m_regions.end() || !(found->second.bits[word(p)] & bit(p)))
            return;
        found->second.bits[word(p)] &= ~bit(p);
        if (--found->second.count == 0)
            m_regions.erase(found);
    }
    // `alsoTrue` runs under the lock, while the file cannot be deleted.
    template <class Check> bool contains(const void *p, Check alsoTrue)
    {
        std::lock_guard lock(m_mutex);
        auto found = m_regions.find(key(p));
        return found != m_regions.end() && (found->second.bits[word(p)] & bit(p)) != 0 && alsoTrue();
    }

private:
    static constexpr int kRegionShift = 20;
    static constexpr int kSlotShift = 4; // the allocator's alignment; no two files share a slot
    static constexpr size_t kWords = (size_t(1) << (kRegionShift - kSlotShift)) / 64;
    struct Region {
        std::unique_ptr<uint64_t[]> bits;
        size_t count = 0;
    };
    static uintptr_t key(const void *p) { return reinterpret_cast<uintptr_t>(p) >> kRegionShift; }
    static size_t slot(const void *p)
    {
        return (reinterpret_cast<uintptr_t>(p) & ((uintptr_t(1) << kRegionShift) - 1)) >> kSlotShift;
    }
    static size_t word(const void *p) { return slot(p) / 64; }
    static uint64_t bit(const void *p) { return uint64_t(1) << (slot(p) % 64); }

    std::mutex m_mutex;
    std::unordered_map<uintptr_t, Region> m_regions;
};
LiveFiles &liveFiles()
{
    static LiveFiles *live = new LiveFiles; // never destroyed: files may outlive statics
    return *live;
}

} // namespace

// A genre stored as "(number)", as old ID3 tags keep it, becomes the genre's name.
bool CMediaFile::genreFromNumber(QString &genre)
{
    if (genre.size() <= 2 || !genre.startsWith(QLatin1Char('(')) || !genre.endsWith(QLatin1Char(')')))
        return false;
    bool isNumber = false;
    const int number = genre.mid(1, genre.size() - 2).toInt(&isNumber);
    if (!isNumber || number < 0)
        return false;
    genre = GetGenreName(number);
    return true;
}

CMediaFile::CMediaFile(const QString &fullPath, uint32_t flags)
    : m_flags(flags)
{
    m_cache.reserve(3); // the path rows; the read of the tags makes room for its rows at once
    putPathRowsLocked(QDir::cleanPath(fullPath));
    liveFiles().insert(this);
    CreateTag(currentValue(FieldExtension), this);
}

CMediaFile::~CMediaFile()
{
    liveFiles().remove(this);
    m_tag.reset();
    m_Magic = 0;
}

bool CMediaFile::IsValidPointer(const CMediaFile *file)
{
    if (!file)
        return false;
    return liveFiles().contains(file, [file] { return file->m_Magic == 13; });
}

void CMediaFile::InstallTag(std::unique_ptr<CTag__> tag)
{
    std::lock_guard tagLock(m_tagMutex);
    m_tag = std::move(tag);
    publishTagFactsLocked(false);
}

uint16_t CMediaFile::GetTagType(bool lowByteOnly) const
{
    const uint16_t kind = m_tagKind.load();
    return lowByteOnly ? (kind & 0xFF) : kind;
}

void CMediaFile::publishTagFactsLocked(bool parsed)
{
    m_tagKind = m_tag ? m_tag->kind() : 0;
    m_tagPresence = m_tag ? m_tag->presence() : 0;
    m_tagHoldsPicture = m_tag && m_tag->CanHoldPicture();
    TagNotes found;
    if (m_tag) {
        found.readError = m_tag->lastError();
        found.damage = m_tag->tagDamage();
        found.damageInId3v2 = m_tag->tagDamageInId3v2();
        found.pictureNote = m_tag->PictureNote();
        // The stream details come from the parse: taken while it is there, kept otherwise (a
        // back-end that let it go would read the file again for them).
        if (parsed) {
            try {
                found.infoText = m_tag->GetInfoText();
            } catch (const std::exception &e) {
                qWarning("reading the stream details of %s failed: %s", qPrintable(GetFilePath()), e.what());
            }
        }
    }
    // The refusals too, made before the old table goes: an entry never finds none while the
    // back-end is held (a save's end and its lock's release included).
    std::shared_ptr<const Refusals> refusals = refusalsLocked();
    std::lock_guard lock(m_mutex);
    if (!parsed && m_tag && m_tagNotes)
        found.infoText = m_tagNotes->infoText;
    if (found.readError.isEmpty() && found.damage.isEmpty() && found.pictureNote.isEmpty() &&
        found.infoText.isEmpty())
        m_tagNotes.reset();
    else
        m_tagNotes = std::make_unique<TagNotes>(std::move(found));
    m_refusals = std::move(refusals);
}

std::unique_ptr<CMediaFile::TagNotes> CMediaFile::tagNotes() const
{
    std::lock_guard lock(m_mutex);
    return m_tagNotes ? std::make_unique<TagNotes>(*m_tagNotes) : nullptr;
}

namespace {
std::mutex g_refusalTablesLock;
} // namespace

std::shared_ptr<const CMediaFile::Refusals> CMediaFile::refusalsLocked() const
{
    if (!m_tag)
        return nullptr;
    // The tables in use: a handful (one per format, tag version and module layout), shared by
    // every file. A back-end whose rules have an answer refuses rows by those rules alone (see
    // CTag__::valueRules), so its table is found by them without asking it row by row: this runs
    // at every read and save of every file.
    struct Known {
        std::type_index backEnd;
        std::shared_ptr<const Refusals> table;
    };
    static std::vector<Known> tables;
    const std::type_index backEnd(typeid(*m_tag));
    ValueRules rules = m_tag->valueRules();
    if (rules.answer) {
        std::lock_guard tablesLock(g_refusalTablesLock);
        for (const Known &known : tables)
            if (known.backEnd == backEnd && known.table->values == rules)
                return known.table;
    }
    Refusals table{std::vector<QString>(size_t(kFieldCount)), std::move(rules)};
    for (int row = 1; row < kFieldCount; ++row)
        table.rows[size_t(row)] = m_tag->FieldRefusal(row);
    std::lock_guard tablesLock(g_refusalTablesLock);
    std::shared_ptr<const Refusals> shared;
    for (const Known &known : tables)
        if (*known.table == table) {
            shared = known.table;
            if (known.backEnd == backEnd)
                return shared;
        }
    if (!shared)
        shared = std::make_shared<const Refusals>(std::move(table));
    tables.push_back({backEnd, shared});
    return shared;
}

void CMediaFile::keepRefusalsLocked()
{
    std::shared_ptr<const Refusals> refusals = refusalsLocked();
    std::lock_guard lock(m_mutex);
    m_refusals = std::move(refusals);
}

QString CMediaFile::backEndRefusal(int row) const
{
    // Asked of the back-end when it is free; while an operation holds it, as it answered before.
    {
        std::unique_lock tagLock(m_tagMutex, std::try_to_lock);
        if (tagLock.owns_lock())
            return m_tag ? m_tag->FieldRefusal(row) : QString();
    }
    // The table stands from the back-end's installing on (a file whose first read runs takes no
    // values yet); a save checks every value again under the lock before it writes.
    const std::shared_ptr<const Refusals> table = refusals();
    return table && row >= 0 && size_t(row) < table->rows.size() ? table->rows[size_t(row)] : QString();
}

std::shared_ptr<const CMediaFile::Refusals> CMediaFile::refusals() const
{
    std::lock_guard lock(m_mutex);
    return m_refusals;
}

bool CMediaFile::CreateTag(const QString &extension, CMediaFile *file)
{
    if (!file)
        return IsTaggedExtension(extension) || MediaSettings::openAnyFileType();
    file->InstallTag(nullptr);
    if (std::unique_ptr<CTag__> tag = CreateTagForExtension(extension, file)) {
        file->InstallTag(std::move(tag));
        return true;
    }
    file->InstallTag(std::make_unique<CTag_Virtual>(file));
    return MediaSettings::openAnyFileType();
}

// --- path

namespace {
// Files of one folder arrive one after another (a scan walks folder by folder): the last folder
// and extension seen on this thread are shared with the next file instead of copied, which
// saves a string per listed file.
QString shared(const QString &text, QString &last)
{
    if (text != last)
        last = text;
    return last;
}
} // namespace

void CMediaFile::putPathRowsLocked(const QString &fullPath)
{
    thread_local QString lastFolder;
    thread_local QString lastExtension;
    const qsizetype slash = fullPath.lastIndexOf(QLatin1Char('/'));
    const QString folder = shared(slash >= 0 ? fullPath.left(slash) : QString(), lastFolder);
    const QString name = slash >= 0 ? fullPath.mid(slash + 1) : fullPath;
    // A leading dot names a hidden file, not an extension.
    const qsizetype dot = name.lastIndexOf(QLatin1Char('.'));
    const bool hasExtension = dot > 0;
    putIn(m_cache, FieldLocation, folder);
    putIn(m_cache, FieldFileName, hasExtension ? name.left(dot) : name);
    putIn(m_cache, FieldExtension, hasExtension ? shared(name.mid(dot + 1), lastExtension) : QString());
    // The full path is kept once and shared with the registry's key and the back-end.
    const QString built = folder + QLatin1Char('/') + name;
    m_fullPath = built == fullPath ? fullPath : built;
}

QString CMediaFile::GetFilePath(bool withExtension, bool withFolder) const
{
    std::lock_guard lock(m_mutex);
    if (withExtension && withFolder)
        return m_fullPath;
    QString path = *findIn(m_cache, FieldFileName);
    const QString &extension = *findIn(m_cache, FieldExtension);
    if (withExtension && !extension.isEmpty())
        path += QLatin1Char('.') + extension;
    if (withFolder)
        path = *findIn(m_cache, FieldLocation) + QLatin1Char('/') + path;
    return path;
}

// --- holders

void CMediaFile::AddHolder(uint8_t bits)
{
    m_holdWord.fetch_or(bits);
}

void CMediaFile::RemoveHolder(uint8_t bits)
{
    const uint32_t old = m_holdWord.fetch_and(~uint32_t(bits));
    if ((old & bits) != 0 && (old & ~uint32_t(bits)) == 0)
        delete this;
}

void CMediaFile::Pin()
{
    m_holdWord.fetch_add(0x100);
}

void CMediaFile::Unpin()
{
    if (m_holdWord.fetch_sub(0x100) == 0x100)
        delete this;
}

bool CMediaFile::IsUnavailable() const
{
    const uint32_t f = m_flags.load();
    return (f & kUnavailableFlags) != 0 || (f & FlagRead) == 0;
}

// --- reading

bool CMediaFile::OpenTag()
{
    std::lock_guard tagLock(m_tagMutex);
    if (!m_tag)
        return false;
    bool opened = false;
    try {
        opened = m_tag->Open();
    } catch (const std::exception &e) {
        qWarning("reading the tag of %s failed: %s", qPrintable(GetFilePath()), e.what());
    }
    publishTagFactsLocked(opened);
    return opened;
}

QString CMediaFile::ReadProblem() const
{
    const std::unique_ptr<TagNotes> notes = tagNotes();
    if (!notes)
        return {};
    if (HasFlag(FlagTagUnreadable))
        return notes->readError;
    return HasFlag(FlagTagDamaged) ? notes->damage : QString();
}

QString CMediaFile::readNotice() const
{
    std::lock_guard tagLock(m_tagMutex);
    return m_tag ? m_tag->readNotice() : QString();
}

bool CMediaFile::tagDamageInId3v2() const
{
    const std::unique_ptr<TagNotes> notes = tagNotes();
    return notes && notes->damageInId3v2;
}

bool CMediaFile::backEndValue(int row, QString &out) const
{
    std::lock_guard tagLock(m_tagMutex);
    if (!m_tag)
        return false;
    try {
        return m_tag->GetField(row, out);
    } catch (const std::exception &e) {
        qWarning("reading a value of %s failed: %s", qPrintable(GetFilePath()), e.what());
        return false;
    }
}

bool CMediaFile::ReadTags(bool now)
{
    if (HasFlag(FlagRead | FlagCdTrack))
        return true;
    if (!now) {
        if (MediaServices::Actions *actions = MediaServices::actions()) {
            actions->queue(this, 1);
            return true;
        }
    }
    if (HasFlag(kUnavailableFlags) && !HasFlag(FlagReadOnly))
        return false;
    if (!HasFlag(FlagReadOnly)) {
        // Asked of the file system rather than learnt by opening the file for writing: an open
        // and a close more per listed file cost more than the whole read of a small tag. The
        // effective ids count, as they would for an open.
        const QByteArray path = QFile::encodeName(GetFilePath());
        if (::faccessat(AT_FDCWD, path.constData(), W_OK, AT_EACCESS) != 0) {
            if (::faccessat(AT_FDCWD, path.constData(), R_OK, AT_EACCESS) != 0) {
                SetFlags(FlagOpenError);
                return false;
            }
            SetFlags(FlagReadOnly | FlagOpenError);
        }
    }
    if (!OpenTag()) {
        dropParsedFile();
        if (!HasFlag(FlagReadOnly | FlagOpenError | FlagTagUnreadable | FlagNotFound)) {
            SetFlags(FlagTagUnreadable);
            // Why, with the file's name: in the log, in a balloon, and in the tip of the file's
            // state icon. Said once: an unreadable file is not read again until it changes.
            const QString why = ReadProblem();
            if (!why.isEmpty()) {
                qWarning("%s", qPrintable(why));
                if (MediaServices::Errors *errors = MediaServices::errors())
                    errors->report(171, why);
            }
        }
        return false;
    }
    if (HasFlag(FlagTagDamaged)) {
        // Said as what it is, naming the file and the fault found; an ID3v2 tag's own message
        // names a damaged ID3v2 tag.
        const QString why = ReadProblem();
        qWarning("%s", qPrintable(why));
        if (MediaServices::Errors *errors = MediaServices::errors())
            errors->report(tagDamageInId3v2() ? 224 : 223, why);
    }
    // A save of the file that did not end, which the read could not finish where the file lies now:
    // said where the user looks, with how to finish it.
    if (const QString notice = readNotice(); !notice.isEmpty()) {
        qWarning("%s", qPrintable(notice));
        if (MediaServices::Errors *errors = MediaServices::errors())
            errors->report(Strings::kHalfSavedNotice, notice);
    }

    QString genre;
    const bool hasGenre = backEndValue(FieldGenre, genre);
    uint8_t genreState = hasGenre ? 0 : StateMissing;
    if (hasGenre && genreFromNumber(genre))
        genreState |= StateConverted;
    const int basicRows[] = {FieldTrack, FieldTitle, FieldArtist, FieldAlbum, FieldYear, FieldComment};
    QString values[std::size(basicRows)];
    bool present[std::size(basicRows)];
    for (size_t i = 0; i < std::size(basicRows); ++i)
        present[i] = backEndValue(basicRows[i], values[i]);
    std::vector<std::pair<uint8_t, QString>> shown = shownRowValues();
    dropParsedFile();
    {
        std::lock_guard lock(m_mutex);
        // Room for all of them at once: one allocation, no spare slots kept per listed file.
        m_cache.reserve(m_cache.size() + 1 + std::size(basicRows) + shown.size());
        putIn(m_cache, FieldGenre, hasGenre ? sharedValue(FieldGenre, genre) : QString());
        setRowStateLocked(FieldGenre, genreState);
        for (size_t i = 0; i < std::size(basicRows); ++i) {
            putIn(m_cache, basicRows[i], present[i] ? sharedValue(basicRows[i], values[i]) : QString());
            setRowStateLocked(basicRows[i], present[i] ? 0 : StateMissing);
        }
        // As loadBackEndRows stores them: a value known already stays.
        for (auto &[row, value] : shown) {
            if (backEndRowRead(row))
                continue;
            m_backEndRead[row / 8] |= uint8_t(1u << (row % 8));
            if (!value.isEmpty() && !findIn(m_cache, row))
                putIn(m_cache, row, sharedValue(row, value));
        }
    }
    if (MediaSettings::autoSuggest()) {
        if (MediaServices::Suggestions *suggestions = MediaServices::suggestions())
            suggestions->learn(this);
    }
    SetFlags(FlagRead);
    bumpPictureGeneration();
    bumpKnownValuesEpoch();
    return true;
}

void CMediaFile::UpdateFileInfo()
{
    if (HasFlag(FlagCdTrack))
        return;
    struct stat st {};
    if (::stat(QFile::encodeName(GetFilePath()).constData(), &st) != 0) {
        SetFlags(FlagNotFound);
        return;
    }
    {
        std::lock_guard lock(m_mutex);
        m_diskStamp = FileStamp::of(st);
    }
    m_Size = st.st_size > 0xFFFFFFFFLL ? 0xFFFFFFFFu : uint32_t(st.st_size);
    m_TimeModified = st.st_mtim.tv_sec;
    m_TimeAccessed = st.st_atim.tv_sec;
    // Linux keeps no creation time in stat; the status change time is the nearest stand-in.
    m_TimeCreated = st.st_ctim.tv_sec;
    uint8_t attributes = 0;
    if ((st.st_mode & S_IWUSR) == 0)
        attributes |= AttributeReadOnly;
    if (currentValue(FieldFileName).startsWith(QLatin1Char('.')))
        attributes |= AttributeHidden;
    m_Attributes = attributes;
    ClearFlags(FlagNotFound);
    SetFlag(FlagReadOnly, (attributes & AttributeReadOnly) != 0);
    std::lock_guard lock(m_mutex);
    for (int row : {int(FieldFileSize), int(FieldTimeModified), int(FieldTimeCreated), int(FieldTimeAccessed),
                    int(FieldFileAttributes)})
        eraseFrom(m_cache, row);
}

void CMediaFile::CheckModifiedOnDisk(int64_t time)
{
    if (HasFlag(FlagCdTrack))
        return;
    struct stat st {};
    if (::stat(QFile::encodeName(GetFilePath()).constData(), &st) != 0) {
        UpdateFileInfo(); // gone: marked not found
        return;
    }
    // The file itself says whether it changed: a file moved in its place keeps the older time
    // it had, and a write within the second of the last one leaves the seconds as they were.
    FileStamp known;
    {
        std::lock_guard lock(m_mutex);
        known = m_diskStamp;
    }
    if (known.size >= 0) {
        if (FileStamp::of(st) == known)
            return;
    } else {
        if (time == 0)
            time = QDateTime::currentSecsSinceEpoch();
        if (time <= m_TimeModified.load())
            return;
    }
    UpdateFileInfo();
    if (!HasFlag(FlagRead)) {
        ClearCache();
        if (MediaServices::Actions *actions = MediaServices::actions())
            actions->queue(this, MediaServices::ActionRead);
        else
            ReadTags(true);
        return;
    }
    // One reading again for any number of changes seen before it runs.
    if (m_flags.fetch_or(FlagChangedOnDisk) & FlagChangedOnDisk)
        return;
    if (MediaServices::Actions *actions = MediaServices::actions()) {
        actions->queue(this, MediaServices::ActionReadBack); // the queue shows the file after it
        return;
    }
    DoOperation(MediaServices::ActionReadBack);
    UpdateViews();
}

bool CMediaFile::readBack(ReadBack what)
{
    ClearFlags(FlagChangedOnDisk);
    if (!HasFlag(FlagRead) || HasFlag(FlagCdTrack))
        return false;
    // The rows known in memory: the rest are read from the file when first asked for anyway.
    std::vector<uint8_t> rows;
    {
        std::lock_guard lock(m_mutex);
        for (int row = FieldTrack; row < FieldSelf; ++row) {
            if (isTagRow(row) && (row <= FieldComment || backEndRowRead(row) || findIn(m_cache, row)))
                rows.push_back(uint8_t(row));
        }
    }
    std::vector<std::pair<uint8_t, QString>> values;
    bool opened = false;
    QString why;
    {
        std::lock_guard tagLock(m_tagMutex);
        if (!m_tag)
            return false;
        keepRefusalsLocked();
        try {
            if (what == ReadBack::ChangedFile) {
                // What the back-end holds of an earlier parse is not what the file holds now,
                // and the audio may be another file's.
                m_tag->DropParsedFile();
                opened = m_tag->Open();
            } else {
                // The save parsed the file as it was then (another program's values included)
                // and wrote into that parse: its values are the file's, and the audio is as it
                // was. A parse let go of since is made again from the file.
                opened = true;
            }
            why = m_tag->lastError();
            for (size_t i = 0; opened && i < rows.size(); ++i) {
                const uint8_t row = rows[i];
                QString value;
                if (!m_tag->GetField(row, value))
                    value.clear();
                values.emplace_back(uint8_t(row), std::move(value));
            }
        } catch (const std::exception &e) {
            opened = false;
            why = QString::fromLocal8Bit(e.what());
        }
        if (what == ReadBack::ChangedFile)
            publishTagFactsLocked(opened);
        if (m_parseHolds == 0)
            m_tag->DropParsedFile();
    }
    if (!opened) {
        qWarning("cannot read '%s' again: %s", qPrintable(GetFilePath()), qPrintable(why));
        return false;
    }
    {
        std::lock_guard lock(m_mutex);
        // Values worked out from the file's properties are worked out again.
        std::erase_if(m_cache, [](const CacheEntry &e) {
            return !isTagRow(e.row) && e.row != FieldFileName && e.row != FieldLocation &&
                   e.row != FieldExtension && e.row != FieldTemp && e.row != FieldTemp2;
        });
        for (auto &[row, value] : values) {
            // A value typed while the back-end was held stays as typed; its worker reads the file.
            if (findIn(m_typedAside, row))
                continue;
            m_backEndRead[row / 8] |= uint8_t(1u << (row % 8));
            const bool basic = row <= FieldComment;
            const uint8_t state = basic ? m_rowStates[row] : 0;
            // A copy by name: clang before 16 cannot capture a structured binding.
            const auto unsaved = std::find_if(m_unsaved.begin(), m_unsaved.end(),
                                              [r = row](const Unsaved &u) { return u.row == r; });
            if (basic ? (state & StateChanged) != 0 : changeBitLocked(row)) {
                // The edit stays; the file's value is the one it now differs from.
                if (unsaved != m_unsaved.end()) {
                    unsaved->diskValue = value;
                    unsaved->converted = false;
                }
                continue;
            }
            if (unsaved != m_unsaved.end())
                m_unsaved.erase(unsaved);
            if (!basic) {
                if (value.isEmpty())
                    eraseFrom(m_cache, row);
                else
                    putIn(m_cache, row, value);
                continue;
            }
            // A suggestion stands for a value the file still lacks.
            if ((state & StateSuggested) && value.isEmpty())
                continue;
            uint8_t now = (state & StateSaved) ? StateSaved : value.isEmpty() ? StateMissing : 0;
            if (row == FieldGenre && genreFromNumber(value))
                now |= StateConverted;
            setRowStateLocked(row, now);
            putIn(m_cache, row, value);
        }
    }
    bumpPictureGeneration();
    bumpKnownValuesEpoch();
    bumpValuesEditedEpoch();
    return true;
}

void CMediaFile::Reset(bool now)
{
    if (!now) {
        if (MediaServices::Actions *actions = MediaServices::actions()) {
            actions->queue(this, 7);
            actions->cancel(this, false);
            return;
        }
    }
    ClearCache();
    ClearFlags(0x3FFFF008);
    {
        std::lock_guard lock(m_mutex);
        m_changeBits.fill(0);
        m_rowStates.fill(0);
        m_originals.clear();
        m_unsaved.clear();
        m_pictureChanges = 0;
        m_pendingPicture.Release();
    }
    ReadTags(true);
}

bool CMediaFile::DoOperation(int code)
{
    switch (code) {
    case 1:
        if (ReadTags(true) && MediaSettings::autoSuggest() && IsHeldBy(HolderList))
            CompleteEmptyFields(false);
        break;
    case 2:
        CompleteEmptyFields(true);
        break;
    case 3:
        SaveChanges(true);
        break;
    case 4:
        // A later move may already have taken the file where the pending path pointed.
        if (const QString target = GetPendingPath(); !target.isEmpty())
            MoveOrCopy(target, true);
        break;
    case 7:
        Reset(true);
        break;
    case MediaServices::ActionReadBack:
        // Read again already when a save ran since it was asked for.
        if (HasFlag(FlagChangedOnDisk))
            readBack(ReadBack::ChangedFile);
        break;
    default:
        break;
    }
    return true;
}

void CMediaFile::UpdateViews(uint32_t mask)
{
    MediaServices::Views *views = MediaServices::views();
    if (!views)
        return;
    if (!(mask & SkipListRow) && IsHeldBy(HolderList))
        views->refreshListRow(this);
    if (!(mask & SkipEditor) && IsHeldBy(HolderEditor))
        views->refreshEditor(this);
}

CSmartBuffer CMediaFile::GetPicture() const
{
    {
        // A picture set but not saved yet is the file's picture.
        std::lock_guard lock(m_mutex);
        if (m_pictureChanges > 0)
            return m_pendingPicture;
    }
    std::lock_guard tagLock(m_tagMutex);
    return m_tag ? m_tag->GetPicture() : CSmartBuffer();
}

QString CMediaFile::PictureNote() const
{
    std::lock_guard lock(m_mutex);
    if (m_pictureChanges > 0 || !m_tagNotes)
        return {};
    return m_tagNotes->pictureNote;
}

// --- the small sorted lists of values

const QString *CMediaFile::findIn(const ValueList &list, int row)
{
    auto it =
        std::lower_bound(list.begin(), list.end(), row, [](const CacheEntry &e, int r) { return e.row < r; });
    return it != list.end() && it->row == row ? &it->value : nullptr;
}

void CMediaFile::putIn(ValueList &list, int row, const QString &value)
{
    auto it =
        std::lower_bound(list.begin(), list.end(), row, [](const CacheEntry &e, int r) { return e.row < r; });
    if (it != list.end() && it->row == row)
        it->value = value;
    else
        list.insert(it, CacheEntry{uint8_t(row), value});
}

bool CMediaFile::eraseFrom(ValueList &list, int row)
{
    auto it =
        std::lower_bound(list.begin(), list.end(), row, [](const CacheEntry &e, int r) { return e.row < r; });
    if (it == list.end() || it->row != row)
        return false;
    list.erase(it);
    return true;
}
