#pragma once

#include "platform/http/HttpFetch.h"
#include "platform/memory/SmPtr.h"

#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <cstdint>

namespace TagFromWeb {

// One track of a record: attribute row (field table) -> value.
using TrackValues = QMap<uint8_t, QString>;
using TrackPtr = SmPtr<TrackValues, 0>;

// The query and the result of one database lookup.
struct TagWebRecord {
    QString m_albumQuery;
    QString m_artistQuery;
    QString m_discId; // a disc id or freedb id makes the lookup a CD lookup
    QString m_freedbId;
    QString m_toc; // the disc's table of contents for a database that matches by it; may be empty
    int m_page = 0;   // the requested record, 0 = first
    int m_total = -1; // records the query matched: -1 not yet known, 0 none

    QString m_artist;
    QString m_album;
    QString m_year;
    QString m_url;
    QStringList m_genres;
    QString m_joinedGenres;
    QString m_picUrl;
    QList<TrackPtr> m_tracks;
    // Where the record's addresses (its picture) may be fetched from: the reach of the script
    // that wrote it, as for the script's own requests.
    platform::http::Reach m_linkReach = platform::http::Reach::PublicOnly;

    // Empties the result; the query, page, total and joined genres stay.
    void ClearResult();
};

// Reads a script's answer (lines of "name: value", objects opened by "{" and closed by "}") into
// the record; the separator joins genres and replaces "; " in track artists and composers.
// Never fails: what it does not know is skipped. Answers 1.
int ParseRecordText(const QString &text, int page, TagWebRecord &record, const QString &separator);
// As above, with the separator of setting 40007.
int ParseRecordText(const QString &text, int page, TagWebRecord &record);

} // namespace TagFromWeb
