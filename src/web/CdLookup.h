#pragma once

#include "platform/cdrom/CdDevice.h"
#include "platform/memory/SmartBuffer.h"
#include "web/TagWebRecord.h"

#include <QList>
#include <QString>

#include <functional>
#include <optional>

class CMediaFile;

namespace TagFromWeb {

class TagWebDbSourceList;

// The identity of an audio CD as the web databases know it.
struct DiscIds {
    QString discId;   // MusicBrainz disc id
    QString freedbId; // eight hex digits
    QString toc;      // "first last lead-out offsets...", in sectors, as MusicBrainz takes it
};

// The ids of a table of contents (tracks first..last, then the lead-out); none for a table
// libdiscid refuses. A data track after the audio tracks (CD-Extra) is left out, as the
// databases count only the audio session.
std::optional<DiscIds> DiscIdsFromToc(const cdrom::Toc &toc);
// The ids of the disc in a drive of the drive registry (a device or an image), by its root.
std::optional<DiscIds> ReadDiscIds(const QString &drive);

// Writes the record into the listed audio-CD tracks of the drive, in list order: album, joined
// genres, year, artist and the picture, then the stored-in-tags values of the track with the CD
// track's number (so a track artist wins). Nothing is saved. Answers true.
bool ApplyCdRecord(const QString &drive, const TagWebRecord &record, const CSmartBuffer &picture,
                   const QList<CMediaFile *> &files);

struct CdLookupHooks {
    std::function<std::optional<DiscIds>(const QString &drive)> readIds = ReadDiscIds;
    TagWebDbSourceList *sources = nullptr;                               // none: the process-wide list
    // Receives the found record and picture; the caller writes them into its listed files (on
    // the thread that owns the list). Called only on success, before the answer.
    std::function<void(const QString &drive, const TagWebRecord &record, const CSmartBuffer &picture)> apply;
};

inline constexpr unsigned kMsgCdInfoFailed = 138;
inline constexpr unsigned kMsgCdInfoDownloaded = 139;

// Identifies the disc in the drive, asks the first database by its ids, downloads the record's
// picture and hands both to hooks.apply: 139 on success, 138 on any failure. Any thread; the
// database and its machine live and die in this call.
unsigned LookupCd(const QString &drive, const CdLookupHooks &hooks = {});

} // namespace TagFromWeb
