// Lyrics and pictures of one media file from the web, through the finders of the web layer.
#include "fields/Fields.h"
#include "MediaFile.h"
#include "OperationServices.h"
#include "tags/taglib/TagPictures.h"
#include "WebLookups.h"

#include <mutex>

namespace {

// What the lyrics of a file are searched by, and what its picture search starts from.
const char kLyricsQuery[] = "{{<artist|orgartist|band|lyricist|composer|remix> }<title>|<fn>}";
// Newlines in this template survive the character cleanup in GetWebSearchText, so the search text
// keeps its line breaks.
const char kWebSearch[] = "{<band|artist>\n<album>|<band|artist>|\n<album>|\n\n<folder>}";

// With no expression service registered this yields an empty string, and the caller then searches
// with empty text.
QString evaluate(const char *expression, const CMediaFile *file)
{
    OperationServices::Expressions *expressions = OperationServices::expressions();
    return expressions ? expressions->evaluate(QString::fromLatin1(expression), file) : QString();
}

void tellInfoPane(CMediaFile *file, OperationServices::WebLookup kind, bool found, bool serviceUnreachable)
{
    using OperationServices::LookupEnd;
    // Found takes priority, so a hit reported alongside an unreachable service still counts as
    // Found.
    const LookupEnd end = found                ? LookupEnd::Found
                          : serviceUnreachable ? LookupEnd::ServiceUnreachable
                                               : LookupEnd::NotFound;
    // With no panes service, the outcome is not reported anywhere.
    if (OperationServices::Panes *panes = OperationServices::panes())
        panes->webLookupDone(file, kind, end);
}

} // namespace

QString CMediaFile::GetWebSearchText() const
{
    QString text = evaluate(kWebSearch, this);
    // Every character except letters, digits, apostrophes and newlines becomes a space; for
    // example "AC/DC\nBack" becomes "AC DC\nBack".
    for (QChar &c : text) {
        if (!c.isLetterOrNumber() && c != QLatin1Char('\'') && c != QLatin1Char('\n'))
            c = QLatin1Char(' ');
    }
    return text;
}

SmPtr<WebFinder::SearchQuery, 0> CMediaFile::GetLastWebQuery() const
{
    // Holding m_mutex keeps this read from overlapping the swap in FindPictureOnWeb, which takes
    // the same lock.
    std::lock_guard lock(m_mutex);
    return m_LastWebQuery;
}

bool CMediaFile::FindLyricsOnWeb(const QString &query, int attempt)
{
    WebFinder::Finders *finders = WebFinder::finders();
    // These early exits leave the flags and the info pane untouched.
    if (IsUnavailable() || !finders || finders->lyricsBackingOff())
        return false;
    QString text = query;
    if (text.isEmpty()) {
        // The static mutex serialises lyrics-query evaluation across all files; a query passed in
        // by the caller skips it.
        static std::mutex evaluating;
        std::lock_guard lock(evaluating);
        text = evaluate(kLyricsQuery, this);
    }
    // After a failed search the finder starts again from its first source.
    const WebFinder::LyricsAnswer answer =
        finders->findLyrics(text, HasFlag(FlagLyricsSearchFailed) ? 0 : attempt);
    // Existing lyrics are only ever replaced, never cleared: SetField runs on a hit alone.
    const bool found = !answer.lyrics.isEmpty();
    if (found) {
        ClearFlags(FlagLyricsSearchFailed);
        SetFlags(FlagLyricsFound);
        SetField(FieldLyrics, answer.lyrics);
        UpdateViews(SkipEditor);
    } else {
        SetFlags(FlagLyricsSearchFailed);
        ClearFlags(FlagLyricsFound);
    }
    // The pane is told on both success and failure.
    tellInfoPane(this, OperationServices::WebLookup::Lyrics, found, answer.serviceUnreachable);
    return found;
}

bool CMediaFile::FindPictureOnWeb(const QString &query, int attempt)
{
    WebFinder::Finders *finders = WebFinder::finders();
    if (IsUnavailable() || !finders)
        return false;
    CSmartBuffer picture;
    bool serviceUnreachable = false;
    {
        // The static mutex serialises picture searches across all files, including the read and
        // swap of the kept query.
        static std::mutex searching;
        std::lock_guard lock(searching);
        QString text = query;
        if (text.isEmpty()) {
            const WebFinder::QueryPtr last = GetLastWebQuery();
            // A retry (attempt not 0) with a kept record reuses its query text; otherwise the text
            // is rebuilt from the file's tags.
            text = attempt != 0 && last ? last->m_query : GetWebSearchText();
        }
        // A null record leaves the picture empty and serviceUnreachable false, so the pane is told
        // NotFound.
        WebFinder::QueryPtr record = finders->findPictures(text, attempt);
        if (record) {
            CMutexLock processLock(platform::processLock());
            picture = record->m_picture;
            serviceUnreachable = record->m_serviceUnreachable;
        }
        {
            // The record that was kept is released after the file's lock.
            std::lock_guard fileLock(m_mutex);
            // A null record also replaces the kept one, so a later retry falls back to the tag
            // text.
            std::swap(m_LastWebQuery, record);
        }
    }
    // Downloaded bytes go into the user's file only when they are a picture.
    const bool isPicture =
        !picture.isEmpty() &&
        !TagPictures::sniffMimeType(QByteArray::fromRawData(reinterpret_cast<const char *>(picture.data()),
                                                            qsizetype(picture.size())))
             .isEmpty();
    SetFlag(FlagPictureSearchFailed, !isPicture);
    // Because of short-circuiting, SetPicture is called only when the bytes sniff as a picture.
    const bool set = isPicture && SetPicture(picture, true);
    tellInfoPane(this, OperationServices::WebLookup::Picture, set, serviceUnreachable);
    // Views refresh on every outcome, unlike the lyrics path, which refreshes only on a hit.
    UpdateViews();
    return set;
}
