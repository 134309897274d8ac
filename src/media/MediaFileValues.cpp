// Attribute values of a media file: the cache, computed rows, changes and their tracking,
// suggestions, and the bulk edits (polish, case, copy).
#include "fields/CaseMaps.h"
#include "platform/threads/HandOff.h"
#include "platform/threads/JobPool.h"
#include "fields/Fields.h"
#include "MediaFile.h"
#include "MediaFileMap.h"
#include "MediaServices.h"
#include "MediaSettings.h"
#include "UnkeptValues.h"
#include "tags/Tag.h"

#include <QDateTime>
#include <QThreadPool>

#include <atomic>

#include <ctime>

const char *const g_ChannelModeNames[5] = {"", "Stereo", "Joint Stereo", "Dual Channel", "Mono"};

namespace {

bool isPathRow(int row)
{
    return row == FieldFileName || row == FieldFolder || row == FieldFolderUp || row == FieldLocation
           || row == FieldExtension;
}

// Rows computed from the file's own properties rather than read from its tag.
bool isComputedRow(int row)
{
    return row == FieldFolder || row == FieldFolderUp || (row >= FieldLength && row <= FieldSampleRate)
           || (row >= FieldFileSize && row <= FieldFileAttributes) || row == FieldMarker;
}

QString formatTime(int64_t seconds)
{
    const time_t t = time_t(seconds);
    struct tm local {};
    localtime_r(&t, &local);
    char text[128];
    const size_t n = strftime(text, sizeof text, "%x %X", &local);
    return QString::fromLocal8Bit(text, qsizetype(n));
}

QString lastComponent(const QString &path)
{
    return path.mid(path.lastIndexOf(QLatin1Char('/')) + 1);
}

QString formatSize(uint32_t n)
{
    const uint32_t m = n / 1024000;
    const uint32_t k = (n / 1024) % 1000;
    if (m >= 11)
        return QStringLiteral("%1.%2 Mb").arg(m).arg(k / 100);
    if (m > 0)
        return QStringLiteral("%1,%2 Kb").arg(m).arg(k, 3, 10, QLatin1Char('0'));
    if (k > 0)
        return QStringLiteral("%1 Kb").arg(k);
    return QStringLiteral("%1 B").arg(n);
}

} // namespace

uint8_t CMediaFile::GetRowState(int row) const
{
    if (row < 0 || row >= int(m_rowStates.size()))
        return 0;
    std::lock_guard lock(m_mutex);
    return m_rowStates[size_t(row)];
}

void CMediaFile::setRowStateLocked(int row, uint8_t state)
{
    if (row >= 0 && row < int(m_rowStates.size()))
        m_rowStates[size_t(row)] = uint8_t((m_rowStates[size_t(row)] & 0xE0) | (state & 0x1F));
}

void CMediaFile::setChangeBitLocked(int row, bool on)
{
    if (row < 22 || row >= kFieldCount)
        return;
    const int bit = row - 22;
    if (on)
        m_changeBits[size_t(bit / 8)] |= uint8_t(1u << (bit % 8));
    else
        m_changeBits[size_t(bit / 8)] &= uint8_t(~(1u << (bit % 8)));
}

bool CMediaFile::changeBitLocked(int row) const
{
    if (row < 22 || row >= kFieldCount)
        return false;
    const int bit = row - 22;
    return (m_changeBits[size_t(bit / 8)] >> (bit % 8)) & 1;
}

// Rows computed from the file's own properties; they stay cached until dropped.
QString CMediaFile::computedValueLocked(int row, bool *computed) const
{
    *computed = true;
    switch (row) {
    case FieldFolder:
        return lastComponent(*findIn(m_cache, FieldLocation));
    case FieldFolderUp: {
        const QString &location = *findIn(m_cache, FieldLocation);
        return lastComponent(location.left(std::max<qsizetype>(0, location.lastIndexOf(QLatin1Char('/')))));
    }
    case FieldLength: {
        const int s = m_Length.load();
        return s > 0 ? QString::asprintf("%02i:%02i", s / 60, s % 60) : QString();
    }
    case FieldBitrate: {
        const int rate = m_BitRate.load();
        return rate ? QString::asprintf("%c%i", HasFlag(FlagVbr) ? '~' : ' ', rate) : QString();
    }
    case FieldSampleRate: {
        const int rate = m_SampleRate.load();
        return rate ? QString::number(rate) : QString();
    }
    case FieldFileSize:
        return formatSize(m_Size.load());
    case FieldTimeModified:
        return formatTime(m_TimeModified.load());
    case FieldTimeCreated:
        return formatTime(m_TimeCreated.load());
    case FieldTimeAccessed:
        return formatTime(m_TimeAccessed.load());
    case FieldFileAttributes: {
        const uint8_t a = m_Attributes.load();
        QString text = QStringLiteral("----");
        if (a & AttributeReadOnly)
            text[0] = QLatin1Char('R');
        if (a & AttributeHidden)
            text[1] = QLatin1Char('H');
        if (a & AttributeSystem)
            text[2] = QLatin1Char('S');
        if (a & AttributeArchive)
            text[3] = QLatin1Char('A');
        return text;
    }
    case FieldMarker: {
        const uint8_t m = m_Marker.load();
        return m > 0 ? QString(QChar(64 + m)) : QString();
    }
    default:
        *computed = false;
        return {};
    }
}

QString CMediaFile::currentValue(int row) const
{
    return GetField(row);
}

QString CMediaFile::GetField(int row) const
{
    if (row < 0 || row >= kFieldCount)
        return {};
    if (row == FieldChannels) {
        const int mode = m_ChannelMode.load();
        return QLatin1String(g_ChannelModeNames[HasFlag(FlagRead) && mode >= 1 && mode <= 4 ? mode : 0]);
    }
    if (row >= FieldTimeNow && row <= FieldSelOrder) {
        MediaServices::Views *views = MediaServices::views();
        switch (row) {
        case FieldTimeNow:
            return formatTime(QDateTime::currentSecsSinceEpoch());
        case FieldTotal:
            return QString::number(views ? views->listCount() : 0);
        case FieldFeatures:
            return GetFeaturesText();
        case FieldListPos:
            return QString::number(GetListIndex() + 1);
        case FieldSelCount:
            return QString::number(views ? views->selectionCount() : 0);
        default:
            return QString::number(views ? views->selectionOrderOf(this) : 0);
        }
    }
    {
        std::lock_guard lock(m_mutex);
        if (const QString *cached = findIn(m_cache, row))
            return *cached;
        if (!HasFlag(FlagRead) || backEndRowRead(row))
            return {};
        bool computed = false;
        QString value = computedValueLocked(row, &computed);
        if (computed) {
            putIn(m_cache, row, value);
            return value;
        }
    }
    if (GetTagType() == 0) {
        const char *category = g_Fields[row].Category;
        if (category != g_FieldCategories[1] && category != g_FieldCategories[9])
            return {};
    }
    loadBackEndRows();
    std::lock_guard lock(m_mutex);
    const QString *cached = findIn(m_cache, row);
    return cached ? *cached : QString();
}

bool CMediaFile::isTagRow(int row)
{
    return row >= FieldTrack && row < FieldSelf && !isComputedRow(row) && !isPathRow(row) &&
           row != FieldChannels && row != FieldTemp && row != FieldTemp2 &&
           !(row >= FieldTimeNow && row <= FieldSelOrder);
}

namespace {
// The rows SetRowsReadWithTags asked for, one bit a row; atomics, so that readers on any thread
// see a whole word while the list changes its columns.
std::atomic<uint64_t> g_rowsReadWithTags[2] = {0, 0};
} // namespace

void CMediaFile::SetRowsReadWithTags(const std::vector<int> &rows)
{
    uint64_t words[2] = {0, 0};
    for (int row : rows) {
        // The basic rows and the genre are read anyway. Lyrics run to kilobytes: kept for every
        // listed file they would outweigh the rest of it; a lyrics column reads the rows it paints.
        if (isTagRow(row) && row > FieldComment && row != FieldLyrics)
            words[row / 64] |= uint64_t(1) << (row % 64);
    }
    g_rowsReadWithTags[0] = words[0];
    g_rowsReadWithTags[1] = words[1];
}

std::vector<std::pair<uint8_t, QString>> CMediaFile::shownRowValues() const
{
    const uint64_t words[2] = {g_rowsReadWithTags[0].load(), g_rowsReadWithTags[1].load()};
    std::vector<std::pair<uint8_t, QString>> values;
    if (words[0] == 0 && words[1] == 0)
        return values;
    for (int row = FieldComment + 1; row < FieldSelf; ++row) {
        if (!((words[row / 64] >> (row % 64)) & 1))
            continue;
        QString value;
        if (!backEndValue(row, value))
            value.clear();
        values.emplace_back(uint8_t(row), std::move(value));
    }
    return values;
}

QString CMediaFile::sharedValue(int row, const QString &value)
{
    // Files of one album, read one after another, mostly hold the same artist, album, genre,
    // year and so on: a value equal to the one this thread read last for the row is kept once.
    thread_local std::array<QString, kFieldCount> last;
    QString &previous = last[size_t(row)];
    if (previous != value)
        previous = value;
    return previous;
}

void CMediaFile::loadBackEndRows() const
{
    std::vector<std::pair<uint8_t, QString>> values;
    {
        std::lock_guard tagLock(m_tagMutex);
        if (!m_tag)
            return;
        for (int row = FieldTrack; row < FieldSelf; ++row) {
            if (!isTagRow(row))
                continue;
            QString value;
            try {
                if (!m_tag->GetField(row, value))
                    value.clear();
            } catch (const std::exception &e) {
                qWarning("reading a value of %s failed: %s", qPrintable(GetFilePath()), e.what());
                value.clear();
            }
            values.emplace_back(uint8_t(row), std::move(value));
        }
        if (m_parseHolds == 0)
            m_tag->DropParsedFile();
    }
    std::lock_guard lock(m_mutex);
    for (auto &[row, value] : values) {
        if (backEndRowRead(row))
            continue;
        m_backEndRead[row / 8] |= uint8_t(1u << (row % 8));
        if (!value.isEmpty() && !findIn(m_cache, row))
            putIn(m_cache, row, value);
    }
}

void CMediaFile::dropParsedFile() const
{
    std::lock_guard tagLock(m_tagMutex);
    if (m_tag && m_parseHolds == 0)
        m_tag->DropParsedFile();
}

void CMediaFile::HoldParse()
{
    std::lock_guard tagLock(m_tagMutex);
    ++m_parseHolds;
}

void CMediaFile::ReleaseParse()
{
    std::lock_guard tagLock(m_tagMutex);
    if (m_parseHolds > 0 && --m_parseHolds == 0 && m_tag)
        m_tag->DropParsedFile();
}

bool CMediaFile::GetFieldIfSet(int row, QString &out, bool skipSuggestions) const
{
    if (row < 0 || row >= kFieldCount)
        return false;
    if (skipSuggestions && row >= FieldTrack && row <= FieldComment && (GetRowState(row) & StateSuggested))
        return false;
    out = GetField(row);
    return !out.isEmpty();
}

bool CMediaFile::GetLyrics(QString &out) const
{
    out = GetField(FieldLyrics);
    return !out.isEmpty();
}

namespace {
std::atomic<uint32_t> g_knownValuesEpoch{0};
std::atomic<uint32_t> g_picturesEpoch{0};
std::atomic<uint32_t> g_valuesEditedEpoch{0};
} // namespace

uint32_t CMediaFile::valuesEditedEpoch()
{
    return g_valuesEditedEpoch.load();
}

uint32_t CMediaFile::knownValuesEpoch()
{
    return g_knownValuesEpoch.load();
}

void CMediaFile::bumpKnownValuesEpoch()
{
    ++g_knownValuesEpoch;
}

void CMediaFile::bumpValuesEditedEpoch()
{
    ++g_valuesEditedEpoch;
}

uint32_t CMediaFile::picturesEpoch()
{
    return g_picturesEpoch.load();
}

void CMediaFile::bumpPictureGeneration()
{
    ++m_pictureGeneration;
    ++g_picturesEpoch;
}

bool CMediaFile::IsFieldKnown(int row) const
{
    if (row < 0 || row >= kFieldCount || !isTagRow(row))
        return true;
    {
        std::lock_guard lock(m_mutex);
        if (!HasFlag(FlagRead) || findIn(m_cache, row) || backEndRowRead(row))
            return true;
    }
    // A file without a back-end answers at once.
    return m_tagKind.load() == 0;
}

void CMediaFile::SetMarker(uint8_t marker)
{
    m_Marker = marker & 0x0F;
    DropCachedValue(FieldMarker);
}

bool CMediaFile::SetField(int row, const QString &value, bool direct)
{
    if (IsUnavailable() || row < 0 || row >= kFieldCount || GetTagType() == 0)
        return false;
    if (direct) {
        std::lock_guard tagLock(m_tagMutex);
        const bool set = m_tag && m_tag->SetField(row, value);
        if (set)
            ++g_valuesEditedEpoch;
        return set;
    }
    // The path rows name where the file is; they change only by moving the file.
    if (isPathRow(row))
        return false;
    // A row not read yet is read from the back-end, which an operation (a save into a large
    // file) may hold for seconds: the value is then kept aside rather than waited with, and so
    // is every later value of the row until the back-end is free.
    bool aside;
    {
        std::lock_guard lock(m_mutex);
        aside = findIn(m_typedAside, row) != nullptr;
    }
    std::unique_lock<std::recursive_mutex> reading;
    if (!aside && !IsFieldKnown(row)) {
        reading = std::unique_lock(m_tagMutex, std::try_to_lock);
        aside = !reading.owns_lock();
    }
    const QString current = aside ? QString() : GetField(row);
    if (reading.owns_lock())
        reading.unlock();
    // Taken now, such a value would be shown as saved by a save that drops it. The user hears of
    // it here, whichever path set it; giving a value the file already shows changes nothing. A
    // value the tag keeps in a coarser form is taken in that form, so that the window shows what
    // the file will hold, and the user hears of that too.
    QString taken = value;
    if (!value.isEmpty()) {
        QString kept;
        if (const QString why = ValueRefusal(row, value, &kept); !why.isEmpty()) {
            if (value != current || aside) {
                qWarning("%s", qPrintable(why));
                if (MediaServices::Errors *errors = MediaServices::errors())
                    errors->notKept(why);
            }
            if (kept.isEmpty())
                return false;
            taken = kept;
        }
    }
    if (aside) {
        keepTypedAside(row, taken);
        return true;
    }
    bool changed;
    {
        std::lock_guard lock(m_mutex);
        changed = setFieldLocked(row, taken, current);
    }
    if (changed)
        ++g_valuesEditedEpoch;
    return changed;
}

QString CMediaFile::FieldRefusal(int row) const
{
    // An audio-CD track keeps its values for the rip; rows no tag holds are the program's own.
    if (HasFlag(FlagCdTrack) || row < 0 || row >= kFieldCount || !isTagRow(row))
        return QString();
    const QString why = backEndRefusal(row);
    if (why.isEmpty())
        return why;
    return UnkeptValues::sentence(GetFilePath().section(QLatin1Char('/'), -1), row, why);
}

QString CMediaFile::ValueRefusal(int row, const QString &value, QString *kept) const
{
    kept->clear();
    if (HasFlag(FlagCdTrack) || row < 0 || row >= kFieldCount || !isTagRow(row) || value.isEmpty())
        return QString();
    QString why;
    bool asked = false;
    {
        // Asked of the back-end when it is free: the window never waits for a save of the file.
        std::unique_lock tagLock(m_tagMutex, std::try_to_lock);
        if (tagLock.owns_lock()) {
            asked = true;
            if (m_tag)
                why = m_tag->ValueRefusal(row, value, kept);
        }
    }
    // While an operation holds it, its rules as the operation's start copied them: they are the
    // back-end's own, and need neither it nor its lock. (A save checks every value again under
    // the lock before it writes.)
    if (!asked) {
        const std::shared_ptr<const Refusals> table = refusals();
        if (table && table->values.answer)
            why = table->values.refusal(row, value, kept);
        else if (table)
            why = table->rows[size_t(row)];
    }
    const QString name = GetFilePath().section(QLatin1Char('/'), -1);
    if (!kept->isEmpty() && *kept == value)
        kept->clear(); // kept as given after all
    else if (!kept->isEmpty())
        return UnkeptValues::keptAs(name, row, *kept, why);
    return why.isEmpty() ? why : UnkeptValues::sentence(name, row, why);
}

void CMediaFile::keepTypedAside(int row, const QString &value)
{
    bool first;
    {
        std::lock_guard lock(m_mutex);
        first = m_typedAside.empty();
        putIn(m_typedAside, row, value);
        // Shown as typed meanwhile.
        putIn(m_cache, row, value);
    }
    ++g_valuesEditedEpoch;
    if (!first)
        return;
    Pin();
    platform::jobPool()->start(platform::handOff([this] {
        completeTypedAside();
        Unpin();
    }));
}

void CMediaFile::completeTypedAside()
{
    for (bool again = true; again;) {
        // Waits for the operation that holds the back-end; then each row's last value typed
        // becomes an edit against the value the file holds, as if typed after it.
        std::lock_guard tagLock(m_tagMutex);
        ValueList typed;
        {
            std::lock_guard lock(m_mutex);
            typed = m_typedAside;
        }
        std::vector<std::pair<uint8_t, QString>> onDisk;
        for (const CacheEntry &entry : typed) {
            QString value;
            try {
                if (!m_tag || !m_tag->GetField(entry.row, value))
                    value.clear();
            } catch (const std::exception &e) {
                qWarning("reading a value of %s failed: %s", qPrintable(GetFilePath()), e.what());
                value.clear();
            }
            onDisk.emplace_back(entry.row, std::move(value));
        }
        if (m_tag && m_parseHolds == 0)
            m_tag->DropParsedFile();
        std::lock_guard lock(m_mutex);
        for (const auto &[row, disk] : onDisk) {
            const QString value = *findIn(m_typedAside, row);
            m_backEndRead[row / 8] |= uint8_t(1u << (row % 8));
            eraseFrom(m_cache, row);
            if (!disk.isEmpty())
                putIn(m_cache, row, disk);
            setFieldLocked(row, value, disk);
            eraseFrom(m_typedAside, row);
        }
        // A row first typed while this worker read (its try of the lock failed) is read next.
        again = !m_typedAside.empty();
    }
    ++g_valuesEditedEpoch;
    bumpKnownValuesEpoch();
    // The file's rules may have changed under the operation (a save of another tag version).
    checkEditsAgain();
    UpdateViews();
}

bool CMediaFile::setFieldLocked(int row, const QString &value, const QString &current)
{
    const bool basic = row >= FieldTrack && row <= FieldLocation;
    const uint8_t state = basic ? m_rowStates[size_t(row)] : 0;
    const bool suggestion = basic && (state & StateSuggested);
    const bool converted = basic && (state & StateConverted);
    if (value == current && !suggestion && !converted)
        return false;
    if (row == FieldLyrics) {
        SetFlag(FlagHasLyrics, !value.isEmpty());
        ClearFlags(FlagLyricsSearchFailed);
    }
    if (suggestion)
        eraseFrom(m_cache, row);
    if (value.isEmpty() && suggestion) {
        setRowStateLocked(row, uint8_t(state & ~StateSuggested));
        return true;
    }
    const QString before = suggestion ? QString() : current;
    if (!findIn(m_originals, row))
        putIn(m_originals, row, before);

    putIn(m_cache, row, value);
    SetFlags(FlagAutoSavePending);
    m_AutoSaveTicks = 0;
    if (row == FieldTemp || row == FieldTemp2)
        return true; // kept in memory only, never written

    auto unsaved = std::find_if(m_unsaved.begin(), m_unsaved.end(), [row](const Unsaved &u) { return u.row == row; });
    if (unsaved == m_unsaved.end()) {
        m_unsaved.push_back(Unsaved{uint8_t(row), state, converted, before});
    } else if (!unsaved->converted && unsaved->diskValue == value) {
        // Back to what the file holds: the row is clean again.
        if (basic)
            m_rowStates[size_t(row)] = unsaved->priorState;
        setChangeBitLocked(row, false);
        m_unsaved.erase(unsaved);
        if (m_unsaved.empty() && m_pictureChanges == 0)
            ClearFlags(FlagModified | FlagAutoSavePending);
        return true;
    }
    SetFlags(FlagModified);
    if (basic)
        setRowStateLocked(row, StateChanged);
    else
        setChangeBitLocked(row, true);
    return true;
}

bool CMediaFile::EditField(int row, const QString &value)
{
    if (IsUnavailable())
        return false;
    // A new file name is given by moving the file there (queued).
    const bool changed = row == FieldFileName ? moveToName(value) : SetField(row, value);
    if (changed)
        UpdateViews();
    return changed;
}

bool CMediaFile::IsFieldChanged(int row) const
{
    std::lock_guard lock(m_mutex);
    return findIn(m_originals, row) != nullptr;
}

bool CMediaFile::GetOriginalValue(int row, QString &out) const
{
    std::lock_guard lock(m_mutex);
    const QString *original = findIn(m_originals, row);
    if (!original)
        return false;
    out = *original;
    return true;
}

bool CMediaFile::RevertField(int row)
{
    QString original;
    if (!GetOriginalValue(row, original))
        return false;
    // Row 8 keeps the full path the file had when it was read: the file moves back there.
    if (row == FieldFileName)
        return MoveOrCopy(original, false);
    return SetField(row, original);
}

void CMediaFile::DropCachedValue(int row)
{
    if (row == FieldFileName || row == FieldLocation || row == FieldExtension || row < 0 || row >= kFieldCount)
        return;
    std::lock_guard lock(m_mutex);
    eraseFrom(m_cache, row);
    m_backEndRead[size_t(row) / 8] &= uint8_t(~(1u << (row % 8)));
}

void CMediaFile::ClearCache()
{
    std::lock_guard lock(m_mutex);
    ValueList kept;
    for (int row : {int(FieldFileName), int(FieldLocation), int(FieldExtension)})
        putIn(kept, row, *findIn(m_cache, row));
    m_cache.swap(kept);
    m_backEndRead.fill(0);
    bumpPictureGeneration();
    ++g_knownValuesEpoch;
}

bool CMediaFile::CompleteEmptyFields(bool now)
{
    if (IsUnavailable() || HasFlag(FlagCdTrack))
        return false;
    if (HasFlag(FlagCompleted))
        return true;
    if (!now) {
        if (MediaServices::Actions *actions = MediaServices::actions()) {
            actions->queue(this, 2);
            return true;
        }
    }
    struct Alternatives {
        int target;
        std::initializer_list<int> sources;
    };
    static const Alternatives table[] = {
        {FieldArtist, {25, 33, 27, 26, 28, 29, 30, 31}},
        {FieldAlbum, {32}},
        {FieldTitle, {22, 23}},
        {FieldTrack, {FieldWmTrack}},
        {FieldGenre, {41}},
        {FieldYear, {37}},
    };
    for (const Alternatives &a : table) {
        for (int source : a.sources) {
            if (!(GetRowState(a.target) & StateMissing))
                break;
            QString value;
            if (!backEndValue(source, value) || value.isEmpty())
                continue;
            std::lock_guard lock(m_mutex);
            putIn(m_cache, a.target, value);
            setRowStateLocked(a.target, uint8_t((m_rowStates[size_t(a.target)] & ~StateMissing) | StateSuggested));
        }
    }
    if ((GetRowState(FieldTitle) | GetRowState(FieldArtist) | GetRowState(FieldAlbum)) & StateMissing) {
        if (MediaServices::Suggestions *suggestions = MediaServices::suggestions())
            suggestions->apply(this);
    }
    dropParsedFile();
    SetFlags(FlagCompleted);
    return true;
}

bool CMediaFile::SetSuggestedField(int row, const QString &value)
{
    if (row < FieldTrack || row > FieldComment || value.isEmpty())
        return false;
    // A value the file would not keep is not offered: accepted, it would fail the save.
    QString kept;
    if (!ValueRefusal(row, value, &kept).isEmpty() && kept.isEmpty())
        return false;
    std::lock_guard lock(m_mutex);
    const uint8_t state = m_rowStates[size_t(row)];
    if (!(state & StateMissing))
        return false;
    putIn(m_cache, row, kept.isEmpty() ? value : kept);
    setRowStateLocked(row, uint8_t((state & ~StateMissing) | StateSuggested));
    return true;
}

bool CMediaFile::AcceptCompletedFields(bool /*saveNow*/)
{
    if (IsUnavailable() || HasFlag(FlagCdTrack))
        return false;
    MediaServices::Views *views = MediaServices::views();
    bool accepted = false;
    for (int row = FieldTrack; row <= FieldComment; ++row) {
        if (views && views->isEditorRowDisabled(row))
            continue;
        std::lock_guard lock(m_mutex);
        const uint8_t state = m_rowStates[size_t(row)];
        if (!(state & StateSuggested))
            continue;
        const QString *value = findIn(m_cache, row);
        if (std::none_of(m_unsaved.begin(), m_unsaved.end(), [row](const Unsaved &u) { return u.row == row; }))
            m_unsaved.push_back(Unsaved{uint8_t(row), uint8_t(StateMissing), false, QString()});
        if (!findIn(m_originals, row))
            putIn(m_originals, row, QString());
        setRowStateLocked(row, StateChanged);
        accepted = accepted || (value && !value->isEmpty());
        SetFlags(FlagModified);
    }
    return accepted;
}

void CMediaFile::ApplyAutoSuggestToAll()
{
    const bool on = MediaSettings::autoSuggest();
    CMediaFileMap::instance().forEach([on](CMediaFile *file) {
        if (on) {
            if (file->IsHeldBy(HolderList))
                file->CompleteEmptyFields(false);
            return;
        }
        file->ClearFlags(FlagCompleted);
        {
            std::lock_guard lock(file->m_mutex);
            for (int row = FieldTrack; row <= FieldLocation; ++row) {
                if (file->m_rowStates[size_t(row)] & StateSuggested) {
                    eraseFrom(file->m_cache, row);
                    file->setRowStateLocked(row, uint8_t((file->m_rowStates[size_t(row)] & ~StateSuggested)
                                                         | StateMissing));
                }
            }
        }
        file->UpdateViews();
    });
}

void CMediaFile::AutoSaveTick()
{
    if (!MediaSettings::autoUpdate())
        return;
    MediaServices::Actions *actions = MediaServices::actions();
    CMediaFileMap::instance().forEach([actions](CMediaFile *file) {
        if (!file->HasFlag(FlagAutoSavePending))
            return;
        if (++file->m_AutoSaveTicks > 2) {
            file->ClearFlags(FlagAutoSavePending);
            file->m_AutoSaveTicks = 0;
            if (actions)
                actions->queue(file, 3);
        }
    });
}

bool CMediaFile::PolishField(int row)
{
    QString value = GetField(row);
    if (row == FieldTrack) {
        qsizetype i = 0;
        while (i < value.size() && !CaseMaps::isAsciiDigit(value[i]))
            ++i;
        int number = 0;
        bool found = false;
        for (; i < value.size(); ++i) {
            const QChar c = value[i];
            if (CaseMaps::isAsciiDigit(c)) {
                found = true;
                // Keep the number in range: a track "number" of 20 digits is not a number.
                if (number < 100000000)
                    number = number * 10 + (c.unicode() - '0');
            } else if (c != QLatin1Char(':') && c != QLatin1Char(',') && c != QLatin1Char('.')
                       && c != QLatin1Char(' ')) {
                break;
            }
        }
        if (found)
            value = QString::asprintf("%02i", number);
        return SetField(row, value);
    }
    CaseMaps::TitleCase(value);
    static const QString trimmed = QStringLiteral("\t !@#$%^&*-+=_\\|;':\"<>?,./");
    qsizetype start = 0, end = value.size();
    while (start < end && trimmed.contains(value[start]))
        ++start;
    while (end > start && trimmed.contains(value[end - 1]))
        --end;
    value = value.mid(start, end - start);
    for (QChar &c : value) {
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n') || c == QLatin1Char('\t') || c == QLatin1Char('_'))
            c = QLatin1Char(' ');
    }
    if (row == FieldFileName) {
        QString name = value.left(70);
        if (name.size() == 70 && name.back().isHighSurrogate())
            name.chop(1); // never half a character
        moveToName(name); // the move refreshes the views when it has run
        return false;
    }
    return SetField(row, value);
}

bool CMediaFile::ChangeCase(int mode)
{
    if (IsUnavailable())
        return false;
    MediaServices::Views *views = MediaServices::views();
    for (int row : {int(FieldTitle), int(FieldAlbum), int(FieldArtist)}) {
        if (views && views->isEditorRowDisabled(row))
            continue;
        const QString value = GetField(row);
        const QString changed = CaseMaps::ChangeCaseText(value, mode);
        if (changed != value)
            SetField(row, changed);
    }
    return true;
}

bool CMediaFile::CopyFieldsTo(CMediaFile *target, uint32_t mode)
{
    constexpr uint32_t kNoReplace = 0x6E726570; // 'nrep'
    constexpr uint32_t kNonEmpty = 0x6E656D70;  // 'nemp'
    constexpr uint32_t kAlbum = 0x616C626D;     // 'albm'
    if (!target || target == this)
        return false;
    for (int row = 1; row < kFieldCount; ++row) {
        if (!g_Fields[row].IsWritable)
            continue;
        if (mode == kAlbum && row != FieldAlbum && row != FieldGenre && row != FieldYear && row != 25) {
            if (row > 25)
                break;
            continue;
        }
        const bool basic = row <= FieldComment;
        if (basic && (GetRowState(row) & StateSuggested))
            continue;
        const QString value = GetField(row);
        if (mode == kNonEmpty && value.isEmpty())
            continue;
        if (mode == kNoReplace) {
            const bool targetSuggested = basic && (target->GetRowState(row) & StateSuggested);
            if (!target->GetField(row).isEmpty() && !targetSuggested)
                continue;
        }
        target->SetField(row, value);
    }
    // The picture goes over only when there is one: a source without a picture never takes the
    // target's away.
    const CSmartBuffer picture = GetPicture();
    if (!picture.isEmpty() && !(mode == kNoReplace && target->HasFlag(FlagHasPicture)))
        target->SetPicture(picture, false);
    return true;
}
