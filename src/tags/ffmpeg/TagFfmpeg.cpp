#include "TagFfmpeg.h"

#include "FfmpegProbe.h"
#include "fields/Fields.h"
#include "platform/save/SaveJournal.h"
#include "tags/ValueShapes.h"
#include "tags/matroska/MatroskaAttachments.h"
#include "tags/matroska/MatroskaReading.h"
#include "tags/matroska/MatroskaWriter.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <sys/stat.h>

namespace {

const char *formatName(ProbeFormat format)
{
    switch (format) {
    case ProbeFormat::Shorten:
        return "Shorten";
    case ProbeFormat::Matroska:
        return "Matroska";
    case ProbeFormat::Adts:
        return "AAC";
    }
    return "audio";
}

// FFmpeg's own names for what its demuxers read (Matroska's PART_NUMBER becomes "track", an
// ID3v2 tag's TPE2 "album_artist", a Matroska TITLE under the target type "ALBUM"
// "ALBUM/TITLE"), before the row's Vorbis comment name, which Matroska tags share.
std::vector<const char *> keysFor(int row)
{
    switch (row) {
    case FieldTrack:
        return {"track", "TRACKNUMBER", "PART_NUMBER"};
    case FieldAlbum:
        return {"ALBUM/TITLE", "ALBUM"};
    case FieldYear:
        return {"date", "ALBUM/DATE_RELEASED", "DATE_RELEASED", "DATE_RECORDED", "YEAR"};
    case FieldComment:
        return {"comment", "DESCRIPTION"};
    case 25: // Album Artist
        return {"ALBUM/ARTIST", "album_artist", "ALBUMARTIST"};
    case 55: // Disc
        return {"disc", "DISCNUMBER"};
    case FieldLyrics:
        return {"lyrics", "LYRICS"};
    default:
        break;
    }
    const char *vorbis = row > 0 && row < kFieldCount ? g_Fields[row].VorbisKey : nullptr;
    return vorbis ? std::vector<const char *>{vorbis} : std::vector<const char *>{};
}

bool keyMatches(const QString &tagKey, const char *key, int row)
{
    const QLatin1String wanted(key);
    if (tagKey.compare(wanted, Qt::CaseInsensitive) == 0)
        return true;
    // An ID3v2 lyrics frame comes with its language: "lyrics-eng".
    return row == FieldLyrics && tagKey.startsWith(wanted + QLatin1Char('-'), Qt::CaseInsensitive);
}

// Whether a row reads a tag of that name (see valueForRow): the names a Matroska file's own
// reader keeps the values of.
bool isReadKey(const QString &tagKey)
{
    static const QSet<QString> keys = [] {
        QSet<QString> out;
        for (int row = 1; row < kFieldCount; ++row) {
            for (const char *key : keysFor(row))
                out.insert(QString::fromLatin1(key).toUpper());
        }
        return out;
    }();
    if (keys.contains(tagKey.toUpper()))
        return true;
    for (const char *key : keysFor(FieldLyrics)) {
        if (keyMatches(tagKey, key, FieldLyrics))
            return true;
    }
    return false;
}

// Where a row is written in a Matroska file: values of the album on a tag whose target is the
// album (level 50, target type "ALBUM"), those of the track on one whose target is the track
// (level 30). The track's tag gets no target type, so that FFmpeg, which puts a target type in
// front of the names, reads its names as they are: TITLE as "title", PART_NUMBER as "track".
struct MatroskaPlace {
    int level = 30;
    const char *type = "";
    const char *name = nullptr; // none: the row has no place in a Matroska file
};

MatroskaPlace matroskaPlace(int row)
{
    switch (row) {
    case FieldTrack:
        return {30, "", "PART_NUMBER"};
    case FieldTitle:
        return {30, "", "TITLE"};
    case FieldArtist:
        return {30, "", "ARTIST"};
    case FieldAlbum:
        return {50, "ALBUM", "TITLE"};
    case FieldGenre:
        return {30, "", "GENRE"};
    case FieldYear:
        return {50, "ALBUM", "DATE_RELEASED"};
    case FieldComment:
        return {30, "", "COMMENT"};
    case 25: // Album Artist
        return {50, "ALBUM", "ARTIST"};
    default:
        break;
    }
    if (row <= 0 || row >= kFieldCount || !g_Fields[row].IsWritable || !g_Fields[row].VorbisKey)
        return {};
    return {30, "", g_Fields[row].VorbisKey};
}

// The track number is a number in a Matroska tag, as in every tag of the generic formats: its
// text's leading number, none when it has none. The year is the album's release date, which a
// Matroska tag holds as a date: a date is kept as it stands, other text as its leading number.
QString matroskaValue(int row, const QString &text)
{
    if (row != FieldTrack && row != FieldYear)
        return text;
    qsizetype digits = 0;
    const QString trimmed = text.trimmed();
    if (row == FieldYear && ValueShapes::isDate(trimmed))
        return trimmed;
    while (digits < trimmed.size() && digits < 9 && trimmed[digits].isDigit() &&
           trimmed[digits].unicode() < 128)
        ++digits;
    const int number = trimmed.left(digits).toInt();
    return number > 0 ? QString::number(number) : QString();
}

// Why a Matroska file's tags would not keep a value of the row (the other formats are not saved).
QString matroskaFieldRefusal(bool matroska, int row)
{
    if (!matroska || row <= 0 || row >= kFieldCount || matroskaPlace(row).name)
        return QString();
    return QStringLiteral("its Matroska tags have no place for it");
}

// The value rules of the back-end; `format` is 1 for a Matroska file.
QString matroskaValueRefusal(const ValueRules &rules, int row, const QString &value, QString *kept)
{
    if (QString why = matroskaFieldRefusal(rules.format == 1, row); !why.isEmpty())
        return why;
    if (rules.format != 1 || (row != FieldTrack && row != FieldYear))
        return QString();
    const QString stored = matroskaValue(row, value);
    if (row == FieldTrack) {
        static const QRegularExpression number(QStringLiteral("^[0-9]+(/[0-9]+)?$"));
        const QString trimmed = value.trimmed();
        if (stored.isEmpty() || !number.match(trimmed).hasMatch())
            return QStringLiteral("a Matroska tag holds the track number as a number");
        if (!trimmed.contains(QLatin1Char('/')))
            return QString(); // the same number, its leading zeros aside
        *kept = stored;
        return QStringLiteral("a Matroska tag holds the track number alone, without a total");
    }
    if (stored == value.trimmed())
        return QString();
    const QString why = QStringLiteral("a Matroska tag holds the release date as a date (such as 1999-04-05)");
    if (!stored.isEmpty() && stored.size() == 4)
        *kept = stored;
    return why;
}

// The audio's own properties of a Matroska file where its codec tells no bit rate (FLAC, Opus, AAC
// and the like, or frames FFmpeg did not reach) or tells only its first frames' (MPEG audio, VBR
// or not): mkvmerge's statistics of the track, or else, when the audio is the file's one track, the
// clusters' bytes over its length. A film's audio without either has none: the file's average
// would count the pictures in, and a rate of one frame is not a stream's.
void matroskaProperties(const MatroskaReading &own, ProbedAudio &probed)
{
    if (probed.rateOfFirstFrames)
        probed.bitrateKbps = 0;
    const size_t track = size_t(probed.audioOrdinal);
    const MatroskaReading::Statistics statistics =
        track < own.audioStatistics.size() ? own.audioStatistics[track] : MatroskaReading::Statistics();
    if (statistics.lengthMs >= 0) {
        probed.lengthUs = statistics.lengthMs * 1000;
        probed.lengthSeconds = int(statistics.lengthMs / 1000);
    }
    if (probed.bitrateKbps > 0)
        return;
    if (statistics.bitsPerSecond > 0)
        probed.bitrateKbps = int(std::min<qint64>(statistics.bitsPerSecond / 1000, INT32_MAX));
    else if (own.audioOnlyClusterBytes > 0 && probed.lengthUs > 0)
        probed.bitrateKbps =
            int(std::min<qint64>(own.audioOnlyClusterBytes * 8 * 1000 / probed.lengthUs, INT32_MAX));
}

} // namespace

struct CTag_Ffmpeg::Impl {
    ProbeFormat format;
    std::unique_ptr<ProbedAudio> probed;
    // What a read found is kept when the parse is let go (see DropParsedFile), the cover's bytes
    // aside, which are read again from where they lie.
    bool dropped = false; // the file is to be checked to be as it was read before it is used
    bool pictureDropped = false;
    qint64 pictureAt = -1;
    qint64 pictureSize = 0;
    bool opened = false;            // the last Open succeeded: a dropped parse may be made again
    std::map<int, QString> pending; // set since the last read, written by Save
    std::optional<MatroskaCover> pendingCover;
    std::optional<FileStamp> stamp; // of the file as the last probe found it, before reading it
    // A cover too large to be read (its size, 0 for none): it is there, and may be removed.
    qint64 coverTooLarge = 0;
    QByteArray coverTooLargeType;
};

CTag_Ffmpeg::CTag_Ffmpeg(TagOwner *owner, ProbeFormat format)
    : CTag__(owner, TagKindOther)
    , m_impl(std::make_unique<Impl>())
{
    m_impl->format = format;
}

CTag_Ffmpeg::~CTag_Ffmpeg() = default;

QString CTag_Ffmpeg::valueForRow(const QList<QPair<QString, QString>> &tags, int row)
{
    for (const char *key : keysFor(row)) {
        for (const auto &tag : tags) {
            // A stream's language is the audio's, not the Language attribute of the work.
            if (tag.first.compare(QLatin1String("language"), Qt::CaseInsensitive) == 0)
                continue;
            if (keyMatches(tag.first, key, row) && !tag.second.isEmpty())
                return tag.second;
        }
    }
    return {};
}

bool CTag_Ffmpeg::probe(bool copyProperties)
{
    const QString path = m_owner->tagPath();
    // A save of ours that a kill or a crash cut short between its writes is finished before the
    // file is read: the list then shows the file whole, as saved.
    if (m_impl->format == ProbeFormat::Matroska) {
        QString note;
        if (SaveJournal::recover(QFile::encodeName(path), &note) == SaveJournal::Recovery::Elsewhere)
            m_readNotice = note;
    }
    // Taken before the reads: a change made while they run shows at the save.
    struct stat st {};
    m_impl->stamp.reset();
    if (::stat(QFile::encodeName(path).constData(), &st) == 0)
        m_impl->stamp = FileStamp::of(st);
    auto probed = std::make_unique<ProbedAudio>();
    m_impl->dropped = false;
    m_impl->pictureDropped = false;
    // Our own reading of a Matroska file goes first: it tells what FFmpeg is not to be shown.
    MatroskaReading own;
    if (m_impl->format == ProbeFormat::Matroska)
        own = readMatroska(path, isReadKey);
    QString why;
    if (!probeAudio(path, m_impl->format, *probed, &why, std::move(own.hidden))) {
        m_impl->probed.reset();
        return fail(QStringLiteral("'%1' is not a %2 file that can be read: %3")
                        .arg(QFileInfo(path).fileName(), QLatin1String(formatName(m_impl->format)), why));
    }
    if (m_impl->format == ProbeFormat::Shorten && (probed->lengthSeconds == 0 || probed->bitrateKbps == 0)) {
        // FFmpeg reads no length from a Shorten stream; the WAVE header it carries has one. The
        // stream is the file but for a tag in front of it.
        uint64_t frames = 0;
        int rate = 0;
        qint64 start = 0;
        if (shortenLength(path, frames, rate, &start) && rate > 0) {
            probed->lengthSeconds = int(frames / uint64_t(rate));
            const qint64 size = QFileInfo(path).size() - start;
            if (frames > 0 && size > 0)
                probed->bitrateKbps = int(size * 8 * rate / int64_t(frames) / 1000);
        }
    }
    if (m_impl->format == ProbeFormat::Matroska) {
        // Our own tags go first: FFmpeg names the values of a tag marked by its type text after
        // that text ("TRACK/TITLE"), and keeps every language of a value. What only FFmpeg tells
        // (the segment's title, the stream's name and language) follows, and the audio track's
        // own tags after that, which our reader took in FFmpeg's stead, each taking the place of
        // a stream's value of its name as they do in FFmpeg. A file whose structure we cannot
        // follow reads as FFmpeg reads it.
        if (own.tagsRead) {
            probed->tags = own.tags + probed->tags;
            if (size_t(probed->audioOrdinal) < own.trackTags.size()) {
                for (const auto &value : own.trackTags[size_t(probed->audioOrdinal)]) {
                    probed->streamTags.removeIf([&value](const auto &held) {
                        return held.first.compare(value.first, Qt::CaseInsensitive) == 0;
                    });
                    probed->streamTags.append(value);
                }
            }
        }
        // The cover too is read by our own reader, as the writer wrote it: FFmpeg is never shown
        // the attachments, and misses them all after a damaged track entry.
        matroskaProperties(own, *probed);
        probed->picture = std::move(own.picture);
        m_impl->pictureAt = own.pictureAt;
        m_impl->coverTooLarge = own.pictureTooLarge;
        m_impl->coverTooLargeType = own.mimeType;
    }
    probed->tags += probed->streamTags;
    probed->streamTags.clear();
    if (copyProperties) {
        m_owner->m_SampleRate = probed->sampleRate;
        m_owner->m_Length = probed->lengthSeconds;
        m_owner->m_BitRate = probed->bitrateKbps;
        m_owner->m_ChannelMode = probed->channels < 2 ? 4 : 1; // Mono, Stereo
        m_owner->setTagFlag(TagOwner::FlagHasLyrics, !valueForRow(probed->tags, FieldLyrics).isEmpty());
        m_owner->setTagFlag(TagOwner::FlagHasPicture,
                            !probed->picture.isEmpty() || m_impl->coverTooLarge > 0);
    }
    m_impl->probed = std::move(probed);
    return true;
}

bool CTag_Ffmpeg::Open()
{
    CTag__::Open(); // resets the owner's properties and the presence
    clearError();
    m_impl->pending.clear();
    m_impl->pendingCover.reset();
    m_impl->opened = probe(true);
    return m_impl->opened;
}

bool CTag_Ffmpeg::ensureParsed()
{
    if (m_impl->probed && m_impl->dropped) {
        struct stat st {};
        const bool same = m_impl->stamp &&
                          ::stat(QFile::encodeName(m_owner->tagPath()).constData(), &st) == 0 &&
                          FileStamp::of(st) == *m_impl->stamp;
        m_impl->dropped = false;
        if (!same)
            m_impl->probed.reset();
    }
    return m_impl->probed || (m_impl->opened && probe(false));
}

void CTag_Ffmpeg::DropParsedFile()
{
    // Values set and not saved go with the parse, as they go with TagLib's file objects: the
    // media file sets again whatever it still has to save.
    m_impl->pending.clear();
    m_impl->pendingCover.reset();
    if (!m_impl->probed)
        return;
    // The parse of a file is its reading by two readers, FFmpeg among them, while what the rows
    // ask of it afterwards (the editor's values, the cover for the info pane) are a few short
    // values and a picture: those values are kept while the file stays as it was read, so that a
    // read of the file parses it once. The picture's bytes go, to be read again from where they
    // lie; so do values that take more room than a list of thousands of files can keep.
    constexpr qsizetype kMaxKept = 16 * 1024;
    qsizetype kept = 0;
    for (const auto &[key, value] : m_impl->probed->tags)
        kept += key.size() + value.size();
    const bool placed = m_impl->probed->picture.isEmpty() || m_impl->pictureAt >= 0;
    if (kept > kMaxKept || !placed || !m_impl->stamp) {
        m_impl->probed.reset();
        return;
    }
    m_impl->dropped = true;
    if (!m_impl->probed->picture.isEmpty()) {
        m_impl->pictureDropped = true;
        m_impl->pictureSize = m_impl->probed->picture.size();
        m_impl->probed->picture = QByteArray();
    }
}

bool CTag_Ffmpeg::ensurePicture()
{
    if (!ensureParsed())
        return false;
    if (!m_impl->pictureDropped)
        return true;
    // Read again from where it lay in the file, which is as it was read (see ensureParsed).
    m_impl->pictureDropped = false;
    QFile file(m_owner->tagPath());
    QByteArray bytes(m_impl->pictureSize, Qt::Uninitialized);
    if (file.open(QIODevice::ReadOnly | QIODevice::Unbuffered) && file.seek(m_impl->pictureAt) &&
        file.read(bytes.data(), bytes.size()) == bytes.size()) {
        m_impl->probed->picture = std::move(bytes);
        return true;
    }
    m_impl->probed.reset();
    return probe(false);
}

bool CTag_Ffmpeg::Save()
{
    const QString name = QFileInfo(m_owner->tagPath()).fileName();
    if (m_impl->format != ProbeFormat::Matroska)
        return fail(
            QStringLiteral("cannot save '%1': tags of %2 files cannot be written; the file was left as it is")
                .arg(name, QLatin1String(formatName(m_impl->format))));
    if (!m_impl->opened)
        return fail(QStringLiteral("cannot save '%1': it has not been read").arg(name));
    clearError();
    // Nothing to write: the file as it is is the save's result, which the check reads.
    if (m_impl->pending.empty() && !m_impl->pendingCover)
        return checkSaved();
    applyWritePlan();
    const bool known = ensureParsed();
    MatroskaChanges changes;
    changes.cover = m_impl->pendingCover;
    changes.readStamp = m_impl->stamp;
    for (const auto &[row, value] : m_impl->pending) {
        // A value set as it stands stays as it is, with its other languages and nested tags.
        if (known && value == valueForRow(m_impl->probed->tags, row))
            continue;
        const MatroskaPlace place = matroskaPlace(row);
        MatroskaTagEdit edit;
        for (const char *key : keysFor(row))
            edit.readKeys.append(QLatin1String(key));
        edit.targetLevel = place.level;
        edit.targetType = place.type;
        edit.name = place.name;
        edit.value = value;
        changes.edits.push_back(std::move(edit));
        if (row == FieldTitle)
            changes.segmentTitle = value;
    }
    QString why;
    if (changes.edits.empty() && !changes.cover) {
        m_impl->pending.clear();
        return checkSaved();
    }
    // The read-back: the file as the save has made it, read by our own reader before any of it
    // is put on disk, is what the check reads (the values a save writes are simple tags, which
    // that reader reads).
    bool refused = false;
    const auto readBack = [&](const std::function<qint64(qint64, char *, qint64)> &read, qint64 length,
                              QString *reason) {
        MatroskaReading own = readMatroska(read, length, isReadKey);
        if (!own.tagsRead) {
            *reason = QStringLiteral("cannot save '%1': its tags as saved would not read again; the file was "
                                     "left as it is")
                          .arg(name);
            refused = true;
            return false;
        }
        QList<QPair<QString, QString>> saved = own.tags;
        const int audio = m_impl->probed ? m_impl->probed->audioOrdinal : 0;
        if (size_t(audio) < own.trackTags.size())
            saved += own.trackTags[size_t(audio)];
        // What only FFmpeg tells (a segment's title without a tag of its own) as the file was
        // read, behind: a value written is found before it, one left out shows the old value.
        if (m_impl->probed)
            saved += m_impl->probed->tags;
        std::map<int, QString> pending;
        std::swap(pending, m_impl->pending);
        std::unique_ptr<ProbedAudio> probed = std::move(m_impl->probed);
        const bool dropped = std::exchange(m_impl->dropped, false);
        m_impl->probed = std::make_unique<ProbedAudio>();
        m_impl->probed->tags = std::move(saved);
        const bool kept = checkSaved();
        m_impl->probed = std::move(probed);
        m_impl->dropped = dropped;
        std::swap(pending, m_impl->pending);
        if (!kept) {
            *reason = lastError();
            refused = true;
        }
        return kept;
    };
    if (!MatroskaWriteTags(m_owner->tagPath(), changes, &why,
                           hasSaveCheck() ? MatroskaReadBack(readBack) : MatroskaReadBack())) {
        if (refused)
            return fail(why);
        return fail(QStringLiteral("cannot save '%1': %2; the file was left as it is").arg(name, why));
    }
    m_impl->pending.clear();
    m_impl->pendingCover.reset();
    // The saved file is read again, so that what the list shows is what the file now holds; a
    // picture saved is done only when it reads back as the picture.
    if (!probe(true))
        return false;
    if (changes.cover && m_impl->probed->picture != changes.cover->bytes)
        return fail(
            QStringLiteral("'%1' was saved, but its picture does not read back as it was set").arg(name));
    return true;
}

bool CTag_Ffmpeg::RemoveTag()
{
    if (m_impl->format != ProbeFormat::Matroska)
        return Save();
    return CTag__::RemoveTag();
}

QString CTag_Ffmpeg::FieldRefusal(int row) const
{
    return matroskaFieldRefusal(m_impl->format == ProbeFormat::Matroska, row);
}

ValueRules CTag_Ffmpeg::valueRules() const
{
    return {&matroskaValueRefusal, m_impl->format == ProbeFormat::Matroska ? 1 : 0};
}

bool CTag_Ffmpeg::SetField(int row, const QString &value)
{
    if (m_impl->format != ProbeFormat::Matroska || !m_impl->opened || !matroskaPlace(row).name)
        return false;
    const QString stored = matroskaValue(row, value);
    m_impl->pending[row] = stored;
    return row > FieldComment || !stored.isEmpty();
}

bool CTag_Ffmpeg::SetPicture(const CSmartBuffer &picture, const QString &mimeType)
{
    const QString name = QFileInfo(m_owner->tagPath()).fileName();
    if (m_impl->format != ProbeFormat::Matroska)
        return fail(QStringLiteral("'%1' cannot hold a picture: %2 files have no place for one")
                        .arg(name, QLatin1String(formatName(m_impl->format))));
    if (!m_impl->opened)
        return fail(QStringLiteral("'%1' has not been read").arg(name));
    MatroskaCover cover;
    if (!picture.isEmpty()) {
        // Matroska's covers are JPEG or PNG pictures, each named after its type.
        if (mimeType != QLatin1String("image/jpeg") && mimeType != QLatin1String("image/png"))
            return fail(QStringLiteral("'%1' cannot hold a %2 picture: Matroska covers are JPEG or PNG")
                            .arg(name, mimeType.isEmpty() ? QStringLiteral("unknown") : mimeType));
        if (qint64(picture.size()) > MatroskaAttachments::kMaxCoverBytes)
            return fail(
                QStringLiteral("'%1' cannot hold a picture of %2 MB: Matroska covers are read up to %3 MB")
                    .arg(name)
                    .arg(picture.size() >> 20)
                    .arg(MatroskaAttachments::kMaxCoverBytes >> 20));
        cover.bytes = QByteArray(reinterpret_cast<const char *>(picture.data()), qsizetype(picture.size()));
        cover.mimeType = mimeType.toLatin1();
    }
    m_impl->pendingCover = std::move(cover);
    return true;
}

QString CTag_Ffmpeg::GetInfoText()
{
    const QString note = PictureNote();
    return note.isEmpty() ? QString() : QStringLiteral("Picture: ") + note;
}

QString CTag_Ffmpeg::PictureNote() const
{
    if (m_impl->coverTooLarge == 0 || m_impl->pendingCover)
        return {};
    const QByteArray &mime = m_impl->coverTooLargeType;
    const QString type =
        mime.startsWith("image/") ? QString::fromLatin1(mime.mid(6)).toUpper() + QLatin1Char(' ') : QString();
    return QStringLiteral("a %1cover of %2 MB, too large to show (pictures are shown up to %3 MB)")
        .arg(type)
        .arg((m_impl->coverTooLarge + (1 << 19)) >> 20)
        .arg(MatroskaAttachments::kMaxCoverBytes >> 20);
}

bool CTag_Ffmpeg::CanHoldPicture() const
{
    return m_impl->format == ProbeFormat::Matroska;
}

CSmartBuffer CTag_Ffmpeg::GetPicture()
{
    if (m_impl->pendingCover && m_impl->pendingCover->bytes.isEmpty())
        return {};
    if (!m_impl->pendingCover && (!ensurePicture() || m_impl->probed->picture.isEmpty()))
        return {};
    const QByteArray &bytes = m_impl->pendingCover ? m_impl->pendingCover->bytes : m_impl->probed->picture;
    CSmartBuffer picture(uint32_t(bytes.size()));
    std::memcpy(picture.data(), bytes.constData(), size_t(bytes.size()));
    return picture;
}

bool CTag_Ffmpeg::GetField(int row, QString &value)
{
    value.clear();
    if (const auto set = m_impl->pending.find(row); set != m_impl->pending.end()) {
        value = set->second;
        return !value.isEmpty();
    }
    if (!ensureParsed())
        return false;
    value = valueForRow(m_impl->probed->tags, row);
    return !value.isEmpty();
}
