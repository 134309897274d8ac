/*
 * Runs one session's lookups against the scripted databases and fetches the found record's
 * picture. DoLookup empties the record's result, keeps the database object while the same index is
 * asked again, and turns any result other than 1 into message text with the script's details.
 * OpenSearch tries the preferred source, then optionally the rest, and on total failure leaves an
 * empty result with a total of 0. DownloadPicture takes only http and https addresses, caps the
 * download, honours the record's reach and stores the picture as JPEG.
 */
#include "web/TagWebSession.h"

#include "media/StringTable.h"
#include "media/WebLookups.h"
#include "platform/http/HttpDownload.h"
#include "web/BuiltInScripts.h"
#include "web/PicFinder.h"

#include <QUrl>

#include <cstring>

namespace TagFromWeb {

TagWebSession::TagWebSession(TagWebDbSourceList *sources)
    : m_sources(sources)
{}

TagWebDbSourceList &TagWebSession::sources() const
{
    return m_sources ? *m_sources : g_TagWebDbSources();
}

bool TagWebSession::DoLookup(int index, QString *error)
{
    // Stored before any check, so databaseIndex() names the database asked even when the lookup
    // fails early.
    m_dbIndex = index;
    const auto fail = [error](const QString &text) {
        if (error)
            *error = text;
        return false;
    };
    if (g_bWebServicesDown)
        return fail(Strings::text(kMsgConnectFailed));
    if (m_record.m_artistQuery.isEmpty() && m_record.m_albumQuery.isEmpty())
        return fail(Strings::text(kMsgNoQuery));
    // Emptied before the database is made, so a failed lookup never leaves tracks of an earlier
    // record behind.
    m_record.ClearResult();
    // The database object is reused for the same index; another index gets a new one made from
    // this session's source list.
    if (!m_db || m_db->GetSourceIndex() != index)
        m_db = CreateTagWebDB(index, sources());
    if (!m_db)
        return fail(Strings::text(kMsgConnectFailed));
    // Cleared so the details shown below belong to this lookup only.
    m_db->m_details.clear();
    const int result = m_db->Lookup(m_record);
    if (result == 1)
        return true;
    // This code takes its text from the details alone, not from the string table.
    if (result == kMsgNoEngine)
        return fail(QStringLiteral("Lookups cannot run: %1.").arg(m_db->m_details));
    QString text = Strings::text(result);
    if (!m_db->m_details.isEmpty())
        text += QStringLiteral("\n\nDetails: ") + m_db->m_details;
    return fail(text);
}

QString TagWebSession::OpenSearch(const QString &preferred, bool fallback, const QString &formerErrors)
{
    // Rescanned first, so scripts added since the last search can be the preferred one.
    sources().ScanScriptFolder();
    const QList<TagWebDbSource> list = sources().sources();
    // Stays 0 when no source has the preferred name.
    int first = 0;
    for (int i = 0; i < list.size(); ++i) {
        if (list[i].m_name == preferred) {
            first = i;
            break;
        }
    }
    QString error;
    // Only the first database's message is kept; the fallback lookups pass no error.
    if (DoLookup(first, &error))
        return {};
    if (fallback) {
        for (int i = 0; i < list.size(); ++i) {
            if (i == first || list[i].m_skipAutoSearch)
                continue;
            if (DoLookup(i, nullptr))
                return {};
        }
    }
    // DoLookup left the index at the last database tried; the session is turned back to the
    // preferred one.
    m_dbIndex = first;
    m_record.ClearResult();
    m_record.m_total = 0; // shown as no record at all
    if (error.isEmpty())
        return {};
    if (!formerErrors.isEmpty())
        error += QStringLiteral("\n\nOther Errors\n") + formerErrors;
    return error;
}

bool TagWebSession::DownloadPicture()
{
    // Reset first, so every false return leaves no picture and no refusal from an earlier call.
    m_picture = CSmartBuffer();
    m_pictureRefusal.clear();
    const QUrl url(m_record.m_picUrl.trimmed());
    // Only web addresses: a record's text must not make us read local files.
    if (!url.isValid() || (url.scheme() != u"http" && url.scheme() != u"https"))
        return false;
    CHttpDownload download(BuiltInScripts::userAgent());
    platform::http::HttpOptions options = download.options();
    options.maxBytes = WebFinder::CPicFinder::kMaxBytes;
    options.reach = m_record.m_linkReach;
    download.setOptions(options);
    // A body under the finder's minimum counts as no picture; whatever refusal the download
    // reports is kept for the caller.
    if (download.Download(url.toString()) < uint32_t(WebFinder::CPicFinder::kMinBytes)) {
        m_pictureRefusal = download.lastRefusal();
        return false;
    }
    // An empty answer means the body could not be turned into JPEG, and m_picture stays empty.
    const QByteArray jpeg = WebFinder::pictureAsJpeg(download.body());
    if (jpeg.isEmpty())
        return false;
    CSmartBuffer picture(uint32_t(jpeg.size()));
    std::memcpy(picture.data(), jpeg.constData(), size_t(jpeg.size()));
    m_picture = picture;
    return true;
}

} // namespace TagFromWeb
