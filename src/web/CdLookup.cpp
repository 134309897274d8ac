/*
 * Works out an audio CD's web-database ids from its table of contents through libdiscid, looks the
 * disc up in a tag database and writes the found values into the drive's track files. LookupCd
 * runs the steps in order. First hooks.readIds, which is ReadDiscIds by default: it opens the
 * drive from the registry, reads its table and passes it to DiscIdsFromToc. The ids then go into a
 * TagWebSession record for the database's Lookup, the record's picture is downloaded, and both go
 * to hooks.apply. ApplyCdRecord uses sameDrive to pick out the files that lie on the drive.
 */
#include "web/CdLookup.h"

#include "fields/Fields.h"
#include "media/MediaFile.h"
#include "platform/cdrom/CdDriveRegistry.h"
#include "web/TagWebDb.h"
#include "web/TagWebSession.h"
#include "web/TrackPlacement.h"

#include <QDir>

#include <discid/discid.h>

#include <memory>

namespace TagFromWeb {

namespace {

// libdiscid counts sectors from the start of the lead-in's two seconds.
constexpr int kPregap = 150;
// A second session starts this many sectors after the first one's lead-out.
constexpr int kSessionGap = 11400;

// Deleter that lets unique_ptr release a libdiscid handle with discid_free, so each early return
// in DiscIdsFromToc still frees it.
struct DiscFree {
    void operator()(DiscId *disc) const { discid_free(disc); }
};

// A location matches when the registry gives it and the drive the same nonzero letter; otherwise
// only equal cleaned paths match, and an empty drive never does.
bool sameDrive(const QString &location, const QString &drive)
{
    const cdrom::CdDriveRegistry &registry = cdrom::CdDriveRegistry::instance();
    const char letter = registry.letterOf(drive);
    if (letter && registry.letterOf(location) == letter)
        return true;
    return !drive.isEmpty() && QDir::cleanPath(location) == QDir::cleanPath(drive);
}

} // namespace

std::optional<DiscIds> DiscIdsFromToc(const cdrom::Toc &toc)
{
    // The table needs one entry per track plus the lead-out: tracks 1..12 need 13 entries. 99 is
    // the highest track the offsets array can index.
    if (toc.first < 1 || toc.last < toc.first || toc.last > 99 ||
        toc.entries.size() != size_t(toc.last - toc.first + 2))
        return std::nullopt;
    int last = toc.last;
    int leadOut = toc.entries.back().lsn + kPregap;
    const cdrom::TocEntry &lastEntry = toc.entries[size_t(last - toc.first)];
    // A final data track in a later session is dropped and the lead-out moved back by the session
    // gap. A data track at sector 200000 gives 200150 - 11400 = 188750. A one-track disc keeps its
    // track.
    if (last > toc.first && (lastEntry.control & cdrom::ControlDataTrack) && lastEntry.session > 1) {
        leadOut = lastEntry.lsn + kPregap - kSessionGap;
        --last;
    }
    // Offsets are indexed by track number with the lead-out at 0, each being the track's start
    // plus the pregap.
    int offsets[100] = {};
    offsets[0] = leadOut;
    for (int track = toc.first; track <= last; ++track)
        offsets[track] = toc.entries[size_t(track - toc.first)].lsn + kPregap;
    std::unique_ptr<DiscId, DiscFree> disc(discid_new());
    // discid_put answers 0 for a table it refuses.
    if (!disc || !discid_put(disc.get(), toc.first, last, offsets))
        return std::nullopt;
    DiscIds ids;
    // An id libdiscid does not give stays empty.
    if (const char *id = discid_get_id(disc.get()))
        ids.discId = QString::fromLatin1(id);
    if (const char *id = discid_get_freedb_id(disc.get()))
        ids.freedbId = QString::fromLatin1(id);
    if (const char *toc = discid_get_toc_string(disc.get()))
        ids.toc = QString::fromLatin1(toc);
    return ids;
}

std::optional<DiscIds> ReadDiscIds(const QString &drive)
{
    const cdrom::CdDriveRegistry &registry = cdrom::CdDriveRegistry::instance();
    const char letter = registry.letterOf(drive);
    if (!letter)
        return std::nullopt;
    std::unique_ptr<cdrom::CdDevice> device = registry.open(letter);
    cdrom::Toc toc;
    if (!device || !device->readToc(&toc))
        return std::nullopt;
    return DiscIdsFromToc(toc);
}

bool ApplyCdRecord(const QString &drive, const TagWebRecord &record, const CSmartBuffer &picture,
                   const QList<CMediaFile *> &files)
{
    for (CMediaFile *file : files) {
        // Files that are not audio-CD tracks on the looked-up drive are skipped.
        if (!file || !file->HasFlag(CMediaFile::FlagCdTrack) ||
            !sameDrive(file->GetField(FieldLocation), drive))
            continue;
        // The genre is always the joined list, whatever the genre setting says.
        const QString genres = record.m_joinedGenres.isEmpty() ? record.m_genres.join(QStringLiteral("; "))
                                                               : record.m_joinedGenres;
        const std::pair<int, const QString &> recordValues[] = {{FieldAlbum, record.m_album},
                                                                {FieldGenre, genres},
                                                                {FieldYear, record.m_year},
                                                                {FieldArtist, record.m_artist}};
        // An empty record value leaves the file's current value in place.
        for (const auto &[row, value] : recordValues) {
            if (!value.isEmpty())
                file->SetField(row, value, false);
        }
        if (!picture.isEmpty())
            file->SetPicture(picture, false);
        const int number = file->m_CdTrack.load();
        // m_CdTrack counts from 1; a number outside the record's tracks, or a null track entry,
        // gets only the album-wide values.
        if (number >= 1 && number <= record.m_tracks.size() && record.m_tracks[number - 1]) {
            const TrackValues &track = *record.m_tracks[number - 1];
            for (auto it = track.constBegin(); it != track.constEnd(); ++it) {
                // These run after the album-wide values, so a track's own value overwrites them
                // for the same field.
                if (IsStoredInTags(it.key()) && !it.value().isEmpty())
                    file->SetField(it.key(), it.value(), false);
            }
        }
        file->UpdateViews();
    }
    return true;
}

unsigned LookupCd(const QString &drive, const CdLookupHooks &hooks)
{
    const std::optional<DiscIds> ids = hooks.readIds(drive);
    // A disc with neither id cannot be looked up.
    if (!ids || (ids->discId.isEmpty() && ids->freedbId.isEmpty()))
        return kMsgCdInfoFailed;
    TagWebSession session;
    session.m_record.m_discId = ids->discId;
    session.m_record.m_freedbId = ids->freedbId;
    session.m_record.m_toc = ids->toc;
    TagWebDbPtr db = hooks.sources ? CreateTagWebDB(0, *hooks.sources) : CreateTagWebDB(0);
    // Anything other than exactly one answer, an error included, counts as failure.
    if (!db || db->Lookup(session.m_record) != 1)
        return kMsgCdInfoFailed;
    db = TagWebDbPtr(); // the machine goes before the picture is fetched
    session.DownloadPicture();
    if (hooks.apply)
        hooks.apply(drive, session.m_record, session.m_picture);
    return kMsgCdInfoDownloaded;
}

} // namespace TagFromWeb
