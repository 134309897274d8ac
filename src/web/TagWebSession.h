#pragma once

#include "platform/memory/SmartBuffer.h"
#include "web/TagWebDb.h"
#include "web/TagWebRecord.h"

#include <QStringList>

namespace TagFromWeb {

inline constexpr int kMsgNoQuery = 142;
inline constexpr int kMsgNoFiles = 143;

// What one Tag From Web lookup holds besides its widgets: the record, the database asked and the
// picture downloaded for the record. The dialog and the CD lookup on its worker both use one; it
// never makes a window. Used on one thread.
class TagWebSession {
public:
    explicit TagWebSession(TagWebDbSourceList *sources = nullptr);

    // Asks the database at `index` for the record's query: true on success, else the message
    // (with the script's details) goes to `error` when given.
    bool DoLookup(int index, QString *error);
    // The search the dialog makes when it opens: the database named `preferred` (index 0 when
    // none has that name), then, when that fails and fallback is on, every other database not
    // left out of automatic searches. The message of a search that found nothing, followed by
    // the former error text under "Other Errors"; empty on success.
    QString OpenSearch(const QString &preferred, bool fallback, const QString &formerErrors);

    // Downloads the record's picture (same size cap and decode limits as the picture finder)
    // into m_picture as JPEG; false, with m_picture empty, when there is none to be had. The
    // address came from a lookup script and goes only where the script's own requests may
    // (the record's m_linkReach); when it may not, m_pictureRefusal says why.
    bool DownloadPicture();

    int databaseIndex() const { return m_dbIndex; }
    // The list of databases this session asks (the process's own unless one was given).
    TagWebDbSourceList &sources() const;

    TagWebRecord m_record;
    CSmartBuffer m_picture;
    QString m_pictureRefusal; // why the last picture was refused by its reach; empty otherwise

private:
    TagWebDbSourceList *m_sources;
    TagWebDbPtr m_db;
    int m_dbIndex = 0;
};

} // namespace TagFromWeb
